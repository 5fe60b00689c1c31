/*
 * Drives the program's start-up path end to end under QtTest. Most tests first prepare a database:
 * a file in the default database folder, or a server database the alias names. They then queue
 * handlers on TModalSeam that act inside the modal enrolment, sign-on or numbering dialogs the
 * start opens, call TProgram::Start, and check its result, the messages TRecordingPresenter
 * collects, the QDGlobal user state and rows read back. init resets the alias, the database
 * folder, the fixed clock and the globals before each test, and cleanup requires every queued
 * handler to have been used. A handler queued inside another handler serves the next dialog that
 * the first one's action opens.
 */
#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "app/EnrolForm.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/QDMain.h"
#include "app/ShowForm.h"
#include "catalogue/SetAutoIDForm.h"
#include "data/Clock.h"
#include "data/Password.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDComboBox.h"
#include "framework/QDEdit.h"
#include "framework/Shell.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

namespace {

// An administrator and two other users, as a database in use holds them.
void AddUsers() {
    // Passwords are stored as TPassword::Hash results. U2 and U3 share one password, but U3's
    // STOP_RIGHT marks it stopped, so signOn expects the user box to list two users and U3 to be
    // refused.
    Execute(QStringLiteral(
                "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) VALUES "
                "('ADMIN', '管理员', ?, '是', '有效'), ('U2', '张三', ?, '否', '有效'), "
                "('U3', '李四', ?, '否', '停用')"),
            {TPassword::Hash(QStringLiteral("secret")), TPassword::Hash(QStringLiteral("481")),
             TPassword::Hash(QStringLiteral("481"))});
    // The company row gives the main window its title, checked in signOn as the company name
    // followed by the system name.
    Execute(QStringLiteral(
        "INSERT INTO SYS_COMPANY_TABLE (COMPANY_ID, COMPANY_NAME) VALUES ('000001', '市档案馆')"));
}

// Types into a sign-on dialog and presses 确定[F3] with the F3 key.
void TypeSignOn(QDialog& dialog, const QString& user, const QString& password) {
    // The cast holds only because the handler is queued for the sign-on dialog; a dialog of
    // another type here would be undefined behaviour.
    auto& logon = static_cast<TLogonForm&>(dialog);
    logon.UserIDBox()->setEditText(user);
    logon.PasswordEdit()->setText(password);
    QTest::keyClick(&logon, Qt::Key_F3);
}

}  // namespace

// Runs one program start per test; m_server and m_opened carry state from a test's preparation,
// through the program run, to its checks.
class TestStartup : public QObject {
    Q_OBJECT

    // A database holding what `fill` writes, closed again where the next
    // start finds it: the default database folder, or on the server a
    // database of its own that the alias names.
    void Prepare(const std::function<void()>& fill) {
        // Drops any server database left from earlier, so at most one test database exists at a
        // time.
        m_server.reset();
        if (TTestDatabase::OnServer()) {
            // Kept in m_server until cleanup, because the program connects to this database after
            // Prepare returns; the hand-over comes after fill, so the rows are in place before the
            // start reads them.
            m_server = std::make_unique<TTestDatabase>();
            QVERIFY(m_server->IsReady());
            fill();
            m_server->HandOverToProgram();
            return;
        }
        {
            // The file database lives in a scoped object. Its QDArchives folder is renamed, while
            // db still exists, to the parent of the default database folder; init removes that
            // same path before every test, so the target is free.
            TTestDatabase db;
            QVERIFY(db.IsReady());
            fill();
            QDir().rename(db.Root() + QStringLiteral("/QDArchives"),
                          QFileInfo(TDM::DefaultDatabaseFolder()).path());
        }
        // Only the file path writes the alias here; the server path returned earlier.
        SetAliasFolder(TDM::DefaultDatabaseFolder());
    }
    // Prepare takes a std::function, so the free function AddUsers is passed by address.
    void PrepareUsers() { Prepare(&AddUsers); }

    // The first start: on the file, no alias (the program makes the default
    // database); on the server, an empty database the alias names.
    void StartOnAnEmptyDatabase() {
        // On the file nothing is created: init has removed the alias and the default folder, so
        // the start meets no database.
        m_server.reset();
        if (TTestDatabase::OnServer()) {
            // TContent::Empty gives a database without users, so the start takes the enrolment
            // path.
            m_server = std::make_unique<TTestDatabase>(TTestDatabase::TContent::Empty);
            QVERIFY(m_server->IsReady());
            m_server->HandOverToProgram();
        }
    }

private slots:
    void initTestCase() {
        // A splash time of zero keeps every start from waiting; splashStaysForItsTime raises it
        // for itself and sets it back to zero at its end.
        TShowForm::SetSplashTime(0);
        // Replaced for the whole run: the opener records each path in m_opened and reports
        // success, so tests can see which file the program asked to open.
        TShell::SetOpener([this](const QString& path) {
            m_opened.append(path);
            return true;
        });
    }

    void init() {
        // Clears handlers left queued by a failed test, so they cannot answer this test's dialogs.
        TModalSeam::Clear();
        RemoveAlias();
        // Removes the parent of the default database folder, so each test starts with no database
        // file and Prepare's rename has a free target.
        QDir(QFileInfo(TDM::DefaultDatabaseFolder()).path()).removeRecursively();
        // A fixed clock makes dates predictable: both the splash's start date text and the
        // enrolled user's CREATE_DATE are expected as 2015-03-25.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 30)));
        m_opened.clear();
        // The signed-on user lives in QDGlobal, which outlives each TProgram, so it is cleared
        // before each test checks it.
        QDGlobal::CurrentUserId.clear();
        QDGlobal::CurrentUserName.clear();
        QDGlobal::CurrentUserIsAdministrator = false;
        QDGlobal::EnrolledThisRun = false;
    }

    void cleanup() {
        // Each queued handler must have answered a dialog; one left over means the start never
        // opened a dialog the test expected.
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
        TClock::Reset();
        // Releases the server database the program used in this test.
        m_server.reset();
    }

    void splashStaysForItsTime() {
        // 120 ms are set and at least 110 ms are required, a 10 ms margin below the set time.
        TShowForm::SetSplashTime(120);
        QElapsedTimer timer;
        timer.start();
        {
            TShowForm splash;
            QCOMPARE(splash.size(), QSize(371, 229));
            QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
            // ShowAndWait must return with the splash still visible; the elapsed time is read
            // after the block, once the splash is destroyed.
            splash.ShowAndWait();
            QVERIFY(splash.isVisible());
        }
        QVERIFY(timer.elapsed() >= 110);
        // The start date in QDGlobal::StartDateText comes from the clock fixed in init.
        QCOMPARE(QDGlobal::StartDateText, QStringLiteral("2015-03-25"));
        TShowForm::SetSplashTime(0);
    }

    void firstStartEnrolsTheAdministrator() {
        // One start that enrols. The handler walks the enrolment checks, then queues the numbering
        // handler before the final F3, so it is in place when enrolment opens that dialog.
        StartOnAnEmptyDatabase();
        TRecordingPresenter messages;
        // Captures messages by reference; the handler runs inside program.Start, while messages is
        // still alive.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& enrol = static_cast<TEnrolForm&>(dialog);
            QCOMPARE(enrol.windowTitle(), QStringLiteral("注册窗口"));
            QCOMPARE(enrol.size(), QSize(487, 248));
            QCOMPARE(QApplication::focusWidget(), enrol.CompanyEdit());
            // Each missing input is named in order and gets the focus.
            struct Step {
                TQDEdit* fill;
                QString text;
                QString message;
                TQDEdit* focus;
            };
            // Each F3 names only the first missing or wrong field, so filling one field per step
            // moves the message on. The last step sets a different confirmation, and the mismatch
            // sends focus back to the password field.
            const Step steps[] = {
                {nullptr, {}, QStringLiteral("必须输入单位名称"), enrol.CompanyEdit()},
                {enrol.CompanyEdit(), QStringLiteral("  市档案馆 "), QStringLiteral("必须输入用户编号"),
                 enrol.UserIdEdit()},
                {enrol.UserIdEdit(), QStringLiteral("adm"), QStringLiteral("必须输入用户姓名"),
                 enrol.UserNameEdit()},
                {enrol.UserNameEdit(), QStringLiteral("王管理"), QStringLiteral("必须输入用户口令"),
                 enrol.PasswordEdit()},
                {enrol.PasswordEdit(), QStringLiteral("pw'1"), QStringLiteral("必须确认用户口令"),
                 enrol.ConfirmEdit()},
                {enrol.ConfirmEdit(), QStringLiteral("pw'2"), QStringLiteral("口令确认错误"),
                 enrol.PasswordEdit()},
            };
            for (const Step& step : steps) {
                if (step.fill) {
                    // ASCII text without edge blanks is typed key by key, so the edit's own key
                    // handling runs on it. Text starting with a Chinese character, or with blanks
                    // around it as in the company name, is set directly.
                    if (step.text.at(0).unicode() < 0x80 && step.text.trimmed() == step.text) {
                        // Cleared first, because keyClicks appends to what the field already
                        // holds.
                        step.fill->clear();
                        QTest::keyClicks(step.fill, step.text);
                    } else {
                        step.fill->setText(step.text);
                    }
                }
                messages.Clear();
                QTest::keyClick(&enrol, Qt::Key_F3);
                // Exactly one message per press, and focus lands on the named field.
                QCOMPARE(messages.Texts(), QStringList{step.message});
                QCOMPARE(QApplication::focusWidget(), step.focus);
            }
            // The lower-case adm typed into the id field reads back as ADM, so the id is
            // upper-cased on input.
            QCOMPARE(enrol.UserIdEdit()->text(), QStringLiteral("ADM"));
            // Matching the confirmation to the password lets the next F3 pass every check.
            enrol.ConfirmEdit()->setText(QStringLiteral("pw'1"));
            // Queued from inside the enrolment handler, because the numbering dialog opens only
            // after enrolment is accepted.
            TModalSeam::QueueHandler([](QDialog& numbering) {
                auto& form = static_cast<TSetAutoIDForm&>(numbering);
                QCOMPARE(form.windowTitle(), QStringLiteral("编号方式设置窗口"));
                QCOMPARE(form.DetailBox()->text(), QStringLiteral("系统自动填写档案明细资料编号"));
                QVERIFY(form.BackupBox()->isChecked());
                // Archive numbering on and mode 2 are read back below as AUTO_ID '是' under 档案编号
                // and '2' under 分类编号, and as OwnType in QDGlobal. The backup box, left checked, is
                // stored as '否' under 不自动数据备份.
                form.ArchiveBox()->setChecked(true);
                form.Mode(2)->setChecked(true);
                form.OkButton()->click();
            });
            messages.Clear();
            QTest::keyClick(&enrol, Qt::Key_F3);
        });
        TProgram program;
        QVERIFY(program.Start());
        // The only message is the confirmation naming the user, the id and the password in clear
        // text; the \n\r pairs and trailing blanks are part of the expected text.
        QCOMPARE(messages.Texts(),
                 QStringList{
                     QStringLiteral("您的用户名称是：王管理\n\r用户编号是：ADM\n\r您的口令是：pw'1       ")});
        QCOMPARE(program.MainForm()->windowTitle(), QStringLiteral("市档案馆档案管理系统"));
        QCOMPARE(QDGlobal::CurrentUserId, QStringLiteral("ADM"));
        QCOMPARE(QDGlobal::CurrentUserName, QStringLiteral("王管理"));
        QVERIFY(QDGlobal::CurrentUserIsAdministrator);
        QVERIFY(QDGlobal::EnrolledThisRun);
        // Enrolment asks the shell to open the manual exactly once; the opener set in initTestCase
        // recorded it.
        QCOMPARE(m_opened, QStringList{TEnrolForm::ManualPath()});

        QSqlQuery user =
            ReadQuery(QStringLiteral("SELECT USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT, CREATE_DATE FROM "
                                     "SYS_USER_TABLE WHERE USE_ID = 'ADM'"))
                .Value();
        QVERIFY(user.next());
        QCOMPARE(user.value(0).toString(), QStringLiteral("王管理"));
        // The password is stored hashed: it is not the typed text, yet TPassword::Verify accepts
        // the typed text against it.
        QVERIFY(user.value(1).toString() != QStringLiteral("pw'1"));
        QVERIFY(TPassword::Verify(QStringLiteral("pw'1"), user.value(1).toString()));
        QCOMPARE(user.value(2).toString(), QStringLiteral("是"));
        QCOMPARE(user.value(3).toString(), QStringLiteral("有效"));
        // CREATE_DATE comes from the fixed clock.
        QCOMPARE(user.value(4).toString(), QStringLiteral("2015-03-25"));
        // finish releases the query's result before further reads are made.
        user.finish();
        // The administrator gets every right on exactly nine program entries, listed as
        // COMPOSE_ID.PROGRAM_ID in sorted order.
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT group_concat(COMPOSE_ID || '.' || PROGRAM_ID, ' ') FROM (SELECT * FROM "
                         "SYS_RIGHT_TABLE WHERE USE_ID = 'ADM' AND ADD_RIGHT = '是' AND EDIT_RIGHT = '是' "
                         "AND DELETE_RIGHT = '是' AND BROWSE_RIGHT = '是' AND PRINT_RIGHT = '是' AND "
                         "VERIFY_RIGHT = '是' AND CURRENCY_RIGHT = '是' ORDER BY COMPOSE_ID, PROGRAM_ID) R"))
                .Value(),
            QStringLiteral("1.1 1.2 1.3 1.4 1.5 1.6 1.8 2.1 2.2"));
        // Enrolment seeds the print name table with these six rows, ordered by PRINT_ID.
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT group_concat(PRINT_ID || ':' || PRINT_INDEX || ':' || PRINT_NAME || ':' || "
                         "PRINT_TYPE, '|') FROM (SELECT * FROM SYS_PRINT_NAME_TABLE ORDER BY PRINT_ID) P"))
                .Value(),
            QStringLiteral(
                "200700000007:ArchiveForm:档案资料:M|200700000008:QueryArchiveDetail:档案明细资料查询报表:M|"
                "200700000009:SelectArchivesDetailForm:档案明细资料报表:MD|200700000010:SelectArchivesLend:"
                "档案借阅单:MD|200700000011:QueryArchiveLendForm:档案借阅资料查询报表:M|"
                "200700000012:IntoArchiveForm:临时档案目录:M"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '档案编号'")).Value(),
            QStringLiteral("是"));
        QCOMPARE(ReadText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '不自动数据备份'"))
                     .Value(),
                 QStringLiteral("否"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '分类编号'")).Value(),
            QStringLiteral("2"));
        QCOMPARE(QDGlobal::CategoryNumbering, TNumberingScope::OwnType);
    }

    // Enrols over an id already in SYS_USER_TABLE. Row A1 takes the new name, the administrator
    // flag and the active state. B2 keeps its user row but loses its rights, and A1 gets the nine
    // rights.
    void enrolmentOverAnExistingIdReplacesItAndDropsOtherRights() {
        Prepare([] {
            Execute(QStringLiteral(
                "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) VALUES "
                "('A1', '旧名', 'x', '否', '停用'), ('B2', '他人', 'y', '否', '有效')"));
            Execute(QStringLiteral(
                "INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, BROWSE_RIGHT) VALUES "
                "('B2', 1, 1, '是'), ('B2', 1, 7, '是')"));
        });
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& enrol = static_cast<TEnrolForm&>(dialog);
            enrol.CompanyEdit()->setText(QStringLiteral("档案室"));
            enrol.UserIdEdit()->setText(QStringLiteral("A1"));
            enrol.UserNameEdit()->setText(QStringLiteral("新名"));
            enrol.PasswordEdit()->setText(QStringLiteral("abc"));
            enrol.ConfirmEdit()->setText(QStringLiteral("abc"));
            TModalSeam::QueueHandler(
                [](QDialog& numbering) { static_cast<TSetAutoIDForm&>(numbering).OkButton()->click(); });
            enrol.OkButton()->click();
        });
        TProgram program;
        QVERIFY(program.Start());
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT USE_NAME || SYS_USER || STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'A1'"))
                .Value(),
            QStringLiteral("新名是有效"));
        // Two rows: A1 was replaced, not added alongside the old one.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE")).Value(), 2.0);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'B2'")).Value(),
            0.0);
        // Nine, the same set the first enrolment grants.
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'A1'")).Value(),
            9.0);
        QCOMPARE(ReadText(QStringLiteral("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE")).Value(),
                 QStringLiteral("档案室"));
    }

    // Enrolment stores nothing that the windows saving the same rows would
    // refuse; the message and the focus are theirs.
    void enrolmentRefusesWhatTheColumnsCannotHold_data() {
        // Limits count bytes, two per Chinese character. 23 characters make 46 bytes, over the
        // limit of 40; 15 make 30, over 20. Focus is checked by objectName: QDEdit1 for the
        // company, QDEdit5 for the user name.
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("23-character organisation")
            << QString(23, QChar(0x6863)) << "王管理"
            << "单位名称的内容太长，最多可以输入40个字节(一个汉字占2个字节)"
            << "QDEdit1";
        QTest::newRow("15-character user name")
            << "档案室" << QString(15, QChar(0x738B))
            << "用户姓名的内容太长，最多可以输入20个字节(一个汉字占2个字节)"
            << "QDEdit5";
        // A character beyond the 16-bit range, held as a surrogate pair in QString, gets its own
        // refusal rather than a length message.
        QTest::newRow("emoji in the user name")
            << "档案室" << QStringLiteral("王\U0001F600") << "用户姓名中含有不能保存的字符"
            << "QDEdit5";
    }
    void enrolmentRefusesWhatTheColumnsCannotHold() {
        QFETCH(QString, company);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        StartOnAnEmptyDatabase();
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& enrol = static_cast<TEnrolForm&>(dialog);
            enrol.CompanyEdit()->setText(company);
            enrol.UserIdEdit()->setText(QStringLiteral("A1"));
            enrol.UserNameEdit()->setText(name);
            enrol.PasswordEdit()->setText(QStringLiteral("abc"));
            enrol.ConfirmEdit()->setText(QStringLiteral("abc"));
            // F3 is refused once, then F4 closes the dialog, so Start returns false.
            QTest::keyClick(&enrol, Qt::Key_F3);
            QCOMPARE(messages.Texts(), QStringList{message});
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
            QTest::keyClick(&enrol, Qt::Key_F4);
        });
        TProgram program;
        QVERIFY(!program.Start());
        // No user and no company row was written by the refused enrolment.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE")).Value(), 0.0);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPANY_TABLE")).Value(), 0.0);
    }

    // A length limit never keeps half of a character typed at its end.
    void anInputLimitKeepsCharactersWhole() {
        // The limit is 40 with 39 ASCII characters in place. The committed emoji needs two UTF-16
        // units and would end at 41, so the edit drops it whole rather than keeping its first
        // half.
        TQDEdit edit;
        edit.setMaxLength(40);
        edit.setText(QString(39, QLatin1Char('a')));
        edit.setFocus();
        // end(false) moves the cursor to the end without selecting, so the commit would append.
        edit.end(false);
        // An input-method commit, unlike a key event, inserts the whole string at once.
        QInputMethodEvent typing;
        typing.setCommitString(QStringLiteral("\U0001F600"));
        QApplication::sendEvent(&edit, &typing);
        QCOMPARE(edit.text(), QString(39, QLatin1Char('a')));
    }

    void closingEnrolmentEndsTheProgram() {
        StartOnAnEmptyDatabase();
        // F4 closes enrolment with nothing entered; the start fails and writes no user.
        TModalSeam::QueueHandler([](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_F4); });
        TProgram program;
        QVERIFY(!program.Start());
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE")).Value(), 0.0);
    }

    void signOn_data() {
        // Each row gives the typed user and password and the id expected to be signed on; an empty
        // id means the start must fail.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("signedOn");
        QTest::newRow("by id") << "ADMIN"
                               << "secret"
                               << "ADMIN";
        // The user name is accepted as well as the id, and blanks around both user and password
        // are trimmed.
        QTest::newRow("by name with blanks") << "  管理员 "
                                             << " secret  "
                                             << "ADMIN";
        // The typed id matches whatever its case.
        QTest::newRow("id typed in lower case") << "admin"
                                                << "secret"
                                                << "ADMIN";
        // U2 signs on with the password AddUsers stored for it.
        QTest::newRow("ordinary user with the new-user password") << "U2"
                                                                  << "481"
                                                                  << "U2";
        // U3 gives the right password but is stopped, so it is refused like a wrong password.
        QTest::newRow("stopped user") << "U3"
                                      << "481"
                                      << "";
        QTest::newRow("wrong password") << "ADMIN"
                                        << "secre"
                                        << "";
        // Text shaped like SQL in either field must match no user.
        QTest::newRow("hostile id") << "' OR 1=1 --"
                                    << "' OR 1=1 --"
                                    << "";
        QTest::newRow("hostile name and password") << "x' OR '1'='1"
                                                   << "x' OR '1'='1"
                                                   << "";
    }

    void signOn() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, signedOn);
        PrepareUsers();
        TRecordingPresenter messages;
        // On a success the handler returns after typing. On a refusal it checks the single error
        // message and that focus went back to the user box, then closes with F4.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& logon = static_cast<TLogonForm&>(dialog);
            QCOMPARE(logon.windowTitle(), QStringLiteral("用户登陆窗口"));
            QCOMPARE(QApplication::focusWidget(), logon.UserIDBox());
            // Active users only, as listed.
            QCOMPARE(logon.UserIDBox()->count(), 2);
            TypeSignOn(dialog, user, password);
            if (!signedOn.isEmpty()) {
                return;
            }
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("错误的用户编号或错误的口令")});
            QCOMPARE(QApplication::focusWidget(), logon.UserIDBox());
            QTest::keyClick(&logon, Qt::Key_F4);
        });
        TProgram program;
        // Start succeeds exactly when a user id is expected.
        QCOMPARE(program.Start(), !signedOn.isEmpty());
        QCOMPARE(QDGlobal::CurrentUserId, signedOn);
        if (!signedOn.isEmpty()) {
            // Among AddUsers' rows only ADMIN is an administrator.
            QCOMPARE(QDGlobal::CurrentUserIsAdministrator, signedOn == QStringLiteral("ADMIN"));
            QCOMPARE(program.MainForm()->windowTitle(), QStringLiteral("市档案馆档案管理系统"));
            // The second status panel ends with the operator label and the signed-on name.
            QVERIFY(program.MainForm()->StatusPanel(1)->text().endsWith(QStringLiteral("操作员：") +
                                                                        QDGlobal::CurrentUserName));
            // A sign-on without enrolment leaves EnrolledThisRun false.
            QVERIFY(!QDGlobal::EnrolledThisRun);
        }
    }

    void fourthFailureEndsTheProgram_data() {
        QTest::addColumn<bool>("correctAtFourth");
        QTest::newRow("correct at the fourth try") << true;
        QTest::newRow("wrong at the fourth try") << false;
    }

    void fourthFailureEndsTheProgram() {
        QFETCH(bool, correctAtFourth);
        PrepareUsers();
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            // Three wrong tries leave the dialog open, and the fourth decides: correct signs on,
            // while wrong ends the start.
            for (int i = 0; i < 3; ++i) {
                TypeSignOn(dialog, QStringLiteral("ADMIN"), QStringLiteral("nope"));
            }
            QVERIFY(dialog.isVisible());
            TypeSignOn(dialog, QStringLiteral("ADMIN"),
                       correctAtFourth ? QStringLiteral("secret") : QStringLiteral("nope"));
        });
        TProgram program;
        QCOMPARE(program.Start(), correctAtFourth);
        // Each of the first three failures gives the same message. A fourth failure adds only the
        // refusal, not a fourth copy, so four messages are expected in that case.
        QStringList expected(3, QStringLiteral("错误的用户编号或错误的口令"));
        if (!correctAtFourth) {
            expected.append(QStringLiteral("您可能是非法的用户,不能登陆系统"));
        }
        QCOMPARE(messages.Texts(), expected);
    }

    // The only user is preselected, and the password takes the keys.
    void aSingleUserIsPreselected() {
        Prepare([] {
            Execute(QStringLiteral(
                        "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
                        "VALUES ('ADMIN', '管理员', ?, '是', '有效')"),
                    {TPassword::Hash(QStringLiteral("secret"))});
        });
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& logon = static_cast<TLogonForm&>(dialog);
            // With one active user, the box shows that user's name and focus starts in the
            // password field.
            QCOMPARE(logon.UserIDBox()->currentText(), QStringLiteral("管理员"));
            QCOMPARE(QApplication::focusWidget(), logon.PasswordEdit());
            // keyClicks goes to whatever holds focus, which shows that the keys land in the
            // password field.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("secret"));
            QTest::keyClick(&logon, Qt::Key_F3);
        });
        TProgram program;
        QVERIFY(program.Start());
        QCOMPARE(QDGlobal::CurrentUserId, QStringLiteral("ADMIN"));
    }

    void enterMovesOnInTheSignOnDialog() {
        PrepareUsers();
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& logon = static_cast<TLogonForm&>(dialog);
            // Return in the user box moves focus to the password field, which masks input, takes
            // at most 10 characters and is the buddy of the label named LongPasswordLabel.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), logon.PasswordEdit());
            QCOMPARE(logon.PasswordEdit()->echoMode(), QLineEdit::Password);
            QCOMPARE(logon.PasswordEdit()->maxLength(), 10);
            QCOMPARE(logon.findChild<QLabel*>(QStringLiteral("LongPasswordLabel"))->buddy(),
                     logon.PasswordEdit());
            // Cancel ends the start with false.
            logon.ButtonCancel()->click();
        });
        TProgram program;
        QVERIFY(!program.Start());
    }

    void oldClearTextPasswordsAreHashedOnUpgrade() {
        // A database at schema version 1 holds a password in clear text. Signing on with that text
        // works, after which the stored value is a hash and the schema has reached CurrentVersion.
        Prepare([] {
            Execute(QStringLiteral(
                "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) VALUES "
                "('OLD', '老用户', '481', '是', '有效')"));
            Execute(TTestDatabase::OnServer()
                        ? QStringLiteral("UPDATE %1 SET SCHEMA_VERSION = 1")
                              .arg(QLatin1String(TDatabaseInstaller::ServerVersionTable))
                        : QStringLiteral("PRAGMA user_version = 1"));
        });
        TModalSeam::QueueHandler(
            [](QDialog& dialog) { TypeSignOn(dialog, QStringLiteral("OLD"), QStringLiteral("481")); });
        TProgram program;
        QVERIFY(program.Start());
        const QString stored =
            ReadText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'OLD'")).Value();
        QVERIFY(TPassword::IsHashed(stored));
        QCOMPARE(TDatabaseInstaller::Version(MainDatabase()), TDatabaseInstaller::CurrentVersion);
    }

    void missingDatabaseEndsBeforeAnyWindow() {
        QTemporaryDir root;
        // The alias names a folder that was never created inside a fresh temporary directory, so
        // the start shows the missing-alias message and makes no main form.
        SetAliasFolder(root.path() + QStringLiteral("/gone"));
        TRecordingPresenter messages;
        TProgram program;
        QVERIFY(!program.Start());
        QVERIFY(!program.MainForm());
        QCOMPARE(messages.Texts(), QStringList{TDM::MissingAliasMessage()});
    }

    // A server without the database the alias names: the start says so and
    // offers the connection setting; declined, it ends before any window.
    void aMissingServerDatabaseEndsBeforeAnyWindow() {
        if (!TTestDatabase::OnServer()) {
            QSKIP("a server's database; the database file's is the case above");
        }
        TServerAddress gone = TServerTestDatabase::Cluster();
        // Same cluster as the test server, but with a database name that does not exist there.
        gone.database = QStringLiteral("qdtest_gone");
        QVERIFY(
            WriteSetting(QLatin1String(SettingNames::DatabaseAlias), TDatabaseAlias::OfServer(gone).Text()));
        TRecordingPresenter messages;
        // Answers no to the offer to change the connection setting.
        messages.QueueAnswer(false);
        TProgram program;
        QVERIFY(!program.Start());
        QVERIFY(!program.MainForm());
        // Exactly one message, the question; QVERIFY2 prints its text when a check fails.
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY2(messages.LastText().contains(QStringLiteral("服务器上没有名称为 qdtest_gone 的数据库")),
                 qPrintable(messages.LastText()));
        QVERIFY(messages.LastText().contains(QStringLiteral("是否现在修改数据库连接设置")));
    }

    // A second copy says so before it looks at the database at all: even a
    // check of the alias would act on a restore the first copy is running.
    void aSecondCopyStopsBeforeTheDatabase() {
        QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        // A lock held at the path built from TQDMain::InstanceName in the runtime location stands
        // for a running first copy; tryLock(0) fails at once instead of waiting.
        QLockFile first(runtime + QLatin1Char('/') + TQDMain::InstanceName() + QStringLiteral(".lock"));
        QVERIFY(first.tryLock(0));
        QTemporaryDir root;
        // The alias points at a missing folder. A start that got past the lock would report the
        // missing alias, so a sole 程序已经运行 message shows the lock is checked first.
        SetAliasFolder(root.path() + QStringLiteral("/gone"));
        TRecordingPresenter messages;
        {
            TProgram program;
            QVERIFY(!program.Start());
            QVERIFY(!program.MainForm());
        }
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("程序已经运行")});
        first.unlock();
        // Once the first copy has ended, the next start claims the copy.
        messages.Clear();
        // With the lock free, the start gets as far as the alias and reports it missing.
        TProgram program;
        QVERIFY(!program.Start());
        QCOMPARE(messages.Texts(), QStringList{TDM::MissingAliasMessage()});
    }

    // A file at the alias that is not a usable database of ours is refused
    // with a message naming what is wrong, and stays exactly as it was.
    void anUnusableDatabaseIsRefusedUnchanged_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("said");
        // Each row names a kind of damage done to the prepared file and a phrase the refusal must
        // contain.
        QTest::newRow("damaged user table") << "user table"
                                            << "数据库已损坏或不完整";
        QTest::newRow("missing user table") << "no user table"
                                            << "数据库已损坏或不完整";
        QTest::newRow("zero-length file") << "empty"
                                          << "是空的";
        QTest::newRow("no tables of ours") << "foreign"
                                           << "里没有档案管理系统的数据表";
        QTest::newRow("damaged header") << "header"
                                        << "不是档案管理系统的数据库";
    }
    void anUnusableDatabaseIsRefusedUnchanged() {
        QFETCH(QString, damage);
        QFETCH(QString, said);
        QD_SKIP_ON_SERVER(
            "damages the database file; the server's is aServerDatabaseWithoutATableIsRefusedUnchanged");
        PrepareUsers();
        const QString file = TDM::DatabaseFile(TDM::DefaultDatabaseFolder());
        // Holds SYS_USER_TABLE's root page, read before any damage; it stays 0 if the table was
        // dropped.
        int userPage = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Dropping the table leaves a file that is otherwise valid but lacks the user table.
            if (damage == QLatin1String("no user table"))
                QVERIFY(query.exec(QStringLiteral("DROP TABLE SYS_USER_TABLE")));
            QVERIFY(query.exec(
                QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'SYS_USER_TABLE'")));
            if (query.next())
                userPage = query.value(0).toInt();
            // A TRUNCATE checkpoint moves write-ahead log content into the main file and empties
            // the log, so the byte edits below act on what the next open reads.
            query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            query.finish();
            db.close();
        }
        // The connection must be gone before the file is truncated, replaced or rewritten.
        QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        QFile target(file);
        if (damage == QLatin1String("empty")) {
            // WriteOnly with Truncate leaves a zero-length file.
            QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (damage == QLatin1String("foreign")) {
            // Replaced by a valid SQLite file holding only an unrelated table.
            QFile::remove(file);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE NOTES (TEXT_LINE TEXT)"));
            db.close();
            // db is reset to an empty handle before removeDatabase, which expects no live
            // QSqlDatabase for the connection.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("damage"));
        } else if (damage == QLatin1String("user table")) {
            // Root pages count from 1 and page n starts at (n-1)*4096, assuming 4096-byte pages;
            // page 1 holds the schema, hence the check. For a root page of 5, bytes 16384 to 20479
            // are overwritten.
            QVERIFY(userPage > 1);
            QVERIFY(target.open(QIODevice::ReadWrite));
            target.seek(qint64(userPage - 1) * 4096);
            target.write(QByteArray(4096, '\x7f'));
        } else if (damage == QLatin1String("header")) {
            QVERIFY(target.open(QIODevice::ReadWrite));
            // Overwrites the first 16 bytes, the SQLite header string.
            target.write("NOT A DATABASE!!");
        }
        target.close();
        // Hashes the whole file with SHA-256, or gives an empty array if it cannot be opened;
        // equal digests before and after the start show that no byte changed.
        const auto digest = [&file] {
            QFile reading(file);
            return reading.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(reading.readAll(), QCryptographicHash::Sha256)
                       : QByteArray();
        };
        const QByteArray before = digest();
        TRecordingPresenter messages;
        TProgram program;
        QVERIFY(!program.Start());
        // One message only, and it contains both the reason and the file path.
        QCOMPARE(messages.Entries().size(), 1);
        QVERIFY2(messages.LastText().contains(said), qPrintable(messages.LastText()));
        QVERIFY(messages.LastText().contains(file));
        QVERIFY(!program.MainForm());
        QCOMPARE(digest(), before);
    }

    // A server database that lost a table of ours is refused at the first
    // read with a message naming the server and the database, and stays as
    // it was.
    void aServerDatabaseWithoutATableIsRefusedUnchanged() {
        if (!TTestDatabase::OnServer()) {
            QSKIP("a server's database; the database file's is anUnusableDatabaseIsRefusedUnchanged");
        }
        Prepare([] {
            // Dropping SYS_USER_TABLE after AddUsers leaves the company row, which is checked
            // below to show nothing else was touched.
            AddUsers();
            QVERIFY(Execute(QStringLiteral("DROP TABLE SYS_USER_TABLE")));
        });
        // Read before the start, from the alias Prepare left for the program.
        const TServerAddress server = TDatabaseAlias::Current().Server;
        TRecordingPresenter messages;
        {
            TProgram program;
            QVERIFY(!program.Start());
            QVERIFY(!program.MainForm());
        }
        QCOMPARE(messages.Entries().size(), 1);
        QVERIFY2(
            messages.LastText().startsWith(
                QStringLiteral("服务器 %1 上的数据库 %2 不完整或不能读取").arg(server.host, server.database)),
            qPrintable(messages.LastText()));
        // The message names the server and the database, never the database file name.
        QVERIFY(!messages.LastText().contains(QLatin1String(TDM::DatabaseFileName)));
        // Nothing made again, nothing taken away.
        QString error;
        // A separate connection named look opens the server database to inspect it after the
        // start.
        QVERIFY2(TServerConnection::Open(QStringLiteral("look"), server, &error), qPrintable(error));
        {
            QSqlDatabase look = QSqlDatabase::database(QStringLiteral("look"));
            // The user table is still absent: the start did not make it again.
            QVERIFY(!look.tables().contains(QStringLiteral("sys_user_table"), Qt::CaseInsensitive));
            QSqlQuery company(look);
            QVERIFY(company.exec(QStringLiteral("SELECT COMPANY_NAME FROM SYS_COMPANY_TABLE")));
            QVERIFY(company.next());
            QCOMPARE(company.value(0).toString(), QStringLiteral("市档案馆"));
            QVERIFY(!company.next());
        }
        // removeDatabase runs after the block, when look and company have gone out of scope.
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
    }

private:
    // Paths handed to the shell opener since init, in call order.
    QStringList m_opened;
    // The server run's database, kept while the program uses it.
    std::unique_ptr<TTestDatabase> m_server;
};

// QTEST_MAIN supplies main with a QApplication, which the widget tests need; the moc include
// follows because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
