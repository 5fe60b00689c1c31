#pragma once

#include <QString>
#include <QStringList>
#include <QtSql/QSqlDatabase>

struct sqlite3;

// The index that answers "相似" (contains) searches without reading the whole
// table. Every searched text column of the volume, item, staging and lending
// tables is cut into its single characters and its pairs of neighbouring
// characters; a term is looked up by its pieces, and the rows found are then
// confirmed by the plain LIKE, so a search finds exactly what the plain LIKE
// finds, only sooner.
//
// The index is an engine full-text table over the base table's own rows with
// a piece tokenizer of ours. Triggers note every written row in two short
// lists in the same transaction as the row (rows to add, values to remove);
// the full-text table takes the lists in later, many rows at a time, and a
// search reads the noted rows besides, so it is exact at every moment. Every connection that writes an
// indexed table or reads the index must have the tokenizer: Register() does that.
//
// The server edition has no such index yet: there every function here leaves
// the database as it is, no column counts as indexed, and a contains search
// is the plain LIKE of the dialect.
class TTextIndex {
public:
    // Whether the connection is the server's, where nothing is indexed.
    static bool OnServer(const QSqlDatabase& db);
    // The tokenizer's name in index definitions.
    static const char* TokenizerName();
    // Makes the tokenizer known to a connection. False when the engine has no
    // full-text module.
    static bool Register(sqlite3* handle);
    static bool Register(const QSqlDatabase& db);

    // The tables that carry an index.
    static QStringList Tables();
    static QString IndexName(const QString& table);
    // The columns an index should cover: the table's text columns that the
    // field definitions show, and the fixed text columns the searches offer.
    static QStringList WantedColumns(const QSqlDatabase& db, const QString& table);
    // The columns the table's index covers now (empty without an index).
    static QStringList IndexedColumns(const QSqlDatabase& db, const QString& table);

    // Brings every index in line with its wanted columns: an index whose
    // columns or triggers differ is made again and filled from the table's
    // rows, in one savepoint per table. With `rebuild` every index is refilled.
    static bool Sync(QSqlDatabase& db, QString* error, bool rebuild = false);
    static bool Sync(QString* error = nullptr);
    // Makes one table's index again and fills it from the table's rows (after
    // the table itself was rebuilt). Tables without an index are left alone.
    static bool Rebuild(QSqlDatabase& db, const QString& table, QString* error);

    // Whether rows were written since the index last took in its lists.
    static bool HasPending(const QSqlDatabase& db, const QString& table);
    // The index takes in the rows written since, in one statement each for
    // the values that went and the rows that came. Searches are exact
    // before and after; this only keeps the lists short.
    static bool Fold(QSqlDatabase& db, const QString& table, QString* error = nullptr);
    // Every table's lists on the main connection, outside a transaction and
    // without waiting for another program's write.
    static bool FoldAll(QString* error = nullptr);
    // The index's own tables, which are not the catalogue's.
    static bool IsOwnTable(const QString& name);

    // The index's look-up for a term typed into a contains search: pieces
    // split at the LIKE wildcards "%" and "_", each piece by its characters
    // (one character) or its neighbouring pairs. Empty when the term has no
    // piece to look up (only wildcards).
    static QString MatchExpression(const QString& column, const QString& term);

    // The condition for "column contains term" on the local engine. `plain`
    // is the plain LIKE condition; `qualifier` names the table (or its alias)
    // in the statement. The plain condition comes back unchanged when the
    // column has no index, the term has nothing to look up, or the term is so
    // common that reading the table in order is the quicker way. When the
    // term is common enough that a list's first rows come sooner in order,
    // the index look-up is kept for counting only (TStatementText).
    static QString ContainsCondition(const QString& table, const QString& qualifier, const QString& column,
                                     const QString& term, const QString& plain);
    // Above this many candidate rows a search reads the table instead.
    static constexpr int CandidateLimit = 30000;
    // The candidates looked at first; when they lie so close together that
    // the whole table would hold more than this many times the limit, the
    // search reads the table without counting them all.
    static constexpr int FirstLookRows = 500;
    static constexpr double SpreadBeyondLimit = 4.0;
    // A candidate handed over by the index and sorted into the list's order
    // costs about as much as this many rows read in order and tested by the
    // LIKE (measured over the item table, a million rows).
    static constexpr double CandidateCostRatio = 13.0;
    // The rows a list shows first (a page of it).
    static constexpr int FirstPageRows = 500;
};
