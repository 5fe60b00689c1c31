/*
 * Tests the server edition's connection path against a live PostgreSQL cluster reached through
 * TServerTestDatabase, and also the single-user folder check. Prepare puts the test database into
 * one of the TSetUp states and fills in the address and password a user would type. The tests then
 * call TConnectionTest, TPasswordFile, TDatabaseAlias or TDM and compare the message, the focused
 * field and the table list before and after. Before each case, init removes the saved alias and
 * the program's password file, so no case sees what another saved. m_home gives each run a private
 * folder for extra password files.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/Settings.h"
#include "data/engine/ConnectionTest.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/PasswordFile.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;
using TField = TConnectionTestResult::TField;

namespace {

// The cluster lets this role in only with its password.
const QString PasswordRole = u"qdpassword"_s;
// Holds a colon and a backslash, both characters the password file has to escape, so storing and
// reading it back exercises that escaping.
const QString RightPassword = u"Archiv:es\\2026"_s;

// The states Prepare can set up; each pairs with one expected message and focused field in the
// data tables.
enum class TSetUp {
    Installed,
    Unreadable,
    Empty,
    Foreign,
    Newer,
    WrongPassword,
    NoPassword,
    UnknownRole,
    Missing,
    NoServer
};

// Runs one statement on db; on failure it prints the statement with the driver's error, so a
// failed setup step shows its cause.
bool Run(QSqlDatabase db, const QString& statement) {
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

// The DO block turns duplicate_object into a no-op, so the role can be made again on a cluster
// that already has it. The password is quoted through QuotedStr, and the role may create in schema
// public. && stops at the first step that fails.
bool MakePasswordRole(QSqlDatabase db) {
    return Run(db, u"DO $$BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$"_s.arg(
                       PasswordRole)) &&
           Run(db, u"ALTER ROLE %1 PASSWORD %2"_s.arg(PasswordRole, QuotedStr(RightPassword))) &&
           Run(db, u"GRANT CREATE ON SCHEMA public TO %1"_s.arg(PasswordRole));
}

// Sorted, so two listings compare equal whatever order the driver returns the tables in.
QStringList Tables(QSqlDatabase db) {
    QStringList tables = db.tables();
    tables.sort();
    return tables;
}

// Built from CurrentVersion, so it follows the schema: with CurrentVersion 5 it names version 6 as
// the file's and 5 as the newest this program opens.
QString NewerMessage() {
    return u"数据库是由较新版本的程序建立的(版本 %1)，本程序只能打开版本 %2 及以前的数据库"_s
        .arg(TDatabaseInstaller::CurrentVersion + 1)
        .arg(TDatabaseInstaller::CurrentVersion);
}

// Returns only the permission bits, masked with 07777, or 0 when stat fails, so a missing file can
// never compare equal to 0600.
mode_t Mode(const QString& file) {
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Empty when the file cannot be opened, which the settings check below treats as a failure.
QByteArray Contents(const QString& file) {
    QFile reading(file);
    return reading.open(QIODevice::ReadOnly) ? reading.readAll() : QByteArray();
}

}  // namespace

// Cases run against the server that TServerTestDatabase provides; each one fails with that
// object's Problem text when no server is ready.
class TestConnection : public QObject {
    Q_OBJECT

    // Prepares the test database as the case needs it and says which
    // address and password the user would give.
    bool Prepare(TServerTestDatabase& server, TSetUp setUp, TServerAddress* address, QString* password) {
        *address = server.Address();
        password->clear();
        QSqlDatabase db = server.Database();
        // The address starts as the server's own and is changed only where a case needs another
        // user, database, host or password file. Each case returns whether all of its setup
        // statements succeeded.
        switch (setUp) {
            case TSetUp::Installed:
                return TDatabaseInstaller::Upgrade(db, nullptr);
            case TSetUp::Newer:
                return TDatabaseInstaller::Upgrade(db, nullptr) &&
                       Run(db, u"UPDATE QD_SCHEMA_VERSION SET SCHEMA_VERSION = %1"_s.arg(
                                   TDatabaseInstaller::CurrentVersion + 1));
            case TSetUp::Unreadable:
                // The program's tables, which this role may not read.
                address->user = PasswordRole;
                *password = RightPassword;
                // The tables are installed as the server's own user before the role is made, and
                // the role gets only CREATE on the schema, so it cannot read them.
                return TDatabaseInstaller::Upgrade(db, nullptr) && MakePasswordRole(db);
            case TSetUp::Foreign:
                return Run(db, u"CREATE TABLE invoices (id integer PRIMARY KEY, amount numeric)"_s);
            case TSetUp::Empty:
                return true;
            case TSetUp::WrongPassword:
            case TSetUp::NoPassword:
                address->user = PasswordRole;
                // Neither the user's password file nor the program's.
                address->passwordFile = m_home.filePath(u"none.pgpass"_s);
                *password = setUp == TSetUp::WrongPassword ? u"archives2026"_s : QString();
                return MakePasswordRole(db);
            case TSetUp::UnknownRole:
                address->user = u"nobody_here"_s;
                return true;
            case TSetUp::Missing:
                address->database = u"qdtest_never_made"_s;
                return true;
            case TSetUp::NoServer:
                // A host starting with / is taken by the PostgreSQL client as a socket folder;
                // m_home holds no server socket, so the connection fails without touching the
                // network.
                address->host = m_home.path();
                return true;
        }
        // Reached only for a value outside the enum, which fails the case.
        return false;
    }

    // Private folder for password files that must not exist, or must stay apart from the user's
    // own.
    QTemporaryDir m_home;

private slots:
    // Runs before each case, so every case starts as on a first run, with no alias and no stored
    // password.
    void init() {
        RemoveAlias();
        QFile::remove(TPasswordFile::Location());
    }

    // What the connection window says for each state of the server; nothing
    // it finds is changed.
    void connectionTestSaysWhatIsWrong_data() {
        QTest::addColumn<TSetUp>("setUp");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");  // %1 the database, %2 the host
        QTest::addColumn<TField>("focus");
        QTest::newRow("ours") << TSetUp::Installed << true << u"连接成功。"_s << TField::None;
        QTest::newRow("empty")
            << TSetUp::Empty << true
            << u"连接成功。数据库 %1 是空的，第一次打开程序时会在里面建立档案管理系统的数据表。"_s
            << TField::None;
        QTest::newRow("not ours")
            << TSetUp::Foreign << false
            << u"数据库 %1 里已经有别的数据表，它不是档案管理系统的数据库，程序没有改动它。\n"
               "请换一个数据库名称，或者请数据库管理员为档案管理系统建立一个新的空数据库。"_s
            << TField::Database;
        QTest::newRow("newer program") << TSetUp::Newer << false << NewerMessage() << TField::Database;
        QTest::newRow("version unreadable")
            << TSetUp::Unreadable << false
            << u"不能读取数据库 %1 的版本。\n用户 qdpassword 可能没有读取档案管理系统数据表的权限，请数据库管理员检查。"_s
            << TField::User;
        QTest::newRow("wrong password")
            << TSetUp::WrongPassword << false
            << u"口令不对：服务器不接受用户 qdpassword 用这个口令登录。\n请重新输入口令，注意大小写。"_s
            << TField::Password;
        QTest::newRow("no password") << TSetUp::NoPassword << false
                                     << u"服务器要求输入口令，请填写用户 qdpassword 的口令。"_s
                                     << TField::Password;
        QTest::newRow("unknown user")
            << TSetUp::UnknownRole << false
            << u"服务器不允许用户 nobody_here 连接数据库 %1。\n请数据库管理员检查这个用户是否存在，"
               "以及服务器的访问设置（pg_hba.conf）里是否允许它从这台计算机连接。"_s
            << TField::User;
        QTest::newRow("database missing")
            << TSetUp::Missing << false
            << u"服务器上没有名称为 %1 的数据库。\n请检查数据库名称；如果还没有建立这个数据库，"
               "请数据库管理员先建立它（见使用说明“网络版的安装”）。"_s
            << TField::Database;
        // The message ends with an opening bracket because the driver's own error text follows it.
        QTest::newRow("not reachable")
            << TSetUp::NoServer << false
            << u"连接不到数据库服务器 %2。\n请检查服务器地址和端口是否填写正确，服务器是否开着、"
               "是否已经启动了数据库服务，以及网络是否通畅。\n\n("_s
            << TField::Host;
    }
    void connectionTestSaysWhatIsWrong() {
        QFETCH(TSetUp, setUp);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(TField, focus);
        TServerTestDatabase server;
        QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
        TServerAddress address;
        QString password;
        QVERIFY(Prepare(server, setUp, &address, &password));
        // Taken before the test, so the case can show that the connection test created or dropped
        // no table.
        const QStringList before = Tables(server.Database());

        const TConnectionTestResult result = TConnectionTest::TestServer(address, password);
        // %1 and %2 stand for the database and host that only Prepare knows, so they are filled in
        // here.
        const QString expected =
            QString(message).replace(u"%1"_s, address.database).replace(u"%2"_s, address.host);
        // The driver's error text after the fixed part varies, so for an unreachable server only
        // the prefix is compared.
        if (setUp == TSetUp::NoServer) {
            QVERIFY2(result.Message.startsWith(expected), qPrintable(result.Message));
        } else {
            QCOMPARE(result.Message, expected);
        }
        QCOMPARE(result.Ok, ok);
        QCOMPARE(result.Focus, focus);
        QCOMPARE(Tables(server.Database()), before);
    }

    // The right password signs on, typed in the window or kept in the
    // password file, over the server's socket.
    void rightPasswordSignsOn() {
        TServerTestDatabase server;
        QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
        QVERIFY(MakePasswordRole(server.Database()));
        TServerAddress address = server.Address();
        address.user = PasswordRole;
        address.passwordFile = m_home.filePath(u"none.pgpass"_s);
        // The result converts to bool as its Ok flag; the password file does not exist, so only
        // the typed password can sign on.
        QVERIFY(TConnectionTest::TestServer(address, RightPassword));

        QString error;
        address.passwordFile = m_home.filePath(u"kept.pgpass"_s);
        QVERIFY2(TPasswordFile::Store(address.passwordFile, address, RightPassword, &error),
                 qPrintable(error));
        // With no password typed, only the line just stored in kept.pgpass can sign on.
        const TConnectionTestResult kept = TConnectionTest::TestServer(address, QString());
        QVERIFY2(kept, qPrintable(kept.Message));

        // The program's own connection, with the settings in a folder whose
        // name has a ; (the driver splits its options there).
        const QString folder = m_home.filePath(u"设置;备份"_s);
        QVERIFY(QDir().mkpath(folder));
        address.passwordFile = folder + u"/QDArchives.pgpass"_s;
        QVERIFY2(TPasswordFile::Store(address.passwordFile, address, RightPassword, &error),
                 qPrintable(error));
        // The connection name is removed right after opening, so no later case meets it still
        // registered.
        QVERIFY2(TServerConnection::Open(u"semicolon"_s, address, &error), qPrintable(error));
        QSqlDatabase::removeDatabase(u"semicolon"_s);
    }

    // The password the program reads itself is the one the client library
    // would take: the first line that matches, * for any value, escapes.
    void passwordFileLookup_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("expected");  // "-" for none
        // A line for another host comes first, showing that the search passes over lines that do
        // not match.
        const QByteArray other = "other.example:5432:qd:archivist:theirs\n";
        QTest::newRow("exact line") << (other + "archives.example:5432:qd:archivist:ours\n") << u"ours"_s;
        // Both lines match; the first one wins even though the second would match anything.
        QTest::newRow("first of two") << QByteArray(
                                             "archives.example:5432:qd:archivist:first\n"
                                             "*:*:*:*:second\n")
                                      << u"first"_s;
        QTest::newRow("wildcards") << QByteArray("*:5432:*:archivist:any\n") << u"any"_s;
        QTest::newRow("escaped colon and backslash")
            << QByteArray("archives.example:5432:qd:archivist:a\\:b\\\\c\r\n") << u"a:b\\c"_s;
        QTest::newRow("other port") << QByteArray("archives.example:5433:qd:archivist:no\n") << u"-"_s;
        QTest::newRow("comment") << QByteArray("#archives.example:5432:qd:archivist:no\n") << u"-"_s;
        // A line with fewer than five fields is ignored, not read as a partial match.
        QTest::newRow("short line") << QByteArray("archives.example:5432:qd\n") << u"-"_s;
        QTest::newRow("empty file") << QByteArray() << u"-"_s;
    }

    void passwordFileLookup() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, expected);
        const QString file = m_home.filePath(u"lookup.pgpass"_s);
        {
            QFile writing(file);
            QVERIFY(writing.open(QIODevice::WriteOnly | QIODevice::Truncate));
            writing.write(contents);
        }
        const TServerAddress address{u"archives.example"_s, 5432, u"qd"_s, u"archivist"_s, {}};
        const std::optional<QString> found = TPasswordFile::Lookup(file, address);
        // value_or maps "no match" to "-", the marker the data rows use.
        QCOMPARE(found.value_or(u"-"_s), expected);
    }

    // The first start on an empty server database installs it as the first
    // start of the single-user edition makes its file; the next start
    // finds it as it was left.
    void firstStartInstallsTheEmptyServerDatabase() {
        TServerTestDatabase server;
        QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
        QVERIFY(MakePasswordRole(server.Database()));
        TServerAddress address = server.Address();
        address.user = PasswordRole;
        QString error;
        // The password goes to the program's password file with the alias, so TDM finds both at
        // start.
        QVERIFY2(TDatabaseAlias::OfServer(address).Save(RightPassword, &error), qPrintable(error));

        TRecordingPresenter messages;
        // Two starts: the first installs into the empty database, the second must find it complete
        // and report nothing.
        for (int start = 0; start < 2; ++start) {
            // Each TDM is destroyed at the end of its pass, so the second start opens the database
            // afresh.
            TDM dm;
            QVERIFY(!dm.Terminated());
            const TDM::TConnectResult connected = dm.Connect();
            QVERIFY2(connected, qPrintable(connected.Message));
            QCOMPARE(TDatabaseInstaller::Edition(MainDatabase()), TSqlType::urPostgreSQL);
            // Backup, restore and repair, which copy the database folder, know
            // to refuse.
            QVERIFY(TDM::OnServer());
            QCOMPARE(TDatabaseInstaller::MissingTables(MainDatabase()), QStringList());
            QCOMPARE(TDatabaseInstaller::Version(MainDatabase()), TDatabaseInstaller::CurrentVersion);
            QSqlQuery groups(MainDatabase());
            QVERIFY(groups.exec(u"SELECT COMPOSE_NAME FROM SYS_COMPOSE_TABLE ORDER BY COMPOSE_ID"_s));
            QStringList names;
            while (groups.next()) {
                names.append(groups.value(0).toString());
            }
            QCOMPARE(names, (QStringList{u"档案管理"_s, u"系统管理"_s}));
            // An empty folder from AliasFolder shows that the alias points at a server and not at
            // a folder.
            QCOMPARE(TDM::AliasFolder(), QString());
        }
        // Neither start showed the user any message.
        QVERIFY(messages.Entries().isEmpty());
    }

    // A start refuses somebody else's database, one of a newer program, and
    // a password the server does not take, and changes nothing.
    void startRefusesWithoutChanges_data() {
        QTest::addColumn<TSetUp>("setUp");
        QTest::addColumn<QString>("message");
        QTest::newRow("not ours")
            << TSetUp::Foreign
            << u"数据库 %1 里已经有别的数据表，它不是档案管理系统的数据库，程序没有改动它。\n"
               "请换一个数据库名称，或者请数据库管理员为档案管理系统建立一个新的空数据库。"_s;
        QTest::newRow("newer program") << TSetUp::Newer << NewerMessage();
        QTest::newRow("wrong password")
            << TSetUp::WrongPassword
            << u"口令不对：服务器不接受用户 qdpassword 用这个口令登录。\n请重新输入口令，注意大小写。"_s;
    }
    void startRefusesWithoutChanges() {
        QFETCH(TSetUp, setUp);
        QFETCH(QString, message);
        TServerTestDatabase server;
        QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
        TServerAddress address;
        QString password;
        QVERIFY(Prepare(server, setUp, &address, &password));
        QString error;
        // The alias carries the case's user and password, so TDM::Connect meets the same problem
        // the window's test found.
        QVERIFY2(TDatabaseAlias::OfServer(address).Save(password, &error), qPrintable(error));
        const QStringList before = Tables(server.Database());

        TRecordingPresenter messages;
        TDM dm;
        QVERIFY(!dm.Terminated());
        const TDM::TConnectResult connected = dm.Connect();
        QVERIFY(!connected);
        // Only %1 is replaced, since none of these messages names the host.
        QCOMPARE(connected.Message, QString(message).replace(u"%1"_s, address.database));
        // A refused start leaves no connection open.
        QVERIFY(!dm.IsConnected());
        QCOMPARE(Tables(server.Database()), before);
    }

    // The alias reads back as it was saved, whatever the names hold; the
    // password is in the password file, never in the settings.
    void aliasRoundTrips_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::newRow("host name") << u"archives.example"_s << 5432 << u"qdarchives"_s << u"archivist"_s;
        // Names with spaces, non-ASCII text, colons, a slash and @ must all survive saving and
        // parsing.
        QTest::newRow("socket folder") << u"/run/post gres"_s << 6543 << u"档案"_s << u"档案员"_s;
        QTest::newRow("address with colons") << u"fe80::1"_s << 5433 << u"db/2026"_s << u"a@b:c"_s;
    }
    void aliasRoundTrips() {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        // Colon, backslash, @, space and non-ASCII text in one password exercise every kind of
        // escaping the file needs.
        const QString password = u"p@ss:wo\\rd 口令"_s;
        QString error;
        QVERIFY2(TDatabaseAlias::OfServer({host, port, database, user, {}}).Save(password, &error),
                 qPrintable(error));

        const TDatabaseAlias read = TDatabaseAlias::Current();
        QVERIFY(read.IsServer());
        QCOMPARE(read.Server.host, host);
        QCOMPARE(read.Server.port, port);
        QCOMPARE(read.Server.database, database);
        QCOMPARE(read.Server.user, user);

        const QByteArray settings = Contents(SettingsLocation());
        QVERIFY(!settings.isEmpty());
        // Neither the password nor its escaped form with a doubled backslash may appear in the
        // settings file.
        QVERIFY(!settings.contains(password.toUtf8()));
        QVERIFY(!settings.contains("wo\\\\rd"));
        // Only the owner may read and write the password file.
        QCOMPARE(Mode(TPasswordFile::Location()), mode_t(0600));
        // The file holds exactly the line that Line builds for the address read back.
        QVERIFY(Contents(TPasswordFile::Location())
                    .contains(TPasswordFile::Line(read.Server, password).toUtf8()));

        // Back to a folder, which is what any other text is.
        QVERIFY(TDatabaseAlias::OfFolder(u"/srv/档案 2026"_s).Save(QString(), &error));
        QVERIFY(!TDatabaseAlias::Current().IsServer());
        QCOMPARE(TDM::AliasFolder(), u"/srv/档案 2026"_s);
        // A URL without a user part is not taken as a server alias.
        QVERIFY(!TDatabaseAlias::Parse(u"postgresql://no-user-here/x"_s).IsServer());
    }

    // A new password replaces the old one for the same server only, the
    // file ends with the owner's rights alone, and an empty password
    // removes the line.
    void passwordFileReplacesItsLineOnly() {
        const QString file = m_home.filePath(u"replace.pgpass"_s);
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // A line for another server, which Store must leave as it is.
            old.write("other.example:5432:*:someone:theirs\n");
        }
        // Readable by group and others beforehand, so the test shows that Store narrows the mode
        // to 0600.
        QVERIFY(QFile::setPermissions(
            file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const TServerAddress address{u"archives.example"_s, 5432, u"qd"_s, u"archivist"_s, {}};
        QString error;
        QVERIFY(TPasswordFile::Store(file, address, u"first"_s, &error));
        // Storing twice for the same address replaces the line instead of adding one, so only
        // "second" is left.
        QVERIFY(TPasswordFile::Store(file, address, u"second"_s, &error));
        QCOMPARE(Mode(file), mode_t(0600));
        QCOMPARE(
            Contents(file),
            QByteArray("other.example:5432:*:someone:theirs\narchives.example:5432:qd:archivist:second\n"));
        // An empty password removes this address's line and keeps the other server's.
        QVERIFY(TPasswordFile::Store(file, address, QString(), &error));
        QCOMPARE(Contents(file), QByteArray("other.example:5432:*:someone:theirs\n"));
        // No temporary or spare copy named after the file is left beside it.
        QCOMPARE(QDir(m_home.path()).entryList({u"replace.pgpass*"_s}, QDir::Files | QDir::Hidden),
                 QStringList{u"replace.pgpass"_s});
    }

    // The single-user side of the window's test.
    void folderTestSaysWhatIsWrong() {
        const QString folder = m_home.filePath(u"folder-test"_s);
        QVERIFY(QDir().mkpath(folder));
        // A folder that does not exist puts focus on the folder field.
        QCOMPARE(TConnectionTest::TestFolder(m_home.filePath(u"nowhere"_s)).Focus, TField::Folder);
        const TConnectionTestResult empty = TConnectionTest::TestFolder(folder);
        QCOMPARE(empty.Message, u"文件夹 %1 里没有档案管理系统的数据库文件 QDArchives.db。"_s.arg(folder));
        QString error;
        // Makes the file the single-user edition uses, which the folder test must then accept.
        QVERIFY2(TDatabaseInstaller::CreateDatabase(TDM::DatabaseFile(folder), &error), qPrintable(error));
        QVERIFY(TConnectionTest::TestFolder(folder));
        {
            // A separate named connection raises the SQLite user_version above CurrentVersion, as
            // a newer program's file would have it.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
            db.setDatabaseName(TDM::DatabaseFile(folder));
            QVERIFY(db.open());
            QVERIFY(Run(db, u"PRAGMA user_version = %1"_s.arg(TDatabaseInstaller::CurrentVersion + 1)));
            db.close();
        }
        // The braces end db first, because Qt warns when a connection is removed while a
        // QSqlDatabase still uses it.
        QSqlDatabase::removeDatabase(u"newer"_s);
        const TConnectionTestResult newer = TConnectionTest::TestFolder(folder);
        QVERIFY(!newer);
        QCOMPARE(newer.Message, NewerMessage());
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
