/*
 * Builds the yearly return: one table of what was held at a year's end and what came or happened
 * in that year. Compute reads the type tree, then six grouping statements, then files and pictures
 * one row at a time with their copies' sizes, checking between statements for cancellation. The
 * holdings are folded into first-level categories through TStatistics::TypeRows, and every figure
 * becomes one numbered line with a held and a yearly column. A failed statement gives a result
 * with the database's error; a cancelled one gives an empty result without a message.
 */
#include "data/statistics/YearlyReturn.h"

#include <array>
#include <cmath>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/engine/Dialect.h"
#include "data/engine/History.h"
#include "data/files/DatabaseFileStorage.h"

namespace {

// The start key for TypeRows, so its level-0 lines are the first level of the tree.
const QString RootKey = QStringLiteral("G001");
// Sizes are bytes; the capacity lines divide by this, so 1610612736 bytes show as 1.50 GB.
constexpr double BytesPerGB = 1024.0 * 1024.0 * 1024.0;

QDate YearEnd(int year) {
    return QDate(year, 12, 31);
}

// Held at the year's end: registered on or before 31 December of the year, or with no date at all,
// so an undated row counts as held in every year.
QString HeldBy(TSqlType type, const QString& date, int year) {
    return QStringLiteral("(%1 IS NULL OR %1 <= %2)").arg(date, TDialect::DateLiteral(type, YearEnd(year)));
}

// Registered within the year, both ends included; a NULL date meets neither end, so an undated row
// is never added.
QString AddedIn(TSqlType type, const QString& date, int year) {
    return QStringLiteral("(%1 >= %2 AND %1 <= %3)")
        .arg(date, TDialect::DateLiteral(type, QDate(year, 1, 1)),
             TDialect::DateLiteral(type, YearEnd(year)));
}

// Appends each row of the statement as the list of its column values; when the statement fails,
// nothing is appended and `error` gets the database's text.
bool Read(QSqlDatabase& db, const QString& statement, QList<QVariantList>* rows, QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i) {
            row.append(query.value(i));
        }
        rows->append(row);
    }
    return true;
}

// Held at the year's end, and of them added in the year.
struct TTally {
    double count = 0;
    double bytes = 0;
    double added = 0;
    double addedBytes = 0;
};

// Counts the rows of record ids and adds up their copies' sizes.
bool Tally(QSqlDatabase& db, const QString& statement, const QHash<QString, qint64>& sizes, TTally* tally,
           QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        // The first column, the record id, is looked up as it stands; an id not in the map, or an
        // empty map, adds 0 bytes.
        const double bytes =
            sizes.isEmpty() ? 0 : static_cast<double>(sizes.value(query.value(0).toString()));
        // The second column is the statement's ADDED flag: 1 for registered in the year.
        const bool added = query.value(1).toInt() == 1;
        ++tally->count;
        tally->bytes += bytes;
        tally->added += added ? 1 : 0;
        tally->addedBytes += added ? bytes : 0;
    }
    return true;
}

}  // namespace

QString TYearlyReturn::Title(int year) {
    return QStringLiteral("档案室档案工作统计年报（%1年度）").arg(year);
}

// Per type: how many volumes, or items, are held at the year's end (HELD) and how many were
// registered in the year (ADDED).
QString TYearlyReturn::HoldingsStatement(TSqlType type, int year, bool items) {
    if (!items) {
        return QStringLiteral(
                   "SELECT B.ARCHIVE_TYPE_ID, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS HELD, SUM(CASE WHEN %2 "
                   "THEN "
                   "1 ELSE 0 END) AS ADDED FROM QD_ARCHIVE_MASTER_TABLE B GROUP BY B.ARCHIVE_TYPE_ID")
            .arg(HeldBy(type, QStringLiteral("B.CREATE_DATE"), year),
                 AddedIn(type, QStringLiteral("B.CREATE_DATE"), year));
    }
    // An item without a registration date of its own has its volume's. The
    // items are counted per volume first (held, added, undated), so that
    // only a volume's figures, not every item, meet the volume's row.
    const QString date = QStringLiteral("D.CREATE_DATE");
    // E.g. a volume registered in the year, with one item dated in the year, two undated and one
    // dated the next year: N gives HELD 1, ADDED 1 and UNDATED 2. The volume's date adds the 2
    // undated to both, so its row gives HELD 3 and ADDED 3. The next year's item counts in
    // neither.
    return QStringLiteral(
               "SELECT B.ARCHIVE_TYPE_ID, SUM(N.HELD + CASE WHEN %1 THEN N.UNDATED ELSE 0 END) AS HELD, "
               "SUM(N.ADDED + CASE WHEN %2 THEN N.UNDATED ELSE 0 END) AS ADDED FROM (SELECT "
               "D.ARCHIVE_RECORD_ID, "
               "SUM(CASE WHEN %3 <= %4 THEN 1 ELSE 0 END) AS HELD, SUM(CASE WHEN %5 THEN 1 ELSE 0 END) AS "
               "ADDED, "
               "SUM(CASE WHEN %3 IS NULL THEN 1 ELSE 0 END) AS UNDATED FROM QD_ARCHIVE_DETAIL_TABLE D GROUP "
               "BY "
               "D.ARCHIVE_RECORD_ID) N JOIN QD_ARCHIVE_MASTER_TABLE B ON B.ARCHIVE_RECORD_ID = "
               "N.ARCHIVE_RECORD_ID "
               "GROUP BY B.ARCHIVE_TYPE_ID")
        .arg(HeldBy(type, QStringLiteral("B.CREATE_DATE"), year),
             AddedIn(type, QStringLiteral("B.CREATE_DATE"), year), date,
             TDialect::DateLiteral(type, YearEnd(year)), AddedIn(type, date, year));
}

// Each file or picture of volumes and of items held at the year's end, as its record id and an
// ADDED flag. UNION ALL keeps the rows of both tables even when their ids are equal.
QString TYearlyReturn::AttachmentsStatement(TSqlType type, int year, bool pictures) {
    const QString held = HeldBy(type, QStringLiteral("CREATE_DATE"), year);
    const QString added = AddedIn(type, QStringLiteral("CREATE_DATE"), year);
    const QString id = pictures ? QStringLiteral("PICTURE_RECORD_ID") : QStringLiteral("FILE_RECORD_ID");
    const QString volumes = pictures ? QStringLiteral("QD_MARCHIVE_MASTER_PICTURE_TABLE")
                                     : QStringLiteral("QD_MARCHIVE_MASTER_FILE_TABLE");
    const QString items = pictures ? QStringLiteral("QD_DARCHIVE_MASTER_PICTURE_TABLE")
                                   : QStringLiteral("QD_DARCHIVE_MASTER_FILE_TABLE");
    const QString part =
        QStringLiteral("SELECT %1, CASE WHEN %2 THEN 1 ELSE 0 END AS ADDED FROM %3 WHERE %4");
    return part.arg(id, added, volumes, held) + QStringLiteral(" UNION ALL ") +
           part.arg(id, added, items, held);
}

// Volumes with at least one picture held at the year's end, of their own or of one of their items.
// UNION drops repeated volume ids, so each volume counts once.
QString TYearlyReturn::DigitisedStatement(TSqlType type, int year) {
    const QString held = HeldBy(type, QStringLiteral("F.CREATE_DATE"), year);
    return QStringLiteral(
               "SELECT COUNT(*) FROM (SELECT F.ARCHIVE_RECORD_ID FROM QD_MARCHIVE_MASTER_PICTURE_TABLE F "
               "WHERE %1 "
               "UNION SELECT D.ARCHIVE_RECORD_ID FROM QD_DARCHIVE_MASTER_PICTURE_TABLE F JOIN "
               "QD_ARCHIVE_DETAIL_TABLE D ON D.DETAIL_RECORD_ID = F.DETAIL_RECORD_ID WHERE %1) P")
        .arg(held);
}

// Rows deleted from the volume and item tables, counted per table. CHANGE_TIME is compared as text
// against '<year>-01-01' and '<year+1>-01-01', which takes in 1 January of the year up to, but not
// including, 1 January of the next.
QString TYearlyReturn::RemovedStatement(int year) {
    // The history keeps each deleted row, with the database's time as text.
    return QStringLiteral(
               "SELECT TABLE_NAME, COUNT(*) FROM QD_HISTORY_TABLE WHERE OPERATION = '%1' AND TABLE_NAME IN "
               "('QD_ARCHIVE_MASTER_TABLE', 'QD_ARCHIVE_DETAIL_TABLE') AND CHANGE_TIME >= '%2-01-01' AND "
               "CHANGE_TIME < '%3-01-01' GROUP BY TABLE_NAME")
        .arg(QLatin1String(THistory::Deleted))
        .arg(year)
        .arg(year + 1);
}

TStatisticsResult TYearlyReturn::Compute(QSqlDatabase& db, TSqlType type, int year,
                                         const QString& attachmentFolder,
                                         const std::function<bool()>& cancelled) {
    TStatisticsResult result;
    // An empty `cancelled` never stops the work.
    const auto stopped = [&cancelled] { return cancelled && cancelled(); };
    QString error;
    QList<TStatistics::TTypeEntry> types;
    QList<QVariantList> volumes, items, digitised, use, visits, removed;
    // Only the range is set. An empty type key takes every volume, so the lending figures cover
    // the whole year across all types.
    TStatisticsFilter lendings;
    lendings.from = QDate(year, 1, 1);
    lendings.to = YearEnd(year);
    // Run in this order after the type tree; the first failure or a cancellation skips the rest.
    const QList<std::pair<QString, QList<QVariantList>*>> reads{
        {HoldingsStatement(type, year, false), &volumes},
        {HoldingsStatement(type, year, true), &items},
        {DigitisedStatement(type, year), &digitised},
        {TStatistics::LendingSummaryStatement(type, lendings), &use},
        {TStatistics::LendingVisitsStatement(type, lendings), &visits},
        {RemovedStatement(year), &removed}};
    // Sizes of the stored copies: from the database for PostgreSQL; otherwise the files of the
    // attachment folder, hidden ones included, by file name. Without a folder the map stays empty
    // and every size counts 0.
    const QHash<QString, qint64> sizes = [&attachmentFolder, &db, type] {
        if (type == TSqlType::urPostgreSQL) {
            return TDatabaseFileStorage::Sizes(db);
        }
        QHash<QString, qint64> stored;
        if (!attachmentFolder.isEmpty()) {
            for (const QFileInfo& file : QDir(attachmentFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
                stored.insert(file.fileName(), file.size());
            }
        }
        return stored;
    }();
    bool ok = TStatistics::ReadTypes(db, &types, &error);
    for (const auto& [statement, rows] : reads) {
        if (!ok || stopped()) {
            break;
        }
        ok = Read(db, statement, rows, &error);
    }
    // Files and pictures one by one as they are read, with their copies' sizes.
    std::array<TTally, 2> attachments;
    // Kind 0 is the files and kind 1 the pictures; the attachment lines below read them by these
    // indexes.
    for (int kind = 0; kind < 2 && ok && !stopped(); ++kind) {
        ok = Tally(db, AttachmentsStatement(type, year, kind == 1), sizes, &attachments[kind], &error);
    }
    // Checked before `ok`: a cancellation returns with no message even when a statement has also
    // failed.
    if (stopped()) {
        return result;
    }
    if (!ok) {
        result.message = QStringLiteral("统计数据读取错误：") + error;
        return result;
    }

    // Held and added per category: the first level of the tree.
    QHash<QString, QList<double>> byType;
    // Each type gets four figures: volumes held, items held, volumes added and items added. A type
    // found only among the items still gets volume figures of 0.
    for (const QVariantList& row : volumes) {
        QList<double>& figures = byType[row[0].toString()];
        figures.resize(4, 0.0);
        figures[0] += row[1].toDouble();
        figures[2] += row[2].toDouble();
    }
    for (const QVariantList& row : items) {
        QList<double>& figures = byType[row[0].toString()];
        figures.resize(4, 0.0);
        figures[1] += row[1].toDouble();
        figures[3] += row[2].toDouble();
    }
    QList<TStatisticsRow> categories;
    // TypeRows sums each type over every type below it. Only level-0 lines are kept, so subtypes
    // drop out and nothing is counted twice.
    for (const TStatisticsRow& row : TStatistics::TypeRows(types, RootKey, byType, 4)) {
        if (row.level == 0) {
            categories.append(row);
        }
    }
    // TypeRows puts the total last; what remains are the categories listed under it.
    const TStatisticsRow total = categories.takeLast();

    // Every figure on one line with what there was at the year's end and
    // what came or happened in the year: the return fits one page.
    TStatisticsTable table;
    table.title = Title(year);
    table.captions = {QStringLiteral("指标名称"), QStringLiteral("计量单位"), QStringLiteral("行次"),
                      QStringLiteral("年末实有"), QStringLiteral("本年发生")};
    table.textColumns = 3;
    table.decimals = {0, 0};
    // A NaN figure shows as an empty cell, because ValueText gives no text for it; it is used
    // where a column has no figure for that line.
    const double none = std::nan("");
    int number = 0;
    // Appends one line. Its number in the third text column counts up from 1 in the order of
    // calls, and `decimals` -1 keeps the columns' 0 places.
    const auto line = [&](const QString& name, const QString& unit, double held, double year, int level = 0,
                          int decimals = -1) {
        TStatisticsRow row;
        row.texts = {name, unit, QString::number(++number)};
        row.values = {held, year};
        row.level = level;
        row.decimals = decimals;
        table.rows.append(row);
    };
    // Held in column 0 and 1 of a category's figures, added in 2 and 3.
    const auto holdings = [&](const QString& name, const QString& unit, int column) {
        line(name, unit, total.values.value(column), total.values.value(column + 2));
        for (int i = 0; i < categories.size(); ++i) {
            line((i == 0 ? QStringLiteral("其中：") : QString()) + categories[i].texts.value(0), unit,
                 categories[i].values.value(column), categories[i].values.value(column + 2), 1);
        }
    };
    holdings(QStringLiteral("室藏档案（案卷）"), QStringLiteral("卷"), 0);
    holdings(QStringLiteral("室藏档案（文件）"), QStringLiteral("件"), 1);
    // How many deletions the history logged for one table, matched ignoring case; 0 when it logged
    // none.
    const auto removedFrom = [&removed](const QString& table) {
        for (const QVariantList& row : removed) {
            if (row.value(0).toString().compare(table, Qt::CaseInsensitive) == 0) {
                return row.value(1).toDouble();
            }
        }
        return 0.0;
    };
    line(QStringLiteral("本年减少案卷"), QStringLiteral("卷"), none,
         removedFrom(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")));
    line(QStringLiteral("本年减少文件"), QStringLiteral("件"), none,
         removedFrom(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE")));
    line(QStringLiteral("电子档案（电子文档）"), QStringLiteral("个"), attachments[0].count,
         attachments[0].added);
    // Two decimals for the capacities, e.g. 536870912 bytes show as 0.50.
    line(QStringLiteral("电子档案容量"), QStringLiteral("GB"), attachments[0].bytes / BytesPerGB,
         attachments[0].addedBytes / BytesPerGB, 0, 2);
    // The count of digitised volumes, with no yearly figure; an empty result reads as 0.
    line(QStringLiteral("已数字化案卷"), QStringLiteral("卷"), digitised.value(0).value(0).toDouble(), none);
    line(QStringLiteral("数字化副本（图片）"), QStringLiteral("幅"), attachments[1].count,
         attachments[1].added);
    line(QStringLiteral("数字化副本容量"), QStringLiteral("GB"), attachments[1].bytes / BytesPerGB,
         attachments[1].addedBytes / BytesPerGB, 0, 2);
    // Visits count one borrower's lendings of one day once. The two lines below take the summary's
    // first column (lendings) and its third (borrowers).
    line(QStringLiteral("档案利用人次"), QStringLiteral("人次"), none, visits.value(0).value(0).toDouble());
    line(QStringLiteral("利用档案"), QStringLiteral("卷次"), none, use.value(0).value(0).toDouble());
    line(QStringLiteral("借阅人数"), QStringLiteral("人"), none, use.value(0).value(2).toDouble());
    result.tables = {table};
    result.ok = true;
    return result;
}
