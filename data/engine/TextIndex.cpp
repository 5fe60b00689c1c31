#include "data/engine/TextIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/Dialect.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementText.h"

namespace {

// Reads one character the way the engine's LIKE reads it, so the pieces of
// a stored value are the characters LIKE compares: a malformed sequence
// gives the same code the engine gives it.
char32_t ReadCharacter(const unsigned char*& z, const unsigned char* end) {
    static const unsigned char lead[] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00};
    char32_t c = *z++;
    if (c >= 0xc0) {
        c = lead[c - 0xc0];
        while (z < end && (*z & 0xc0) == 0x80) {
            c = (c << 6) + (0x3f & *z++);
        }
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) {
            c = 0xFFFD;
        }
    }
    // LIKE folds the case of ASCII letters only.
    if (c >= 'A' && c <= 'Z') {
        c += 'a' - 'A';
    }
    return c;
}

// The character's bytes in its shortest form; the length written.
int Encode(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xc0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xe0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out[2] = static_cast<char>(0x80 | (c & 0x3f));
        return 3;
    }
    c &= 0x1fffff;
    out[0] = static_cast<char>(0xf0 | ((c >> 18) & 0x07));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out[3] = static_cast<char>(0x80 | (c & 0x3f));
    return 4;
}

using TTokenCallback = int (*)(void*, int, const char*, int, int, int);

// Every character of a value is a piece, and so is every pair of
// neighbouring characters. A looked-up term is one piece: one character
// or one pair.
int TokenizePieces(Fts5Tokenizer*, void* context, int flags, const char* text, int size,
                   TTokenCallback token) {
    const auto* z = reinterpret_cast<const unsigned char*>(text);
    const auto* end = z + size;
    char pair[8];
    int previousLength = 0;
    int previousStart = 0;
    const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    if (query) {
        // One character or one pair, as MatchExpression writes them.
        char piece[8];
        int length = 0;
        int characters = 0;
        while (z < end && characters < 2) {
            length += Encode(ReadCharacter(z, end), piece + length);
            ++characters;
        }
        return length > 0 ? token(context, 0, piece, length, 0, size) : SQLITE_OK;
    }
    while (z < end) {
        const int start = static_cast<int>(z - reinterpret_cast<const unsigned char*>(text));
        char* current = pair + previousLength;
        const int length = Encode(ReadCharacter(z, end), current);
        const int stop = static_cast<int>(z - reinterpret_cast<const unsigned char*>(text));
        int rc = token(context, 0, current, length, start, stop);
        if (rc == SQLITE_OK && previousLength > 0) {
            rc = token(context, FTS5_TOKEN_COLOCATED, pair, previousLength + length, previousStart, stop);
        }
        if (rc != SQLITE_OK) {
            return rc;
        }
        std::memmove(pair, current, static_cast<size_t>(length));
        previousLength = length;
        previousStart = start;
    }
    return SQLITE_OK;
}

int CreatePieces(void*, const char**, int, Fts5Tokenizer** out) {
    // The tokenizer keeps no state: any non-null handle will do.
    static int instance = 0;
    *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

void DeletePieces(Fts5Tokenizer*) {}

fts5_api* FullTextApi(sqlite3* handle) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
    }
    sqlite3_finalize(statement);
    return api;
}

struct TIndexedTable {
    const char* table;
    const char* definitions;  // field definitions of the table's searches, or nullptr
    QStringList fixed;        // text columns every search of the table offers
};

const QList<TIndexedTable>& IndexedTables() {
    static const QList<TIndexedTable> tables{
        {"QD_ARCHIVE_MASTER_TABLE",
         "SYS_ARCHIVE_FIELD_TABLE",
         {QStringLiteral("CREATE_NAME"), QStringLiteral("EDIT_NAME")}},
        {"QD_TARCHIVE_MASTER_TABLE",
         "SYS_ARCHIVE_FIELD_TABLE",
         {QStringLiteral("CREATE_NAME"), QStringLiteral("EDIT_NAME")}},
        {"QD_ARCHIVE_DETAIL_TABLE",
         "SYS_ARCHIVE_DETAIL_FIELD_TABLE",
         {QStringLiteral("CREATE_NAME"), QStringLiteral("EDIT_NAME")}},
        {"QD_ATTACHMENT_TEXT_TABLE", nullptr, {QStringLiteral("PART_TEXT")}},
        {"QD_ARCHIVE_LEND_TABLE",
         nullptr,
         {QStringLiteral("LEND_ID"), QStringLiteral("LEND_NAME"), QStringLiteral("NOTE"),
          QStringLiteral("CREATE_NAME"), QStringLiteral("EDIT_NAME")}}};
    return tables;
}

const TIndexedTable* IndexedTable(const QString& table) {
    for (const TIndexedTable& entry : IndexedTables()) {
        if (table.compare(QLatin1String(entry.table), Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

QString CreateIndexStatement(const QString& table, const QStringList& columns) {
    return QStringLiteral(
               "CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3', tokenize='%4', "
               "detail='column', columnsize=0)")
        .arg(TTextIndex::IndexName(table), columns.join(QStringLiteral(", ")), table,
             QLatin1String(TTextIndex::TokenizerName()));
}

QString TriggerName(const QString& table, const char* suffix) {
    return TTextIndex::IndexName(table) + QLatin1String(suffix);
}

QString AddedRows(const QString& table) {
    return TTextIndex::IndexName(table) + QStringLiteral("_NEW");
}

QString RemovedRows(const QString& table) {
    return TTextIndex::IndexName(table) + QStringLiteral("_OLD");
}

// The two lists the triggers keep: rows whose values the index does not hold
// yet, and values the index holds of rows that changed or went.
QStringList QueueStatements(const QString& table, const QStringList& columns) {
    return {QStringLiteral("CREATE TABLE %1 (rowid INTEGER PRIMARY KEY)").arg(AddedRows(table)),
            QStringLiteral("CREATE TABLE %1 (rowid INTEGER PRIMARY KEY, %2)")
                .arg(RemovedRows(table), columns.join(QStringLiteral(", ")))};
}

// The three triggers that keep the lists in step with the rows, in the
// row's own statement. The index itself takes the lists in later, in one
// statement for many rows: the engine's full-text tables save their pending
// terms at every statement of a transaction, so writing them row by row
// from a trigger would make every insert many times slower.
QStringList TriggerStatements(const QString& table, const QStringList& columns) {
    const QString added = AddedRows(table);
    const QString removed = RemovedRows(table);
    QStringList oldValues, changed;
    for (const QString& column : columns) {
        oldValues << QStringLiteral("old.") + column;
        changed << QStringLiteral("old.%1 IS NOT new.%1").arg(column);
    }
    // Values the index holds: those of a row not waiting to be added.
    const QString retire = QStringLiteral(
                               "INSERT OR IGNORE INTO %1 SELECT old.rowid, %2 WHERE NOT EXISTS "
                               "(SELECT 1 FROM %3 WHERE rowid = old.rowid);")
                               .arg(removed, oldValues.join(QStringLiteral(", ")), added);
    const QString add = QStringLiteral("INSERT OR IGNORE INTO %1 (rowid) VALUES (new.rowid);").arg(added);
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(TriggerName(table, "_AI"), table, add),
        QStringLiteral(
            "CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 DELETE FROM %4 WHERE rowid = old.rowid; END")
            .arg(TriggerName(table, "_AD"), table, retire, added),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 WHEN old.rowid IS NOT new.rowid OR %3 BEGIN %4 "
                       "DELETE FROM %5 WHERE rowid = old.rowid; %6 END")
            .arg(TriggerName(table, "_AU"), table, changed.join(QStringLiteral(" OR ")), retire, added, add)};
}

// The stored definition of a schema object; empty when there is none.
QString StoredDefinition(const QSqlDatabase& db, const QString& name) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ? COLLATE NOCASE"));
    query.addBindValue(name);
    if (query.exec() && query.next()) {
        return query.value(0).toString();
    }
    return {};
}

const char* const kTriggers[] = {"_AI", "_AD", "_AU"};

bool DropIndex(QSqlDatabase& db, const QString& table, QString* error) {
    for (const char* suffix : kTriggers) {
        if (!ExecuteOn(db, QStringLiteral("DROP TRIGGER IF EXISTS ") + TriggerName(table, suffix), error)) {
            return false;
        }
    }
    return ExecuteOn(db, QStringLiteral("DROP TABLE IF EXISTS ") + TTextIndex::IndexName(table), error) &&
           ExecuteOn(db, QStringLiteral("DROP TABLE IF EXISTS ") + AddedRows(table), error) &&
           ExecuteOn(db, QStringLiteral("DROP TABLE IF EXISTS ") + RemovedRows(table), error);
}

// Runs the statements inside a savepoint of their own: all or nothing.
bool InSavepoint(QSqlDatabase& db, const std::function<bool()>& work, QString* error) {
    if (!ExecuteOn(db, QStringLiteral("SAVEPOINT QDTEXTINDEX"), error)) {
        return false;
    }
    if (!work()) {
        QString ignored;
        ExecuteOn(db, QStringLiteral("ROLLBACK TO QDTEXTINDEX"), &ignored);
        ExecuteOn(db, QStringLiteral("RELEASE QDTEXTINDEX"), &ignored);
        return false;
    }
    return ExecuteOn(db, QStringLiteral("RELEASE QDTEXTINDEX"), error);
}

// Drops, makes and fills one table's index.
bool MakeIndex(QSqlDatabase& db, const QString& table, const QStringList& columns, QString* error) {
    return InSavepoint(
        db,
        [&] {
            bool ok = DropIndex(db, table, error);
            if (ok && !columns.isEmpty()) {
                const QString index = TTextIndex::IndexName(table);
                ok = ExecuteOn(db, CreateIndexStatement(table, columns), error) &&
                     ExecuteOn(db, QStringLiteral("INSERT INTO %1(%1) VALUES ('rebuild')").arg(index), error);
                for (const QString& statement :
                     QueueStatements(table, columns) + TriggerStatements(table, columns)) {
                    ok = ok && ExecuteOn(db, statement, error);
                }
            }
            return ok;
        },
        error);
}

bool IsUpToDate(const QSqlDatabase& db, const QString& table, const QStringList& columns) {
    if (columns.isEmpty()) {
        return StoredDefinition(db, TTextIndex::IndexName(table)).isEmpty();
    }
    if (StoredDefinition(db, TTextIndex::IndexName(table)) != CreateIndexStatement(table, columns)) {
        return false;
    }
    const QStringList queues = QueueStatements(table, columns);
    if (StoredDefinition(db, AddedRows(table)) != queues[0] ||
        StoredDefinition(db, RemovedRows(table)) != queues[1]) {
        return false;
    }
    const QStringList triggers = TriggerStatements(table, columns);
    for (int i = 0; i < 3; ++i) {
        if (StoredDefinition(db, TriggerName(table, kTriggers[i])) != triggers[i]) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- the server

// The function that cuts the indexed columns of a row into its pieces, in the
// database, for the generated column. Each piece is a number: the column's
// place in the list (from bit 42), the first character of a pair (from bit 21)
// and the character. Numbers, not texts: an inverted index of texts compares
// its keys by the database's collation, which builds it twenty times slower,
// and a column of texts in the "C" collation loses the planner's statistics of
// its elements. ASCII letters are folded as the dialect's LIKE folds them, and
// nothing else is. Only functions of the server's own catalogue are called, so
// the function gives the same pieces whatever the session's search path (a
// restore runs with none).
const char* const kPiecesFunction = "QD_TEXT_PIECES";
const char* const kPiecesBody = R"(
DECLARE
    pieces bigint[] := '{}';
    tag bigint;
    code bigint;
    previous bigint;
    letter text;
BEGIN
    FOR i IN 1 .. coalesce(array_length(texts, 1), 0) LOOP
        CONTINUE WHEN texts[i] IS NULL;
        tag := i::bigint << 42;
        previous := 0;
        FOREACH letter IN ARRAY string_to_array(
                translate(texts[i], 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz'), NULL) LOOP
            code := ascii(letter);
            pieces := pieces || (tag | code);
            IF previous > 0 THEN
                pieces := pieces || (tag | (previous << 21) | code);
            END IF;
            previous := code;
        END LOOP;
    END LOOP;
    RETURN pieces;
END
)";

QString CreatePiecesFunction() {
    return QStringLiteral(
               "CREATE FUNCTION %1(texts text[]) RETURNS bigint[] LANGUAGE plpgsql IMMUTABLE STRICT "
               "PARALLEL SAFE AS $QD$%2$QD$")
        .arg(QLatin1String(kPiecesFunction), QLatin1String(kPiecesBody));
}

// The pieces of a term as the function gives them for the column at
// `position` (1-based) of the list, split at the wildcards as MatchExpression
// splits it. The term is read as the server receives it.
QList<qint64> ServerPieces(int position, const QString& term) {
    const qint64 tag = qint64(position) << 42;
    QList<QList<qint64>> parts{{}};
    for (char32_t c : QString::fromUtf8(term.toUtf8()).toUcs4()) {
        if (c == U'%' || c == U'_') {
            parts.append(QList<qint64>());
            continue;
        }
        if (c >= U'A' && c <= U'Z') {
            c += U'a' - U'A';
        }
        parts.last().append(qint64(c));
    }
    QList<qint64> pieces;
    const auto add = [&pieces](qint64 piece) {
        if (!pieces.contains(piece)) {
            pieces.append(piece);
        }
    };
    for (const QList<qint64>& part : parts) {
        if (part.size() == 1) {
            add(tag | part.first());
        }
        for (qsizetype i = 0; i + 1 < part.size(); ++i) {
            add(tag | (part[i] << 21) | part[i + 1]);
        }
    }
    return pieces;
}

// The function's code points are those of UTF-8; a database in another
// encoding is searched by the plain LIKE.
bool ServerTakesPieces(const QSqlDatabase& db) {
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT current_setting('server_encoding') = 'UTF8'")) && query.next() &&
           query.value(0).toBool();
}

// Whether the server finds an object by its name, looked up by `lookUp`
// (to_regclass, to_regprocedure).
bool Exists(const QSqlDatabase& db, const QString& lookUp, const QString& name) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT %1(?) IS NOT NULL").arg(lookUp));
    query.addBindValue(name);
    return query.exec() && query.next() && query.value(0).toBool();
}

bool HasPiecesColumn(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass(?) AND attname = lower(?) AND NOT "
        "attisdropped"));
    query.addBindValue(table);
    query.addBindValue(TTextIndex::PiecesColumn());
    return query.exec() && query.next();
}

// Whether the database's function is this program's: pieces of another
// function would not be the pieces the searches look up.
bool PiecesFunctionIsOurs(const QSqlDatabase& db) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT 1 FROM pg_proc WHERE proname = lower(?) AND pronamespace = (SELECT oid FROM pg_namespace "
        "WHERE nspname = current_schema()) AND prosrc = ? AND pg_get_function_result(oid) = 'bigint[]' AND "
        "pg_get_function_identity_arguments(oid) = 'texts text[]'"));
    query.addBindValue(QLatin1String(kPiecesFunction));
    query.addBindValue(QLatin1String(kPiecesBody));
    return query.exec() && query.next();
}

struct TServerIndex {
    // The columns whose pieces the table's generated column holds, in their
    // order there; empty unless the column is computed by this program's
    // function in a database of UTF-8 and carries a usable inverted index.
    QStringList columns;
    // The table's rows as the planner last counted them; 0 when not yet.
    double rows = 0;
};

// What the server has of a table's index, in one look at its catalogue:
// every search asks.
TServerIndex ServerIndexOf(const QSqlDatabase& db, const QString& table) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT pg_get_expr(d.adbin, d.adrelid), c.reltuples "
        "FROM pg_attribute a JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "JOIN pg_class c ON c.oid = a.attrelid "
        "WHERE a.attrelid = to_regclass(?) AND a.attname = lower(?) AND a.attgenerated = 's' "
        "AND NOT a.attisdropped "
        "AND EXISTS (SELECT 1 FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid "
        "JOIN pg_am m ON m.oid = x.relam WHERE i.indrelid = a.attrelid AND i.indisvalid "
        "AND i.indnatts = 1 AND i.indkey[0] = a.attnum AND m.amname = 'gin') "
        "AND EXISTS (SELECT 1 FROM pg_proc p WHERE p.proname = lower(?) "
        "AND p.pronamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
        "AND p.prosrc = ? AND pg_get_function_result(p.oid) = 'bigint[]' "
        "AND pg_get_function_identity_arguments(p.oid) = 'texts text[]') "
        "AND current_setting('server_encoding') = 'UTF8'"));
    query.addBindValue(table);
    query.addBindValue(TTextIndex::PiecesColumn());
    query.addBindValue(QLatin1String(kPiecesFunction));
    query.addBindValue(QLatin1String(kPiecesBody));
    if (!query.exec() || !query.next()) {
        return {};
    }
    // The server writes the expression back as qd_text_pieces(ARRAY[a, b, ...]).
    const QString expression = query.value(0).toString();
    const QString head = QString::fromLatin1(kPiecesFunction).toLower() + QStringLiteral("(ARRAY[");
    if (!expression.startsWith(head) || !expression.endsWith(QLatin1String("])"))) {
        return {};
    }
    TServerIndex index;
    index.columns =
        expression.mid(head.size(), expression.size() - head.size() - 2).split(QStringLiteral(", "));
    for (QString& column : index.columns) {
        column = column.toUpper();
    }
    index.rows = std::max(0.0, query.value(1).toDouble());
    return index;
}

QStringList ServerIndexedColumns(const QSqlDatabase& db, const QString& table) {
    return ServerIndexOf(db, table).columns;
}

bool RunOn(QSqlDatabase& db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    if (error) {
        *error = query.lastError().text() + QStringLiteral(": ") + statement;
    }
    return false;
}

// Runs the work all or nothing: in a savepoint inside the caller's
// transaction, or in a transaction of its own outside one. The server's
// driver does not say whether a transaction is open; a savepoint outside one
// is refused with its own code and changes nothing.
bool InServerTransaction(QSqlDatabase& db, const std::function<bool()>& work, QString* error) {
    QSqlQuery savepoint(db);
    bool own = false;
    if (!savepoint.exec(QStringLiteral("SAVEPOINT QDTEXTINDEX"))) {
        if (savepoint.lastError().nativeErrorCode() != QLatin1String("25P01")) {
            if (error) {
                *error = savepoint.lastError().text();
            }
            return false;
        }
        if (!RunOn(db, QStringLiteral("BEGIN"), error)) {
            return false;
        }
        own = true;
    }
    savepoint.finish();
    QString ignored;
    if (!work()) {
        if (own) {
            RunOn(db, QStringLiteral("ROLLBACK"), &ignored);
        } else {
            RunOn(db, QStringLiteral("ROLLBACK TO SAVEPOINT QDTEXTINDEX"), &ignored);
            RunOn(db, QStringLiteral("RELEASE SAVEPOINT QDTEXTINDEX"), &ignored);
        }
        return false;
    }
    if (!own) {
        return RunOn(db, QStringLiteral("RELEASE SAVEPOINT QDTEXTINDEX"), error);
    }
    if (!RunOn(db, QStringLiteral("COMMIT"), error)) {
        RunOn(db, QStringLiteral("ROLLBACK"), &ignored);
        return false;
    }
    return true;
}

// Drops and makes one table's column of pieces and its index. The server
// fills the column from the rows as it adds it; the planner is given the
// new column's statistics at once, as it would otherwise wait for enough
// rows to change before it looks.
bool MakeServerIndex(QSqlDatabase& db, const QString& table, const QStringList& columns, QString* error) {
    const QString pieces = TTextIndex::PiecesColumn();
    // Only what is there is dropped: the server notes every name it finds
    // missing.
    if ((Exists(db, QStringLiteral("to_regclass"), TTextIndex::IndexName(table)) &&
         !RunOn(db, QStringLiteral("DROP INDEX ") + TTextIndex::IndexName(table), error)) ||
        (HasPiecesColumn(db, table) &&
         !RunOn(db, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, pieces), error))) {
        return false;
    }
    if (columns.isEmpty()) {
        return true;
    }
    return RunOn(db,
                 QStringLiteral(
                     "ALTER TABLE %1 ADD COLUMN %2 bigint[] GENERATED ALWAYS AS (%3(ARRAY[%4])) STORED")
                     .arg(table, pieces, QLatin1String(kPiecesFunction), columns.join(QStringLiteral(", "))),
                 error) &&
           RunOn(db,
                 QStringLiteral("CREATE INDEX %1 ON %2 USING gin (%3)")
                     .arg(TTextIndex::IndexName(table), table, pieces),
                 error) &&
           RunOn(db, QStringLiteral("ANALYZE %1 (%2)").arg(table, pieces), error);
}

bool SyncServer(QSqlDatabase& db, QString* error, bool rebuild) {
    return InServerTransaction(
        db,
        [&] {
            // Another function's pieces go with it; every column is made anew.
            if (!PiecesFunctionIsOurs(db)) {
                const QString function = QLatin1String(kPiecesFunction) + QStringLiteral("(text[])");
                if ((Exists(db, QStringLiteral("to_regprocedure"), function) &&
                     !RunOn(db, QStringLiteral("DROP FUNCTION %1 CASCADE").arg(function), error)) ||
                    !RunOn(db, CreatePiecesFunction(), error)) {
                    return false;
                }
            }
            const bool takesPieces = ServerTakesPieces(db);
            const QStringList present = db.tables();
            for (const QString& table : TTextIndex::Tables()) {
                if (!present.contains(table, Qt::CaseInsensitive)) {
                    continue;
                }
                const QStringList columns =
                    takesPieces ? TTextIndex::WantedColumns(db, table) : QStringList();
                const bool current = columns.isEmpty() ? !HasPiecesColumn(db, table)
                                                       : ServerIndexedColumns(db, table) == columns;
                if ((rebuild || !current) && !MakeServerIndex(db, table, columns, error)) {
                    return false;
                }
            }
            return true;
        },
        error);
}

// The condition of a look-up whose term `found` rows of `rows` hold. The
// count always goes through the index, unless the term is so common that
// reading the table is as quick. The first rows do only when that is
// cheaper than reading the list in its order until a page of matches is
// found: the index hands every candidate over to be sorted into the list's
// order, while the ordered read stops after about page * rows / candidates
// rows (matches spread through the list).
QString Decided(const QString& lookUp, const QString& plain, double found, double rows) {
    if (found > TTextIndex::CandidateLimit) {
        return plain;
    }
    const bool orderedFirst =
        found > 0 && found * found * TTextIndex::CandidateCostRatio > TTextIndex::FirstPageRows * rows;
    return QLatin1Char('(') + (orderedFirst ? TStatementText::CountOnly(lookUp) : lookUp) + plain +
           QLatin1Char(')');
}

}  // namespace

const char* TTextIndex::TokenizerName() {
    return "qdpieces";
}

bool TTextIndex::OnServer(const QSqlDatabase& db) {
    return db.driver() && db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
}

bool TTextIndex::Register(sqlite3* handle) {
    if (!handle) {
        return false;
    }
    fts5_api* api = FullTextApi(handle);
    if (!api) {
        return false;
    }
    void* context = nullptr;
    fts5_tokenizer existing{};
    if (api->xFindTokenizer(api, TokenizerName(), &context, &existing) == SQLITE_OK) {
        return true;
    }
    fts5_tokenizer tokenizer{&CreatePieces, &DeletePieces, &TokenizePieces};
    return api->xCreateTokenizer(api, TokenizerName(), nullptr, &tokenizer, nullptr) == SQLITE_OK;
}

bool TTextIndex::Register(const QSqlDatabase& db) {
    return OnServer(db) || Register(EngineHandle(db));
}

QStringList TTextIndex::Tables() {
    QStringList tables;
    for (const TIndexedTable& entry : IndexedTables()) {
        tables << QLatin1String(entry.table);
    }
    return tables;
}

QString TTextIndex::IndexName(const QString& table) {
    return table.toUpper() + QStringLiteral("_TEXT");
}

QString TTextIndex::PiecesColumn() {
    return QStringLiteral("QD_PIECES");
}

bool TTextIndex::IsOwnColumn(const QString& name) {
    return name.compare(PiecesColumn(), Qt::CaseInsensitive) == 0;
}

QStringList TTextIndex::WantedColumns(const QSqlDatabase& db, const QString& table) {
    const TIndexedTable* entry = IndexedTable(table);
    const TTableDef* definition = TSchemaCatalogue::Table(table);
    if (!entry || !definition) {
        return {};
    }
    QStringList wanted = entry->fixed;
    if (entry->definitions) {
        QSqlQuery fields(db);
        if (fields.exec(QStringLiteral("SELECT FIELD_NAME, FIELD_TYPE FROM ") +
                        QLatin1String(entry->definitions))) {
            while (fields.next()) {
                const QString type = fields.value(1).toString();
                if (type != QLatin1String("Integer") && type != QLatin1String("Float") &&
                    type != QLatin1String("Date")) {
                    wanted << fields.value(0).toString().trimmed().toUpper();
                }
            }
        }
    }
    // In the table's own order, so the same columns always give the same index.
    QStringList columns;
    for (const TColumnDef& column : definition->columns) {
        if (column.kind == TFieldKind::Text && wanted.contains(column.name)) {
            columns << column.name;
        }
    }
    return columns;
}

QStringList TTextIndex::IndexedColumns(const QSqlDatabase& db, const QString& table) {
    if (!IndexedTable(table)) {
        return {};
    }
    if (OnServer(db)) {
        return ServerIndexedColumns(db, table);
    }
    const QString stored = StoredDefinition(db, IndexName(table));
    const qsizetype open = stored.indexOf(QLatin1String("fts5("));
    const qsizetype options = stored.indexOf(QLatin1String(", content="));
    if (open < 0 || options < open) {
        return {};
    }
    // Only an index whose lists and triggers are all in place is trusted.
    for (const char* suffix : kTriggers) {
        if (StoredDefinition(db, TriggerName(table, suffix)).isEmpty()) {
            return {};
        }
    }
    if (StoredDefinition(db, AddedRows(table)).isEmpty() ||
        StoredDefinition(db, RemovedRows(table)).isEmpty()) {
        return {};
    }
    return stored.mid(open + 5, options - open - 5).split(QStringLiteral(", "));
}

bool TTextIndex::Sync(QSqlDatabase& db, QString* error, bool rebuild) {
    if (OnServer(db)) {
        return SyncServer(db, error, rebuild);
    }
    for (const QString& table : Tables()) {
        if (!db.tables().contains(table, Qt::CaseInsensitive)) {
            continue;
        }
        const QStringList columns = WantedColumns(db, table);
        if (!rebuild && IsUpToDate(db, table, columns)) {
            continue;
        }
        if (!MakeIndex(db, table, columns, error)) {
            return false;
        }
    }
    return true;
}

bool TTextIndex::Sync(QString* error) {
    QSqlDatabase db = MainDatabase();
    return Sync(db, error);
}

bool TTextIndex::Rebuild(QSqlDatabase& db, const QString& table, QString* error) {
    if (!IndexedTable(table) || !db.tables().contains(table, Qt::CaseInsensitive)) {
        return true;
    }
    if (OnServer(db)) {
        // The server's column is computed from the rows: it is never behind them.
        return true;
    }
    return MakeIndex(db, table, WantedColumns(db, table), error);
}

QString TTextIndex::MatchExpression(const QString& column, const QString& term) {
    const QByteArray bytes = term.toUtf8();
    const auto* z = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = z + bytes.size();
    QList<QList<char32_t>> pieces{{}};
    while (z < end) {
        const char32_t c = ReadCharacter(z, end);
        if (c == U'%' || c == U'_') {
            pieces.append(QList<char32_t>());
        } else {
            pieces.last().append(c);
        }
    }
    QStringList tokens;
    const auto add = [&tokens](const char32_t* characters, int count) {
        char buffer[8];
        int length = 0;
        for (int i = 0; i < count; ++i) {
            length += Encode(characters[i], buffer + length);
        }
        QString token = QString::fromUtf8(buffer, length);
        token.replace(QLatin1Char('"'), QLatin1String("\"\""));
        token = QLatin1Char('"') + token + QLatin1Char('"');
        if (!tokens.contains(token)) {
            tokens << token;
        }
    };
    for (const QList<char32_t>& piece : pieces) {
        if (piece.size() == 1) {
            add(piece.constData(), 1);
        }
        for (qsizetype i = 0; i + 1 < piece.size(); ++i) {
            add(piece.constData() + i, 2);
        }
    }
    if (tokens.isEmpty()) {
        return {};
    }
    return QStringLiteral("{%1} : (%2)").arg(column, tokens.join(QStringLiteral(" AND ")));
}

bool TTextIndex::HasPending(const QSqlDatabase& db, const QString& table) {
    if (OnServer(db)) {
        return false;
    }
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1) OR EXISTS (SELECT 1 FROM %2)")
                          .arg(AddedRows(table), RemovedRows(table))) &&
           query.next() && query.value(0).toBool();
}

bool TTextIndex::Fold(QSqlDatabase& db, const QString& table, QString* error) {
    if (OnServer(db)) {
        return true;
    }
    const QStringList columns = IndexedColumns(db, table);
    if (columns.isEmpty()) {
        return true;
    }
    const QString index = IndexName(table);
    const QString list = columns.join(QStringLiteral(", "));
    return InSavepoint(
        db,
        [&] {
            return ExecuteOn(
                       db,
                       QStringLiteral("INSERT INTO %1(%1, rowid, %2) SELECT 'delete', rowid, %2 FROM %3")
                           .arg(index, list, RemovedRows(table)),
                       error) &&
                   ExecuteOn(db, QStringLiteral("DELETE FROM ") + RemovedRows(table), error) &&
                   ExecuteOn(
                       db,
                       QStringLiteral("INSERT INTO %1(rowid, %2) SELECT rowid, %2 FROM %3 WHERE rowid IN "
                                      "(SELECT rowid FROM %4)")
                           .arg(index, list, table, AddedRows(table)),
                       error) &&
                   ExecuteOn(db, QStringLiteral("DELETE FROM ") + AddedRows(table), error);
        },
        error);
}

bool TTextIndex::FoldAll(QString* error) {
    QSqlDatabase db = MainDatabase();
    if (OnServer(db)) {
        return true;
    }
    if (!db.isOpen() || InTransaction()) {
        return false;
    }
    // Never waits for another program's write: the lists stay and are taken
    // in another time, the searches read them meanwhile.
    sqlite3* handle = EngineHandle(db);
    if (handle) {
        sqlite3_busy_timeout(handle, 0);
    }
    bool ok = true;
    for (const QString& table : Tables()) {
        if (!IndexedColumns(db, table).isEmpty() && HasPending(db, table)) {
            ok = Fold(db, table, error) && ok;
        }
    }
    if (handle) {
        sqlite3_busy_timeout(handle, BusyTimeoutMs);
    }
    return ok;
}

bool TTextIndex::IsOwnTable(const QString& name) {
    for (const QString& table : Tables()) {
        const QString index = IndexName(table);
        if (name.compare(index, Qt::CaseInsensitive) == 0 ||
            name.compare(AddedRows(table), Qt::CaseInsensitive) == 0 ||
            name.compare(RemovedRows(table), Qt::CaseInsensitive) == 0 ||
            name.startsWith(index + QLatin1Char('_'), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QString TTextIndex::ContainsCondition(TSqlType type, const QString& table, const QString& qualifier,
                                      const QString& column, const QString& term, const QString& plain) {
    QSqlDatabase db = MainDatabase();
    if (table.isEmpty() || !db.isOpen()) {
        return plain;
    }
    const QString owner = qualifier.isEmpty() ? table : qualifier;
    if (OnServer(db)) {
        if (type != TSqlType::urPostgreSQL) {
            return plain;
        }
        const TServerIndex index = ServerIndexOf(db, table);
        const qsizetype position = index.columns.indexOf(column.toUpper());
        const QList<qint64> pieces = position < 0 ? QList<qint64>() : ServerPieces(int(position) + 1, term);
        if (pieces.isEmpty()) {
            return plain;
        }
        // How many rows have every piece: at most as many as have the
        // rarest of them, which the planner knows closely for each piece
        // (for all of them together it takes the pieces for independent
        // and expects far too few). One look at the plan of a few pieces.
        const QString lookUp =
            TDialect::ArrayContainsAll(type, owner + QLatin1Char('.') + PiecesColumn(), pieces);
        QStringList each;
        for (const qint64 piece : pieces.mid(0, 8)) {
            each << QStringLiteral("SELECT 1 FROM %1 WHERE %2")
                        .arg(table, TDialect::ArrayContainsAll(
                                        type, table + QLatin1Char('.') + PiecesColumn(), {piece}));
        }
        QSqlQuery probe(db);
        probe.setForwardOnly(true);
        if (!probe.exec(QStringLiteral("EXPLAIN (FORMAT JSON) ") +
                        each.join(QStringLiteral(" UNION ALL "))) ||
            !probe.next()) {
            return QLatin1Char('(') + lookUp + QStringLiteral(" AND ") + plain + QLatin1Char(')');
        }
        const QJsonObject plan =
            QJsonDocument::fromJson(probe.value(0).toString().toUtf8())[0][QLatin1String("Plan")].toObject();
        double expected = plan[QLatin1String("Plan Rows")].toDouble();
        if (each.size() > 1) {
            for (const QJsonValue branch : plan[QLatin1String("Plans")].toArray()) {
                expected = std::min(expected, branch[QLatin1String("Plan Rows")].toDouble());
            }
        }
        return Decided(lookUp + QStringLiteral(" AND "), plain, expected, index.rows);
    }
    if (type != TSqlType::urStandard ||
        !IndexedColumns(db, table).contains(column.toUpper(), Qt::CaseSensitive)) {
        return plain;
    }
    const QString expression = MatchExpression(column.toUpper(), term);
    if (expression.isEmpty()) {
        return plain;
    }
    if (HasPending(db, table)) {
        FoldAll();
    }
    const QString index = IndexName(table);
    // The rows the index holds with every piece of the term, and the rows
    // written since the index last took its lists in.
    const QString candidates =
        QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %2 UNION ALL SELECT rowid FROM %3")
            .arg(index, QuotedStr(expression), AddedRows(table));
    // A short look at the candidates: a term found in very many rows is
    // served faster by reading the table in the list's order.
    QSqlQuery probe(db);
    probe.setForwardOnly(true);
    const qint64 rows = probe.exec(QStringLiteral("SELECT MAX(rowid) FROM ") + table) && probe.next()
                            ? probe.value(0).toLongLong()
                            : 0;
    // The index hands its rows over in the table's order, so the first few
    // tell how densely the term is spread: a term in nearly every row is
    // known for one after a handful, not after the whole limit.
    if (!probe.exec(QStringLiteral("SELECT COUNT(*), MAX(rowid) FROM (SELECT rowid FROM %1 WHERE %1 MATCH %2 "
                                   "LIMIT %3)")
                        .arg(index, QuotedStr(expression), QString::number(FirstLookRows))) ||
        !probe.next()) {
        return plain;
    }
    if (probe.value(0).toLongLong() >= FirstLookRows && rows > 0) {
        const double spread = double(FirstLookRows) * double(rows) / std::max(1.0, probe.value(1).toDouble());
        if (spread > SpreadBeyondLimit * CandidateLimit) {
            return plain;
        }
    }
    // Each list counted on its own: a count through the union costs a
    // common term's search a good part of what the plain LIKE needs.
    if (!probe.exec(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH %2 LIMIT %3)) "
                           "+ (SELECT COUNT(*) FROM %4)")
                .arg(index, QuotedStr(expression), QString::number(CandidateLimit + 1), AddedRows(table))) ||
        !probe.next()) {
        return plain;
    }
    return Decided(QStringLiteral("%1.rowid IN (%2) AND ").arg(owner, candidates), plain,
                   probe.value(0).toDouble(), double(rows));
}
