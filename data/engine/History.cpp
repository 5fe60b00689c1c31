/*
 * Keeps a change history written by the database itself, on either an SQLite file or a PostgreSQL
 * server. On the file, each connection gets two SQL functions (the writer's context and a blob's
 * size-and-digest trace), and each recorded table gets three triggers built from the schema
 * catalogue. On the server, one shared plpgsql trigger function serves every table, and each
 * table's trigger passes its column lists as arguments. The writer and the current batch are
 * process-wide state: the file's functions read them when a trigger fires, while Apply copies them
 * into session settings and caches what it last sent.
 */
#include "data/engine/History.h"

#include <mutex>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QSysInfo>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/QDGlobal.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/Dialect.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"

namespace {

// The process-wide batch id, where 0 means no batch. qd_history(0) turns that into NULL and Apply
// turns it into an empty setting. The function-local static is made on first use.
qint64& BatchNow() {
    static qint64 batch = 0;
    return batch;
}

// What the server session was last told, so a transaction that begins does
// not tell it again; empty when it must be told.
QString& ToldServer() {
    // Apply compares this with the joined values it would send. Forget clears it so the next Apply
    // sends them again.
    static QString told;
    return told;
}

// Only PostgreSQL counts as the server; any other driver, or none, is handled as the file.
bool OnServer(const QSqlDatabase& db) {
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

// On failure the driver's message is followed by the statement itself, so a caller running many
// statements can tell which one failed.
bool Run(QSqlDatabase& db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    if (error) {
        *error = query.lastError().text() + QStringLiteral(": ") + statement;
    }
    return false;
}

QString Text(const char* text) {
    return QString::fromLatin1(text);
}

// The blob's trace in the history: its size and its digest, so that a
// changed attachment can be told from the old one without keeping both.
QString BlobTrace(const QByteArray& bytes) {
    // For example, three bytes give "3 字节 SHA-256 " followed by 64 hex digits. The server's
    // qd_history_value builds the same form, so both engines write alike traces.
    return QStringLiteral("%1 字节 SHA-256 %2")
        .arg(bytes.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
}

// qd_history(n): the batch (0), the user's id (1) and name (2), the
// workstation (3). Read when the trigger runs, so a sign-on as somebody else
// is in the next change.
void ContextFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    QString text;
    // The argument is the selector written into the trigger text. Only 0 gives an integer, and any
    // value other than 0, 1 or 2 gives the workstation.
    switch (sqlite3_value_int(arguments[0])) {
        case 0:
            // Outside a batch BATCH_ID gets NULL rather than 0.
            if (BatchNow() > 0) {
                sqlite3_result_int64(context, BatchNow());
            } else {
                sqlite3_result_null(context);
            }
            return;
        case 1:
            text = QDGlobal::CurrentUserId;
            break;
        case 2:
            text = QDGlobal::CurrentUserName;
            break;
        default:
            text = THistory::Workstation();
            break;
    }
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the QByteArray is gone once the
    // function returns.
    sqlite3_result_text(context, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void BlobFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
    // A NULL attachment stays NULL in the history instead of becoming the trace of zero bytes.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* data = static_cast<const char*>(sqlite3_value_blob(arguments[0]));
    const int size = sqlite3_value_bytes(arguments[0]);
    const QByteArray trace = BlobTrace(QByteArray(data, size)).toUtf8();
    sqlite3_result_text(context, trace.constData(), static_cast<int>(trace.size()), SQLITE_TRANSIENT);
}

int RegisterFunctions(sqlite3* handle) {
    // qd_history is not deterministic, because its result follows the sign-on and the batch. The
    // blob function is deterministic, because the same bytes always give the same trace.
    const int context = sqlite3_create_function_v2(handle, "qd_history", 1, SQLITE_UTF8, nullptr,
                                                   &ContextFunction, nullptr, nullptr, nullptr);
    const int blob =
        sqlite3_create_function_v2(handle, "qd_history_blob", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   &BlobFunction, nullptr, nullptr, nullptr);
    // Returns the first failing code, so SQLITE_OK comes back only when both functions were made.
    return context == SQLITE_OK ? blob : context;
}

// Every connection opened later in this process gets the functions as it
// opens, so no writer of a recorded table can miss them.
int AutoRegister(sqlite3* handle, const char**, const struct sqlite3_api_routines*) {
    // This is the auto-extension entry point. A code other than SQLITE_OK makes SQLite fail the
    // open of that connection.
    return RegisterFunctions(handle);
}

const QStringList& Masked() {
    // FileValue's contains is case-sensitive, while the server gets these names lowercased.
    static const QStringList masked{Text("USE_PASSWORD")};
    return masked;
}

// The catalogue's blob columns, in order; the server trigger receives them as its second argument.
QStringList BlobColumns(const TTableDef& table) {
    QStringList blobs;
    for (const TColumnDef& column : table.columns) {
        if (column.kind == TFieldKind::Blob) {
            blobs << column.name;
        }
    }
    return blobs;
}

// The staged volumes are a workspace: what comes in (an import) is noted;
// filing takes them out as it writes them into the register, where each is
// noted as it arrives, so their going would only say the same twice.
bool InsertsOnly(const QString& table) {
    // Only this one table qualifies, and it is compared without regard to case.
    return table.compare(QLatin1String("QD_TARCHIVE_MASTER_TABLE"), Qt::CaseInsensitive) == 0;
}

QString TriggerName(const QString& table, const char* suffix) {
    // For example, QD_ARCHIVE_TYPE_TABLE with "U" gives QDH_QD_ARCHIVE_TYPE_TABLE_U.
    // RemoveTriggers drops triggers by these same names.
    return QStringLiteral("QDH_") + table + QLatin1Char('_') + QLatin1String(suffix);
}

// A column's value as the file's history keeps it.
QString FileValue(const QString& row, const TColumnDef& column) {
    // row is OLD or NEW.
    const QString value = row + QLatin1Char('.') + column.name;
    if (Masked().contains(column.name)) {
        // NULL stays NULL, so setting or clearing a password still shows as a change, but no
        // password value enters the history.
        return QStringLiteral("CASE WHEN %1 IS NULL THEN NULL ELSE '******' END").arg(value);
    }
    if (column.kind == TFieldKind::Blob) {
        return QStringLiteral("qd_history_blob(%1)").arg(value);
    }
    return value;
}

QString FileKey(const QString& row, const QString& table) {
    QStringList parts;
    for (const QString& column : THistory::KeyColumns(table)) {
        // IFNULL keeps one NULL key column from making the whole concatenation NULL. With keys A
        // and B holding '7' and NULL, the key is '7' followed by char(31), the KeySeparator.
        parts << QStringLiteral("IFNULL(%1.%2,'')").arg(row, column);
    }
    return parts.join(QStringLiteral(" || char(31) || "));
}

QString FileEntry(const QString& table, const QString& row, const char* operation) {
    return QStringLiteral(
               "INSERT INTO QD_HISTORY_TABLE (BATCH_ID, TABLE_NAME, ROW_KEY, OPERATION, USE_ID, "
               "USE_NAME, WORKSTATION, CHANGE_TIME) VALUES (qd_history(0), '%1', %2, '%3', "
               "qd_history(1), qd_history(2), qd_history(3), %4);")
        .arg(table, FileKey(row, table), QLatin1String(operation), TDialect::ClockText(TSqlType::urStandard));
}

bool InstallFileTriggers(QSqlDatabase& db, const TTableDef& table, QString* error) {
    // Dropping first lets Install and Rebuild run again over triggers that already exist. It also
    // removes U and D from an inserts-only table.
    for (const char* suffix : {"I", "U", "D"}) {
        if (!Run(db, QStringLiteral("DROP TRIGGER IF EXISTS ") + TriggerName(table.name, suffix), error)) {
            return false;
        }
    }
    QStringList changed;
    QStringList pairs;
    for (const TColumnDef& column : table.columns) {
        // Stamp columns neither wake the update trigger nor get a field row.
        if (THistory::IsStamp(column.name)) {
            continue;
        }
        // IS NOT is SQLite's null-aware inequality: NULL to a value counts as a change, while NULL
        // to NULL does not.
        const QString differs = QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column.name);
        changed << differs;
        // Each SELECT yields a row only when its column differs, so the UNION ALL gives one (F, O,
        // N) row per changed column.
        pairs << QStringLiteral("SELECT '%1' AS F, %2 AS O, %3 AS N WHERE %4")
                     .arg(column.name, FileValue(QStringLiteral("OLD"), column),
                          FileValue(QStringLiteral("NEW"), column), differs);
    }
    const QString on = QStringLiteral(" ON ") + table.name + QStringLiteral(" BEGIN ");
    // Only the insert trigger is made here, so updates and deletes of the staged volumes leave no
    // entry.
    if (InsertsOnly(table.name)) {
        return Run(db,
                   QStringLiteral("CREATE TRIGGER ") + TriggerName(table.name, "I") +
                       QStringLiteral(" AFTER INSERT") + on +
                       FileEntry(table.name, QStringLiteral("NEW"), THistory::Inserted) +
                       QStringLiteral(" END"),
                   error);
    }
    // The WHEN clause means an update that touches only stamps, or writes back the same values,
    // leaves no entry at all.
    return Run(db,
               QStringLiteral("CREATE TRIGGER ") + TriggerName(table.name, "I") +
                   QStringLiteral(" AFTER INSERT") + on +
                   FileEntry(table.name, QStringLiteral("NEW"), THistory::Inserted) + QStringLiteral(" END"),
               error) &&
           Run(db,
               QStringLiteral("CREATE TRIGGER ") + TriggerName(table.name, "D") +
                   QStringLiteral(" AFTER DELETE") + on +
                   FileEntry(table.name, QStringLiteral("OLD"), THistory::Deleted) + QStringLiteral(" END"),
               error) &&
           Run(db,
               QStringLiteral("CREATE TRIGGER ") + TriggerName(table.name, "U") +
                   QStringLiteral(" AFTER UPDATE ON ") + table.name + QStringLiteral(" WHEN ") +
                   changed.join(QStringLiteral(" OR ")) + QStringLiteral(" BEGIN ") +
                   FileEntry(table.name, QStringLiteral("NEW"), THistory::Updated) +
                   // The entry just written is the newest: the write lock is ours.
                   QStringLiteral(" INSERT INTO QD_HISTORY_FIELD_TABLE (HISTORY_ID, FIELD_NAME, OLD_VALUE, "
                                  "NEW_VALUE) SELECT (SELECT MAX(HISTORY_ID) FROM QD_HISTORY_TABLE), F, O, N "
                                  "FROM (") +
                   pairs.join(QStringLiteral(" UNION ALL ")) + QStringLiteral("); END"),
               error);
}

// The server's trigger function is one for every table: it compares the
// old and the new row as a whole, so it needs no list of columns. What it
// needs per table comes as the trigger's arguments: the key columns, the
// blob columns, the columns not listed, the columns whose values are not
// kept.
// A blob comes out of the row as text in the session's output form of
// bytes: hex, or the escaped form where the session chose that.
const char* ServerBytesFunction =
    "CREATE OR REPLACE FUNCTION qd_history_bytes(t text) RETURNS bytea LANGUAGE sql IMMUTABLE AS $qd$ "
    "SELECT CASE WHEN left(t, 2) = '\\x' THEN decode(substr(t, 3), 'hex') ELSE decode(t, 'escape') END $qd$";

// The server's counterpart of FileValue. A JSON null or a missing key becomes NULL, a masked
// column becomes asterisks, a blob becomes BlobTrace's size-and-digest form, and any other value
// becomes its text. It holds non-Latin text, which is why Install sends it through fromUtf8.
const char* ServerValueFunction =
    "CREATE OR REPLACE FUNCTION qd_history_value(v jsonb, is_blob boolean, is_masked boolean) "
    "RETURNS text LANGUAGE sql IMMUTABLE AS $qd$ SELECT CASE "
    "WHEN v IS NULL OR jsonb_typeof(v) = 'null' THEN NULL "
    "WHEN is_masked THEN '******' "
    "WHEN is_blob THEN length(qd_history_bytes(v #>> '{}')) || ' 字节 SHA-256 ' || "
    "encode(sha256(qd_history_bytes(v #>> '{}')), 'hex') "
    "ELSE v #>> '{}' END $qd$";

// Runs once per row after the change. An UPDATE with no difference outside the skip list returns
// early, as the file's WHEN does. The key joins the key columns with chr(31), from NEW, or from
// OLD on delete. Unset session settings read as NULL because missing_ok is true. RETURNING gives
// the head's exact id for the field rows. The returned NULL is ignored for AFTER triggers.
const char* ServerRecordFunction =
    "CREATE OR REPLACE FUNCTION qd_history_record() RETURNS trigger LANGUAGE plpgsql AS $qd$ "
    "DECLARE o jsonb; n jsonb; k text; hid bigint; "
    "keys text[] := string_to_array(TG_ARGV[0], ','); "
    "blobs text[] := string_to_array(TG_ARGV[1], ','); "
    "skip text[] := string_to_array(TG_ARGV[2], ','); "
    "masked text[] := string_to_array(TG_ARGV[3], ','); "
    "BEGIN "
    "IF TG_OP <> 'INSERT' THEN o := to_jsonb(OLD); END IF; "
    "IF TG_OP <> 'DELETE' THEN n := to_jsonb(NEW); END IF; "
    "IF TG_OP = 'UPDATE' AND NOT EXISTS (SELECT 1 FROM jsonb_each(n) e "
    "WHERE e.value IS DISTINCT FROM o -> e.key AND e.key <> ALL (skip)) THEN RETURN NULL; END IF; "
    "SELECT string_agg(coalesce(coalesce(n, o) ->> t.c, ''), chr(31) ORDER BY t.i) INTO k "
    "FROM unnest(keys) WITH ORDINALITY AS t(c, i); "
    "INSERT INTO qd_history_table (batch_id, table_name, row_key, operation, use_id, use_name, "
    "workstation, change_time) VALUES (nullif(current_setting('qd.batch', true), '')::bigint, "
    "upper(TG_TABLE_NAME), k, CASE TG_OP WHEN 'INSERT' THEN 'I' WHEN 'UPDATE' THEN 'U' ELSE 'D' END, "
    "current_setting('qd.use_id', true), current_setting('qd.use_name', true), "
    "current_setting('qd.workstation', true), to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS')) "
    "RETURNING history_id INTO hid; "
    "IF TG_OP = 'UPDATE' THEN "
    "INSERT INTO qd_history_field_table (history_id, field_name, old_value, new_value) "
    "SELECT hid, upper(e.key), qd_history_value(o -> e.key, e.key = ANY (blobs), e.key = ANY (masked)), "
    "qd_history_value(e.value, e.key = ANY (blobs), e.key = ANY (masked)) FROM jsonb_each(n) e "
    "WHERE e.value IS DISTINCT FROM o -> e.key AND e.key <> ALL (skip); "
    "END IF; "
    "RETURN NULL; END $qd$";

// For example, {"ID","USE_PASSWORD"} gives "id,use_password", which string_to_array splits again;
// an empty list gives '' and so an empty array. The row's JSON keys are matched against these
// lowercased names.
QString LowerList(const QStringList& names) {
    return names.join(QLatin1Char(',')).toLower();
}

bool InstallServerTriggers(QSqlDatabase& db, const TTableDef& table, QString* error) {
    // The server compares the whole row, so every column that must not be reported has to be named
    // here.
    QStringList skip;
    for (const TColumnDef& column : table.columns) {
        if (THistory::IsStamp(column.name)) {
            skip << column.name;
        }
    }
    // The text index's column of pieces follows the row's texts.
    skip << Text("QD_PIECES");
    const QString name = TriggerName(table.name, "R");
    // QString::arg with several arguments fills the lowest-numbered markers first, so the seventh
    // argument, the events, lands in %7 although it stands second in the text. OR REPLACE makes a
    // second install overwrite the trigger.
    return Run(db,
               QStringLiteral("CREATE OR REPLACE TRIGGER %1 AFTER %7 ON %2 FOR EACH ROW EXECUTE "
                              "FUNCTION qd_history_record(%3, %4, %5, %6)")
                   .arg(name, table.name, QuotedStr(LowerList(THistory::KeyColumns(table.name))),
                        QuotedStr(LowerList(BlobColumns(table))), QuotedStr(LowerList(skip)),
                        QuotedStr(LowerList(Masked())),
                        InsertsOnly(table.name) ? QStringLiteral("INSERT")
                                                : QStringLiteral("INSERT OR UPDATE OR DELETE")),
               error);
}

bool InstallTriggers(QSqlDatabase& db, const TTableDef& table, QString* error) {
    // Sends each table to the engine's own form of triggers.
    return OnServer(db) ? InstallServerTriggers(db, table, error) : InstallFileTriggers(db, table, error);
}

}  // namespace

const QStringList& THistory::Tables() {
    // Built once on first call as a function-local static, and then shared.
    static const QStringList tables = [] {
        // The staged volumes too: an import of volumes writes them (only
        // their coming in is noted, see InsertsOnly).
        QStringList names{Text("QD_ARCHIVE_MASTER_TABLE"),
                          Text("QD_TARCHIVE_MASTER_TABLE"),
                          Text("QD_ARCHIVE_DETAIL_TABLE"),
                          Text("QD_ARCHIVE_LEND_TABLE"),
                          Text("QD_MARCHIVE_MASTER_FILE_TABLE"),
                          Text("QD_MARCHIVE_DETAIL_FILE_TABLE"),
                          Text("QD_DARCHIVE_MASTER_FILE_TABLE"),
                          Text("QD_DARCHIVE_DETAIL_FILE_TABLE"),
                          Text("QD_MARCHIVE_MASTER_PICTURE_TABLE"),
                          Text("QD_DARCHIVE_MASTER_PICTURE_TABLE"),
                          Text("QD_DARCHIVE_DETAIL_PICTURE_TABLE"),
                          Text("QD_ARCHIVE_TYPE_TABLE"),
                          Text("SYS_ARCHIVE_FIELD_TABLE"),
                          Text("SYS_ARCHIVE_DETAIL_FIELD_TABLE"),
                          Text("QD_ARCHIVE_NAME_TABLE"),
                          Text("QD_DETAIL_ARCHIVE_NAME_TABLE"),
                          Text("QD_LEND_NAME_TABLE"),
                          Text("SYS_USER_TABLE"),
                          Text("SYS_RIGHT_TABLE"),
                          Text("SYS_ID_TABLE"),
                          Text("SYS_COMPANY_TABLE")};
        // Adds the twelve numbered text tables for master and detail, 24 names in all.
        for (int i = 1; i <= 12; ++i) {
            names << QStringLiteral("QD_TEXT_FIELD%1_TABLE").arg(i)
                  << QStringLiteral("QD_DETAIL_TEXT_FIELD%1_TABLE").arg(i);
        }
        return names;
    }();
    return tables;
}

bool THistory::IsRecorded(const QString& table) {
    return Tables().contains(table, Qt::CaseInsensitive);
}

QStringList THistory::KeyColumns(const QString& table) {
    // A table that is not in the catalogue has no key columns.
    const TTableDef* definition = TSchemaCatalogue::Table(table);
    if (!definition) {
        return {};
    }
    // The catalogue's own key comes first. Only when it is empty does every non-stamp column
    // serve, in catalogue order.
    QStringList keys = definition->KeyColumns();
    if (!keys.isEmpty()) {
        return keys;
    }
    // A pick list has no key: its value is what tells its rows apart.
    for (const TColumnDef& column : definition->columns) {
        if (!IsStamp(column.name)) {
            keys << column.name;
        }
    }
    return keys;
}

bool THistory::IsStamp(const QString& column) {
    // The count of saves changes with every save and says nothing of its own.
    static const QStringList stamps{Text("CREATE_NAME"), Text("CREATE_DATE"), Text("EDIT_NAME"),
                                    Text("EDIT_DATE"), QLatin1String(TSchemaCatalogue::RowVersionColumn)};
    // Compared without regard to case.
    return stamps.contains(column, Qt::CaseInsensitive);
}

bool THistory::Register(sqlite3* handle) {
    static std::once_flag automatic;
    // The auto-extension is registered once per process, and call_once guards concurrent first
    // calls. The cast fits the void(*)(void) parameter that sqlite3_auto_extension takes. It does
    // not reach connections already open, so the handle given here is registered directly below.
    std::call_once(automatic, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&AutoRegister)); });
    // A null handle gives false even though the auto-extension was set up.
    return handle && RegisterFunctions(handle) == SQLITE_OK;
}

bool THistory::Register(const QSqlDatabase& db) {
    // The server needs no functions. For the file, EngineHandle supplies the raw handle.
    return OnServer(db) || Register(EngineHandle(db));
}

bool THistory::Install(QSqlDatabase& db, QString* error) {
    const bool server = OnServer(db);
    const TSqlType edition = server ? TSqlType::urPostgreSQL : TSqlType::urStandard;
    // Read once before any table is made. The trigger loop uses the same list, so only recorded
    // tables that already existed get triggers.
    const QStringList present = db.tables();
    for (const char* name : {"QD_HISTORY_TABLE", "QD_HISTORY_FIELD_TABLE"}) {
        // Both history tables must be in the catalogue, because the pointer is used unchecked.
        const TTableDef* table = TSchemaCatalogue::Table(QLatin1String(name));
        // An existing history table is left alone, so reinstalling keeps past entries.
        if (present.contains(table->name, Qt::CaseInsensitive)) {
            continue;
        }
        if (!Run(db, TSchemaCatalogue::CreateTableStatement(*table, edition), error)) {
            return false;
        }
        for (const QString& index : TSchemaCatalogue::CreateIndexStatements(*table, edition)) {
            if (!Run(db, index, error)) {
                return false;
            }
        }
    }
    if (server) {
        // Numbers from a sequence, which follows the entries a copy brought in.
        if (!Run(db, QStringLiteral("CREATE SEQUENCE IF NOT EXISTS QD_HISTORY_SEQ"), error) ||
            !Run(db,
                 QStringLiteral("ALTER TABLE QD_HISTORY_TABLE ALTER COLUMN HISTORY_ID SET DEFAULT "
                                "nextval('qd_history_seq')"),
                 error) ||
            !Run(db,
                 QStringLiteral("SELECT setval('qd_history_seq', COALESCE((SELECT MAX(HISTORY_ID) FROM "
                                "QD_HISTORY_TABLE), 0) + 1, false)"),
                 error) ||
            !Run(db, QLatin1String(ServerBytesFunction), error) ||
            !Run(db, QString::fromUtf8(ServerValueFunction), error) ||
            !Run(db, QLatin1String(ServerRecordFunction), error)) {
            return false;
        }
    } else if (!Register(db)) {
        if (error) {
            *error = QStringLiteral("不能为数据库连接登记历史记录的函数");
        }
        return false;
    }
    for (const QString& name : Tables()) {
        const TTableDef* table = TSchemaCatalogue::Table(name);
        // Tables missing from the catalogue or from the database are skipped silently.
        if (table && present.contains(name, Qt::CaseInsensitive) && !InstallTriggers(db, *table, error)) {
            return false;
        }
    }
    return true;
}

bool THistory::IsOwnTable(const QString& table) {
    return table.compare(QLatin1String("QD_HISTORY_TABLE"), Qt::CaseInsensitive) == 0 ||
           table.compare(QLatin1String("QD_HISTORY_FIELD_TABLE"), Qt::CaseInsensitive) == 0;
}

bool THistory::RemoveTriggers(QSqlDatabase& db, QString* error) {
    const bool server = OnServer(db);
    for (const QString& table : Tables()) {
        // The server has one trigger per table, dropped with ON table. The file has the three
        // named triggers.
        const QStringList statements =
            server ? QStringList{QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                                     .arg(TriggerName(table, "R"), table)}
                   : QStringList{QStringLiteral("DROP TRIGGER IF EXISTS ") + TriggerName(table, "I"),
                                 QStringLiteral("DROP TRIGGER IF EXISTS ") + TriggerName(table, "U"),
                                 QStringLiteral("DROP TRIGGER IF EXISTS ") + TriggerName(table, "D")};
        for (const QString& statement : statements) {
            if (!Run(db, statement, error)) {
                return false;
            }
        }
    }
    return true;
}

bool THistory::Rebuild(QSqlDatabase& db, const QString& table, QString* error) {
    const TTableDef* definition = TSchemaCatalogue::Table(table);
    // Returns true for an unknown or unrecorded table, so callers may call it after rebuilding any
    // table.
    if (!definition || !IsRecorded(table)) {
        return true;
    }
    return InstallTriggers(db, *definition, error);
}

bool THistory::Apply(const QSqlDatabase& db) {
    // The file's functions read the process state directly, so there is nothing to send.
    if (!OnServer(db)) {
        return true;
    }
    const QStringList values{QDGlobal::CurrentUserId, QDGlobal::CurrentUserName, Workstation(),
                             BatchNow() > 0 ? QString::number(BatchNow()) : QString()};
    // The four values joined by the unit separator make the cache key compared with ToldServer.
    const QString told = values.join(QChar(0x1f));
    if (ToldServer() == told) {
        return true;
    }
    QSqlQuery query(db);
    // set_config with false lasts for the session, not just the transaction. It is still undone if
    // the surrounding transaction rolls back, which is why Forget exists.
    if (!query.prepare(
            QStringLiteral("SELECT set_config('qd.use_id', ?, false), set_config('qd.use_name', ?, "
                           "false), set_config('qd.workstation', ?, false), set_config('qd.batch', "
                           "?, false)"))) {
        return false;
    }
    for (const QString& value : values) {
        query.addBindValue(value);
    }
    // The cache is updated only after success, so a failed send is tried again on the next Apply.
    if (!query.exec()) {
        return false;
    }
    ToldServer() = told;
    return true;
}

void THistory::Forget() {
    ToldServer().clear();
}

qint64 THistory::CurrentBatch() {
    return BatchNow();
}

void THistory::SetCurrentBatch(qint64 batch) {
    BatchNow() = batch;
}

QString THistory::Workstation() {
    // The host name is read once per process.
    static const QString name = QSysInfo::machineHostName();
    return name;
}
