#include "data/ServerBackup.h"

#include <QFile>
#include <QProcess>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/DatabaseBackup.h"
#include "data/FileSync.h"
#include "data/SignOnRegister.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/PasswordFile.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"

namespace {

// A database name as statement text: between double quotes, inner ones doubled.
QString Identifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

struct TRun {
    bool ok = false;
    bool stopped = false;
    QString output;  // what the tool wrote to its standard output
    QString error;   // its last words on standard error, or why it did not start
};

// Runs one of the server's tools to its end, counting the lines of its
// verbose report that mark a step done; progress hears the share of the
// steps expected, and a false answer ends the tool at once.
TRun RunTool(const QString& tool, const QStringList& arguments, const QProcessEnvironment& environment,
             const std::function<bool(const QString&)>& isStep, int steps,
             const TServerBackup::TProgress& progress) {
    TRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(TServerBackup::ToolsFolder() + QLatin1Char('/') + tool, arguments);
    if (!process.waitForStarted(30000)) {
        run.error = tool + QStringLiteral(" 不能启动：") + process.errorString();
        return run;
    }
    QByteArray pending;
    QStringList said;
    int done = 0;
    QByteArray output;
    for (;;) {
        // Asked before each wait, so a stop is heard even by a short run.
        const int share = steps > 0 ? std::min(99, done * 100 / steps) : 0;
        if (progress && !progress(share)) {
            process.kill();
            process.waitForFinished(30000);
            run.stopped = true;
            return run;
        }
        const bool finished = process.waitForFinished(100);
        output += process.readAllStandardOutput();
        pending += process.readAllStandardError();
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (isStep && isStep(line)) {
                ++done;
            } else if (!line.isEmpty()) {
                said.append(line);
            }
        }
        if (finished || process.state() == QProcess::NotRunning) {
            break;
        }
    }
    run.output = QString::fromUtf8(output);
    if (!pending.trimmed().isEmpty()) {
        said.append(QString::fromUtf8(pending).trimmed());
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ok) {
        // The tool's own words; its notes along the way come before them.
        QStringList last = said.mid(std::max<qsizetype>(0, said.size() - 3));
        run.error = last.isEmpty() ? tool + QStringLiteral(" 异常结束") : last.join(QLatin1Char('\n'));
    }
    return run;
}

// A connection of its own to another database of the same server, with the
// same user and password file; closed and removed when it goes.
class TOtherDatabase {
public:
    TOtherDatabase(const TServerAddress& address, const QString& database, const QString& password) {
        TServerAddress other = address;
        other.database = database;
        m_name = QStringLiteral("QDArchivesRestore-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_open = TServerConnection::Open(m_name, other, &m_error, password);
    }
    ~TOtherDatabase() {
        if (m_open) {
            {
                QSqlDatabase db = QSqlDatabase::database(m_name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(m_name);
        }
    }
    TOtherDatabase(const TOtherDatabase&) = delete;
    TOtherDatabase& operator=(const TOtherDatabase&) = delete;

    bool IsOpen() const { return m_open; }
    QString Error() const { return m_error; }
    QSqlDatabase Database() const { return QSqlDatabase::database(m_name, false); }
    bool Run(const QString& statement, QString* nativeCode = nullptr) {
        QSqlQuery query(Database());
        if (query.exec(statement)) {
            return true;
        }
        m_error = query.lastError().text();
        if (nativeCode) {
            *nativeCode = query.lastError().nativeErrorCode();
        }
        return false;
    }

private:
    QString m_name;
    QString m_error;
    bool m_open = false;
};

// Whether a restored database is one of ours that this program can open;
// the sign-ons it was backed up with are cleared, as nobody is on it yet.
QString CheckRestored(const TServerAddress& address, const QString& database, const QString& password) {
    TOtherDatabase restored(address, database, password);
    if (!restored.IsOpen()) {
        return restored.Error();
    }
    QSqlDatabase db = restored.Database();
    const int version = TDatabaseInstaller::Version(db);
    if (version < 1) {
        return QStringLiteral("备份文件中没有档案管理系统的数据库");
    }
    if (version > TDatabaseInstaller::CurrentVersion) {
        return TDatabaseInstaller::NewerMessage(version);
    }
    if (version == TDatabaseInstaller::CurrentVersion) {
        const QStringList missing = TDatabaseInstaller::MissingTables(db);
        if (!missing.isEmpty()) {
            return QStringLiteral("恢复的数据库缺少数据表：") + missing.join(QStringLiteral(", "));
        }
    }
    // Every table the program starts with must read.
    for (const char* table : {"SYS_USER_TABLE", "SYS_RIGHT_TABLE", "QD_ARCHIVE_MASTER_TABLE"}) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)) || !query.next()) {
            return QStringLiteral("恢复的数据库不能读取：") + query.lastError().text();
        }
    }
    if (version >= 6 && !restored.Run(QStringLiteral("DELETE FROM SYS_SIGN_ON_TABLE"))) {
        return restored.Error();
    }
    return {};
}

}  // namespace

TServerAddress TServerBackup::MainAddress() {
    return TServerConnection::AddressOf(MainDatabase());
}

QString TServerBackup::ToolsFolder() {
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

QString TServerBackup::BackupName(const QString& folder, const QString& company, const QDateTime& now) {
    const QString rest = QStringLiteral("档案网络版") + now.toString(QStringLiteral("yyyy-MM-dd hh.mm")) +
                         QStringLiteral("备份文件");
    const QString slash = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return slash + TDatabaseBackup::FileNamePart(company, QFile::encodeName(rest).size()) + rest;
}

QString TServerBackup::RestoredName(const QString& database, const QString& stamp) {
    // The server keeps 63 bytes of a name: the database's part gives way.
    const QString suffix = QStringLiteral("_restore_") + stamp;
    return database.left(63 - suffix.size()) + suffix;
}

QString TServerBackup::KeptName(const QString& database, const QString& stamp) {
    const QString suffix = QStringLiteral("_before_") + stamp;
    return database.left(63 - suffix.size()) + suffix;
}

QProcessEnvironment TServerBackup::ToolEnvironment(const TServerAddress& address) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only what the program's connection uses: nothing of a PG setting of
    // the user's shell may send the tools elsewhere.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("PG"))) {
            environment.remove(name);
        }
    }
    // Their reports in one language, as the progress is read from them; what
    // the user is told is the program's own Chinese, with the tool's words
    // as the detail.
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    environment.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("QDArchives"));
    if (!address.passwordFile.isEmpty()) {
        environment.insert(QStringLiteral("PGPASSFILE"), address.passwordFile);
    }
    return environment;
}

QStringList TServerBackup::ConnectionArguments(const TServerAddress& address) {
    QStringList arguments{QStringLiteral("--no-password"), QStringLiteral("--username=") + address.user,
                          QStringLiteral("--port=") + QString::number(address.port)};
    if (!address.host.isEmpty()) {
        arguments.append(QStringLiteral("--host=") + address.host);
    }
    return arguments;
}

TServerBackup::TResult TServerBackup::Backup(const TServerAddress& address, const QString& target,
                                             const TProgress& progress) {
    TResult result;
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    QStringList arguments{QStringLiteral("--format=custom"), QStringLiteral("--verbose"),
                          QStringLiteral("--file=") + partial};
    arguments += ConnectionArguments(address);
    arguments.append(QStringLiteral("--dbname=") + address.database);
    const TRun run = RunTool(
        QStringLiteral("pg_dump"), arguments, ToolEnvironment(address),
        [](const QString& line) { return line.contains(QLatin1String("dumping contents of table")); },
        static_cast<int>(TSchemaCatalogue::Tables().size()), progress);
    if (!run.ok) {
        QFile::remove(partial);
        result.stopped = run.stopped;
        result.message = run.error;
        return result;
    }
    // On the disk before it has its name: a backup under its name is whole.
    if (!QDFun::SyncFile(partial) || !QDFun::RenameDurably(partial, target)) {
        QFile::remove(partial);
        result.message = QStringLiteral("备份文件不能写入：") + target;
        return result;
    }
    if (progress) {
        progress(100);
    }
    result.ok = true;
    return result;
}

TServerBackup::TResult TServerBackup::Restore(const TServerAddress& address, const QString& backup,
                                              const TProgress& progress) {
    TResult result;
    // The password file has a line for the working database, which the
    // other two databases of a restore may lack: its password is given to
    // them directly.
    const QString password = address.passwordFile.isEmpty()
                                 ? QString()
                                 : TPasswordFile::Lookup(address.passwordFile, address).value_or(QString());
    QProcessEnvironment environment = ToolEnvironment(address);
    if (!password.isEmpty()) {
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    }
    // The file is read through before anything is made: one that is not a
    // backup of the server's tools changes nothing.
    const TRun listed =
        RunTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), backup}, environment, {}, 0, {});
    if (!listed.ok) {
        result.message =
            QStringLiteral("所选文件不是网络版数据库的备份文件") + QLatin1Char('\n') + listed.error;
        return result;
    }
    int steps = 0;
    for (const QString& line : listed.output.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char(';'))) {
            ++steps;
        }
    }
    TOtherDatabase maintenance(address, QStringLiteral("postgres"), password);
    if (!maintenance.IsOpen()) {
        result.message = maintenance.Error();
        return result;
    }
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString restored = RestoredName(address.database, stamp);
    const QString kept = KeptName(address.database, stamp);
    if (!maintenance.Run(QStringLiteral("CREATE DATABASE ") + Identifier(restored) +
                         QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"))) {
        result.message = maintenance.Error();
        return result;
    }
    const auto give_up = [&](TResult failed) {
        maintenance.Run(QStringLiteral("DROP DATABASE IF EXISTS ") + Identifier(restored) +
                        QStringLiteral(" WITH (FORCE)"));
        return failed;
    };
    QStringList arguments{QStringLiteral("--verbose"), QStringLiteral("--no-owner"),
                          QStringLiteral("--exit-on-error"), QStringLiteral("--single-transaction")};
    arguments += ConnectionArguments(address);
    arguments += {QStringLiteral("--dbname=") + restored, backup};
    const TRun run = RunTool(
        QStringLiteral("pg_restore"), arguments, environment,
        [](const QString& line) {
            return line.startsWith(QLatin1String("pg_restore: creating")) ||
                   line.startsWith(QLatin1String("pg_restore: processing data"));
        },
        steps, progress);
    if (!run.ok) {
        result.stopped = run.stopped;
        result.message = run.error;
        return give_up(result);
    }
    if (const QString problem = CheckRestored(address, restored, password); !problem.isEmpty()) {
        result.message = problem;
        return give_up(result);
    }
    // Both names change in one transaction: the working database is at every
    // moment either the old one or the restored one.
    QString code;
    if (!maintenance.Run(QStringLiteral("BEGIN")) ||
        !maintenance.Run(QStringLiteral("ALTER DATABASE ") + Identifier(address.database) +
                             QStringLiteral(" RENAME TO ") + Identifier(kept),
                         &code) ||
        !maintenance.Run(QStringLiteral("ALTER DATABASE ") + Identifier(restored) +
                         QStringLiteral(" RENAME TO ") + Identifier(address.database)) ||
        !maintenance.Run(QStringLiteral("COMMIT"))) {
        result.message = code == QLatin1String("55006")
                             ? QStringLiteral("还有其它连接正在使用数据库，请所有工作站退出程序后再恢复")
                             : maintenance.Error();
        maintenance.Run(QStringLiteral("ROLLBACK"));
        return give_up(result);
    }
    if (progress) {
        progress(100);
    }
    result.ok = true;
    result.keptDatabase = kept;
    return result;
}

QString TServerBackup::RestoreRefusal(const QString& ownSignOnId) {
    const TRead<QList<TSignOnRegister::TSignedOn>> others = TSignOnRegister::Others(ownSignOnId);
    if (!others) {
        return others.Failure().Message();
    }
    if (others->isEmpty()) {
        return {};
    }
    return QStringLiteral("其它工作站还有用户登录，不能恢复数据库。请下面的用户退出程序后再恢复：") +
           QLatin1Char('\n') + TSignOnRegister::Describe(*others);
}
