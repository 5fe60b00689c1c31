#pragma once

#include <functional>

#include "data/dataset/QueryResult.h"
#include "data/dataset/RowWindow.h"

class TQDQuery;
class TStatementCache;

// Writes a dataset's rows to the database. On this engine a row of a table
// with a key is written directly (a statement per insert, update and
// delete); otherwise through the window's update statements with :NAME and
// :OLD_NAME parameters. Every write runs in its own savepoint, so a failing
// row leaves nothing behind, also inside a batch transaction.
class TRowWriter {
public:
    TRowWriter(TQDQuery& query, TStatementCache& statements);

    // What the columns cannot hold (too long, not a date, not a number),
    // refused before anything is written.
    // Also keeps the stored form of each column for the write that follows.
    TQueryResult CheckStorable();
    // The row being inserted or edited. first runs inside the write's own
    // transaction before anything is written: what it reads and takes
    // (numbers, repeats) holds for the row written, and a refusal of it
    // leaves nothing behind.
    TQueryResult Write(const std::function<TQueryResult()>& first = {});
    // The stored form of each column as the last Write() wrote it, or
    // nullptr when it wrote them some other way.
    const QVector<QVariant>* WrittenValues() const { return m_storedWritten ? &m_stored : nullptr; }
    // The row and, when the dataset names a detail table, its detail rows.
    TQueryResult Delete(const TRow& row);

private:
    bool IsDirect() const;
    TQueryResult WriteDirect();
    TQueryResult WriteThroughUpdateObject();
    TQueryResult DeleteDetailRows(const TRow& row);
    QVariantList KeyValues(const TRow& row) const;
    QString StatementOf(const QString& statement, QStringList* names) const;
    TQueryResult Failed(const QString& message, const QString& detail) const;
    QString InsertStatement();
    QString UpdateStatement(const QString& condition) const;
    // The place of the column counting the row's saves; -1 without one.
    int VersionIndex() const;
    // Why a write or delete found no row of its key and save count: the row
    // was deleted, or saved elsewhere (by whom and when, where the table
    // keeps it; the window may then read it again).
    TQueryResult Stale(const QVariantList& keyValues, bool deleting);

    TQDQuery& m_query;
    TStatementCache& m_statements;
    // The stored forms CheckStorable worked out, used by the next write.
    QVector<QVariant> m_stored;
    bool m_storedReady = false;
    bool m_storedWritten = false;
    QString m_keyFor;
    QStringList m_keyColumns;
    QString m_condition;
    QString m_select;
    QString m_insert;
    QString m_insertFor;
    int m_insertColumns = -1;
};
