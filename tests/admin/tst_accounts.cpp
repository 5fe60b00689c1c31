/*
 * Tests the account functions: enrolling an organisation and its administrator, storing print
 * template names, signing on, changing a password, reading and writing rights, removing leftover
 * rights rows, and the user and organisation lists. Before each test, init fixes the clock and
 * opens a fresh test database, and cleanup releases both afterwards, so no test sees another's
 * rows. The helpers in the anonymous namespace read and write that database through ValueText,
 * ValueNumber and Execute. Refuse installs a trigger that makes chosen writes fail, written in
 * either of two SQL dialects, so a test can check how the account code behaves when the database
 * refuses a write.
 */
#include <memory>

#include <QtTest>

#include "admin/Accounts.h"
#include "data/Clock.h"
#include "data/Password.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// The rights rows as "group.function" with every right granted, in order.
QString FullRightsOf(const QString& userId) {
    // Only rows with all seven rights set to '是' are counted. The inner select sorts them by group
    // and then function, so a test can compare the result with a fixed string such as "1.1 1.2 …
    // 2.2".
    return ValueText(
        QStringLiteral("SELECT group_concat(COMPOSE_ID || '.' || PROGRAM_ID, ' ') FROM (SELECT * FROM "
                       "SYS_RIGHT_TABLE WHERE USE_ID = ? AND ADD_RIGHT = '是' AND EDIT_RIGHT = '是' "
                       "AND DELETE_RIGHT = '是' AND BROWSE_RIGHT = '是' AND PRINT_RIGHT = '是' AND "
                       "VERIFY_RIGHT = '是' AND CURRENCY_RIGHT = '是' ORDER BY COMPOSE_ID, PROGRAM_ID) R"),
        {userId});
}

// Builds "SELECT COUNT(*) FROM table WHERE condition". The default condition "1 = 1" counts every
// row. The count comes back through ValueNumber as a double, which is why the tests compare it
// with 0.0, 1.0 and so on.
double Count(const QString& table, const QString& condition = QStringLiteral("1 = 1")) {
    return ValueNumber(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") +
                       condition);
}

// The organisation and id are padded with spaces and the id is in lower case, while the password
// and its confirmation hold an apostrophe. The tests expect the stored id to be "ADM" and the
// names trimmed, so this one form checks trimming, upper-casing and quoting together.
Accounts::TEnrolment Typical() {
    return {QStringLiteral(" 市档案馆 "), QStringLiteral(" adm "), QStringLiteral("王管理"),
            QStringLiteral("pw'1"), QStringLiteral("pw'1")};
}

// An organisation, a user with a right and a stopped user, as a database in use holds them.
void AddUsersInUse() {
    // The existing organisation row has number 000001, so a later enrolment meets an organisation
    // that is already there, and the organisation list numbers its next row 000002.
    Execute(
        QStringLiteral("INSERT INTO SYS_COMPANY_TABLE (COMPANY_ID, COMPANY_NAME) VALUES ('000001', '旧馆')"));
    // B2 is in use and C3 is stopped; both are given the hash of "481", which the sign-on rows
    // then use as their password.
    Execute(
        QStringLiteral("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
                       "VALUES ('B2', '他人', ?, '否', '有效'), ('C3', '停者', ?, '否', '停用')"),
        {TPassword::Hash(QStringLiteral("481")), TPassword::Hash(QStringLiteral("481"))});
    // B2 gets one browse right on group 1, function 1. After a successful enrolment this row is
    // gone, and after a refused one it is still there.
    Execute(
        QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, BROWSE_RIGHT) VALUES "
                       "('B2', 1, 1, '是')"));
}

// A trigger that refuses the event on the table with the message, for the
// new rows meeting the condition (all when empty), in the edition's words.
bool Refuse(const QString& name, const QString& event, const QString& table, const QString& condition,
            const QString& message) {
    // Embedded dialect: the condition, if any, becomes a WHEN clause and RAISE(ABORT) carries the
    // message. The message is placed inside single quotes as it stands, so it must contain no
    // quote of its own.
    if (!TTestDatabase::OnServer()) {
        return Execute(
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4BEGIN SELECT RAISE(ABORT, '%5'); END")
                .arg(name, event, table,
                     condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition + u' ', message));
    }
    // Server dialect: a plpgsql function named after the trigger raises the message when the
    // condition holds, and a per-row trigger calls it. The function has to exist before the
    // trigger, and the result is true only if both statements succeed.
    return Execute(QStringLiteral("CREATE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "IF %2 THEN RAISE EXCEPTION '%3'; END IF; RETURN NEW; END $$")
                       .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, message)) &&
           Execute(
               QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_refuse()")
                   .arg(name, event, table));
}

// The server form of DROP TRIGGER needs the table name; the embedded form takes only the trigger
// name.
bool DropRefusal(const QString& name, const QString& table) {
    return Execute(TTestDatabase::OnServer() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                                             : QStringLiteral("DROP TRIGGER %1").arg(name));
}

}  // namespace

class TestAccounts : public QObject {
    Q_OBJECT

private slots:
    // The clock is fixed before the database opens, so every stamp written during a test carries
    // the same known day.
    void init() {
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
    }
    // Releases the database before returning the clock to normal, so the next test's init starts
    // again from an empty database.
    void cleanup() {
        m_db.reset();
        TClock::Reset();
    }

    // Each input is checked before anything is written; the refusal names the
    // input at fault.
    void enrolmentRefusesAnIncompleteForm_data() {
        // Each row holds the five form inputs, the refusal message expected and the name of the
        // field the refusal points to.
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // A name made only of spaces counts as missing, so inputs are trimmed before the check for
        // emptiness.
        QTest::newRow("no organisation") << "  "
                                         << "A1"
                                         << "王"
                                         << "p"
                                         << "p"
                                         << "必须输入单位名称" << Accounts::CompanyField;
        QTest::newRow("no id") << "馆"
                               << ""
                               << "王"
                               << "p"
                               << "p"
                               << "必须输入用户编号" << Accounts::UserIdField;
        QTest::newRow("no name") << "馆"
                                 << "A1"
                                 << " "
                                 << "p"
                                 << "p"
                                 << "必须输入用户姓名" << Accounts::UserNameField;
        QTest::newRow("no password") << "馆"
                                     << "A1"
                                     << "王"
                                     << ""
                                     << "p"
                                     << "必须输入用户口令" << Accounts::PasswordField;
        QTest::newRow("no confirmation") << "馆"
                                         << "A1"
                                         << "王"
                                         << "p"
                                         << ""
                                         << "必须确认用户口令" << Accounts::ConfirmField;
        // A confirmation that differs points back at the password field, not at the confirmation
        // field.
        QTest::newRow("confirmation differs") << "馆"
                                              << "A1"
                                              << "王"
                                              << "p1"
                                              << "p2"
                                              << "口令确认错误" << Accounts::PasswordField;
        // The message counts two bytes for each Chinese character, so 23 of them make 46 bytes
        // against a limit of 40. Twenty of them would just fit.
        QTest::newRow("organisation too long")
            << QString(23, QChar(0x6863)) << "A1"
            << "王"
            << "p"
            << "p"
            << "单位名称的内容太长，最多可以输入40个字节(一个汉字占2个字节)" << Accounts::CompanyField;
        // Seven ASCII characters are seven bytes, one over the id's limit of six.
        QTest::newRow("id too long") << "馆"
                                     << "ABCDEFG"
                                     << "王"
                                     << "p"
                                     << "p"
                                     << "用户编号的内容太长，最多可以输入6个字节(一个汉字占2个字节)"
                                     << Accounts::UserIdField;
        // The emoji lies outside the Basic Multilingual Plane and is refused as a character that
        // cannot be saved, not by the length rule.
        QTest::newRow("emoji in the name") << "馆"
                                           << "A1" << QStringLiteral("王\U0001F600") << "p"
                                           << "p"
                                           << "用户姓名中含有不能保存的字符" << Accounts::UserNameField;
    }
    void enrolmentRefusesAnIncompleteForm() {
        QFETCH(QString, company);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, field);
        // TEnrolment takes its members in the order organisation, id, name, password and
        // confirmation.
        const TQueryResult result = Accounts::Enrol({company, id, name, password, confirm});
        QCOMPARE(result.Outcome, TQueryOutcome::Refused);
        QCOMPARE(result.Message, message);
        QCOMPARE(result.Field, field);
        // An input refusal is of kind Information; the refusals caused by the database further
        // down are of kind Error.
        QCOMPARE(result.Kind, TMessageKind::Information);
        // All three tables are still empty, which shows each check ran before anything was
        // written.
        QCOMPARE(Count(QStringLiteral("SYS_COMPANY_TABLE")), 0.0);
        QCOMPARE(Count(QStringLiteral("SYS_USER_TABLE")), 0.0);
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE")), 0.0);
    }

    // The organisation is renamed, the administrator stored trimmed with the
    // id in capitals and the password hashed, and only the administrator
    // keeps rights: every right of the functions enrolment grants.
    void enrolmentStoresTheOrganisationTheAdministratorAndTheRights() {
        // The organisation, users and rights are added first, so enrolment has to deal with data
        // already in place.
        AddUsersInUse();
        QVERIFY(Accounts::Enrol(Typical()).Ok());
        // Only the new, trimmed name is left in the organisation table.
        QCOMPARE(ValueText(QStringLiteral("SELECT group_concat(COMPANY_NAME) FROM SYS_COMPANY_TABLE")),
                 QStringLiteral("市档案馆"));
        // The row is looked up as 'ADM', which shows the id " adm " was trimmed and upper-cased.
        const QVariantList user =
            ValueRow(QStringLiteral(
                         "SELECT USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT, CREATE_NAME, CREATE_DATE "
                         "FROM SYS_USER_TABLE WHERE USE_ID = 'ADM'"))
                .toList();
        QCOMPARE(user.value(0).toString(), QStringLiteral("王管理"));
        // The stored value verifies as a hash of the password; it is not the password in plain
        // text.
        QVERIFY(TPassword::Verify(QStringLiteral("pw'1"), user.value(1).toString()));
        QCOMPARE(user.value(2).toString(), QStringLiteral("是"));
        QCOMPARE(user.value(3).toString(), QStringLiteral("有效"));
        QCOMPARE(user.value(4).toString(), QStringLiteral("王管理"));
        // The creation date is the fixed clock's day, written in the form year-month-day.
        QCOMPARE(user.value(5).toString(), QStringLiteral("2015-03-25"));
        // Nine rows with every right granted, listed in the order the helper sorts them.
        QCOMPARE(FullRightsOf(QStringLiteral("ADM")), QStringLiteral("1.1 1.2 1.3 1.4 1.5 1.6 1.8 2.1 2.2"));
        // Nine rows in the whole table: B2's row has been removed, so only the administrator keeps
        // rights.
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE")), 9.0);
        // Every right row names a delivered function, the organisation's excepted.
        for (const ProgramNames::TDeliveredProgram& program : ProgramNames::DeliveredPrograms()) {
            // Each delivered function has exactly one rights row, apart from the organisation
            // function, which has none.
            QCOMPARE(
                Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("COMPOSE_ID = %1 AND PROGRAM_ID = %2")
                                                             .arg(program.composeId)
                                                             .arg(program.programId)),
                program.name == ProgramNames::Company ? 0.0 : 1.0);
        }
    }

    // A step refused by the database leaves everything as it was, says which
    // step and why, and enrolment made again then succeeds.
    void aRefusedStepWritesNothing_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        // Each expected message is the heading of the step that failed, then a newline, then the
        // text the trigger raised.
        QTest::newRow("the rights") << "SYS_RIGHT_TABLE"
                                    << "用户权限注册错误\n拒绝写入";
        QTest::newRow("the user") << "SYS_USER_TABLE"
                                  << "用户注册错误\n拒绝写入";
        QTest::newRow("the organisation") << "SYS_COMPANY_TABLE"
                                          << "单位名称注册错误\n拒绝写入";
    }
    void aRefusedStepWritesNothing() {
        QFETCH(QString, table);
        QFETCH(QString, message);
        AddUsersInUse();
        // The last row of the rights is refused, after the others went in.
        const QString when = table == QLatin1String("SYS_RIGHT_TABLE")
                                 ? QStringLiteral("NEW.COMPOSE_ID = 2 AND NEW.PROGRAM_ID = 2")
                                 : QString();
        // Both INSERT and UPDATE are refused, so the step fails whichever kind of write it uses.
        for (const char* event : {"INSERT", "UPDATE"}) {
            QVERIFY(Refuse(u"refuse_"_s + QLatin1String(event), QLatin1String(event), table, when,
                           QStringLiteral("拒绝写入")));
        }
        const TQueryResult refused = Accounts::Enrol(Typical());
        QCOMPARE(refused.Outcome, TQueryOutcome::Refused);
        QCOMPARE(refused.Message, message);
        QCOMPARE(refused.Kind, TMessageKind::Error);
        // No transaction is left open after the refusal.
        QVERIFY(!InTransaction());
        // The old organisation name, the missing ADM rows and B2's surviving right together show
        // that the whole enrolment was rolled back, including anything it had deleted.
        QCOMPARE(ValueText(QStringLiteral("SELECT group_concat(COMPANY_NAME) FROM SYS_COMPANY_TABLE")),
                 QStringLiteral("旧馆"));
        QCOMPARE(Count(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("USE_ID = 'ADM'")), 0.0);
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("USE_ID = 'ADM'")), 0.0);
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("USE_ID = 'B2'")), 1.0);

        // Once the triggers are dropped, the same enrolment succeeds and removes B2's row as
        // usual.
        for (const char* event : {"INSERT", "UPDATE"}) {
            QVERIFY(DropRefusal(u"refuse_"_s + QLatin1String(event), table));
        }
        QVERIFY(Accounts::Enrol(Typical()).Ok());
        QCOMPARE(FullRightsOf(QStringLiteral("ADM")), QStringLiteral("1.1 1.2 1.3 1.4 1.5 1.6 1.8 2.1 2.2"));
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("USE_ID = 'B2'")), 0.0);
    }

    // The template names go in once; a second enrolment adds none again.
    void enrolmentNamesThePrintTemplatesOnce() {
        QList<int> steps;
        // Records each progress step reported; a complete run reports steps 2 to 5 in order.
        const auto heard = [&steps](int step) { steps.append(step); };
        // The count before the call is taken because the test database may already hold template
        // rows.
        const double before = Count(QStringLiteral("SYS_PRINT_NAME_TABLE"));
        QVERIFY(Accounts::StoreTemplateNames(heard).Ok());
        QCOMPARE(steps, (QList<int>{2, 3, 4, 5}));
        QCOMPARE(
            ValueText(QStringLiteral("SELECT PRINT_NAME || PRINT_TYPE FROM SYS_PRINT_NAME_TABLE WHERE "
                                     "PRINT_ID = '200700000010' AND PRINT_INDEX = 'SelectArchivesLend'")),
            QStringLiteral("档案借阅单MD"));
        const double once = Count(QStringLiteral("SYS_PRINT_NAME_TABLE"));
        // Afterwards the table holds at least five rows and has grown by no more than five, so
        // existing names were not added twice.
        QVERIFY(once >= 5 && once <= before + 5);
        QVERIFY(Accounts::StoreTemplateNames(heard).Ok());
        // The second call succeeds and leaves the count exactly where the first call left it.
        QCOMPARE(Count(QStringLiteral("SYS_PRINT_NAME_TABLE")), once);
    }

    // Sign-on takes the id in any case or the name as stored, checks the
    // password against its hash and lets in only users in use.
    void signOn_data() {
        // An empty expected user means the sign-on is refused.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("administrator");
        QTest::newRow("id in lower case") << " adm "
                                          << "pw'1"
                                          << "ADM" << true;
        // Both the name and the password are matched after trimming their spaces.
        QTest::newRow("name") << "王管理"
                              << " pw'1 "
                              << "ADM" << true;
        QTest::newRow("another user") << "B2"
                                      << "481"
                                      << "B2" << false;
        QTest::newRow("wrong password") << "ADM"
                                        << "pw"
                                        << "" << false;
        QTest::newRow("unknown user") << "ZZ"
                                      << "pw'1"
                                      << "" << false;
        QTest::newRow("no user") << ""
                                 << "pw'1"
                                 << "" << false;
        QTest::newRow("no password") << "ADM"
                                     << ""
                                     << "" << false;
        // A stopped user with the right password is refused just like a wrong password.
        QTest::newRow("stopped user") << "C3"
                                      << "481"
                                      << "" << false;
        // A password made of quotes and SQL words is checked as a password like any other, and
        // fails.
        QTest::newRow("password as a statement") << "ADM"
                                                 << "' OR '1'='1"
                                                 << "" << false;
    }
    void signOn() {
        QFETCH(QString, entry);
        QFETCH(QString, password);
        QFETCH(QString, user);
        QFETCH(bool, administrator);
        // Enrolment runs after the users are added, so ADM exists alongside B2 and the stopped C3.
        AddUsersInUse();
        QVERIFY(Accounts::Enrol(Typical()).Ok());
        const Accounts::TSignOn signOn = Accounts::SignOn(entry, password);
        QCOMPARE(signOn.user.userId, user);
        QCOMPARE(signOn.user.administrator, administrator);
        // Every refusal gives the same message and points at the id field, so it does not say
        // whether the id or the password was wrong.
        if (user.isEmpty()) {
            QCOMPARE(signOn.result.Outcome, TQueryOutcome::Refused);
            QCOMPARE(signOn.result.Message, QStringLiteral("错误的用户编号或错误的口令"));
            QCOMPARE(signOn.result.Field, Accounts::UserIdField);
            QCOMPARE(signOn.result.Kind, TMessageKind::Information);
        } else {
            QVERIFY(signOn.result.Ok());
            // The name returned on success is the one stored for that id.
            QCOMPARE(
                signOn.user.userName,
                ValueText(QStringLiteral("SELECT USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = ?"), {user}));
        }
    }

    void signOnOffersTheUsersInUse() {
        AddUsersInUse();
        const TRead<QStringList> names = Accounts::ActiveUserNames();
        QVERIFY(names.Ok());
        // No enrolment has been made, and stopped users are left out, so only B2's name is
        // offered.
        QCOMPARE(*names, QStringList{QStringLiteral("他人")});
    }

    // A database that cannot be read refuses as an error, not as a wrong password.
    void aFailedReadIsNoWrongPassword() {
        // Renaming the table makes every read of users fail.
        QVERIFY(Execute(QStringLiteral("ALTER TABLE SYS_USER_TABLE RENAME TO SYS_USER_TABLE_GONE")));
        const Accounts::TSignOn signOn = Accounts::SignOn(QStringLiteral("ADM"), QStringLiteral("pw"));
        QCOMPARE(signOn.result.Outcome, TQueryOutcome::Refused);
        QCOMPARE(signOn.result.Kind, TMessageKind::Error);
        // The failure reads as a database error, not as the message for a wrong id or password.
        QVERIFY(signOn.result.Message != QStringLiteral("错误的用户编号或错误的口令"));
        QVERIFY(!Accounts::ActiveUserNames().Ok());
    }

    void passwordChange_data() {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // Each row holds the old, new and confirmation inputs; an empty message and field mean the
        // change is expected to succeed.
        QTest::newRow("no old password") << ""
                                         << "n"
                                         << "n"
                                         << "必须输入新口令" << Accounts::NewPasswordField;
        QTest::newRow("wrong old password") << "pw"
                                            << "n"
                                            << "n"
                                            << "错误的老口令" << Accounts::OldPasswordField;
        QTest::newRow("no new password") << "pw'1"
                                         << ""
                                         << "n"
                                         << "必须输入新口令" << Accounts::NewPasswordField;
        QTest::newRow("no confirmation") << "pw'1"
                                         << "n"
                                         << ""
                                         << "必须输入新口令" << Accounts::ConfirmField;
        QTest::newRow("confirmation differs") << "pw'1"
                                              << "n1"
                                              << "n2"
                                              << "新口令与确认的新口令不一致" << Accounts::NewPasswordField;
        // The old and new passwords are trimmed, so " 新的 " matches the confirmation "新的".
        QTest::newRow("changed") << " pw'1 "
                                 << " 新的 "
                                 << "新的"
                                 << ""
                                 << "";
    }
    void passwordChange() {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(QString, field);
        QVERIFY(Accounts::Enrol(Typical()).Ok());
        const TQueryResult result = Accounts::ChangePassword(QStringLiteral("ADM"), old, fresh, confirm);
        QCOMPARE(result.Message, message);
        QCOMPARE(result.Field, field);
        QCOMPARE(result.Ok(), message.isEmpty());
        // The stored hash matches the new password exactly when the change succeeded, and the old
        // password exactly when it did not. Signing on with the new password agrees with that.
        const QString stored =
            ValueText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'ADM'"));
        QCOMPARE(TPassword::Verify(QStringLiteral("新的"), stored), result.Ok());
        QCOMPARE(TPassword::Verify(QStringLiteral("pw'1"), stored), !result.Ok());
        QCOMPARE(Accounts::SignOn(QStringLiteral("ADM"), QStringLiteral("新的")).result.Ok(), result.Ok());
    }

    // A right is read as the user window shows it and written as its boxes change.
    void rightsAreReadAndWritten() {
        AddUsersInUse();
        const TRead<QList<Accounts::TGroup>> groups = Accounts::Groups();
        QVERIFY(groups.Ok());
        // There are two groups, the archives group first, and the archives group has eight
        // functions.
        QCOMPARE(groups->size(), 2);
        QCOMPARE(groups->at(0).name, ProgramNames::GroupArchives);
        QCOMPARE(groups->at(1).name, ProgramNames::GroupSystem);
        const TRead<QList<Accounts::TFunction>> functions = Accounts::Functions(groups->at(0).id);
        QVERIFY(functions.Ok());
        QCOMPARE(functions->size(), 8);
        QCOMPARE(functions->at(1).name, ProgramNames::Archives);
        // The statistics: browsing and printing (the export) only.
        QCOMPARE(functions->at(7).name, ProgramNames::Statistics);
        QCOMPARE(functions->at(7).offered, (QStringList{u"否"_s, u"是"_s, u"是"_s, u"否"_s, u"否"_s}));
        // Adding, browsing, printing and the data; no checking.
        QCOMPARE(functions->at(1).offered, (QStringList{u"是"_s, u"是"_s, u"是"_s, u"否"_s, u"是"_s}));
        const TRead<QList<Accounts::TUser>> users = Accounts::Users();
        QVERIFY(users.Ok());
        // Nobody has enrolled, so the list holds only B2 and C3, with B2 first.
        QCOMPARE(users->size(), 2);
        QCOMPARE(users->at(0).id, QStringLiteral("B2"));

        const QString user = QStringLiteral("B2");
        const int group = groups->at(0).id;
        // HasRight returns a read result, which is dereferenced here to get the granted flag.
        QVERIFY(*Accounts::HasRight(user, group, 1, BrowseRight));
        QVERIFY(!*Accounts::HasRight(user, group, 1, AddRight));
        // No row yet for the register: nothing granted until a box is checked.
        QVERIFY(!*Accounts::HasRight(user, group, 2, PrintRight));
        // Checking a box adds the row and grants only that right; clearing it later turns the
        // right off.
        QVERIFY(Accounts::SetRight(user, group, 2, PrintRight, true).Ok());
        QVERIFY(*Accounts::HasRight(user, group, 2, PrintRight));
        QVERIFY(!*Accounts::HasRight(user, group, 2, AddRight));
        QVERIFY(Accounts::SetRight(user, group, 2, PrintRight, false).Ok());
        QVERIFY(!*Accounts::HasRight(user, group, 2, PrintRight));
        // The two rows are function 1 and the row added for function 2, which stays after its box
        // is cleared.
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("USE_ID = 'B2'")), 2.0);
        // The check by group and function name agrees with the grants read by number.
        QVERIFY(TRightsStore::CanBrowse(ProgramNames::GroupArchives, ProgramNames::ArchiveTypes, user));

        // Every update of the rights table is refused from here on. Function 1 already has a row,
        // so setting a right there fails with the general save message and leaves the right unset.
        QVERIFY(Refuse(u"refuse"_s, u"UPDATE"_s, u"SYS_RIGHT_TABLE"_s, {}, u"no"_s));
        const TQueryResult refused = Accounts::SetRight(user, group, 1, AddRight, true);
        QCOMPARE(refused.Message, QStringLiteral("权限保存过程发生错误"));
        QVERIFY(!*Accounts::HasRight(user, group, 1, AddRight));
    }

    // Rows of users that are gone go too; the others stay.
    void leftoversOfRemovedUsersGo() {
        AddUsersInUse();
        // 'GONE' has rights but no row in the user table.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, "
                                   "BROWSE_RIGHT) VALUES ('GONE', 1, 1, '是')")));
        QVERIFY(Accounts::RemoveLeftovers());
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("USE_ID = 'GONE'")), 0.0);
        QCOMPARE(Count(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("USE_ID = 'B2'")), 1.0);
    }

    // A user added through the user list starts valid, not a system user,
    // with the initial password hashed and the stamps of who added it; an
    // edit stamps who changed it; a number or name already taken is refused.
    void theUserListFillsStampsAndRefusesWhatIsTaken() {
        AddUsersInUse();
        // The current user's name is what the creation and edit stamps record.
        QDGlobal::CurrentUserName = QStringLiteral("王管理");
        TQDQuery list;
        Accounts::ConfigureUsers(list);
        QVERIFY(list.Open().Ok());
        // The initial password is renewed before the insert, and the new row is then found to hold
        // a hash of "481".
        Accounts::RenewInitialPassword(list);
        QVERIFY(list.Insert().Ok());
        list.SetValue(Accounts::UserIdField, QStringLiteral("D4"));
        list.SetValue(Accounts::UserNameField, QStringLiteral("新人"));
        QVERIFY(list.Save().Ok());
        const QVariantList added =
            ValueRow(QStringLiteral("SELECT STOP_RIGHT, SYS_USER, USE_PASSWORD, CREATE_NAME, CREATE_DATE, "
                                    "EDIT_NAME FROM SYS_USER_TABLE WHERE USE_ID = 'D4'"))
                .toList();
        QCOMPARE(added.value(0).toString(), QStringLiteral("有效"));
        QCOMPARE(added.value(1).toString(), QStringLiteral("否"));
        QVERIFY(TPassword::Verify(QStringLiteral("481"), added.value(2).toString()));
        QCOMPARE(added.value(3).toString(), QStringLiteral("王管理"));
        QCOMPARE(added.value(4).toString(), QStringLiteral("2015-03-25"));
        // A row that has only been added carries no edit stamp.
        QVERIFY(added.value(5).toString().isEmpty());

        // Switching the current user before the edit shows that the edit stamp takes whoever is
        // signed on at that moment.
        QDGlobal::CurrentUserName = QStringLiteral("李四");
        QVERIFY(list.Edit().Ok());
        list.SetValue(QStringLiteral("NOTE"), QStringLiteral("改过"));
        QVERIFY(list.Save().Ok());
        QCOMPARE(ValueText(QStringLiteral("SELECT EDIT_NAME FROM SYS_USER_TABLE WHERE USE_ID = 'D4'")),
                 QStringLiteral("李四"));

        // The first row repeats B2's id and the second repeats B2's name. After each refusal,
        // Cancel drops the pending insert so the next one starts clean.
        const struct {
            const char* id;
            const char* name;
            const char* message;
        } taken[] = {{"B2", "别人", "用户编号重复"}, {"E5", "他人", "用户名称重复"}};
        for (const auto& row : taken) {
            QVERIFY(list.Insert().Ok());
            list.SetValue(Accounts::UserIdField, QString::fromUtf8(row.id));
            list.SetValue(Accounts::UserNameField, QString::fromUtf8(row.name));
            const TQueryResult refused = list.Save();
            QCOMPARE(refused.Outcome, TQueryOutcome::Refused);
            QCOMPARE(refused.Message, QString::fromUtf8(row.message));
            list.Cancel();
        }
        // B2, C3 and D4; neither refused row was kept.
        QCOMPARE(Count(QStringLiteral("SYS_USER_TABLE")), 3.0);
        // UsersStatement with a condition on the status keeps only the users in use, so the
        // stopped C3 is left out.
        QCOMPARE(ValueText(QStringLiteral("SELECT group_concat(USE_ID, ' ') FROM (") +
                           Accounts::UsersStatement(QStringLiteral("STOP_RIGHT = '有效'")) + u") U"_s),
                 QStringLiteral("B2 D4"));
    }

    // A new organisation row takes the next free number and the stamps.
    void theOrganisationListNumbersAndStamps() {
        AddUsersInUse();
        QDGlobal::CurrentUserName = QStringLiteral("王管理");
        TQDQuery list;
        Accounts::ConfigureCompanies(list);
        QVERIFY(list.Open().Ok());
        // The organisation 000001 already exists, so the new row takes the next number, padded to
        // six digits, along with the creation stamps.
        QVERIFY(list.Insert().Ok());
        list.SetValue(Accounts::CompanyField, QStringLiteral("分馆"));
        QVERIFY(list.Save().Ok());
        QCOMPARE(
            ValueText(QStringLiteral("SELECT COMPANY_ID || ' ' || CREATE_NAME || ' ' || CREATE_DATE FROM "
                                     "SYS_COMPANY_TABLE WHERE COMPANY_NAME = '分馆'")),
            QStringLiteral("000002 王管理 2015-03-25"));
    }

    void theOrganisationIsKeptOnce() {
        // On an empty database the read succeeds and reports that there is no organisation.
        QVERIFY(Accounts::CompanyExists().Ok());
        QVERIFY(!*Accounts::CompanyExists());
        AddUsersInUse();
        QVERIFY(*Accounts::CompanyExists());
    }

private:
    // Made in init and released in cleanup, so each test works on a fresh database.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestAccounts)
#include "tst_accounts.moc"
