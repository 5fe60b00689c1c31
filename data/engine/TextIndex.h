#pragma once

#include <QString>
#include <QStringList>
#include <QtSql/QSqlDatabase>

#include "data/engine/SqlType.h"

struct sqlite3;

// The index that answers "相似" (contains) searches without reading the whole
// table. Every searched text column of the volume, item, staging and lending
// tables is cut into its single characters and its pairs of neighbouring
// characters; a term is looked up by its pieces, and the rows found are then
// confirmed by the plain LIKE, so a search finds exactly what the plain LIKE
// finds, only sooner.
//
// On the database file the index is an engine full-text table over the base
// table's own rows with a piece tokenizer of ours. Triggers note every written
// row in two short lists in the same transaction as the row (rows to add,
// values to remove); the full-text table takes the lists in later, many rows
// at a time, and a search reads the noted rows besides, so it is exact at
// every moment. Every connection that writes an indexed table or reads the
// index must have the tokenizer: Register() does that.
//
// On the server the pieces are a stored generated column of the table
// (PiecesColumn), computed by a function of ours in the database from the
// indexed columns, with an inverted index over it: the server keeps it in
// step with every write itself, and its planner weighs the look-up against
// reading the table in the list's order. Each piece is a number that names
// its column besides its characters, so a term is looked up in the searched
// column only. Nothing of this needs the callers' attention: the functions
// below do what each engine needs and nothing where it needs nothing.
class TTextIndex {
public:
    // Whether the connection is the server's.
    static bool OnServer(const QSqlDatabase& db);
    // The tokenizer's name in index definitions.
    static const char* TokenizerName();
    // Makes the tokenizer known to a connection of the database file. False
    // when the engine has no full-text module; true on the server, which
    // needs none.
    static bool Register(sqlite3* handle);
    static bool Register(const QSqlDatabase& db);

    // The tables that carry an index.
    static QStringList Tables();
    static QString IndexName(const QString& table);
    // The server's generated column of pieces in every indexed table.
    static QString PiecesColumn();
    // Whether a column of a table is the index's own, not the catalogue's.
    static bool IsOwnColumn(const QString& name);
    // The columns an index should cover: the table's text columns that the
    // field definitions show, and the fixed text columns the searches offer.
    static QStringList WantedColumns(const QSqlDatabase& db, const QString& table);
    // The columns the table's index covers now (empty without an index).
    static QStringList IndexedColumns(const QSqlDatabase& db, const QString& table);

    // Brings every index in line with its wanted columns: an index whose
    // columns or triggers differ is made again and filled from the table's
    // rows, in one savepoint per table. On the server the column of pieces
    // and its index are made again, all tables in one transaction (or
    // savepoint), together with the function that computes them when that is
    // not this program's. With `rebuild` every index is refilled.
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

    // The condition for "column contains term" in a statement written for
    // `type` on the open connection. `plain` is the plain LIKE condition;
    // `qualifier` names the table (or its alias) in the statement. The plain
    // condition comes back unchanged when the statement is for another
    // edition than the connection's, the column has no index, the term has
    // nothing to look up, or the term is so common (more candidates than
    // CandidateLimit) that reading the table is the quicker way. On the
    // database file, when the term is common enough that a list's first rows
    // come sooner in order, the index look-up is kept for counting only
    // (TStatementText); the server's planner makes that choice itself.
    static QString ContainsCondition(TSqlType type, const QString& table, const QString& qualifier,
                                     const QString& column, const QString& term, const QString& plain);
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
