#include "data/engine/DatabaseCopy.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/FileSync.h"
#include "data/QDFun.h"
#include "data/engine/ConnectionTest.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/History.h"
#include "data/engine/PasswordFile.h"
#include "data/engine/PortableValue.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SortIndexes.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

namespace {

// Values bound in one statement, at most: far below what either engine takes.
constexpr int ValuesPerStatement = 10000;
// The bytes of values held for one statement, at most.
constexpr qsizetype BatchBytes = 16 * 1024 * 1024;
// Working files of the engine beside a database file.
constexpr const char* EngineFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

// One end of the copy and what the copy made there.
struct TPlace {
    TDatabaseAlias Alias;
    QString Connection;  // the open connection, empty when none
    QString NewFile;     // a folder target: the database file while it is filled
    QString MadeFolder;  // a folder target: the outermost folder the copy made

    bool OnServer() const { return Alias.IsServer(); }
    TSqlType Edition() const { return OnServer() ? TSqlType::urPostgreSQL : TSqlType::urStandard; }
    QString Name() const { return OnServer() ? TDatabaseAlias::ServerText(Alias.Server) : Alias.Folder; }
    QSqlDatabase Database() const { return QSqlDatabase::database(Connection, false); }
};

QString NewConnectionName(const char* role) {
    return QStringLiteral("QDArchivesCopy-") + QLatin1String(role) + QLatin1Char('-') +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void Close(TPlace& place) {
    if (place.Connection.isEmpty()) {
        return;
    }
    {
        QSqlDatabase db = place.Database();
        db.close();
    }
    QSqlDatabase::removeDatabase(place.Connection);
    place.Connection.clear();
}

bool Exec(QSqlDatabase db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    *error = query.lastError().text();
    return false;
}

std::optional<TDatabaseAlias> ParsePlace(const QString& text, const QString& role, QString* error) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        *error = QStringLiteral("没有写明复制的%1。").arg(role);
        return std::nullopt;
    }
    if (trimmed.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive)) {
        const std::optional<TServerAddress> server = TDatabaseAlias::ParseServer(trimmed);
        if (!server) {
            *error = QStringLiteral(
                         "%1 %2 的写法不对：服务器上的数据库要写成 "
                         "postgresql://用户名称@服务器地址:端口/数据库名称。")
                         .arg(role, trimmed);
            return std::nullopt;
        }
        return TDatabaseAlias::OfServer(*server);
    }
    return TDatabaseAlias::OfFolder(QDir::cleanPath(QFileInfo(trimmed).absoluteFilePath()));
}

bool SamePlace(const TPlace& a, const TPlace& b) {
    if (a.OnServer() != b.OnServer()) {
        return false;
    }
    if (a.OnServer()) {
        return a.Alias.Server.host == b.Alias.Server.host && a.Alias.Server.port == b.Alias.Server.port &&
               a.Alias.Server.database == b.Alias.Server.database;
    }
    const auto real = [](const QString& folder) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        return canonical.isEmpty() ? folder : canonical;
    };
    return real(a.Alias.Folder) == real(b.Alias.Folder);
}

bool OpenServer(TPlace& place, const QString& role, QString* error) {
    TServerAddress address = place.Alias.Server;
    address.passwordFile = TPasswordFile::Location();
    const QString name = NewConnectionName(role == QLatin1String("来源") ? "From" : "To");
    QString failure;
    if (!TServerConnection::Open(name, address, &failure)) {
        // The driver's words say little a user can act on: the attempt is
        // made again by the connection test, which words it.
        const TConnectionTestResult why = TConnectionTest::Reach(address, QString());
        *error =
            QStringLiteral("不能连接%1数据库 %2：\n%3").arg(role, place.Name(), why ? failure : why.Message);
        return false;
    }
    place.Connection = name;
    // The server's notices (names it shortens while installing, say) are
    // nothing the administrator running the copy needs to read.
    return Exec(place.Database(), QStringLiteral("SET client_min_messages = warning"), error);
}

// The database file of a source folder, opened for reading only.
bool OpenSourceFile(TPlace& place, QString* error) {
    const QString folder = place.Alias.Folder;
    const QString file = TDM::DatabaseFile(folder);
    if (!QDFun::IsFolder(folder)) {
        *error = QStringLiteral("来源文件夹 %1 不存在。").arg(folder);
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        *error = QStringLiteral("来源文件夹 %1 里没有档案管理系统的数据库文件 %2。")
                     .arg(folder, QLatin1String(TDM::DatabaseFileName));
        return false;
    }
    QFile reading(file);
    if (!reading.open(QIODevice::ReadOnly) || reading.read(16) != QByteArray("SQLite format 3", 16)) {
        *error = QStringLiteral("不能读取来源数据库文件 %1，或者它不是档案管理系统的数据库。").arg(file);
        return false;
    }
    reading.close();
    const QString name = NewConnectionName("From");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro"));
        if (!db.open()) {
            *error = QStringLiteral("不能打开来源数据库 %1：%2").arg(file, db.lastError().text());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return false;
        }
    }
    place.Connection = name;
    return true;
}

// Only a database of this program's schema version is copied: one of a
// newer program may hold what this one does not know, and one of an older
// program is brought up to date by the program itself, which the copy
// never does to a source.
bool CheckSource(const TPlace& place, QString* error) {
    QSqlDatabase db = place.Database();
    const int version = TDatabaseInstaller::Version(db);
    const QStringList missing = TDatabaseInstaller::MissingTables(db);
    if (version < 0) {
        *error = QStringLiteral("不能读取来源数据库 %1 的版本：%2").arg(place.Name(), db.lastError().text());
        return false;
    }
    if (missing.size() == TSchemaCatalogue::Tables().size()) {
        *error = QStringLiteral("来源 %1 里没有档案管理系统的数据表，没有可以复制的资料。").arg(place.Name());
        return false;
    }
    if (version > TDatabaseInstaller::CurrentVersion) {
        *error =
            QStringLiteral("来源数据库 %1：").arg(place.Name()) + TDatabaseInstaller::NewerMessage(version);
        return false;
    }
    if (version < TDatabaseInstaller::CurrentVersion) {
        *error = QStringLiteral(
                     "来源数据库 %1 是较早版本的程序建立的(版本 %2)，本程序只复制版本 %3 的数据库。"
                     "请先用本程序打开这个数据库一次（打开时程序会把它升级到版本 %3），然后再复制。")
                     .arg(place.Name(), QString::number(version),
                          QString::number(TDatabaseInstaller::CurrentVersion));
        return false;
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("来源数据库 %1 不完整，缺少数据表 %2，不能复制。请先用数据修复或备份恢复它。")
                     .arg(place.Name(), missing.join(QStringLiteral("、")));
        return false;
    }
    return true;
}

// One snapshot for every table the copy reads, so that a program writing
// to the source meanwhile cannot make the tables disagree.
bool BeginSnapshot(const TPlace& place, QString* error) {
    return Exec(place.Database(),
                place.OnServer() ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                 : QStringLiteral("BEGIN"),
                error);
}

QString SelectStatement(const TTableDef& table, const QString& order) {
    QStringList names;
    for (const TColumnDef& column : table.columns) {
        names.append(column.name);
    }
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           table.name + order;
}

// Reads every row of a table in its portable values, one row at a time.
// `row` answering false stops the reading (and the caller says why).
bool ReadRows(QSqlDatabase db, TSqlType edition, const TTableDef& table, const QString& order,
              const std::function<bool(const QList<TPortableValue>&)>& row, QString* error) {
    QSqlQuery query(db);
    // Forward only: the file's rows come one by one, and the server's too,
    // on a connection that runs nothing else meanwhile.
    query.setForwardOnly(true);
    if (!query.exec(SelectStatement(table, order))) {
        *error = QStringLiteral("不能读取数据表 %1：%2").arg(table.name, query.lastError().text());
        return false;
    }
    QList<TPortableValue> values(table.columns.size());
    while (query.next()) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            values[i] =
                TPortableValue::Read(table.columns[i].kind, edition, query.value(static_cast<int>(i)));
        }
        if (!row(values)) {
            return false;
        }
    }
    if (query.lastError().isValid()) {
        *error = QStringLiteral("读取数据表 %1 时出错：%2").arg(table.name, query.lastError().text());
        return false;
    }
    return true;
}

QByteArray RowBytes(const QList<TPortableValue>& values) {
    QByteArray bytes;
    for (const TPortableValue& value : values) {
        value.AppendTo(bytes);
    }
    return bytes;
}

std::optional<TTableChecksum> Checksum(QSqlDatabase db, TSqlType edition, const TTableDef& table,
                                       QString* error) {
    TTableChecksum sum;
    const bool read = ReadRows(
        db, edition, table, QString(),
        [&sum](const QList<TPortableValue>& values) {
            sum.AddRow(RowBytes(values));
            return true;
        },
        error);
    return read ? std::optional<TTableChecksum>(sum) : std::nullopt;
}

std::optional<qint64> CountRows(QSqlDatabase db, const QString& table, QString* error) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) || !query.next()) {
        *error = QStringLiteral("不能读取数据表 %1：%2").arg(table, query.lastError().text());
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// What a first start leaves in a new database, table by table: made by the
// installer in memory and summed as any table is.
std::optional<QHash<QString, TTableChecksum>> FreshInstallSums(QString* error) {
    const QString name = NewConnectionName("Fresh");
    std::optional<QHash<QString, TTableChecksum>> sums;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open() || !TDatabaseInstaller::Upgrade(db, error)) {
            if (error->isEmpty()) {
                *error = db.lastError().text();
            }
        } else {
            sums.emplace();
            for (const TTableDef& table : TSchemaCatalogue::Tables()) {
                const std::optional<TTableChecksum> sum = Checksum(db, TSqlType::urStandard, table, error);
                if (!sum) {
                    sums.reset();
                    break;
                }
                sums->insert(table.name, *sum);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return sums;
}

// A target folder holds no database, nor what is left of one.
bool CheckTargetFolder(const TPlace& place, QString* error) {
    const QString folder = place.Alias.Folder;
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        *error = QStringLiteral("目标 %1 不是文件夹。").arg(folder);
        return false;
    }
    for (const char* suffix : EngineFileSuffixes) {
        const QString file = TDM::DatabaseFile(folder) + QLatin1String(suffix);
        if (QFileInfo::exists(file)) {
            *error = QStringLiteral(
                         "目标文件夹 %1 里已经有档案管理系统的数据库（%2），程序不会覆盖它，也没有改动它。"
                         "请指定一个还没有数据库的文件夹。")
                         .arg(folder, file);
            return false;
        }
    }
    return true;
}

// A target server's database is empty, or holds this program's tables with
// no more than a first start puts there, and nothing of anybody else's.
bool CheckTargetServer(TPlace& place, QString* error) {
    QSqlDatabase db = place.Database();
    TServerAddress address = place.Alias.Server;
    if (const TConnectionTestResult state = TConnectionTest::Inspect(db, address); !state) {
        *error = QStringLiteral("目标数据库 %1：").arg(place.Name()) + state.Message;
        return false;
    }
    QSqlQuery relations(db);
    if (!relations.exec(QStringLiteral(
            "SELECT upper(c.relname) FROM pg_catalog.pg_class c "
            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname <> 'information_schema' "
            "AND n.nspname NOT LIKE 'pg\\_%' ORDER BY 1"))) {
        *error = QStringLiteral("不能读取目标数据库 %1 的内容：%2")
                     .arg(place.Name(), relations.lastError().text());
        return false;
    }
    QStringList ours;
    QStringList others;
    while (relations.next()) {
        const QString name = relations.value(0).toString();
        if (TSchemaCatalogue::Table(name)) {
            ours.append(name);
        } else if (name != QLatin1String(TDatabaseInstaller::ServerVersionTable)) {
            others.append(name);
        }
    }
    relations.finish();
    if (!others.isEmpty()) {
        *error = QStringLiteral(
                     "目标数据库 %1 里有别的数据表（%2），程序不会往里面复制，也没有改动它。"
                     "请使用一个新建的空数据库（见使用说明“网络版的安装”）。")
                     .arg(place.Name(), others.join(QStringLiteral("、")));
        return false;
    }
    std::optional<QHash<QString, TTableChecksum>> fresh;
    for (const QString& name : ours) {
        const std::optional<qint64> rows = CountRows(db, name, error);
        if (!rows) {
            return false;
        }
        // The history of a first start (the administrator signing up) is
        // not the database's own material; a copy replaces it.
        if (*rows == 0 || THistory::IsOwnTable(name)) {
            continue;
        }
        if (!fresh) {
            fresh = FreshInstallSums(error);
            if (!fresh) {
                return false;
            }
        }
        const TTableChecksum installed = fresh->value(TSchemaCatalogue::Table(name)->name);
        std::optional<TTableChecksum> sum;
        // Only rows as many as a first start writes are worth reading.
        if (*rows == installed.Rows()) {
            sum = Checksum(db, TSqlType::urPostgreSQL, *TSchemaCatalogue::Table(name), error);
            if (!sum) {
                return false;
            }
        }
        if (sum != installed) {
            *error = QStringLiteral(
                         "目标数据库 %1 里已经有资料（数据表 %2 里有 %3 行），程序不会覆盖它，也没有改动它。"
                         "只能复制到一个空的数据库，或者只是第一次打开过、还没有注册和登记任何资料的数据库。")
                         .arg(place.Name(), name, QString::number(*rows));
            return false;
        }
    }
    return true;
}

// The new database file is filled under a name of its own in the target
// folder and takes the database's name only once it is complete, so that
// no half-made database is ever found there.
bool CreateTargetFile(TPlace& place, QString* error) {
    const QString folder = place.Alias.Folder;
    if (!QFileInfo::exists(folder)) {
        QString outermost = folder;
        for (QString parent = QFileInfo(outermost).path(); !QFileInfo::exists(parent) && parent != outermost;
             parent = QFileInfo(outermost).path()) {
            outermost = parent;
        }
        if (!QDir().mkpath(folder)) {
            *error = QStringLiteral("不能建立目标文件夹 %1。").arg(folder);
            return false;
        }
        place.MadeFolder = outermost;
    }
    place.NewFile = folder + QStringLiteral("/.QDArchives-copy-") +
                    QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".db");
    const QString name = NewConnectionName("To");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(place.NewFile);
        if (!db.open()) {
            *error =
                QStringLiteral("不能在目标文件夹 %1 里建立数据库文件：%2").arg(folder, db.lastError().text());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return false;
        }
    }
    place.Connection = name;
    // The file is nobody's until it is complete and synced: its journal
    // needs no syncing of its own, and what a large transaction keeps aside
    // goes to files instead of memory.
    QSqlDatabase db = place.Database();
    for (const char* pragma :
         {"PRAGMA synchronous=OFF", "PRAGMA temp_store=FILE", "PRAGMA cache_size=-32768"}) {
        if (!Exec(db, QLatin1String(pragma), error)) {
            return false;
        }
    }
    return true;
}

// Removes what a failed copy made in a target folder: the new file, its
// engine's files, and the folders it made while they are empty.
void RemoveTargetFile(TPlace& place) {
    if (!place.NewFile.isEmpty()) {
        for (const char* suffix : EngineFileSuffixes) {
            QFile::remove(place.NewFile + QLatin1String(suffix));
        }
        place.NewFile.clear();
    }
    if (!place.MadeFolder.isEmpty()) {
        for (QString folder = place.Alias.Folder; folder.startsWith(place.MadeFolder);
             folder = QFileInfo(folder).path()) {
            if (!QDir().rmdir(folder) || folder == place.MadeFolder) {
                break;
            }
        }
        place.MadeFolder.clear();
    }
}

QString RowName(const TTableDef& table, const QList<TPortableValue>& values, qint64 number) {
    QStringList keys;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].key) {
            keys.append(table.columns[i].name + QLatin1Char('=') + values[i].Shown());
        }
    }
    return keys.isEmpty() ? QStringLiteral("第 %1 行").arg(number) : keys.join(QStringLiteral("，"));
}

// Writes rows into one table of the target, many in one statement.
class TBatchWriter {
public:
    TBatchWriter(QSqlDatabase db, const TTableDef& table)
        : m_db(std::move(db))
        , m_table(table)
        , m_columns(static_cast<int>(table.columns.size()))
        , m_batchRows(std::clamp(ValuesPerStatement / m_columns, 1, TDatabaseCopy::BatchRows)) {}

    int Pending() const { return static_cast<int>(m_values.size()) / m_columns; }
    void Append(const QVariantList& row, qsizetype bytes) {
        m_values.append(row);
        m_bytes += bytes;
    }
    // Large values (templates, say) make a batch full before its rows do.
    bool Full() const { return Pending() >= m_batchRows || m_bytes >= BatchBytes; }

    bool Flush(QString* error) {
        const int rows = Pending();
        if (rows == 0) {
            return true;
        }
        QSqlQuery& query = rows == m_batchRows ? m_full : m_rest;
        if (rows != m_batchRows || !m_fullPrepared) {
            query = QSqlQuery(m_db);
            if (!query.prepare(InsertStatement(rows))) {
                *error = QStringLiteral("不能写入数据表 %1：%2").arg(m_table.name, query.lastError().text());
                return false;
            }
            m_fullPrepared = m_fullPrepared || rows == m_batchRows;
        }
        for (const QVariant& value : std::as_const(m_values)) {
            query.addBindValue(value);
        }
        const bool ok = query.exec();
        m_values.clear();
        m_bytes = 0;
        if (!ok) {
            *error =
                QStringLiteral("目标数据库拒绝写入数据表 %1：%2").arg(m_table.name, query.lastError().text());
        }
        return ok;
    }

private:
    QString InsertStatement(int rows) const {
        QStringList names;
        for (const TColumnDef& column : m_table.columns) {
            names.append(column.name);
        }
        const QString one = QLatin1Char('(') +
                            QStringList(m_columns, QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
        return QStringLiteral("INSERT INTO ") + m_table.name + QStringLiteral(" (") +
               names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ") +
               QStringList(rows, one).join(QLatin1Char(','));
    }

    QSqlDatabase m_db;
    const TTableDef& m_table;
    int m_columns;
    int m_batchRows;
    QVariantList m_values;
    qsizetype m_bytes = 0;
    QSqlQuery m_full;
    QSqlQuery m_rest;
    bool m_fullPrepared = false;
};

// The order a source table is read in, which the new table's rows then
// have: the file's by row number (the order they were written in, which a
// table without a key shows), the server's as it keeps them, a table
// without a key in its rows' places.
QString SourceOrder(const TPlace& source, const TTableDef& table) {
    if (!source.OnServer()) {
        return QStringLiteral(" ORDER BY rowid");
    }
    return table.KeyColumns().isEmpty() ? QStringLiteral(" ORDER BY ctid") : QString();
}

// What a copy holds while it runs; whatever it made on the target and did
// not commit goes when it ends.
class TCopyRun {
public:
    TCopyRun(TPlace source, TPlace target) : Source(std::move(source)), Target(std::move(target)) {}
    ~TCopyRun() {
        if (Writing && !Committed && !Target.Connection.isEmpty()) {
            QSqlDatabase db = Target.Database();
            if (db.isOpen()) {
                db.rollback();
            }
        }
        Close(Target);
        RemoveTargetFile(Target);
        Close(Source);
    }
    TCopyRun(const TCopyRun&) = delete;
    TCopyRun& operator=(const TCopyRun&) = delete;

    TPlace Source;
    TPlace Target;
    bool Writing = false;  // the target's transaction is open
    bool Committed = false;
};

}  // namespace

TDatabaseCopy::TDatabaseCopy(const QString& from, const QString& to) : m_from(from), m_to(to) {}

TDatabaseCopy::TResult TDatabaseCopy::Run() {
    TResult result;
    QString error;
    const auto fail = [&result](const QString& message) {
        result.Ok = false;
        result.Message = message;
        return result;
    };
    const std::optional<TDatabaseAlias> from = ParsePlace(m_from, QStringLiteral("来源"), &error);
    if (!from) {
        return fail(error);
    }
    const std::optional<TDatabaseAlias> to = ParsePlace(m_to, QStringLiteral("目标"), &error);
    if (!to) {
        return fail(error);
    }
    TCopyRun run{TPlace{*from, {}, {}, {}}, TPlace{*to, {}, {}, {}}};
    TPlace& source = run.Source;
    TPlace& target = run.Target;
    if (SamePlace(source, target)) {
        return fail(QStringLiteral("复制的来源和目标是同一个数据库：%1").arg(source.Name()));
    }

    // Both ends are looked at before anything is made on the target.
    if (!(source.OnServer() ? OpenServer(source, QStringLiteral("来源"), &error)
                            : OpenSourceFile(source, &error)) ||
        !CheckSource(source, &error)) {
        return fail(error);
    }
    if (target.OnServer()) {
        if (!OpenServer(target, QStringLiteral("目标"), &error) || !CheckTargetServer(target, &error)) {
            return fail(error);
        }
    } else if (!CheckTargetFolder(target, &error)) {
        return fail(error);
    }
    if (!BeginSnapshot(source, &error)) {
        return fail(QStringLiteral("不能读取来源数据库 %1：%2").arg(source.Name(), error));
    }
    const QList<TTableDef>& tables = TSchemaCatalogue::Tables();
    QList<qint64> totals;
    for (const TTableDef& table : tables) {
        const std::optional<qint64> rows = CountRows(source.Database(), table.name, &error);
        if (!rows) {
            return fail(error);
        }
        totals.append(*rows);
    }

    // From here on a failure leaves the target as it was.
    const QString untouched =
        target.OnServer()
            ? QStringLiteral("\n复制没有完成，目标数据库 %1 保持原样。").arg(target.Name())
            : QStringLiteral("\n复制没有完成，目标文件夹 %1 里没有留下数据库文件。").arg(target.Alias.Folder);
    const auto failOnTarget = [&fail, &untouched](const QString& message) {
        return fail(message + untouched);
    };
    if (!target.OnServer() && !CreateTargetFile(target, &error)) {
        return failOnTarget(error);
    }
    QSqlDatabase targetDb = target.Database();
    if (!targetDb.transaction()) {
        return failOnTarget(QStringLiteral("目标数据库不能开始写入：") + targetDb.lastError().text());
    }
    run.Writing = true;
    // The schema as a first start makes it, in the same transaction.
    if (!TDatabaseInstaller::UpgradeWithin(targetDb, &error)) {
        return failOnTarget(QStringLiteral("不能在目标数据库里建立数据表：") + error);
    }
    const TSqlType sourceEdition = source.Edition();
    const TSqlType targetEdition = target.Edition();
    const auto told = [this](const TProgress& progress) { return !m_progress || m_progress(progress); };
    const QString stopped = QStringLiteral("复制已经停止。");

    for (qsizetype t = 0; t < tables.size(); ++t) {
        const TTableDef& table = tables[t];
        TTable copied;
        copied.Name = table.name;
        TProgress progress{
            TStage::Copying, table.name, static_cast<int>(t + 1), static_cast<int>(tables.size()), 0,
            totals[t]};
        if (!told(progress)) {
            return failOnTarget(stopped);
        }
        if (!Exec(targetDb, QStringLiteral("DELETE FROM ") + table.name, &error)) {
            return failOnTarget(QStringLiteral("不能清空目标数据库的数据表 %1：%2").arg(table.name, error));
        }
        TBatchWriter writer(targetDb, table);
        QString refused;
        const bool read = ReadRows(
            source.Database(), sourceEdition, table, SourceOrder(source, table),
            [&](const QList<TPortableValue>& values) {
                copied.Source.AddRow(RowBytes(values));
                QVariantList bound;
                bound.reserve(values.size());
                qsizetype bytes = 0;
                for (qsizetype i = 0; i < values.size(); ++i) {
                    QString problem;
                    const QVariant value = values[i].Bound(table.columns[i].kind, targetEdition, &problem);
                    if (!problem.isEmpty()) {
                        refused = QStringLiteral("数据表 %1 里 %2 的一行不能复制：列 %3 的值“%4”%5。")
                                      .arg(table.name, RowName(table, values, copied.Source.Rows()),
                                           table.columns[i].name, values[i].Shown(), problem);
                        return false;
                    }
                    bound.append(value);
                    bytes += values[i].Payload().size();
                }
                writer.Append(bound, bytes);
                if (!writer.Full()) {
                    return true;
                }
                if (!writer.Flush(&refused)) {
                    return false;
                }
                progress.Rows = copied.Source.Rows();
                if (!told(progress)) {
                    refused = stopped;
                    return false;
                }
                return true;
            },
            &error);
        if (!read) {
            return failOnTarget(refused.isEmpty() ? error : refused);
        }
        if (!writer.Flush(&error)) {
            return failOnTarget(error);
        }
        progress.Rows = copied.Source.Rows();
        progress.TableDone = true;
        if (!told(progress)) {
            return failOnTarget(stopped);
        }
        // The count in the same snapshot: a read that ended early (a
        // server's connection lost, say) is no copy.
        if (copied.Source.Rows() != totals[t]) {
            return failOnTarget(QStringLiteral("来源数据库的数据表 %1 有 %2 行，却只读到了 %3 行。")
                                    .arg(table.name)
                                    .arg(totals[t])
                                    .arg(copied.Source.Rows()));
        }
        result.Tables.append(copied);
    }

    // The indexes that follow the copied field definitions, as the
    // program keeps them after a change of the definitions.
    if (!TSortIndexes::Sync(targetDb, &error) || !TTextIndex::Sync(targetDb, &error, true) ||
        !THistory::Install(targetDb, &error)) {
        return failOnTarget(QStringLiteral("不能在目标数据库里建立索引：") + error);
    }
    if (m_beforeChecking) {
        m_beforeChecking(targetDb);
    }

    // Every table read back as the program reads it.
    for (qsizetype t = 0; t < result.Tables.size(); ++t) {
        TTable& copied = result.Tables[t];
        const TTableDef& table = tables[t];
        TProgress progress{
            TStage::Checking,    table.name, static_cast<int>(t + 1), static_cast<int>(tables.size()), 0,
            copied.Source.Rows()};
        if (!told(progress)) {
            return failOnTarget(stopped);
        }
        error.clear();
        const bool read = ReadRows(
            targetDb, targetEdition, table, QString(),
            [&](const QList<TPortableValue>& values) {
                copied.Target.AddRow(RowBytes(values));
                if (copied.Target.Rows() % BatchRows == 0) {
                    progress.Rows = copied.Target.Rows();
                    return told(progress);
                }
                return true;
            },
            &error);
        if (!read) {
            return failOnTarget(error.isEmpty() ? stopped : error);
        }
        copied.Checked = true;
        progress.Rows = copied.Target.Rows();
        progress.TableDone = true;
        if (!told(progress)) {
            return failOnTarget(stopped);
        }
        if (!copied.Matches()) {
            return failOnTarget(QStringLiteral("核对没有通过：数据表 %1 在来源有 %2 行（校验和 %3），"
                                               "复制后读出 %4 行（校验和 %5）。")
                                    .arg(table.name)
                                    .arg(copied.Source.Rows())
                                    .arg(copied.Source.Hex().left(16))
                                    .arg(copied.Target.Rows())
                                    .arg(copied.Target.Hex().left(16)));
        }
    }

    if (!targetDb.commit()) {
        return failOnTarget(QStringLiteral("目标数据库不能保存复制的资料：") + targetDb.lastError().text());
    }
    if (!target.OnServer()) {
        // The program keeps its database with a write-ahead log; the file
        // is complete on the disk before it takes the database's name.
        const bool logged = Exec(targetDb, QStringLiteral("PRAGMA journal_mode=WAL"), &error);
        targetDb = QSqlDatabase();
        Close(target);
        if (!logged || !QDFun::SyncFile(target.NewFile)) {
            return failOnTarget(QStringLiteral("不能把新的数据库文件写到磁盘上：") +
                                (logged ? target.NewFile : error));
        }
        const QString file = TDM::DatabaseFile(target.Alias.Folder);
        if (!QDFun::RenameIfFree(target.NewFile, file)) {
            return failOnTarget(
                errno == EEXIST
                    ? QStringLiteral("复制期间目标文件夹里出现了另一个数据库文件 %1，程序没有改动它。")
                          .arg(file)
                    : QStringLiteral("不能把新的数据库文件改名为 %1。").arg(file));
        }
        // Under its name, the file is the database: the names it and the
        // folders the copy made are listed under last as well, or it goes.
        target.NewFile = file;
        bool synced = QDFun::SyncFolder(target.Alias.Folder);
        if (!target.MadeFolder.isEmpty()) {
            for (QString folder = target.Alias.Folder; synced && folder.startsWith(target.MadeFolder);
                 folder = QFileInfo(folder).path()) {
                synced = QDFun::SyncFolder(QFileInfo(folder).path());
                if (folder == target.MadeFolder) {
                    break;
                }
            }
        }
        if (!synced) {
            return failOnTarget(
                QStringLiteral("不能把目标文件夹 %1 的内容写到磁盘上。").arg(target.Alias.Folder));
        }
        target.NewFile.clear();
        target.MadeFolder.clear();
    }
    run.Committed = true;
    Exec(source.Database(), QStringLiteral("ROLLBACK"), &error);
    result.Ok = true;
    return result;
}
