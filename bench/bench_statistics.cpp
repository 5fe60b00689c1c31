// The statistics window's views over a large catalogue: each view worked out
// as the window does it (a connection of its own, every statement of the
// view, the table made of the rows), beside the sqlite3 shell's time for the
// same statements on the same file in the same run.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchSupport.h"
#include "data/engine/BackgroundRead.h"
#include "data/engine/DM.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/statistics/Statistics.h"
#include "data/statistics/StatisticsJob.h"
#include "data/statistics/YearlyReturn.h"

namespace {

// Counts of rows the catalogue gets. Volumes and Items also fill @VOLUMES and @ITEMS, so that keys
// made with a modulo always land on a built row. Item i belongs to volume i % 100000 and is
// numbered i / 100000 + 1, so each volume gets items 0001 to 0010.
constexpr int Volumes = 100000;
constexpr int Items = 1000000;
constexpr int Lendings = 50000;
// Each of the four attachment tables gets this many rows, which is why main reports 4 *
// Attachments.
constexpr int Attachments = 20000;
// Every view shows within this on this machine.
constexpr double Target = 1.5;

// Runs one statement on the main connection. On failure it prints the driver's error and the whole
// statement, so a broken generated statement can be read as it was sent.
bool Run(const QString& statement) {
    QSqlQuery query(MainDatabase());
    if (!query.exec(statement)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(query.lastError().text()), qPrintable(statement));
        return false;
    }
    return true;
}

// Takes the statement by value, so the caller's text keeps its placeholders. With Fill(20, ...),
// "i + 1 < @COUNT" becomes "i + 1 < 20".
QString Counted(QString statement, int count) {
    return statement.replace(QStringLiteral("@COUNT"), QString::number(count))
        .replace(QStringLiteral("@VOLUMES"), QString::number(Volumes))
        .replace(QStringLiteral("@ITEMS"), QString::number(Items));
}

// Twenty categories of ten types each; volumes spread over them, over
// twenty years of dates, four secrecy levels and fifty places, registered
// over ten years; ten items a volume on average; lendings over five years,
// a tenth of them still out; attached files and pictures of volumes and items.
bool BuildCatalogue() {
    // Prepends a recursive counter whose n yields i = 0 .. count - 1. The seed row 0 is always
    // there, so a count of 0 still inserts one row.
    const auto Fill = [](int count, const QString& insert) {
        return Run(Counted(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @COUNT) ") +
                insert,
            count));
    };
    // Every insert runs in one transaction. The && chain stops at the first failing statement, so
    // Commit is reached only when all of them succeeded. ANALYZE runs after the commit, so the
    // planner's statistics describe the whole catalogue.
    TTransaction transaction;
    // Categories are '001' to '020' under 'G001'. Types take 1 + i / 10 and 1 + i % 10: i = 0
    // gives '001001' under '001', and i = 199 gives '020010' under '020'. Volume i gets type 1 + i
    // % 20 and 1 + (i / 20) % 10, so i = 21 gives '002002'. Every fiftieth volume has a NULL
    // DATE_FIELD1.
    return Fill(20, QStringLiteral(
                        "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                        "ORDER_ID) SELECT printf('%03d', 1 + i), '门类' || (1 + i), 'G001', 1 + i FROM n")) &&
           Fill(200, QStringLiteral(
                         "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                         "ORDER_ID) SELECT printf('%03d%03d', 1 + i / 10, 1 + i % 10), '类别' || i, "
                         "printf('%03d', 1 + i / 10), 1 + i % 10 FROM n")) &&
           Fill(
               Volumes,
               QStringLiteral(
                   "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                   "ARCHIVE_NAME, DATE_FIELD1, TEXT_FIELD1, TEXT_FIELD2, CREATE_NAME, CREATE_DATE) "
                   "SELECT printf('A%012d', i), printf('%03d%03d', 1 + i % 20, 1 + (i / 20) % 10), "
                   "printf('2014%06d', i), '卷宗' || i, CASE WHEN i % 50 = 0 THEN NULL ELSE "
                   "printf('%04d-%02d-15', 2000 + i % 20, 1 + i % 12) END, "
                   "CASE i % 4 WHEN 0 THEN '绝密' WHEN 1 THEN '机密' WHEN 2 THEN '秘密' ELSE '公开' END, "
                   "'库房' || (i % 50), '管理员', printf('%04d-%02d-%02d', 2015 + i % 10, 1 + (i / 10) % 12, "
                   "1 + i % 28) FROM n")) &&
           Fill(Items, QStringLiteral(
                           "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME, CREATE_NAME, CREATE_DATE) "
                           "SELECT printf('C%012d', i), printf('A%012d', i % @VOLUMES), printf('%04d', i / "
                           "@VOLUMES + 1), "
                           "'文件' || i, '管理员', printf('%04d-%02d-%02d', 2015 + i % 10, 1 + (i / 7) % 12, "
                           "1 + i % 28) FROM n")) &&
           Fill(Lendings,
                QStringLiteral(
                    "INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
                    "RETURN_LIMIT_DATE, RETURN_DATE) SELECT printf('L%012d', i), printf('A%012d', (i * 7919) "
                    "% @VOLUMES), "
                    "'借阅人' || (i % 800), printf('%04d-%02d-%02d', 2020 + i % 5, 1 + i % 12, 1 + i % 20), "
                    "printf('%04d-%02d-%02d', 2020 + i % 5, 1 + i % 12, 8 + i % 20), CASE WHEN i % 10 = 0 "
                    "THEN "
                    "NULL ELSE printf('%04d-%02d-%02d', 2020 + i % 5, 1 + i % 12, 5 + i % 20) END FROM n")) &&
           Fill(Attachments,
                QStringLiteral(
                    "INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                    "CREATE_DATE) SELECT printf('AF%012d', i), printf('A%012d', (i * 13) % @VOLUMES), "
                    "'2020-01-01' FROM n")) &&
           Fill(Attachments,
                QStringLiteral(
                    "INSERT INTO QD_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, "
                    "CREATE_DATE) SELECT printf('CF%012d', i), printf('C%012d', (i * 37) % @ITEMS), "
                    "'2021-01-01' FROM n")) &&
           Fill(Attachments,
                QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, "
                               "ARCHIVE_RECORD_ID, CREATE_DATE) SELECT printf('BP%012d', i), "
                               "printf('A%012d', (i * 17) % @VOLUMES), '2022-01-01' FROM n")) &&
           Fill(Attachments,
                QStringLiteral("INSERT INTO QD_DARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, "
                               "DETAIL_RECORD_ID, CREATE_DATE) SELECT printf('DP%012d', i), "
                               "printf('C%012d', (i * 41) % @ITEMS), '2023-01-01' FROM n")) &&
           transaction.Commit() && Execute(QStringLiteral("ANALYZE"));
}

// The database file's path. main sets it before the first Compare, and the shell timings read this
// same file.
QString g_file;

// A view as the window works it out, median of five, beside the shell's
// time for its statements one after the other.
void Compare(const QString& name, const TStatisticsRequest& request, const QStringList& statements) {
    // Every run reads through the main connection, which already holds the built catalogue.
    const TReadSource source = TReadSource::OfMainConnection();
    QList<double> runs;
    int lines = 0;
    // Five timed runs of the window's job. A failed run prints its message and returns, so that
    // view gets no figure line.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        const TStatisticsResult result = TStatisticsJob::Run(source, request);
        // nsecsElapsed keeps sub-millisecond resolution, which the fast views need.
        runs.append(timer.nsecsElapsed() / 1e9);
        if (!result.ok) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(result.message));
            return;
        }
        // Reset on each run, so lines holds one run's row count over all its tables, not a sum of
        // five runs.
        lines = 0;
        for (const TStatisticsTable& table : result.tables) {
            lines += static_cast<int>(table.rows.size());
        }
    }
    // Shell times add up across the view's statements. A negative time from any one of them makes
    // shell -1 and it stays there: 0.2 then -1 then 0.3 gives -1. The ratio then prints as -1.
    double shell = 0;
    for (const QString& statement : statements) {
        const double seconds = ShellWholeSeconds(g_file, statement);
        shell = seconds < 0 || shell < 0 ? -1 : shell + seconds;
    }
    // The median of five runs, so a single slow run does not move the figure.
    const double ours = Median(runs);
    // "ok" or "MISSED" compares only our median with Target. The shell ratio is printed for
    // reference and does not decide it.
    std::printf("%-34s %6d lines %8.3f s   shell %8.3f s   ratio %5.2f   (target <= %.1f s) %s\n",
                qPrintable(name), lines, ours, shell, shell > 0 ? ours / shell : -1.0, Target,
                ours <= Target ? "ok" : "MISSED");
    // Flushed after each view, so each line shows as soon as its view is done even when stdout is
    // piped.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TBenchDatabase database;
    if (!database.IsReady()) {
        return 1;
    }
    // Set from the bench database's folder before the build, so the shell reads the file being
    // filled.
    g_file = TDM::DatabaseFile(database.Folder());
    // Times the whole build, ANALYZE included.
    QElapsedTimer built;
    built.start();
    if (!BuildCatalogue()) {
        return 1;
    }
    std::printf("%d volumes, %d items, %d lendings, %d attachments built in %.1f s\n", Volumes, Items,
                Lendings, 4 * Attachments, built.elapsed() / 1000.0);
    // All statements handed to the shell use this dialect. The window's job gets only the request.
    const TSqlType type = TSqlType::urStandard;
    // The day is fixed, so overdue counts and other figures tied to today do not change with the
    // day the bench runs. typeKey stays empty unless a key is passed.
    const auto request = [](TStatisticsView view, const QString& typeKey = {}) {
        TStatisticsRequest r;
        r.view = view;
        r.filter.typeKey = typeKey;
        r.today = QDate(2024, 6, 30);
        return r;
    };
    // Holdings by type group on the volume's type key. The shell runs the same statement with an
    // empty filter.
    const QString byType = QStringLiteral("B.ARCHIVE_TYPE_ID");
    Compare(QStringLiteral("holdings by type"), request(TStatisticsView::HoldingsByType),
            {TStatistics::HoldingsStatement(type, byType, {})});
    // '007' is one of the twenty built categories, so this filter covers its ten types and their
    // volumes.
    TStatisticsFilter node;
    node.typeKey = QStringLiteral("007");
    Compare(QStringLiteral("holdings by type, one category"),
            request(TStatisticsView::HoldingsByType, node.typeKey),
            {TStatistics::HoldingsStatement(type, byType, node)});
    // The window gets only the column name. The shell statement groups on the year of
    // B.DATE_FIELD1, which is NULL for one volume in fifty.
    TStatisticsRequest years = request(TStatisticsView::HoldingsByYear);
    years.column = QStringLiteral("DATE_FIELD1");
    Compare(
        QStringLiteral("holdings by year of 档案日期"), years,
        {TStatistics::HoldingsStatement(type, TDialect::YearOf(type, QStringLiteral("B.DATE_FIELD1")), {})});
    TStatisticsRequest texts = request(TStatisticsView::HoldingsByText);
    // TEXT_FIELD2 holds one of fifty places ('库房0' to '库房49'), so this view makes fifty groups.
    texts.column = QStringLiteral("TEXT_FIELD2");
    Compare(QStringLiteral("holdings by 存放位置"), texts,
            {TStatistics::HoldingsStatement(type, QStringLiteral("B.TEXT_FIELD2"), {})});
    // The window's growth view is matched by two shell statements, one with false and one with
    // true, and their times are added.
    Compare(QStringLiteral("growth per month and year"), request(TStatisticsView::Growth),
            {TStatistics::GrowthStatement(type, false, {}), TStatistics::GrowthStatement(type, true, {})});
    Compare(
        QStringLiteral("growth, one category"), request(TStatisticsView::Growth, node.typeKey),
        {TStatistics::GrowthStatement(type, false, node), TStatistics::GrowthStatement(type, true, node)});
    using TKind = TStatistics::TAttachment;
    // One statement per attachment table built, in the same order as the build.
    QStringList attachments;
    for (const TKind kind :
         {TKind::VolumeFiles, TKind::ItemFiles, TKind::VolumePictures, TKind::ItemPictures}) {
        attachments.append(TStatistics::AttachmentStatement(type, kind, {}));
    }
    Compare(QStringLiteral("files and pictures"), request(TStatisticsView::Attachments), attachments);
    // The same day as the request's today, so the shell's overdue statement counts what the window
    // counts.
    const QDate today(2024, 6, 30);
    Compare(QStringLiteral("use"), request(TStatisticsView::Use),
            {TStatistics::LendingSummaryStatement(type, {}), TStatistics::LendingVisitsStatement(type, {}),
             TStatistics::OverdueStatement(type, today, {}), TStatistics::LendingsByMonthStatement(type, {}),
             TStatistics::MostLentStatement(type, {}, 10)});
    // Lending dates run over 2020 + i % 5, so 2020 holds the lendings with i % 5 = 0: 10,000 of
    // the 50,000.
    TStatisticsRequest yearly = request(TStatisticsView::YearlyReturn);
    yearly.year = 2020;
    TStatisticsFilter year2020;
    // The window works from yearly.year alone. The shell's lending statements need this explicit
    // calendar-year range.
    year2020.from = QDate(2020, 1, 1);
    year2020.to = QDate(2020, 12, 31);
    Compare(
        QStringLiteral("yearly return 2020"), yearly,
        {TYearlyReturn::HoldingsStatement(type, 2020, false),
         TYearlyReturn::HoldingsStatement(type, 2020, true),
         TYearlyReturn::AttachmentsStatement(type, 2020, false),
         TYearlyReturn::AttachmentsStatement(type, 2020, true), TYearlyReturn::DigitisedStatement(type, 2020),
         TStatistics::LendingSummaryStatement(type, year2020),
         TStatistics::LendingVisitsStatement(type, year2020)});
    // Peak memory covers the build and every view.
    PrintPeakMemory();
    return 0;
}
