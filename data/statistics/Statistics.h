#pragma once

#include <functional>

#include <QDate>
#include <QList>
#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/SqlType.h"
#include "data/statistics/StatisticsTable.h"

// What the figures are taken over: the volumes of a type and every type below
// it, and a range of dates. Each view applies the range to its own date: the
// holdings to the volumes' date column named here (their registration date
// when none is), the growth to the registration dates, the attachments to
// theirs and the use to the lending dates.
struct TStatisticsFilter {
    QString typeKey;  // a type; empty or the tree's root: every volume
    QString dateColumn;
    QDate from, to;  // either may be invalid: open at that end
};

enum class TStatisticsView {
    HoldingsByType,
    HoldingsByYear,
    HoldingsByText,
    Growth,
    Attachments,
    Use,
    YearlyReturn
};

struct TStatisticsRequest {
    TStatisticsView view = TStatisticsView::HoldingsByType;
    TStatisticsFilter filter;
    // The volumes' date column (by year) or text column (by its values), and its label.
    QString column;
    QString columnLabel;
    // Where the attached files are kept (their sizes are those of the copies there).
    QString attachmentFolder;
    // Lendings due before this day and not returned are overdue.
    QDate today;
    int mostLent = 10;
    // The yearly return's year.
    int year = 0;
};

struct TStatisticsResult {
    bool ok = false;
    QString message;  // why there are no figures
    // Holdings and attachments: one table. Growth: by month, then by year.
    // Use: the summary, by month, then the most lent volumes. The yearly
    // return: its lines.
    QList<TStatisticsTable> tables;
    // The use view's overdue lendings: how many, and the condition of the
    // lending query that lists them.
    int overdue = 0;
    QString overdueCondition;
};

// The holdings and their use at a glance: every grouping statement of the
// statistics window, for either edition, and the tables made of their rows.
// Nothing here reads the program's own connection: the figures are worked
// out on the connection handed in, off the window's thread.
class TStatistics {
public:
    // Row keys of the use view's summary.
    static constexpr auto OverdueKey = "OVERDUE";
    // The text of a group without a value.
    static QString NoDate();
    static QString NoValue();
    static QString Unfiled();
    static QString Total();

    // Volume columns a table may be grouped by or a range applied to.
    static bool IsDateColumn(const QString& column);
    static bool IsTextColumn(const QString& column);

    // The volumes' condition (alias B) of the type and the range; empty when
    // the filter takes every volume.
    static QString VolumeCondition(TSqlType type, const TStatisticsFilter& filter);
    // A range on a date column; empty when both ends are open.
    static QString RangeCondition(TSqlType type, const QString& column, const QDate& from, const QDate& to);

    // Volumes (VOLUMES) and their items (ITEMS) grouped by an expression of
    // the volume (alias B) as GROUP_VALUE.
    static QString HoldingsStatement(TSqlType type, const QString& group, const TStatisticsFilter& filter);
    // Volumes or items registered per year and month (YEAR_VALUE, MONTH_VALUE, ADDED).
    static QString GrowthStatement(TSqlType type, bool items, const TStatisticsFilter& filter);
    // The attachments of one kind with the type of their volume (ARCHIVE_TYPE_ID, RECORD_ID).
    enum class TAttachment { VolumeFiles, ItemFiles, VolumePictures, ItemPictures };
    static QString AttachmentStatement(TSqlType type, TAttachment kind, const TStatisticsFilter& filter);
    // Lendings (alias A) with their volumes (alias B), per month: the
    // lendings, volumes lent and borrowers.
    static QString LendingsByMonthStatement(TSqlType type, const TStatisticsFilter& filter);
    // Lendings, volumes lent, borrowers and the average days of the returned ones.
    static QString LendingSummaryStatement(TSqlType type, const TStatisticsFilter& filter);
    // Visits: one borrower's lendings of one day count once.
    static QString LendingVisitsStatement(TSqlType type, const TStatisticsFilter& filter);
    static QString MostLentStatement(TSqlType type, const TStatisticsFilter& filter, int limit);
    // The lendings not returned and due before today, of the filter's type
    // whatever their dates, in the lending query's aliases.
    static QString OverdueCondition(TSqlType type, const QDate& today, const TStatisticsFilter& filter);
    static QString OverdueStatement(TSqlType type, const QDate& today, const TStatisticsFilter& filter);

    // Works the view out on the connection; stops between statements when
    // `cancelled` says so (the result is then not ok, without a message).
    static TStatisticsResult Compute(QSqlDatabase& db, TSqlType type, const TStatisticsRequest& request,
                                     const std::function<bool()>& cancelled = {});

    // A type of the tree as the tables need it.
    struct TTypeEntry {
        QString key;
        QString name;
        QString parent;
        int order = 0;
    };
    // Lines of the types from `startKey` down (the first level when it is the
    // root or empty), each with the figures of its type and every type below
    // it; volumes of no known type under "未分类"; the total last.
    static QList<TStatisticsRow> TypeRows(const QList<TTypeEntry>& types, const QString& startKey,
                                          const QHash<QString, QList<double>>& byType, int values);
    static bool ReadTypes(QSqlDatabase& db, QList<TTypeEntry>* types, QString* error);
};
