/*
 * Signs a user on. The constructor lists the active user names. SignOn checks the chosen name and
 * password through Accounts::SignOn, sets the current-user globals on success and accepts.
 * Refusals are counted in m_failures until the allowance is used, and then the dialog is rejected.
 * F3, F4 and F5 press the three buttons.
 */
#include "app/LogonForm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/Accounts.h"
#include "admin/ConnectionForm.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "framework/ModalSeam.h"
#include "framework/QDChild.h"
#include "framework/QDComboBox.h"
#include "framework/QDEdit.h"

TLogonForm::TLogonForm(QWidget* parent)
    : QDialog(parent)
    , m_user(new TQDComboBox(this))
    , m_password(new TQDEdit(this))
    , m_ok(new QPushButton(QStringLiteral("确定[F3]"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消[F4]"), this))
    , m_connection(new QPushButton(QStringLiteral("数据库连接[F5]"), this)) {
    setObjectName(QStringLiteral("LogonForm"));
    setWindowTitle(QStringLiteral("用户登陆窗口"));
    auto* nameLabel = new QLabel(QStringLiteral("用户名称"), this);
    nameLabel->setObjectName(QStringLiteral("LongNameLabel"));
    auto* passwordLabel = new QLabel(QStringLiteral("用户密码"), this);
    passwordLabel->setObjectName(QStringLiteral("LongPasswordLabel"));
    m_user->setObjectName(QStringLiteral("UserIDBox"));
    m_user->setEditable(true);
    // A typed name not in the list is not added; SignOn receives the text exactly as typed.
    m_user->setInsertPolicy(QComboBox::NoInsert);
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_password->SetPasswordChar();
    // This is the same 10-character limit as the enrolment password.
    m_password->setMaxLength(10);
    nameLabel->setBuddy(m_user);
    passwordLabel->setBuddy(m_password);
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_connection->setObjectName(QStringLiteral("ConnectionButton"));
    m_connection->setAutoDefault(false);

    nameLabel->setGeometry(30, 30, 70, 24);
    m_user->setGeometry(104, 30, 190, 26);
    passwordLabel->setGeometry(30, 70, 70, 24);
    m_password->setGeometry(104, 70, 190, 26);
    m_ok->setGeometry(20, 118, 90, 28);
    m_cancel->setGeometry(120, 118, 90, 28);
    m_connection->setGeometry(220, 118, 110, 28);
    setFixedSize(350, 170);
    // The tab chain runs name, password, then the three buttons from left to right.
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_ok);
    setTabOrder(m_ok, m_cancel);
    setTabOrder(m_cancel, m_connection);

    connect(m_ok, &QPushButton::clicked, this, &TLogonForm::SignOn);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_connection, &QPushButton::clicked, this, &TLogonForm::ChangeConnection);

    const TRead<QStringList> names = Accounts::ActiveUserNames();
    // A failed read is reported here, and the dialog is still built.
    if (!names) {
        ShowReadFailure(names.Failure(), this);
    }
    m_user->addItems(*names);
    // With a single user there is nobody else to choose.
    if (m_user->count() == 1) {
        m_user->setCurrentIndex(0);
    } else {
        // Clearing the index and the edit text leaves the name empty, so showEvent puts the focus
        // on the name box.
        m_user->setCurrentIndex(-1);
        m_user->setEditText(QString());
    }
}

void TLogonForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A preselected user only needs the password.
    if (m_user->currentText().isEmpty()) {
        m_user->setFocus();
    } else {
        m_password->setFocus();
    }
}

void TLogonForm::keyPressEvent(QKeyEvent* event) {
    // F5 is checked before DialogKey and only without modifiers.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        m_connection->click();
        return;
    }
    if (!TQDChild::DialogKey(this, event, m_ok, Qt::Key_F3, m_cancel, Qt::Key_F4)) {
        QDialog::keyPressEvent(event);
    }
}

void TLogonForm::SignOn() {
    const Accounts::TSignOn signOn = Accounts::SignOn(m_user->currentText(), m_password->text());
    if (signOn.result) {
        QDGlobal::CurrentUserName = signOn.user.userName;
        QDGlobal::CurrentUserId = signOn.user.userId;
        QDGlobal::CurrentUserIsAdministrator = signOn.user.administrator;
        // The input method name comes from the settings, where enrolment stored it, not from the
        // account.
        QDGlobal::CurrentImeName = ReadSetting(QLatin1String(SettingNames::Imes));
        accept();
        return;
    }
    // A database that cannot be read is no wrong attempt.
    if (signOn.result.Kind == TMessageKind::Error) {
        Error(signOn.result.Message, this);
        return;
    }
    // Only refusals that are not errors count. With an allowance of 2, the first two refusals show
    // their message, and the third ends the dialog.
    if (m_failures < AllowedFailures) {
        ++m_failures;
        Information(signOn.result.Message, this);
        m_user->setFocus();
        return;
    }
    Information(QStringLiteral("您可能是非法的用户,不能登陆系统"), this);
    // Rejecting after the notice closes the dialog as if it were cancelled.
    reject();
}

void TLogonForm::ChangeConnection() {
    TConnectionForm form(this);
    // Only an accepted change gets the notice; the new connection takes effect at the next start,
    // so nothing is reloaded here.
    if (TModalSeam::Exec(form) == QDialog::Accepted) {
        Information(TConnectionForm::AppliesNextStartMessage(), this);
    }
}
