#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class TStatementCache;

// The keys of the rows a list wrote since it was opened, in a temporary
// table, so the list's statement can leave them out of the base and the
// rows stay where the user saw them. The table is the only record of them:
// its primary key keeps each key once at the engine's pace however many rows
// a list files, and what Keys() hands on is exactly what Without() leaves out.
class TPinnedKeys {
public:
    explicit TPinnedKeys(TStatementCache& statements);
    ~TPinnedKeys();
    TPinnedKeys(const TPinnedKeys&) = delete;
    TPinnedKeys& operator=(const TPinnedKeys&) = delete;

    // False when the key cannot be kept (no key columns, or the table could
    // not be made): the list must then be read again instead.
    bool Add(const QStringList& keyColumns, const QVariantList& key);
    void Remove(const QVariantList& key);
    void Drop();

    // The keys kept, in the order they were added.
    QList<QVariantList> Keys() const;

    // The statement without the rows of the pinned keys, in the statement's
    // order. The order is kept by ordering the wrapped rows again when each
    // of its terms names one of the statement's columns (`columns`, its
    // column names as they come out); otherwise it is left to the engine,
    // which keeps it in practice but does not promise it.
    QString Without(const QString& statement, const QStringList& keyColumns,
                    const QStringList& columns = {}) const;

private:
    QStringList Columns() const;
    // The temporary table by its schema's name in this edition.
    QString Table() const;

    TStatementCache& m_statements;
    QString m_table;
    // Made with the table: a list that files row after row passes the same text.
    QString m_insert;
    int m_columns = 0;
    // Made on the server: its keys are kept as text.
    bool m_server = false;
};
