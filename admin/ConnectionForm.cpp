/*
 * Dialog that edits the database connection, either a local folder or a server with host, port,
 * database, user and password. The constructor fills it from the current alias. ShowKind enables
 * only the fields of the chosen kind, and Alias builds the setting from the fields. Test tries the
 * connection and remembers a key of what passed. Save asks first unless the fields still match
 * that key, then saves the alias with the password. F5 tests, and F3 and F4 go through
 * TQDChild::DialogKey to save and cancel.
 */
#include "admin/ConnectionForm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/engine/DM.h"
#include "data/engine/PasswordFile.h"
#include "framework/DirOpenForm.h"
#include "framework/QDChild.h"

using TField = TConnectionTestResult::TField;

TConnectionForm::TConnectionForm(QWidget* parent)
    : QDialog(parent)
    , m_single(new QRadioButton(QStringLiteral("单机版：数据库文件在这台计算机上"), this))
    , m_network(new QRadioButton(QStringLiteral("网络版：数据库在服务器上，多台计算机一起使用"), this))
    , m_folder(new QLineEdit(this))
    , m_browse(new QPushButton(QStringLiteral("选择..."), this))
    , m_host(new QLineEdit(this))
    , m_port(new QSpinBox(this))
    , m_database(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_result(new QLabel(this))
    , m_test(new QPushButton(QStringLiteral("测试连接[F5]"), this))
    , m_ok(new QPushButton(QStringLiteral("保存[F3]"), this))
    , m_cancel(new QPushButton(QStringLiteral("取消[F4]"), this)) {
    setObjectName(QStringLiteral("ConnectionForm"));
    setWindowTitle(QStringLiteral("数据库连接设置"));
    m_single->setObjectName(QStringLiteral("SingleButton"));
    m_network->setObjectName(QStringLiteral("NetworkButton"));
    m_folder->setObjectName(QStringLiteral("FolderEdit"));
    m_browse->setObjectName(QStringLiteral("BrowseButton"));
    m_host->setObjectName(QStringLiteral("HostEdit"));
    m_port->setObjectName(QStringLiteral("PortBox"));
    m_database->setObjectName(QStringLiteral("DatabaseEdit"));
    m_user->setObjectName(QStringLiteral("UserEdit"));
    m_password->setObjectName(QStringLiteral("PasswordEdit"));
    m_result->setObjectName(QStringLiteral("ResultLabel"));
    m_test->setObjectName(QStringLiteral("TestButton"));
    m_ok->setObjectName(QStringLiteral("ButtonOK"));
    m_cancel->setObjectName(QStringLiteral("ButtonCancel"));
    // No button is auto default, so Enter in a field does not press one.
    for (QPushButton* button : {m_browse, m_test, m_ok, m_cancel}) {
        button->setAutoDefault(false);
    }
    m_port->setRange(1, 65535);
    // The port shown until an alias sets one.
    m_port->setValue(5432);
    m_password->setEchoMode(QLineEdit::Password);
    // One line only: what the test found is said in its message, which a
    // long answer of the server must not squeeze the fields for.
    m_result->setWordWrap(false);

    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_single);
    kinds->addButton(m_network);

    auto* folderBox = new QGroupBox(QStringLiteral("单机版"), this);
    auto* folderGrid = new QGridLayout(folderBox);
    auto* folderLabel = new QLabel(QStringLiteral("数据库文件夹"), folderBox);
    folderLabel->setBuddy(m_folder);
    folderGrid->addWidget(folderLabel, 0, 0);
    folderGrid->addWidget(m_folder, 0, 1);
    folderGrid->addWidget(m_browse, 0, 2);
    // These widgets, and those collected in m_serverFields below, are what ShowKind enables or
    // disables.
    m_folderFields = {folderLabel, m_folder, m_browse};

    auto* serverBox = new QGroupBox(QStringLiteral("网络版"), this);
    auto* serverGrid = new QGridLayout(serverBox);
    const QList<std::pair<QString, QWidget*>> rows{{QStringLiteral("服务器地址"), m_host},
                                                   {QStringLiteral("端口"), m_port},
                                                   {QStringLiteral("数据库名称"), m_database},
                                                   {QStringLiteral("用户名称"), m_user},
                                                   {QStringLiteral("口令"), m_password}};
    for (int row = 0; row < rows.size(); ++row) {
        auto* label = new QLabel(rows[row].first, serverBox);
        label->setBuddy(rows[row].second);
        serverGrid->addWidget(label, row, 0);
        serverGrid->addWidget(rows[row].second, row, 1);
        m_serverFields << label << rows[row].second;
    }
    auto* hint = new QLabel(
        QStringLiteral("口令不写在设置文件里，只保存在只有您自己能读的口令文件中。口令不改时可以不填。"),
        serverBox);
    hint->setWordWrap(true);
    serverGrid->addWidget(hint, rows.size(), 0, 1, 2);
    m_serverFields << hint;

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_single);
    layout->addWidget(folderBox);
    layout->addWidget(m_network);
    layout->addWidget(serverBox);
    layout->addWidget(m_result);
    layout->addLayout(buttons);
    setMinimumWidth(600);

    connect(m_single, &QRadioButton::toggled, this, &TConnectionForm::ShowKind);
    connect(m_browse, &QPushButton::clicked, this, &TConnectionForm::ChooseFolder);
    connect(m_test, &QPushButton::clicked, this, [this] { Test(); });
    connect(m_ok, &QPushButton::clicked, this, &TConnectionForm::Save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    TDatabaseAlias alias = TDatabaseAlias::Current();
    // A folder alias with no folder shows the default database folder instead.
    if (!alias.IsServer() && alias.Folder.isEmpty()) {
        alias.Folder = TDM::DefaultDatabaseFolder();
    }
    ShowAlias(alias);
}

QString TConnectionForm::AppliesNextStartMessage() {
    return QStringLiteral("数据库连接设置已经保存。下次打开程序时使用新的设置。");
}

void TConnectionForm::ShowAlias(const TDatabaseAlias& alias) {
    if (alias.IsServer()) {
        m_host->setText(alias.Server.host);
        m_port->setValue(alias.Server.port);
        m_database->setText(alias.Server.database);
        m_user->setText(alias.Server.user);
        m_network->setChecked(true);
    } else {
        m_folder->setText(alias.Folder);
        // Shows the start of a long path rather than its end.
        m_folder->setCursorPosition(0);
        m_single->setChecked(true);
    }
    ShowKind();
}

void TConnectionForm::ShowKind() {
    const bool single = m_single->isChecked();
    for (QWidget* field : std::as_const(m_folderFields)) {
        field->setEnabled(single);
    }
    for (QWidget* field : std::as_const(m_serverFields)) {
        field->setEnabled(!single);
    }
    // Switching kind clears the line of the last test.
    m_result->clear();
}

TDatabaseAlias TConnectionForm::Alias() const {
    if (m_single->isChecked()) {
        return TDatabaseAlias::OfFolder(m_folder->text().trimmed());
    }
    // The server alias carries the password file's location, not the password itself.
    return TDatabaseAlias::OfServer({m_host->text().trimmed(), m_port->value(), m_database->text().trimmed(),
                                     m_user->text().trimmed(), TPasswordFile::Location()});
}

QString TConnectionForm::TestedKey() const {
    // The NUL joins the alias text and the typed password, so any change to a field or the
    // password makes the key differ from the tested one.
    return Alias().Text() + QChar(0) + m_password->text();
}

QWidget* TConnectionForm::FieldOf(TField field) const {
    switch (field) {
        case TField::Folder:
            return m_folder;
        case TField::Host:
            return m_host;
        case TField::Port:
            return m_port;
        case TField::Database:
            return m_database;
        case TField::User:
            return m_user;
        case TField::Password:
            return m_password;
        case TField::None:
            break;
    }
    return nullptr;
}

TConnectionTestResult TConnectionForm::Test() {
    const TDatabaseAlias alias = Alias();
    TConnectionTestResult result;
    {
        // A server that does not answer keeps the window waiting for seconds.
        setCursor(Qt::WaitCursor);
        m_result->setText(QStringLiteral("正在测试连接，请稍候..."));
        // Draws the waiting text at once, before the test blocks the window.
        m_result->repaint();
        result = alias.IsServer() ? TConnectionTest::TestServer(alias.Server, m_password->text())
                                  : TConnectionTest::TestFolder(alias.Folder);
        unsetCursor();
    }
    m_result->setText(result ? QStringLiteral("测试连接成功。") : QStringLiteral("测试连接没有成功。"));
    // Only a passing test is remembered; a failure clears the key.
    m_tested = result ? TestedKey() : QString();
    if (result) {
        Information(result.Message, this);
    } else {
        Error(result.Message, this);
        // A failure focuses the input the test names and selects a line edit's text; None gives no
        // field.
        if (QWidget* field = FieldOf(result.Focus)) {
            field->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                edit->selectAll();
            }
        }
    }
    return result;
}

void TConnectionForm::ChooseFolder() {
    TOpenDirDialog chooser;
    chooser.StartFolder = m_folder->text();
    if (chooser.Execute()) {
        m_folder->setText(chooser.ChosenFolder());
    }
}

void TConnectionForm::Save() {
    // Example: the test passes, then the port is changed; the key now differs, so the question is
    // asked before saving.
    if (m_tested.isEmpty() || m_tested != TestedKey()) {
        if (!Question(
                QStringLiteral("这个设置还没有测试成功。如果数据库不能使用，下次打开程序时会不能工作。\n"
                               "是否仍然保存"),
                this)) {
            return;
        }
    }
    QString error;
    // On failure the reason is appended to the message and the dialog stays open.
    if (!Alias().Save(m_password->text(), &error)) {
        Error(QStringLiteral("数据库连接设置没有保存：") + error, this);
        return;
    }
    accept();
}

void TConnectionForm::keyPressEvent(QKeyEvent* event) {
    // F5 counts only without modifiers and clicks the test button, so the same slot runs as for a
    // mouse click.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        m_test->click();
        return;
    }
    // Keys DialogKey does not take go on to QDialog.
    if (!TQDChild::DialogKey(this, event, m_ok, Qt::Key_F3, m_cancel, Qt::Key_F4)) {
        QDialog::keyPressEvent(event);
    }
}
