/*
 * Enrols the organisation and first administrator on the first run. On confirm, Enrol passes the
 * five typed values to Accounts::Enrol. A refusal puts the focus on the edit it names. On success
 * Enrol makes the stored user the current administrator, runs the numbering dialog, shows the
 * account, fills the print template names under a progress display, and opens the manual. F3 and
 * F4 stand for the two buttons.
 */
#include "app/EnrolForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "admin/Accounts.h"
#include "catalogue/SetAutoIDForm.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "framework/ModalSeam.h"
#include "framework/QDChild.h"
#include "framework/QDComboBox.h"
#include "framework/QDEdit.h"
#include "framework/QDThread.h"
#include "framework/Shell.h"

namespace {
// This is the width of the painted strip on the left; every label, edit and the hint are placed
// this far right, plus their own offset.
constexpr int StripWidth = 120;
}

QString TEnrolForm::ManualPath() {
    // Beside the program in a build, in the shared data folder once installed.
    const QString name = QStringLiteral("QD档案管理系统单机版说明.html");
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/qdarchives/") + name);
    // The installed copy is chosen only when the copy beside the program is missing and the
    // installed one exists. Otherwise the path beside the program is returned, even if no file is
    // there.
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

TEnrolForm::TEnrolForm(QWidget* parent)
    : QDialog(parent)
    , m_company(new TQDEdit(this))
    , m_userId(new TQDEdit(this))
    , m_userName(new TQDEdit(this))
    , m_password(new TQDEdit(this))
    , m_confirm(new TQDEdit(this))
    , m_ime(new TQDComboBox(this))
    , m_ok(new QPushButton(QStringLiteral("确认F3"), this))
    , m_close(new QPushButton(QStringLiteral("关闭F4"), this))
    , m_thread(new TQDThread(this)) {
    setObjectName(QStringLiteral("EnrolForm"));
    setWindowTitle(QStringLiteral("注册窗口"));
    setFixedSize(487, 248);

    // Each entry holds an edit's object name, label and length limit.
    struct Field {
        TQDEdit* edit;
        const char* name;
        QString label;
        int limit;
    };
    const Field fields[] = {{m_company, "QDEdit1", QStringLiteral("单位名称"), 40},
                            {m_userId, "QDEdit4", QStringLiteral("用户编号"), 6},
                            {m_userName, "QDEdit5", QStringLiteral("用户姓名"), 20},
                            {m_password, "QDEdit2", QStringLiteral("口令"), 10},
                            {m_confirm, "QDEdit3", QStringLiteral("口令确认"), 10}};
    // Rows are 32 pixels apart starting at 16, so the five edits sit at 16, 48, 80, 112 and 144,
    // and the hint lands at 176.
    int top = 16;
    for (const Field& field : fields) {
        auto* label = new QLabel(field.label, this);
        label->setBuddy(field.edit);
        // The edit also carries its label text as a property, besides the buddy link.
        field.edit->setProperty("QDLabelText", field.label);
        label->setGeometry(StripWidth + 16, top, 70, 24);
        field.edit->setObjectName(QLatin1String(field.name));
        field.edit->setMaxLength(field.limit);
        field.edit->setGeometry(StripWidth + 90, top, 260, 24);
        top += 32;
    }
    m_userId->SetUpperCase(true);
    m_password->SetPasswordChar();
    m_confirm->SetPasswordChar();
    auto* imeLabel = new QLabel(QStringLiteral("输入法"), this);
    imeLabel->setBuddy(m_ime);
    m_ime->setObjectName(QStringLiteral("QDComboBox1"));
    // The input-method box and its label stay hidden, but Enrol still stores the box's current
    // text as the input method name.
    m_ime->addItems({QString(), QString()});
    m_ime->hide();
    imeLabel->hide();

    auto* hint = new QLabel(QStringLiteral("自己输入:单位名称、 用户编号、用户姓名、口令等！"), this);
    hint->setStyleSheet(QStringLiteral("color: red"));
    hint->setGeometry(StripWidth + 16, top, 340, 22);
    m_ok->setObjectName(QStringLiteral("Button_Ok"));
    m_close->setObjectName(QStringLiteral("Button_Close"));
    // No button is auto-default, so F3 and F4 through keyPressEvent are the keyboard way to press
    // them.
    m_ok->setAutoDefault(false);
    m_close->setAutoDefault(false);
    m_ok->setGeometry(StripWidth + 80, 206, 90, 28);
    m_close->setGeometry(StripWidth + 200, 206, 90, 28);
    m_thread->setObjectName(QStringLiteral("QDThread"));
    m_thread->SetCaption(QStringLiteral("正在建立报表数据......"));

    connect(m_ok, &QPushButton::clicked, this, &TEnrolForm::Enrol);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TEnrolForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The gradient runs diagonally, from the strip's top-left corner to its bottom-right corner.
    QLinearGradient strip(0, 0, StripWidth, height());
    strip.setColorAt(0, QColor(24, 70, 140));
    strip.setColorAt(1, QColor(70, 140, 200));
    painter.fillRect(QRect(0, 0, StripWidth, height()), strip);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(20);
    font.setBold(true);
    painter.setFont(font);
    // The line breaks stack the four characters one above another in the strip.
    painter.drawText(QRect(0, 0, StripWidth, height()), Qt::AlignCenter, QStringLiteral("档\n案\n管\n理"));
}

void TEnrolForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_company->setFocus();
}

void TEnrolForm::keyPressEvent(QKeyEvent* event) {
    // Any key DialogKey does not take goes on to the normal dialog handling.
    if (!TQDChild::DialogKey(this, event, m_ok, Qt::Key_F3, m_close, Qt::Key_F4)) {
        QDialog::keyPressEvent(event);
    }
}

void TEnrolForm::Refuse(const TQueryResult& refusal) {
    if (refusal.Kind == TMessageKind::Error) {
        Error(refusal.Message, this);
    } else {
        Information(refusal.Message, this);
    }
    // The pairs hold references to the Accounts field names. If the refusal names none of them,
    // the focus stays where it is.
    const std::pair<const QString&, TQDEdit*> inputs[] = {{Accounts::CompanyField, m_company},
                                                          {Accounts::UserIdField, m_userId},
                                                          {Accounts::UserNameField, m_userName},
                                                          {Accounts::PasswordField, m_password},
                                                          {Accounts::ConfirmField, m_confirm}};
    for (const auto& [field, edit] : inputs) {
        if (field == refusal.Field) {
            edit->setFocus();
        }
    }
}

void TEnrolForm::Enrol() {
    const Accounts::TEnrolment typed{m_company->text(), m_userId->text(), m_userName->text(),
                                     m_password->text(), m_confirm->text()};
    // Enrol checks the typed values; a false result is a refusal carrying a message kind, a
    // message and the field at fault.
    const TQueryResult enrolled = Accounts::Enrol(typed);
    if (!enrolled) {
        Refuse(enrolled);
        return;
    }
    // From here on the name, number, password and company come from Stored(typed), not from the
    // edits.
    const Accounts::TEnrolment stored = Accounts::Stored(typed);
    const QString& name = stored.userName;
    const QString& id = stored.userId;
    const QString& password = stored.password;
    // The globals are set before the numbering dialog runs, so that dialog already has the new
    // administrator as the current user.
    QDGlobal::CurrentUserIsAdministrator = true;
    QDGlobal::CurrentUserName = name;
    QDGlobal::CurrentUserId = id;
    QDGlobal::CurrentImeName = m_ime->currentText();
    QDGlobal::EnrolledThisRun = true;
    // The input method name goes into the settings, where LogonForm reads it back at later
    // sign-ons.
    WriteSetting(QLatin1String(SettingNames::Imes), QDGlobal::CurrentImeName);
    QDGlobal::CurrentCompanyName = stored.company;

    // The window is hidden, not yet accepted, while the modal numbering dialog runs.
    hide();
    TSetAutoIDForm numbering;
    TModalSeam::Exec(numbering);

    Information(QStringLiteral("您的用户名称是：") + name + QStringLiteral("\n\r") +
                QStringLiteral("用户编号是：") + id + QStringLiteral("\n\r") +
                QStringLiteral("您的口令是：") + password + QStringLiteral("       "));

    // Template names are built before accept(), and the manual opens only once the dialog has been
    // accepted.
    BuildPrintTemplateNames();
    accept();
    TShell::OpenDocument(ManualPath());
}

void TEnrolForm::BuildPrintTemplateNames() {
    m_thread->SetProgressBars(true);
    // The display counts four steps: position 1 is set before storing, and the callback sets the
    // later positions.
    m_thread->SetMaximum(4);
    m_thread->Start();
    m_thread->SetPosition(1);
    const TQueryResult stored =
        Accounts::StoreTemplateNames([this](int position) { m_thread->SetPosition(position); });
    // The display is stopped before any message. A failure here only informs; the enrolment stays
    // done and the dialog is still accepted.
    m_thread->Stop();
    if (!stored) {
        Information(stored.Message, this);
    }
}
