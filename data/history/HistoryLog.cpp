/*
 * Reads the history kept in QD_HISTORY_TABLE and turns its rows into THistoryEntry values. Each
 * public reader appends its own WHERE and ORDER BY to one shared column list and hands the
 * statement to ReadEntries. ReadEntries then fetches the changed columns of every update entry in
 * a second query. OperationName and TableName map stored codes and table names to the labels users
 * read. VersionAfter rebuilds a record's earlier state from a newest-first entry list.
 */
#include "data/history/HistoryLog.h"

#include <QHash>
#include <QtSql/QSqlQuery>

#include "data/engine/Dialect.h"
#include "data/engine/History.h"
#include "data/engine/SqlHelpers.h"

namespace {

// ReadEntries reads these columns by position, from 0 for HISTORY_ID to 10 for ROW_COUNT, so
// adding or moving a column here means changing those indexes too.
const QString& EntryColumns() {
    static const QString columns = QStringLiteral(
        "SELECT HISTORY_ID, BATCH_ID, TABLE_NAME, ROW_KEY, OPERATION, USE_ID, USE_NAME, WORKSTATION, "
        "CHANGE_TIME, NOTE, ROW_COUNT FROM QD_HISTORY_TABLE");
    return columns;
}

// Keeps the null-versus-empty distinction that THistoryChange relies on: a null column becomes an
// invalid variant, and any other value becomes its text.
QVariant Value(const QSqlQuery& query, int column) {
    const QVariant value = query.value(column);
    return value.isNull() ? QVariant() : QVariant(value.toString());
}

// The entries a statement over EntryColumns reads, each with its changes.
TRead<QList<THistoryEntry>> ReadEntries(const QString& statement, const QVariantList& values) {
    // On failure, the query's own failure is handed back in the entry list's result.
    TRead<QSqlQuery> read = ReadQuery(statement, values);
    if (!read) {
        return TRead<QList<THistoryEntry>>::Failed(read.Failure());
    }
    QList<THistoryEntry> entries;
    // Maps the id of each update entry to its index in entries, so the second query can attach
    // changes without searching the list.
    QHash<qint64, qsizetype> updated;
    QSqlQuery& query = *read;
    while (query.next()) {
        THistoryEntry entry;
        entry.Id = query.value(0).toLongLong();
        entry.Batch = query.value(1).toLongLong();
        entry.Table = query.value(2).toString();
        entry.Key = query.value(3).toString();
        entry.Operation = query.value(4).toString();
        entry.UserId = query.value(5).toString();
        entry.UserName = query.value(6).toString();
        entry.Workstation = query.value(7).toString();
        entry.Time = query.value(8).toString();
        entry.Note = query.value(9).toString();
        entry.Rows = query.value(10).toLongLong();
        // Only updates have rows in the field table; inserts, deletes and batch heads keep an
        // empty Changes list.
        if (entry.Operation == QLatin1String(THistory::Updated)) {
            updated.insert(entry.Id, entries.size());
        }
        entries.append(entry);
    }
    // Ends the first query's result set before the second query runs.
    query.finish();
    if (updated.isEmpty()) {
        return entries;
    }
    QStringList ids;
    // The ids come from the database as numbers and are written into the IN list as digits;
    // updates 12 and 40 give IN (12,40). The hash order does not matter because the second query
    // has its own ORDER BY.
    for (auto it = updated.cbegin(); it != updated.cend(); ++it) {
        ids << QString::number(it.key());
    }
    TRead<QSqlQuery> changes =
        ReadQuery(QStringLiteral(
                      "SELECT HISTORY_ID, FIELD_NAME, OLD_VALUE, NEW_VALUE FROM QD_HISTORY_FIELD_TABLE WHERE "
                      "HISTORY_ID IN (%1) ORDER BY HISTORY_ID, FIELD_NAME")
                      .arg(ids.join(QLatin1Char(','))));
    if (!changes) {
        return TRead<QList<THistoryEntry>>::Failed(changes.Failure());
    }
    while (changes->next()) {
        // Rows come ordered by HISTORY_ID, then FIELD_NAME, so each entry's changes are sorted by
        // column name. An id missing from the map gives -1 and is skipped.
        const qsizetype at = updated.value(changes->value(0).toLongLong(), -1);
        if (at >= 0) {
            entries[at].Changes.append(
                {changes->value(1).toString(), Value(*changes, 2), Value(*changes, 3)});
        }
    }
    return entries;
}

// The ORDER BY that lists entries newest first, as ForRecord and Page promise, with the term
// phrased by TDialect for MainEdition().
QString Newest() {
    return QStringLiteral(" ORDER BY ") +
           TDialect::OrderTerm(MainEdition(), QStringLiteral("HISTORY_ID"), true);
}

}  // namespace

// ForRecord compares ROW_KEY for equality, so a key looked up must be joined in exactly the way
// the stored one was.
QString THistoryLog::RecordKey(const QStringList& values) {
    return values.join(THistory::KeySeparator());
}

QString THistoryLog::OperationName(const QString& operation) {
    if (operation == QLatin1String(THistory::Inserted)) {
        return QStringLiteral("新增");
    }
    if (operation == QLatin1String(THistory::Updated)) {
        return QStringLiteral("修改");
    }
    if (operation == QLatin1String(THistory::Deleted)) {
        return QStringLiteral("删除");
    }
    if (operation == QLatin1String(THistory::Batch)) {
        return QStringLiteral("批量");
    }
    // A code that is not among the four comes back unchanged.
    return operation;
}

QString THistoryLog::TableName(const QString& table) {
    static const QHash<QString, QString> names{
        {QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("案卷")},
        {QStringLiteral("QD_TARCHIVE_MASTER_TABLE"), QStringLiteral("待归档案卷")},
        {QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), QStringLiteral("卷内文件")},
        {QStringLiteral("QD_ARCHIVE_LEND_TABLE"), QStringLiteral("借阅")},
        {QStringLiteral("QD_MARCHIVE_MASTER_FILE_TABLE"), QStringLiteral("案卷附件")},
        {QStringLiteral("QD_MARCHIVE_DETAIL_FILE_TABLE"), QStringLiteral("案卷附件内容")},
        {QStringLiteral("QD_DARCHIVE_MASTER_FILE_TABLE"), QStringLiteral("文件附件")},
        {QStringLiteral("QD_DARCHIVE_DETAIL_FILE_TABLE"), QStringLiteral("文件附件内容")},
        {QStringLiteral("QD_MARCHIVE_MASTER_PICTURE_TABLE"), QStringLiteral("案卷图片")},
        {QStringLiteral("QD_DARCHIVE_MASTER_PICTURE_TABLE"), QStringLiteral("文件图片")},
        {QStringLiteral("QD_DARCHIVE_DETAIL_PICTURE_TABLE"), QStringLiteral("文件图片内容")},
        {QStringLiteral("QD_ARCHIVE_TYPE_TABLE"), QStringLiteral("档案类别")},
        {QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), QStringLiteral("案卷字段定义")},
        {QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE"), QStringLiteral("文件字段定义")},
        {QStringLiteral("SYS_USER_TABLE"), QStringLiteral("用户")},
        {QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("用户权限")},
        {QStringLiteral("SYS_ID_TABLE"), QStringLiteral("系统参数")},
        {QStringLiteral("SYS_COMPANY_TABLE"), QStringLiteral("单位信息")},
    };
    // The lookup uses the upper-cased name, so a table named in any case finds its label.
    const QString upper = table.toUpper();
    if (const auto it = names.constFind(upper); it != names.cend()) {
        return *it;
    }
    // For tables without their own label, every QD_…NAME_TABLE name and any name containing
    // TEXT_FIELD share one label. For example, QD_UNIT_NAME_TABLE gets it, while QD_UNIT_TABLE
    // keeps its own name.
    if ((upper.startsWith(QLatin1String("QD_")) && upper.endsWith(QLatin1String("NAME_TABLE"))) ||
        upper.contains(QLatin1String("TEXT_FIELD"))) {
        return QStringLiteral("选择项");
    }
    return table;
}

TRead<QList<THistoryEntry>> THistoryLog::ForRecord(const QString& table, const QString& key) {
    // The table is upper-cased before comparing, as TableName does; the key must match exactly.
    return ReadEntries(EntryColumns() + QStringLiteral(" WHERE TABLE_NAME = ? AND ROW_KEY = ?") + Newest(),
                       {table.toUpper(), key});
}

TRead<QList<THistoryEntry>> THistoryLog::Page(const THistoryFilter& filter, qint64 before, int rows) {
    // BATCH_ID IS NULL drops every row written under a batch, leaving those to BatchRows, so each
    // batch appears as one entry.
    QString where = QStringLiteral(" WHERE BATCH_ID IS NULL");
    QVariantList values;
    // Paging by id: the next page asks for ids below the last one shown. before is a number, so it
    // is written straight into the text.
    if (before > 0) {
        where += QStringLiteral(" AND HISTORY_ID < ") + QString::number(before);
    }
    if (filter.From.isValid()) {
        where += QStringLiteral(" AND CHANGE_TIME >= ?");
        values << filter.From.toString(QStringLiteral("yyyy-MM-dd"));
    }
    // To includes its whole day: the bound is the start of the next day, so a To of the fifth
    // gives CHANGE_TIME < the sixth, and times late on the fifth still count.
    if (filter.To.isValid()) {
        where += QStringLiteral(" AND CHANGE_TIME < ?");
        values << filter.To.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (!filter.UserId.isEmpty()) {
        where += QStringLiteral(" AND USE_ID = ?");
        values << filter.UserId;
    }
    if (!filter.Table.isEmpty()) {
        where += QStringLiteral(" AND TABLE_NAME = ?");
        values << filter.Table.toUpper();
    }
    if (!filter.Operation.isEmpty()) {
        where += QStringLiteral(" AND OPERATION = ?");
        values << filter.Operation;
    }
    // Newest first with LIMIT gives the newest rows entries older than before.
    return ReadEntries(EntryColumns() + where + Newest() + QStringLiteral(" LIMIT ") + QString::number(rows),
                       values);
}

TRead<QList<THistoryEntry>> THistoryLog::BatchRows(qint64 batch, int rows) {
    // Oldest first, the order in which the batch wrote its rows; only the first rows of a longer
    // batch come back.
    return ReadEntries(EntryColumns() + QStringLiteral(" WHERE BATCH_ID = ") + QString::number(batch) +
                           QStringLiteral(" ORDER BY HISTORY_ID LIMIT ") + QString::number(rows),
                       {});
}

// Walks from index-1 down to 0. Suppose entry 1 changed TITLE from A to B and entry 0 changed it
// from B to C; for index 2 the result is TITLE = A, and for index 0 the map is empty.
QMap<QString, QVariant> THistoryLog::VersionAfter(const QList<THistoryEntry>& entries, qsizetype index) {
    QMap<QString, QVariant> version;
    // Newer entries come first: walking from the entry towards the newest,
    // the first change of a column holds the value it had after the entry.
    for (qsizetype i = index - 1; i >= 0; --i) {
        for (const THistoryChange& change : entries[i].Changes) {
            if (!version.contains(change.Field)) {
                version.insert(change.Field, change.Old);
            }
        }
    }
    return version;
}
