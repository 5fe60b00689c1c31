#include "data/engine/DM.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/Clock.h"
#include "data/DatabaseBackup.h"
#include "data/MessageBoxes.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "data/engine/ChangeNotices.h"
#include "data/engine/ConnectionTest.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/Dialect.h"
#include "data/engine/History.h"
#include "data/engine/PasswordFile.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"
#include "data/engine/TextIndex.h"

TDM::TDM(QObject* parent) : QObject(parent) {
    if (!HasSetting(QLatin1String(SettingNames::DatabaseAlias))) {
        // A machine that has never run the program: act as the installer.
        m_terminated = !InstallDefault();
        return;
    }
    // A server is looked for when connecting, where its answer is worded.
    if (TDatabaseAlias::Current().IsServer()) {
        return;
    }
    const QString folder = AliasFolder();
    // A restore that was stopped halfway is put right before anything looks
    // for the database, so the user is never sent to a backup for nothing.
    const TDatabaseBackup::TRecoveryResult recovered = TDatabaseBackup::RecoverInterruptedRestore(folder);
    if (!recovered.message.isEmpty()) {
        Information(recovered.message);
    }
    if (!QDFun::IsFolder(folder) || !QFileInfo(DatabaseFile(folder)).isFile()) {
        Information(MissingAliasMessage());
        m_terminated = true;
    }
}

TDM::~TDM() {
    Disconnect();
}

QString TDM::MissingAliasMessage() {
    // A database kept by an earlier restore is still the user's data: it is
    // named, and nobody is told to reinstall while it is there.
    const QStringList kept = TDatabaseBackup::KeptFolders(AliasFolder());
    if (!kept.isEmpty()) {
        return QStringLiteral(
                   "没有找到数据库：%1\n"
                   "数据库文件夹旁边有数据恢复以前保存的数据库：%2\n"
                   "如果要使用它，请把这个文件夹改名为 %3，然后重新打开程序。")
            .arg(AliasFolder(), kept.first(), QFileInfo(QDir::cleanPath(AliasFolder())).fileName());
    }
    return QStringLiteral(
               "没有找到数据库：%1\n"
               "数据库文件夹或其中的数据库文件 %2 已经不在设置的位置。如果它被移动或改名了，请把它放回原处；"
               "如果它已经丢失，请不要删除本程序的任何文件，重新安装后用最新的数据备份恢复数据。")
        .arg(AliasFolder(), QLatin1String(DatabaseFileName));
}

QString TDM::VanishedMessage() {
    return QStringLiteral(
               "数据库文件已经不在原来的位置（可能被移动或删除）：%1\n"
               "这次修改没有保存，输入的内容还在窗口里。请把数据库文件放回原处后再保存；"
               "如果它已经丢失，请取消修改，关闭程序后用最新的数据备份恢复数据。")
        .arg(DatabaseFile(QDGlobal::DatabaseFolder.isEmpty() ? AliasFolder() : QDGlobal::DatabaseFolder));
}

QString TDM::StartFailureMessage(const QString& detail) {
    // A server's database is no file on this workstation, and a backup of
    // this workstation is not what mends it.
    if (const TDatabaseAlias alias = TDatabaseAlias::Current(); alias.IsServer()) {
        return QStringLiteral(
                   "服务器 %1 上的数据库 %2 不完整或不能读取，程序不能使用它。\n"
                   "程序没有改动这个数据库。请管理服务器的同事检查它的数据表和用户 %3 "
                   "读取数据表的权限。\n\n(%4)")
            .arg(alias.Server.host, alias.Server.database, alias.Server.user, detail);
    }
    return QStringLiteral(
               "数据库已损坏或不完整，程序不能使用它：%1\n"
               "程序没有改动这个文件。请用最新的数据备份恢复数据，或者请系统管理员修复数据库。\n\n(%2)")
        .arg(DatabaseFile(AliasFolder()), detail);
}

QString TDM::BusyMessage() {
    return QStringLiteral(
               "数据库 %1 正在被其它程序使用（例如数据库工具），"
               "现在不能打开。请等那个程序用完数据库以后再打开本程序，不需要恢复数据备份。")
        .arg(DatabaseFile(AliasFolder()));
}

bool TDM::IsBusyError(const QString& nativeCode) {
    bool numeric = false;
    const int code = nativeCode.toInt(&numeric) & 0xFF;
    return numeric && (code == SQLITE_BUSY || code == SQLITE_LOCKED);
}

QString TDM::Unusable(const QString& file) {
    const QFileInfo info(file);
    const QString unchanged = QStringLiteral("程序没有改动这个文件，请用最新的数据备份恢复数据。");
    if (info.size() == 0) {
        return QStringLiteral("数据库文件 %1 是空的，里面没有任何数据。").arg(file) + unchanged;
    }
    QFile reading(file);
    if (!reading.open(QIODevice::ReadOnly)) {
        return QStringLiteral("不能读取数据库文件 %1，请让系统管理员给这个文件读写的权限。").arg(file);
    }
    if (reading.read(16) != QByteArray("SQLite format 3", 16)) {
        return QStringLiteral("文件 %1 不是档案管理系统的数据库，或者它的文件头已经损坏。").arg(file) +
               unchanged;
    }
    if (!info.isWritable()) {
        return QStringLiteral(
                   "数据库文件 %1 "
                   "是只读的，不能保存任何数据。请让系统管理员取消它的只读属性，然后重新打开程序。")
            .arg(file);
    }
    if (!QFileInfo(info.path()).isWritable()) {
        return QStringLiteral(
                   "数据库文件夹 %1 不能写入（程序要在里面建立数据库的工作文件）。"
                   "请让系统管理员给这个文件夹写入的权限，然后重新打开程序。")
            .arg(info.path());
    }
    return {};
}

bool TDM::InstallDefault() {
    const QString folder = DefaultDatabaseFolder();
    QString error;
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("不能建立数据库文件夹: ") + folder;
    } else if (!QFileInfo(DatabaseFile(folder)).isFile() &&
               !TDatabaseInstaller::CreateDatabase(DatabaseFile(folder), &error)) {
        // error is set
    } else if (!WriteSetting(QLatin1String(SettingNames::DatabaseAlias), folder)) {
        return false;  // the settings store has reported its own failure
    } else {
        return true;
    }
    Error(QStringLiteral("不能建立数据库: ") + error);
    return false;
}

QString TDM::AliasFolder() {
    const TDatabaseAlias alias = TDatabaseAlias::Current();
    return alias.IsServer() ? QString() : alias.Folder;
}

QString TDM::DefaultDatabaseFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(base + QStringLiteral("/QDSOFTWARE/QDArchives/Database"));
}

QString TDM::DatabaseFile(const QString& folder) {
    return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1String(DatabaseFileName));
}

QString TDM::ProgramFolderOf(const QString& databaseFolder) {
    const QString clean = QDir::cleanPath(databaseFolder);
    const qsizetype cut = clean.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? clean.left(cut + 1) : clean.left(cut);
}

namespace {
// The file the connection was opened on, by device and inode: a path that now
// names nothing, or another file, means the user's saves would go nowhere.
struct TOpenedFile {
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
};
TOpenedFile& Opened() {
    static TOpenedFile opened;
    return opened;
}

int RefuseCommitToAnotherFile(void*) {
    struct stat now {};
    const TOpenedFile& opened = Opened();
    if (::stat(opened.path.constData(), &now) != 0 || now.st_dev != opened.device ||
        now.st_ino != opened.inode) {
        return 1;  // turns the commit into a rollback
    }
    return 0;
}

bool IsBusy(const QSqlError& error) {
    return TDM::IsBusyError(error.nativeErrorCode());
}

bool HasOurTables(QSqlDatabase& db) {
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                     "('SYS_USER_TABLE', 'QD_ARCHIVE_MASTER_TABLE')")) &&
           query.next() && query.value(0).toInt() > 0;
}
}  // namespace

TDM::TConnectResult TDM::ConnectServer(const TServerAddress& named) {
    TServerAddress address = named;
    address.passwordFile = TPasswordFile::Location();
    const QString connection = QLatin1String(DatabaseConnectionName);
    QString error;
    if (!TServerConnection::Open(connection, address, &error)) {
        // The driver's message says little a user can act on: the attempt
        // is made again by the connection test, which words it.
        const TConnectionTestResult why = TConnectionTest::Reach(address, QString());
        return {false, why ? error : why.Message, why.Code};
    }
    QSqlDatabase db = MainDatabase();
    const auto give_up = [&db, &connection](const QString& message) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        return TConnectResult{false, message, {}};
    };
    // Somebody else's database and one of a newer program are refused before
    // anything in them is changed; an empty one is installed in one
    // transaction, as a new database file is made.
    if (const TConnectionTestResult state = TConnectionTest::Inspect(db, address); !state) {
        return give_up(state.Message);
    }
    if (!TDatabaseInstaller::Upgrade(db, &error)) {
        return give_up(error);
    }
    // A server database made before its text index, or whose field
    // definitions an older program changed, gets its index here; one that
    // cannot be changed now keeps it as it is, which the searches check.
    TTextIndex::Sync(db, &error);
    // Templates and attached files are kept on this workstation, in the
    // folders of the single-user edition.
    const QString folder = DefaultDatabaseFolder();
    QDir().mkpath(folder);
    QDGlobal::DatabaseFolder = folder;
    QDGlobal::ProgramFolder = ProgramFolderOf(folder);
    // Lists follow what other workstations write. Without the listening
    // connection the program still works; its lists are read again when the
    // user asks, as on the file.
    TChangeNotices::Hub().Follow(TServerConnection::AddressOf(db));
    return {};
}

TDM::TConnectResult TDM::Connect() {
    if (IsConnected()) {
        return {};
    }
    if (const TDatabaseAlias alias = TDatabaseAlias::Current(); alias.IsServer()) {
        return ConnectServer(alias.Server);
    }
    const QString folder = AliasFolder();
    const QString file = DatabaseFile(folder);
    if (!QFileInfo(file).isFile()) {
        return {false, QStringLiteral("数据库文件不存在: ") + file, {}};
    }
    if (const QString problem = Unusable(file); !problem.isEmpty()) {
        return {false, problem, {}};
    }
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(DatabaseConnectionName));
    // Opened read-write without create, so a database that vanished is an error
    // instead of a new empty file.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    const auto give_up = [&db](const QString& message, const QString& code) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QLatin1String(DatabaseConnectionName));
        return TConnectResult{false, message, code};
    };
    if (!db.open()) {
        const QSqlError error = db.lastError();
        return give_up(IsBusy(error) ? BusyMessage() : error.text(), error.nativeErrorCode());
    }
    // Only a missing file is ever made into a new database: an existing one
    // without our tables is somebody else's file, or what is left of ours.
    if (!HasOurTables(db)) {
        QSqlQuery probe(db);
        const bool readable = probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        return give_up(
            readable ? QStringLiteral(
                           "文件 %1 "
                           "里没有档案管理系统的数据表。程序没有改动这个文件，请用最新的数据备份恢复数据。")
                           .arg(file)
            : IsBusy(probe.lastError()) ? BusyMessage()
                                        : StartFailureMessage(probe.lastError().text()),
            QString());
    }
    // A database of a newer program is refused before anything in it (its
    // journal mode included) is changed.
    if (const int version = TDatabaseInstaller::Version(db); version > TDatabaseInstaller::CurrentVersion) {
        return give_up(TDatabaseInstaller::NewerMessage(version), QString());
    }
    // Temporary storage in files, so that what a long transaction keeps to
    // undo its statements, its sorts and its temporary tables spill to disk
    // beyond a small cache instead of growing in memory with every row.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                               "PRAGMA foreign_keys=OFF", "PRAGMA temp_store=FILE"}) {
        QSqlQuery query(db);
        query.exec(QLatin1String(pragma));
    }
    // Writes to the indexed tables keep their text index in step through
    // the tokenizer; the upgrade may build the index.
    TTextIndex::Register(db);
    THistory::Register(db);
    QString error;
    if (!TDatabaseInstaller::Upgrade(db, &error)) {
        return give_up(error, QString());
    }
    // Field definitions changed by another copy of the program or an older
    // one are met by the text index here; a database that cannot be written
    // now keeps its index as it is, which the searches check before use.
    TTextIndex::Sync(db, &error);
    TTextIndex::FoldAll();
    struct stat opened {};
    if (::stat(QFile::encodeName(file).constData(), &opened) == 0) {
        Opened() = {QFile::encodeName(file), opened.st_dev, opened.st_ino};
        if (sqlite3* handle = EngineHandle(db)) {
            sqlite3_commit_hook(handle, &RefuseCommitToAnotherFile, nullptr);
        }
    }
    QDGlobal::DatabaseFolder = QDir::cleanPath(folder);
    QDGlobal::ProgramFolder = ProgramFolderOf(folder);
    return {};
}

bool TDM::IsConnected() const {
    return MainDatabase().isOpen();
}

void TDM::Disconnect() {
    TChangeNotices::Hub().Stop();
    if (!QSqlDatabase::contains(QLatin1String(DatabaseConnectionName))) {
        return;
    }
    {
        QSqlDatabase db = MainDatabase();
        if (db.isOpen()) {
            TStatementCache::ReleaseAll();
        }
        if (db.isOpen() && TDatabaseInstaller::Edition(db) == TSqlType::urStandard) {
            QSqlQuery checkpoint(db);
            checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            checkpoint.finish();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QLatin1String(DatabaseConnectionName));
}

bool TDM::OnServer() {
    const QSqlDatabase db = MainDatabase();
    return db.isOpen() && TDatabaseInstaller::Edition(db) == TSqlType::urPostgreSQL;
}

QString TDM::ServerRepairMessage() {
    return QStringLiteral(
        "这台计算机使用的是网络版的数据库，它保存在服务器上。数据修复只能处理单机版的数据库文件夹，"
        "网络版数据库的检查和修复请由管理服务器的同事用服务器的工具进行（见使用说明第三十五章）。");
}

void TDM::Today() {
    QDate today = TClock::Today();
    const QString statement = TDialect::TodayStatement(ProgramSqlType());
    if (!statement.isEmpty()) {
        // The server's date when it answers, else this machine's.
        const QDate server = QDate::fromString(ReadText(statement)->trimmed(), QStringLiteral("yyyy/MM/dd"));
        if (server.isValid()) {
            today = server;
        }
    }
    QDGlobal::StartDateText = today.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime TDM::Now() {
    const QString clock = TDialect::TimeStampClockStatement(ProgramSqlType());
    if (!clock.isEmpty()) {
        const QDateTime server = QDateTime::fromString(ReadText(clock)->trimmed(), Qt::ISODate);
        if (server.isValid()) {
            return server;
        }
    }
    return TClock::Now();
}

QDate TDM::WorkingDate() {
    const QDate set = QDate::fromString(QDGlobal::StartDateText, QStringLiteral("yyyy-MM-dd"));
    return set.isValid() ? set : TClock::Today();
}
