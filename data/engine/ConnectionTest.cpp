/*
 * Tells whether a database folder or a server's database can be used, and when it cannot, gives
 * the reason in the user's words along with the field to look at. For a server, TestServer checks
 * the filled-in fields and then calls Reach. Reach signs on through libpq, polling step by step
 * under its own deadline, and sorts a failure by the server's SQLSTATE, by a timeout or by a
 * missing password. Only after that does it open a Qt connection under a name of its own, let
 * Inspect read the catalogue, and close and remove that connection. TestFolder checks the file on
 * disk and reads the schema version from the header without opening the file through the engine.
 */
#include "data/engine/ConnectionTest.h"

#include <poll.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtEndian>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <libpq-fe.h>

#include "data/QDFun.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseInstaller.h"

namespace {

using TField = TConnectionTestResult::TField;

// The server's code in the library's message. The attempt asks for the
// verbose form, which writes it after the severity ("FATAL:  28P01: ..."),
// so that the messages are told apart in whatever language they come.
QString ServerCode(const QString& message) {
    // Whitespace, then five characters starting with a digit, a colon and whitespace. For example,
    // "FATAL:  28P01: password…" yields "28P01", while "FATAL:" itself never matches because it
    // starts with a letter. The result is empty when the message carries no code.
    static const QRegularExpression code(QStringLiteral("\\s([0-9][0-9A-Z]{4}):\\s"));
    return code.match(message).captured(1);
}

// A host starting with '/' is a socket directory and is shown as it stands; any other host is
// shown with its port, e.g. "db1（端口 5432）".
QString ServerName(const TServerAddress& address) {
    return address.host.startsWith(QLatin1Char('/'))
               ? address.host
               : QStringLiteral("%1（端口 %2）").arg(address.host).arg(address.port);
}

// The detail is trimmed so that the trailing newline of the library's message does not end up
// inside the parentheses.
TConnectionTestResult Unreachable(const TServerAddress& address, const QString& detail) {
    return TConnectionTestResult::Refused(
        QStringLiteral("连接不到数据库服务器 %1。\n请检查服务器地址和端口是否填写正确，服务器是否开着、"
                       "是否已经启动了数据库服务，以及网络是否通畅。\n\n(%2)")
            .arg(ServerName(address), detail.trimmed()),
        TField::Host);
}

// The attempt's own time limit: the library keeps connect_timeout only
// when it waits itself, not for an attempt polled step by step.
bool WaitFor(PGconn* conn, PostgresPollingStatusType status, const QDeadlineTimer& deadline) {
    // Watches the connection's socket for whichever direction the last poll status asked for.
    pollfd watched{};
    watched.fd = PQsocket(conn);
    watched.events = status == PGRES_POLLING_READING ? POLLIN : POLLOUT;
    for (;;) {
        // remainingTime gives 0 once the deadline has passed, which ends the wait as a timeout.
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            return false;
        }
        const int ready = ::poll(&watched, 1, static_cast<int>(left));
        if (ready > 0) {
            return true;
        }
        // A zero result means the time ran out, so the function returns false. Any other error
        // except an interrupted call returns true, so that PQconnectPoll reports the failure
        // itself. After an interruption the loop waits again with the time that is left.
        if (ready == 0 || errno != EINTR) {
            return ready != 0;
        }
    }
}

}  // namespace

// The checks run in order and the first refusal wins: empty name, missing folder, missing file,
// unusable file, and finally a newer schema.
TConnectionTestResult TConnectionTest::TestFolder(const QString& folder) {
    if (folder.trimmed().isEmpty()) {
        return TConnectionTestResult::Refused(QStringLiteral("请选择数据库所在的文件夹。"), TField::Folder);
    }
    if (!QDFun::IsFolder(folder)) {
        return TConnectionTestResult::Refused(QStringLiteral("文件夹 %1 不存在。").arg(folder),
                                              TField::Folder);
    }
    const QString file = TDM::DatabaseFile(folder);
    if (!QFileInfo(file).isFile()) {
        return TConnectionTestResult::Refused(QStringLiteral("文件夹 %1 里没有档案管理系统的数据库文件 %2。")
                                                  .arg(folder, QLatin1String(TDM::DatabaseFileName)),
                                              TField::Folder);
    }
    if (const QString problem = TDM::Unusable(file); !problem.isEmpty()) {
        return TConnectionTestResult::Refused(problem, TField::Folder);
    }
    // The file's header keeps the schema version at byte 60: read there, the
    // file is not opened by the engine, which could change it.
    QFile reading(file);
    if (reading.open(QIODevice::ReadOnly)) {
        const QByteArray header = reading.read(64);
        // A file shorter than 64 bytes, or one that cannot be opened here, skips the version check
        // and passes.
        if (header.size() == 64) {
            // The header's four bytes at offset 60 are read as a big-endian integer.
            const int version = qFromBigEndian<qint32>(header.constData() + 60);
            if (version > TDatabaseInstaller::CurrentVersion) {
                return TConnectionTestResult::Refused(TDatabaseInstaller::NewerMessage(version),
                                                      TField::Folder);
            }
        }
    }
    return {true, QStringLiteral("连接成功，可以使用这个文件夹里的数据库。"), TField::None, {}};
}

TConnectionTestResult TConnectionTest::Reach(const TServerAddress& address, const QString& password) {
    // These arrays own the bytes that keys and values point into, so they must outlive the
    // connection attempt below.
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    const QByteArray database = address.database.toUtf8();
    const QByteArray user = address.user.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray passfile = QFile::encodeName(address.passwordFile);
    QList<const char*> keys{"host", "port", "dbname", "user", "application_name"};
    QList<const char*> values{host.constData(), port.constData(), database.constData(), user.constData(),
                              "QDArchives"};
    // An empty password is left out, which lets the password file named by the address supply one.
    if (!password.isEmpty()) {
        keys.append("password");
        values.append(secret.constData());
    }
    if (!passfile.isEmpty()) {
        keys.append("passfile");
        values.append(passfile.constData());
    }
    // The parameter form of libpq ends both lists with a null; the 0 passed below keeps dbname
    // from being read as a connection string.
    keys.append(nullptr);
    values.append(nullptr);

    PGconn* conn = PQconnectStartParams(keys.constData(), values.constData(), 0);
    if (!conn) {
        return Unreachable(address, QStringLiteral("out of memory"));
    }
    // Verbose errors carry the SQLSTATE that ServerCode looks for.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    const QDeadlineTimer deadline(AnswerSeconds * 1000);
    bool timedOut = false;
    // As libpq expects after a started connection, the first wait is for writing, unless the start
    // has already failed.
    PostgresPollingStatusType status =
        PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK && status != PGRES_POLLING_FAILED) {
        // Each step waits on the socket, and every wait shares the one deadline of AnswerSeconds.
        if (!WaitFor(conn, status, deadline)) {
            timedOut = true;
            break;
        }
        status = PQconnectPoll(conn);
    }
    // Both the message and the password need are read before PQfinish frees the connection.
    const QString message = QString::fromLocal8Bit(PQerrorMessage(conn));
    const bool neededPassword = PQconnectionNeedsPassword(conn) != 0;
    PQfinish(conn);

    if (status == PGRES_POLLING_OK) {
        // The default result is Ok with no message.
        return {};
    }
    // A timeout is reported before any code, because the attempt never finished.
    if (timedOut) {
        return TConnectionTestResult::Refused(
            QStringLiteral("数据库服务器 %1 在 %2 秒内没有回答。\n请检查服务器地址是否正确、网络是否通畅，"
                           "以及服务器的防火墙是否允许连接这个端口。")
                .arg(ServerName(address))
                .arg(AnswerSeconds),
            TField::Host);
    }
    const QString code = ServerCode(message);
    // 28P01 is the standard SQLSTATE for a wrong password, 28000 for an authorization refused,
    // 3D000 for an unknown database, and 53300 and 57P03 for too many connections or a server that
    // is starting.
    if (code == QLatin1String("28P01")) {
        return TConnectionTestResult::Refused(
            QStringLiteral("口令不对：服务器不接受用户 %1 用这个口令登录。\n请重新输入口令，注意大小写。")
                .arg(address.user),
            TField::Password, code);
    }
    if (code == QLatin1String("28000")) {
        return TConnectionTestResult::Refused(
            QStringLiteral("服务器不允许用户 %1 连接数据库 %2。\n请数据库管理员检查这个用户是否存在，"
                           "以及服务器的访问设置（pg_hba.conf）里是否允许它从这台计算机连接。")
                .arg(address.user, address.database),
            TField::User, code);
    }
    if (code == QLatin1String("3D000")) {
        return TConnectionTestResult::Refused(
            QStringLiteral("服务器上没有名称为 %1 的数据库。\n请检查数据库名称；如果还没有建立这个数据库，"
                           "请数据库管理员先建立它（见使用说明“网络版的安装”）。")
                .arg(address.database),
            TField::Database, code);
    }
    if (code == QLatin1String("53300") || code == QLatin1String("57P03")) {
        return TConnectionTestResult::Refused(
            QStringLiteral(
                "数据库服务器现在不接受新的连接（正在启动，或者连接的人太多）。请稍后再试。\n\n(%1)")
                .arg(message.trimmed()),
            TField::None, code);
    }
    if (!code.isEmpty()) {
        return TConnectionTestResult::Refused(
            QStringLiteral("数据库服务器拒绝了连接：\n%1").arg(message.trimmed()), TField::None, code);
    }
    // No server code, but the server asked for a password, which means none was given or found.
    if (neededPassword) {
        return TConnectionTestResult::Refused(
            QStringLiteral("服务器要求输入口令，请填写用户 %1 的口令。").arg(address.user), TField::Password);
    }
    // Anything left failed before the server answered, such as a wrong address or a closed port.
    return Unreachable(address, message);
}

TConnectionTestResult TConnectionTest::Inspect(QSqlDatabase& db, const TServerAddress& address) {
    // Every table, view and sequence-backed relation of the database outside
    // the server's own schemas, and how many of them are the program's.
    QSqlQuery tables(db);
    // Counts tables, partitioned tables, views, materialized views and foreign tables outside the
    // server's own schemas. The escaped underscore makes LIKE match a literal "pg_". The second
    // count covers only the program's marker tables, compared in capitals.
    if (!tables.exec(
            QStringLiteral(
                "SELECT COUNT(*), COUNT(*) FILTER (WHERE upper(c.relname) IN "
                "('SYS_USER_TABLE', 'QD_ARCHIVE_MASTER_TABLE', '%1')) "
                "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname <> 'information_schema' "
                "AND n.nspname NOT LIKE 'pg\\_%'")
                .arg(QLatin1String(TDatabaseInstaller::ServerVersionTable))) ||
        !tables.next()) {
        return TConnectionTestResult::Refused(
            QStringLiteral("不能读取数据库 %1 的内容：%2").arg(address.database, tables.lastError().text()),
            TField::None);
    }
    const int all = tables.value(0).toInt();
    const int ours = tables.value(1).toInt();
    // Releases the result before the next statement runs on the same connection.
    tables.finish();
    if (all == 0) {
        QSqlQuery may(db);
        // If the privilege query itself fails, the database is taken as one the user may fill.
        if (may.exec(QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE')")) &&
            may.next() && !may.value(0).toBool()) {
            return TConnectionTestResult::Refused(
                QStringLiteral(
                    "用户 %1 不能在数据库 %2 里建立数据表。\n请数据库管理员把这个数据库交给这个用户"
                    "（建立数据库时写 OWNER %1，见使用说明“网络版的安装”），然后再试。")
                    .arg(address.user, address.database),
                TField::User);
        }
        return {
            true,
            QStringLiteral("连接成功。数据库 %1 是空的，第一次打开程序时会在里面建立档案管理系统的数据表。")
                .arg(address.database),
            TField::None,
            {}};
    }
    // Relations are present but none of them is the program's, so the database belongs to somebody
    // else.
    if (ours == 0) {
        return TConnectionTestResult::Refused(
            QStringLiteral("数据库 %1 里已经有别的数据表，它不是档案管理系统的数据库，程序没有改动它。\n"
                           "请换一个数据库名称，或者请数据库管理员为档案管理系统建立一个新的空数据库。")
                .arg(address.database),
            TField::Database);
    }
    const int version = TDatabaseInstaller::Version(db);
    // A negative version means it could not be read.
    if (version < 0) {
        // Unread, an upgrade would take the database for an older one.
        return TConnectionTestResult::Refused(
            QStringLiteral("不能读取数据库 %1 的版本。\n用户 %2 可能没有读取档案管理系统数据表的权限，"
                           "请数据库管理员检查。")
                .arg(address.database, address.user),
            TField::User);
    }
    if (version > TDatabaseInstaller::CurrentVersion) {
        return TConnectionTestResult::Refused(TDatabaseInstaller::NewerMessage(version), TField::Database);
    }
    if (version < TDatabaseInstaller::CurrentVersion) {
        return {true,
                QStringLiteral("连接成功。数据库是较早版本的程序建立的，打开程序时会把它升级到当前版本。"),
                TField::None,
                {}};
    }
    return {true, QStringLiteral("连接成功。"), TField::None, {}};
}

TConnectionTestResult TConnectionTest::TestServer(const TServerAddress& address, const QString& password) {
    if (address.host.trimmed().isEmpty()) {
        return TConnectionTestResult::Refused(QStringLiteral("请填写服务器地址。"), TField::Host);
    }
    if (address.database.trimmed().isEmpty()) {
        return TConnectionTestResult::Refused(QStringLiteral("请填写数据库名称。"), TField::Database);
    }
    if (address.user.trimmed().isEmpty()) {
        return TConnectionTestResult::Refused(QStringLiteral("请填写用户名称。"), TField::User);
    }
    // Reach runs first so that a failure is worded from the server's own code rather than from the
    // driver's text.
    if (TConnectionTestResult reached = Reach(address, password); !reached) {
        return reached;
    }
    // A unique name keeps this connection apart from the program's own connection.
    const QString name = QStringLiteral("QDArchivesConnectionTest-") + QUuid::createUuid().toString();
    QString error;
    if (!TServerConnection::Open(name, address, &error, password)) {
        return TConnectionTestResult::Refused(QStringLiteral("不能连接数据库服务器：\n") + error,
                                              TField::None);
    }
    TConnectionTestResult result;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        result = Inspect(db, address);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}
