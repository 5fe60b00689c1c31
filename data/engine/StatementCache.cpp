/*
 * Runs the statements of one dataset on the main connection, using the local engine's own prepared
 * statements where it can and cached QSqlQuery objects otherwise. Engine finds or prepares an
 * sqlite3_stmt by its text, Bind fills its parameters, and FirstRow, Write and Exists step it once
 * and then reset it. When there is no engine handle, or binding does not fit, each of them falls
 * back to Run, which keeps prepared QSqlQuery objects keyed by text. Each live cache is registered
 * in a shared set so that ReleaseAll can finalize the engine statements of all of them before the
 * connection closes. Failures on either path are kept in m_lastError.
 */
#include "data/engine/StatementCache.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QSet>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/engine/SqlHelpers.h"

namespace {

// Registry of the caches that exist: the constructor adds to it, the destructor removes from it,
// and ReleaseAll walks it.
QSet<TStatementCache*>& LiveCaches() {
    static QSet<TStatementCache*> caches;
    return caches;
}

// Converts one column of the current row by its storage class: integers become qlonglong, and blob
// bytes are copied out, because the engine's buffer changes at the next step or reset.
QVariant ColumnValue(sqlite3_stmt* prepared, int column) {
    switch (sqlite3_column_type(prepared, column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(prepared, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(prepared, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(prepared, column)),
                                       sqlite3_column_bytes(prepared, column)));
        // A SQL NULL becomes a null variant of type QString, so it reads as a null text rather
        // than as an invalid variant.
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            // Text; sqlite3_column_bytes16 counts bytes, so it is halved to get UTF-16 code units.
            return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(prepared, column)),
                                    sqlite3_column_bytes16(prepared, column) / 2));
    }
}

// True when the trimmed text starts with a listed verb as a whole word, in any case: "select *"
// and a bare "WITH" match, while "SELECTION" does not, because the character after the verb is a
// letter.
bool IsPreparableOnServer(const QString& statement) {
    const QString text = statement.trimmed();
    for (const char* verb : {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH", "VALUES"}) {
        const QLatin1String word(verb);
        if (text.startsWith(word, Qt::CaseInsensitive) &&
            (text.size() == word.size() || !text.at(word.size()).isLetterOrNumber())) {
            return true;
        }
    }
    return false;
}

}  // namespace

TStatementCache::TStatementCache() {
    LiveCaches().insert(this);
}

TStatementCache::~TStatementCache() {
    ReleaseEngineStatements();
    LiveCaches().remove(this);
}

// Forgets both the Qt queries (including the direct one) and the engine's statements.
void TStatementCache::Clear() {
    m_statements.clear();
    m_direct.reset();
    ReleaseEngineStatements();
}

void TStatementCache::ReleaseAll() {
    for (TStatementCache* cache : LiveCaches())
        cache->ReleaseEngineStatements();
}

// m_engine is cleared so that the next Engine call looks the handle up again. The recent slots are
// emptied so that an identity match can never return a finalized statement.
void TStatementCache::ReleaseEngineStatements() {
    for (sqlite3_stmt* prepared : std::as_const(m_engineStatements))
        sqlite3_finalize(prepared);
    m_engineStatements.clear();
    m_engine = nullptr;
    for (TRecent& recent : m_recent)
        recent = {};
}

bool TStatementCache::OnEngine() {
    if (!m_engine) {
        m_engine = EngineHandle(MainDatabase());
    }
    return m_engine != nullptr;
}

sqlite3_stmt* TStatementCache::Engine(const QString& statement) {
    // The connection only closes after ReleaseAll, which forgets the handle,
    // so a handle kept here is still the open one.
    if (!m_engine) {
        m_engine = EngineHandle(MainDatabase());
        if (!m_engine) {
            return nullptr;
        }
    }
    sqlite3* engine = m_engine;
    // Rows written one after another pass the very same texts again: those
    // are found by their identity, without hashing them.
    for (const TRecent& recent : m_recent) {
        // isSharedWith holds only for copies of the very same string data. An equal text built
        // anew misses here and is found in the hash below.
        if (recent.prepared && statement.isSharedWith(recent.text))
            return recent.prepared;
    }
    if (sqlite3_stmt* prepared = m_engineStatements.value(statement, nullptr)) {
        Remember(statement, prepared);
        return prepared;
    }
    // At 65 kept statements (more than Limit), all of them are finalized. m_engine is restored
    // because ReleaseEngineStatements cleared it.
    if (m_engineStatements.size() > Limit) {
        ReleaseEngineStatements();
        m_engine = engine;
    }
    sqlite3_stmt* prepared = nullptr;
    // The length is given in bytes (two per UTF-16 unit). On failure the caller gets nullptr and
    // takes the Qt path instead.
    if (sqlite3_prepare16_v3(engine, statement.utf16(), static_cast<int>(statement.size() * 2),
                             SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK ||
        !prepared) {
        // The module's own path reports the error in its words.
        sqlite3_finalize(prepared);
        return nullptr;
    }
    m_engineStatements.insert(statement, prepared);
    Remember(statement, prepared);
    return prepared;
}

void TStatementCache::Remember(const QString& statement, sqlite3_stmt* prepared) {
    // A ring of 16 slots: after slot 15 the index wraps to 0 and overwrites the oldest entry.
    m_recent[m_nextRecent] = {statement, prepared};
    m_nextRecent = (m_nextRecent + 1) % static_cast<int>(std::size(m_recent));
}

bool TStatementCache::Bind(sqlite3_stmt* prepared, const QVariantList& values) {
    // The counts must match exactly. A mismatch returns false, and the caller then falls back to
    // Run.
    if (sqlite3_bind_parameter_count(prepared) != values.size()) {
        return false;
    }
    // Texts are handed over in the database's own encoding, written into one
    // buffer of ours: given in UTF-16, the engine would convert each into
    // memory of its own and free it again, for every value of every row.
    qsizetype needed = 0;
    // The first pass sums the encoded size of every non-null text, so the buffer is resized once
    // and no address handed out below moves afterwards.
    for (const QVariant& value : values) {
        if (value.typeId() == QMetaType::QString && !value.isNull()) {
            needed += m_encoder.requiredSpace(static_cast<const QString*>(value.constData())->size());
        }
    }
    m_textBytes.resize(static_cast<size_t>(needed));
    char* next = m_textBytes.data();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        const int at = i + 1;
        int code = SQLITE_OK;
        // Checked before the type, so a null value of any type binds as NULL.
        if (value.isNull()) {
            code = sqlite3_bind_null(prepared, at);
        } else {
            switch (value.typeId()) {
                // Booleans and all integer types bind as 64-bit integers; true becomes 1.
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    code = sqlite3_bind_int64(prepared, at, value.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    code = sqlite3_bind_double(prepared, at, value.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray bytes = value.toByteArray();
                    code = sqlite3_bind_blob(prepared, at, bytes.constData(), static_cast<int>(bytes.size()),
                                             SQLITE_TRANSIENT);
                    break;
                }
                // Dates bind as ISO text with milliseconds. The engine copies it
                // (SQLITE_TRANSIENT) because the temporary string ends with this statement.
                case QMetaType::QDateTime:
                    code = sqlite3_bind_text16(prepared, at,
                                               value.toDateTime().toString(Qt::ISODateWithMs).utf16(), -1,
                                               SQLITE_TRANSIENT);
                    break;
                case QMetaType::QString: {
                    // The bytes stay in the buffer until the next statement is bound, and
                    // every statement is reset before that.
                    const QString& text = *static_cast<const QString*>(value.constData());
                    char* end = m_encoder.appendToBuffer(next, text);
                    // An empty text is a text, not a null: it needs an address.
                    code = sqlite3_bind_text(prepared, at, next ? next : "", static_cast<int>(end - next),
                                             SQLITE_STATIC);
                    next = end;
                    break;
                }
                // Any other type binds as the text of its toString().
                default: {
                    const QString text = value.toString();
                    code = sqlite3_bind_text16(prepared, at, text.utf16(), static_cast<int>(text.size() * 2),
                                               SQLITE_TRANSIENT);
                    break;
                }
            }
        }
        // Stops at the first refused value. The caller then clears the bindings and uses Run.
        if (code != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// Shapes the engine's message like a driver error, with the numeric code as the native error code,
// so LastError reads alike on both paths.
void TStatementCache::Failed(sqlite3* engine, int code) {
    m_lastError =
        QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(engine)),
                  QSqlError::StatementError, QString::number(code));
}

// Fallback: Run executes the statement, the first row is copied column by column, and finish()
// releases the result. No row gives an empty list.
std::optional<QVariantList> TStatementCache::FirstRow(const QString& statement, const QVariantList& values) {
    sqlite3_stmt* prepared = Engine(statement);
    if (!prepared || !Bind(prepared, values)) {
        if (prepared)
            sqlite3_clear_bindings(prepared);
        QSqlQuery* query = Run(statement, values);
        if (!query) {
            return std::nullopt;
        }
        QVariantList row;
        if (query->next()) {
            for (int i = 0; i < query->record().count(); ++i)
                row.append(query->value(i));
        }
        query->finish();
        return row;
    }
    // Only one step is taken, so only the first row is read; the reset afterwards makes the
    // statement ready to run again.
    const int code = sqlite3_step(prepared);
    std::optional<QVariantList> row;
    if (code == SQLITE_ROW) {
        row.emplace();
        for (int i = 0; i < sqlite3_column_count(prepared); ++i)
            row->append(ColumnValue(prepared, i));
    } else if (code == SQLITE_DONE) {
        row.emplace();
    } else {
        // On an engine error the result stays empty (nullopt) and the error is kept.
        Failed(m_engine, sqlite3_extended_errcode(m_engine));
    }
    // The bindings stay: the next run binds every parameter again.
    sqlite3_reset(prepared);
    return row;
}

bool TStatementCache::Write(const QString& statement, const QVariantList& values, int* changed) {
    sqlite3_stmt* prepared = Engine(statement);
    if (!prepared || !Bind(prepared, values)) {
        if (prepared)
            sqlite3_clear_bindings(prepared);
        QSqlQuery* query = Run(statement, values);
        if (!query) {
            return false;
        }
        if (changed)
            *changed = query->numRowsAffected();
        query->finish();
        return true;
    }
    const int code = sqlite3_step(prepared);
    // A statement that yields a row still counts as done; only its first step runs.
    // sqlite3_changes reports the rows changed by the latest statement on the connection.
    const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
    if (!done) {
        Failed(m_engine, sqlite3_extended_errcode(m_engine));
    } else if (changed) {
        *changed = sqlite3_changes(m_engine);
    }
    sqlite3_reset(prepared);
    return done;
}

QSqlQuery* TStatementCache::Run(const QString& statement, const QVariantList& values) {
    auto it = m_statements.find(statement);
    if (it == m_statements.end()) {
        // Once more than Limit queries are kept, all of them are dropped before a new one is
        // prepared.
        if (m_statements.size() > Limit) {
            m_statements.clear();
        }
        auto query = std::make_shared<QSqlQuery>(MainDatabase());
        // Taken only for statements without values. m_direct owns the query, so the returned
        // pointer stays valid until the next such statement or Clear, and nothing is cached for
        // it.
        if (values.isEmpty() && query->driver() && query->driver()->dbmsType() == QSqlDriver::PostgreSQL &&
            !IsPreparableOnServer(statement)) {
            // The server's driver prepares with the statement PREPARE, which
            // takes only reads and writes of rows, and a refused PREPARE
            // would end an open transaction: any other statement runs as it
            // is, each time.
            m_direct = std::move(query);
            if (!m_direct->exec(statement)) {
                m_lastError = m_direct->lastError();
                m_direct->finish();
                return nullptr;
            }
            return m_direct.get();
        }
        query->prepare(statement);
        it = m_statements.insert(statement, query);
    }
    QSqlQuery* query = it.value().get();
    // Values bind by position, in the order of the placeholders.
    for (int i = 0; i < values.size(); ++i) {
        query->bindValue(i, values.at(i));
    }
    // A failed run is finished so that it holds no result; the error is kept and nullptr returned.
    if (!query->exec()) {
        m_lastError = query->lastError();
        query->finish();
        return nullptr;
    }
    return query;
}

std::optional<bool> TStatementCache::Exists(const QString& statement, const QVariantList& values) {
    sqlite3_stmt* prepared = Engine(statement);
    if (!prepared || !Bind(prepared, values)) {
        if (prepared)
            sqlite3_clear_bindings(prepared);
        // Fallback through FirstRow: an empty row list means the statement returned no row.
        const std::optional<QVariantList> row = FirstRow(statement, values);
        if (!row) {
            return std::nullopt;
        }
        return !row->isEmpty();
    }
    // Only whether a row comes: its values are not read.
    const int code = sqlite3_step(prepared);
    std::optional<bool> found;
    if (code == SQLITE_ROW || code == SQLITE_DONE) {
        found = code == SQLITE_ROW;
    } else {
        Failed(m_engine, sqlite3_extended_errcode(m_engine));
    }
    sqlite3_reset(prepared);
    return found;
}

// Example: columns {"ID","SEQ"} with prefix "t." give "t.ID = ? AND t.SEQ = ?". An empty column
// list gives an empty string.
QString KeyCondition(const QStringList& columns, const QString& prefix) {
    QStringList terms;
    for (const QString& column : columns) {
        terms.append(prefix + column + QStringLiteral(" = ?"));
    }
    return terms.join(QStringLiteral(" AND "));
}

// Example: "OLD_PRICE" asks value("PRICE", true), "PRICE" asks value("PRICE", false). The prefix
// is matched in any case, so "old_x" asks ("x", true).
QVariantList ParameterValues(const QStringList& names,
                             const std::function<QVariant(const QString& column, bool old)>& value) {
    QVariantList values;
    for (const QString& name : names) {
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        values.append(value(old ? name.mid(4) : name, old));
    }
    return values;
}
