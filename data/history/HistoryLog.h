#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/engine/ReadResult.h"

// One column an update changed. A null value (the column was empty of
// anything, not even an empty text) is an invalid variant.
struct THistoryChange {
    QString Field;
    QVariant Old;
    QVariant New;
};

// One entry of the history: a row inserted, updated or deleted, or the head
// of a batch with the rows it wrote under it.
struct THistoryEntry {
    qint64 Id = 0;
    qint64 Batch = 0;  // the batch the row was written in, 0 for none
    QString Table;
    QString Key;
    QString Operation;  // THistory's Inserted, Updated, Deleted, Batch
    QString UserId;
    QString UserName;
    QString Workstation;
    QString Time;     // yyyy-MM-dd HH:mm:ss by the database's clock
    QString Note;     // what a batch did
    qint64 Rows = 0;  // the rows under a batch
    QList<THistoryChange> Changes;
};

// What the database-wide history is narrowed to; empty parts do not narrow.
struct THistoryFilter {
    QDate From;
    QDate To;
    QString UserId;
    QString Table;
    QString Operation;
};

// Reads the history the database keeps (see THistory): a record's entries,
// the whole database's a page at a time, a batch's rows; and works out a
// record as it was after an entry, for "restore this version".
class THistoryLog {
public:
    // Entries in one page of the lists.
    static constexpr int PageRows = 200;

    // The row key of a record by the values of its key columns.
    static QString RecordKey(const QStringList& values);
    // The operation as a user reads it ("新增", "修改", "删除", "批量").
    static QString OperationName(const QString& operation);
    // The table as a user reads it ("案卷", "卷内文件" …); the name itself
    // for a table without one.
    static QString TableName(const QString& table);

    // A record's entries, newest first, each with its changed columns.
    static TRead<QList<THistoryEntry>> ForRecord(const QString& table, const QString& key);
    // The database's entries newest first, batches as one entry each: the
    // page of those older than `before` (0: the newest page).
    static TRead<QList<THistoryEntry>> Page(const THistoryFilter& filter, qint64 before = 0,
                                            int rows = PageRows);
    // The rows a batch wrote, in the order written.
    static TRead<QList<THistoryEntry>> BatchRows(qint64 batch, int rows = PageRows);

    // The columns of the record as they were right after entries[index]
    // (entries newest first, as ForRecord gives them): each column a later
    // entry changed, with the value it had before the first of those changes.
    // Columns no later entry touched are as they are now and not listed.
    static QMap<QString, QVariant> VersionAfter(const QList<THistoryEntry>& entries, qsizetype index);
};
