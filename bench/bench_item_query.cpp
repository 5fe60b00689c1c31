// The item query over a large catalogue: opening, footers, a name search, and
// filing volumes one by one through the dataset as the volume register does.
// Run first on a database file, then on the server edition over its local
// socket (a throw-away cluster of the run's own) with the same rows, and the
// two editions' figures set side by side at the end.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchServer.h"
#include "bench/BenchSupport.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/DM.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "records/VolumeRegisterRules.h"

namespace {

bool OnServer() {
    return MainEdition() == TSqlType::urPostgreSQL;
}

// Builds the catalogue inside the engine: the setup is not what is measured.
// Both editions get the same rows.
bool BuildCatalogue(int volumes, int items) {
    // For each item number i read from n, these arguments make the row refer to volume 'A' plus i
    // % volumes and number it i / volumes + 1, padded by PaddedNumber to 12 and 4 places. With
    // 100000 volumes, item 250001 goes to volume 50001 as its third item. Every 97th item is named
    // '购销合同' plus i, the others '文件…号 会议纪要', and DETAIL_NUMBER_FIELD1 runs over 1 to 50.
    const QString count = QString::number(volumes);
    const QString items_ = OverNumbers(
        items,
        QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                       "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME, DETAIL_DATE_FIELD1, DETAIL_TEXT_FIELD1, "
                       "DETAIL_NUMBER_FIELD1, CREATE_NAME, CREATE_DATE) "
                       "SELECT 'C' || %1, 'A' || %2, %3, CASE i % 97 WHEN 0 THEN '购销合同' || i ELSE "
                       "'文件' || i || '号 会议纪要' END, '2014-05-02', '机密', (i % 50) + 1, '管理员', "
                       "'2014-05-02' FROM n")
            .arg(PaddedNumber(QStringLiteral("i"), 12), PaddedNumber(QStringLiteral("i % ") + count, 12),
                 PaddedNumber(QStringLiteral("i / %1 + 1").arg(count), 4)));
    {
        // The volumes and the items go in under one transaction. A failed statement returns false
        // before Commit is reached.
        TTransaction transaction;
        QSqlQuery query(MainDatabase());
        // The volumes statement runs before the items statement.
        for (const QString& statement : {VolumesStatement(volumes), items_}) {
            if (!query.exec(statement)) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                return false;
            }
        }
        // A failed commit stops the build before the statistics are gathered.
        if (!transaction.Commit()) {
            return false;
        }
    }
    // The server's own upkeep would have looked at the new rows by now (and
    // marked their pages visible to all); it is not waited for.
    return Execute(OnServer() ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// Holds the path of the single-user database file. main sets it before the first Measure. It is
// only read where OnServer() is false, because the sqlite3 shell anchors exist only for the file.
QString g_file;

// Our figure beside its anchor, and the ratio.
void PrintBeside(const QString& name, double ours, double anchor, double target) {
    // An anchor of zero or below, as from a shell that could not be timed, gives a ratio of -1,
    // and the "ratio >= 0" test then prints MISSED. For example, ours 0.060 s against a 0.050 s
    // anchor gives 1.20, which still meets a target of 1.2.
    const double ratio = anchor > 0 ? ours / anchor : -1;
    std::printf("%-44s %8.4f s   shell %8.4f s   ratio %5.2f (target <= %.1f) %s\n", qPrintable(name), ours,
                anchor, ratio, target, ratio >= 0 && ratio <= target ? "ok" : "MISSED");
    std::fflush(stdout);
}

// The count (and sums) of a list as the footer takes them, median of five;
// on the database file beside the shell's COUNT+SUM over the same join
// without an order.
double CompareFooter(const QString& name, const QString& statement, const QStringList& sums,
                     const QString& shellStatement) {
    QList<double> runs;
    // Each of the five runs opens its own query. Only the Aggregate call sits inside the timer, so
    // the figure leaves out opening the list.
    for (int run = 0; run < 5; ++run) {
        TQDQuery list;
        list.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), false);
        list.SetSql(statement);
        if (!list.Open()) {
            return -1;
        }
        QElapsedTimer timer;
        timer.start();
        list.Aggregate(sums);
        runs.append(timer.nsecsElapsed() / 1e9);
    }
    // The server edition has no shell to set beside, so it gets only its own median.
    if (OnServer()) {
        PrintFigure(name, Median(runs), QStringLiteral("s"));
    } else {
        PrintBeside(name, Median(runs), ShellWholeSeconds(g_file, shellStatement), 1.2);
    }
    return Median(runs);
}

// A condition as it would run with the index driving it for every purpose:
// what the search built, without the marks that keep the index to the count.
QString IndexOnly(QString condition) {
    static const QRegularExpression marks(QStringLiteral("/\\*[^*]*\\*/"));
    return condition.remove(marks);
}

// Adds up the page sizes that SQLite's dbstat table reports for the objects the condition picks,
// in MiB. TOTAL gives 0.0 when nothing matches. It is called only on the database file.
double SizeMB(const QString& condition) {
    return ReadNumber(QStringLiteral("SELECT TOTAL(pgsize) FROM dbstat WHERE ") + condition).Value() /
           1048576.0;
}

// Asks the server for the on-disk size of the named relation, with the name passed as a bound
// parameter, in MiB.
double ServerSizeMB(const QString& relation) {
    return ReadNumber(QStringLiteral("SELECT pg_relation_size(to_regclass(?))"), {relation}).Value() /
           1048576.0;
}

struct TSearchTimes {
    double firstRows = 0;
    double count = 0;
    int matches = 0;
};

// Opens the item query with the condition and reads its first 500 rows, then
// counts it as the footer does.
TSearchTimes TimeSearch(const QString& base, const QString& order,
                        const std::function<QString()>& condition) {
    // The first-rows timer covers building the statement, Open, and reading column 0 of up to 500
    // rows. HasRow ends the loop early when fewer rows match.
    TSearchTimes times;
    QElapsedTimer timer;
    timer.start();
    TQDQuery search;
    search.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), false);
    search.SetSql(base + QStringLiteral(" AND (") + condition() + QLatin1Char(')') + order);
    if (!search.Open()) {
        // A failed open marks all three figures -1, matches included.
        return {-1, -1, -1};
    }
    for (int row = 0; row < 500 && search.HasRow(row); ++row) {
        search.RowValue(row, 0);
    }
    times.firstRows = timer.nsecsElapsed() / 1e9;
    timer.restart();
    // Aggregate with no sums gives just the count, timed apart from the first rows.
    times.matches = search.Aggregate({}).count;
    times.count = timer.nsecsElapsed() / 1e9;
    return times;
}

// What one edition measured, for the table at the end.
struct TTermFigures {
    // The -1 defaults stand for "not measured", so a failed run still leaves a figure that can be
    // told apart.
    QString term;
    int matches = -1;
    double firstRows = -1;
    double count = -1;
};

struct TFigures {
    double firstRows = -1;
    double footers = -1;
    double likeFooter = -1;
    double indexBuilt = -1;
    QList<TTermFigures> terms;
    double filingRate = -1;
};

// The item query's "相似" search on the name, as the search window builds it
// (through the text index), beside the plain LIKE in the same run.
bool ContainsSearches(const QString& base, const QString& order, TFigures& figures) {
    // The item name's definition, with find type 'T', goes in before Sync. The time Sync then
    // takes is reported as the text index built over the items.
    Execute(
        QStringLiteral("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, "
                       "FIELD_TYPE, FIELD_FIND_TYPE, FIELD_ORDER) VALUES ('DETAIL_ARCHIVE_NAME', '资料名称', "
                       "'String', 'T', 2)"));
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!TTextIndex::Sync(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    figures.indexBuilt = timer.elapsed() / 1000.0;
    PrintFigure(QStringLiteral("text index built over the items"), figures.indexBuilt, QStringLiteral("s"));
    if (OnServer()) {
        // The server wrote the table anew with its column of pieces; its own
        // upkeep would have been over the new pages by the time anybody
        // searches.
        Execute(QStringLiteral("VACUUM ANALYZE"));
        // On the server the sizes come per relation: the item table and the index named by
        // TTextIndex::IndexName.
        PrintFigure(QStringLiteral("  the item table"),
                    ServerSizeMB(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE")), QStringLiteral("MB"));
        PrintFigure(QStringLiteral("  its text index"),
                    ServerSizeMB(TTextIndex::IndexName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"))),
                    QStringLiteral("MB"));
    } else {
        PrintFigure(QStringLiteral("  database size"), SizeMB(QStringLiteral("1")), QStringLiteral("MB"));
        PrintFigure(QStringLiteral("  of which the item table"),
                    SizeMB(QStringLiteral("name = 'QD_ARCHIVE_DETAIL_TABLE'")), QStringLiteral("MB"));
        PrintFigure(QStringLiteral("  of which the text indexes"),
                    SizeMB(QStringLiteral("name LIKE '%\\_TEXT\\_%' ESCAPE '\\'")), QStringLiteral("MB"));
    }

    // The prefix "A" matches the alias the base statement gives the item table, so the built
    // condition refers to the joined rows.
    TFieldsData name;
    name.FieldName = QStringLiteral("DETAIL_ARCHIVE_NAME");
    name.SearchKind = QStringLiteral("T");
    name.TablePrefix = QStringLiteral("A");
    name.SourceTable = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
    // The terms run from one to four characters. '纪要' occurs in almost every generated name, and
    // '无此词' occurs in none of the names BuildCatalogue writes.
    const QStringList terms{QStringLiteral("合"),       QStringLiteral("合同"), QStringLiteral("购销合"),
                            QStringLiteral("购销合同"), QStringLiteral("纪要"), QStringLiteral("无此词")};
    std::printf("%-10s %8s   %-37s %5s   %-37s %5s\n", "term", "matches",
                "first 500 rows: search / index / LIKE", "ratio", "count: search / index / LIKE", "ratio");
    for (const QString& term : terms) {
        QList<double> searchFirst, searchCount, indexFirst, indexCount, plainFirst, plainCount;
        int matches = -1;
        bool same = true;
        // The condition is rebuilt on every call, so each timed search includes building it, as
        // the search window does.
        const auto built = [&] {
            TSearchValue value;
            value.text = term;
            return TSearchCondition::Build(MainEdition(), name, QStringLiteral("Like"), value).sql;
        };
        // Each of the five runs times all three variants in turn: the built condition, the same
        // without its marks, and a plain LIKE. The medians are taken per variant.
        for (int run = 0; run < 5; ++run) {
            const TSearchTimes searched = TimeSearch(base, order, built);
            const TSearchTimes indexed = TimeSearch(base, order, [&] { return IndexOnly(built()); });
            const TSearchTimes plain = TimeSearch(base, order, [&] {
                return TDialect::Like(MainEdition(), QStringLiteral("A.DETAIL_ARCHIVE_NAME"),
                                      QuotedStr(QLatin1Char('%') + term + QLatin1Char('%')),
                                      QStringLiteral("Like"));
            });
            searchFirst << searched.firstRows;
            searchCount << searched.count;
            indexFirst << indexed.firstRows;
            indexCount << indexed.count;
            plainFirst << plain.firstRows;
            plainCount << plain.count;
            // The plain LIKE count serves as the reference. "same" stays true only if both other
            // variants matched it in every run.
            matches = plain.matches;
            same = same && indexed.matches == plain.matches && searched.matches == plain.matches;
        }
        figures.terms.append({term, matches, Median(searchFirst), Median(searchCount)});
        // The search is held against the faster of the index-only and plain variants, so it must
        // come near whichever way of reading is better for this term.
        const double bestFirst = std::min(Median(indexFirst), Median(plainFirst));
        const double bestCount = std::min(Median(indexCount), Median(plainCount));
        // A millisecond either way is below what a user tells apart.
        const double firstRatio = (Median(searchFirst) + 0.001) / (bestFirst + 0.001);
        const double countRatio = (Median(searchCount) + 0.001) / (bestCount + 0.001);
        std::printf("%-10s %8d   %8.4f / %8.4f / %8.4f s %s %5.2f   %8.4f / %8.4f / %8.4f s   %5.2f %s\n",
                    qPrintable(term), matches, Median(searchFirst), Median(indexFirst), Median(plainFirst),
                    same ? "  " : "!=", firstRatio, Median(searchCount), Median(indexCount),
                    Median(plainCount), countRatio, firstRatio <= 1.5 && countRatio <= 1.5 ? "ok" : "MISSED");
        // Any difference in match counts ends the whole measurement, not just this term.
        if (!same) {
            std::fprintf(stderr, "the indexed search found other rows than LIKE for %s\n", qPrintable(term));
            return false;
        }
        // The count of a term the search leaves to the plain LIKE, beside the shell's.
        if (!OnServer() && !built().contains(QStringLiteral("MATCH"))) {
            CompareFooter(QStringLiteral("  count of '") + term + QStringLiteral("' (plain LIKE)"),
                          base + QStringLiteral(" AND (") + built() + QLatin1Char(')') + order, {},
                          QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE A, "
                                         "QD_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = "
                                         "B.ARCHIVE_RECORD_ID AND (") +
                              built() + QLatin1Char(')'));
        }
    }
    std::printf(
        "(medians of five runs; search: the condition the search window builds; index: the same with the "
        "index driving every read; ratio: search against the better of index and LIKE, target <= 1.5)\n");
    return true;
}

// Every measurement on the open connection's edition.
bool Measure(int volumes, int items, int filings, TFigures& figures) {
    QElapsedTimer timer;
    timer.start();
    // The build time is taken from the start of the function, so it includes ANALYZE or VACUUM
    // ANALYZE.
    if (!BuildCatalogue(volumes, items)) {
        return false;
    }
    PrintFigure(QStringLiteral("catalogue built (volumes, items)"), volumes, QStringLiteral("volumes"));
    PrintFigure(QStringLiteral("  items"), items, QStringLiteral("items"));
    PrintFigure(QStringLiteral("  build time"), timer.elapsed() / 1000.0, QStringLiteral("s"));

    // Joins each item (A) to its volume (B). Search conditions are appended as " AND (…)" before
    // the order.
    const QString base = QStringLiteral(
        "SELECT A.*,B.ARCHIVE_TYPE_ID FROM QD_ARCHIVE_DETAIL_TABLE A,QD_ARCHIVE_MASTER_TABLE B WHERE "
        "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
    const QString order = QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID");

    TQDQuery list;
    list.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), false);
    list.SetSql(base + order);
    timer.restart();
    if (!list.Open()) {
        return false;
    }
    double checksum = 0;
    // Reads column 0 of rows 0 to 499 with no HasRow check, so the catalogue needs at least 500
    // items. The checksum keeps the values in use, and Measure only succeeds when it ends above
    // zero.
    for (int row = 0; row < 500; ++row) {
        checksum += list.RowValue(row, 0).toString().size();
    }
    // Timed to the microsecond: the figure is a few milliseconds.
    figures.firstRows = timer.nsecsElapsed() / 1e9;
    PrintFigure(QStringLiteral("item query: first 500 rows (target <= 0.3)"), figures.firstRows,
                QStringLiteral("s"));
    if (!OnServer()) {
        // The anchor is the sqlite3 shell running the same statement on the same file. The ratio
        // is printed only when the shell gave a positive time.
        const double shellFirstRows = ShellSeconds(g_file, base + order);
        PrintFigure(QStringLiteral("  the shell's first 500 rows (anchor)"), shellFirstRows,
                    QStringLiteral("s"));
        if (shellFirstRows > 0) {
            PrintFigure(QStringLiteral("  ratio"), figures.firstRows / shellFirstRows, QString());
        }
    }

    timer.restart();
    // One sum column besides the count, timed once here on the already open list. CompareFooter
    // below then repeats it five times on fresh lists.
    const TQDQuery::TAggregate footer = list.Aggregate({QStringLiteral("DETAIL_NUMBER_FIELD1")});
    PrintFigure(QStringLiteral("item query: count and sum footers"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));
    PrintFigure(QStringLiteral("  counted rows"), footer.count, QStringLiteral("rows"));
    const QString join = QStringLiteral(
        "FROM QD_ARCHIVE_DETAIL_TABLE A, QD_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = "
        "B.ARCHIVE_RECORD_ID");
    figures.footers = CompareFooter(QStringLiteral("item query footers (count + sum)"), base + order,
                                    {QStringLiteral("DETAIL_NUMBER_FIELD1")},
                                    QStringLiteral("SELECT COUNT(*), TOTAL(A.DETAIL_NUMBER_FIELD1) ") + join);
    // TDialect::Like gives the edition's own form of the pattern test. The same condition feeds
    // the footer, the shell anchor and the search below.
    const QString like = TDialect::Like(MainEdition(), QStringLiteral("A.DETAIL_ARCHIVE_NAME"),
                                        QStringLiteral("'%合同%'"), QStringLiteral("LIKE"));
    figures.likeFooter = CompareFooter(
        QStringLiteral("LIKE '%合同%' count footer"),
        base + QStringLiteral(" AND (") + like + QLatin1Char(')') + order, {},
        QStringLiteral("SELECT COUNT(*) ") + join + QStringLiteral(" AND (") + like + QLatin1Char(')'));

    timer.restart();
    // The jump and the move to the last row run on the list that was opened above.
    list.MoveTo(250000);
    PrintFigure(QStringLiteral("item query: jump to row 250000"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));
    timer.restart();
    list.Last();
    PrintFigure(QStringLiteral("item query: last row"), timer.elapsed() / 1000.0, QStringLiteral("s"));

    timer.restart();
    TQDQuery search;
    search.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), false);
    search.SetSql(base + QStringLiteral(" AND (") + like + QLatin1Char(')') + order);
    if (!search.Open()) {
        return false;
    }
    // RecordCount bounds the read, since far fewer than 500 rows may match.
    for (int row = 0; row < 500 && row < search.RecordCount(); ++row) {
        checksum += search.RowValue(row, 0).toString().size();
    }
    PrintFigure(QStringLiteral("LIKE '%合同%' search: first 500 rows"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));
    timer.restart();
    PrintFigure(QStringLiteral("  matching rows"), search.Aggregate({}).count, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("LIKE search: count footer"), timer.elapsed() / 1000.0, QStringLiteral("s"));
    // Both lists are closed before ContainsSearches adds an item definition and syncs the text
    // index.
    list.Close();
    search.Close();
    if (!ContainsSearches(base, order, figures)) {
        return false;
    }

    // Filing, as the volume editor does it: Insert, fill, Save, with the
    // register's three checks and the per-year number, in one transaction.
    TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
    // With the clock fixed at 2015-03-25, the last number is looked up among ARCHIVE_IDs beginning
    // with '2015'.
    QDGlobal::StartDateText = QStringLiteral("2015-03-25");
    QDGlobal::CurrentUserName = QStringLiteral("管理员");
    // The register's own rules over the number and a name that is asked
    // about when it repeats.
    Execute(
        QStringLiteral("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                       "FIELD_DISPLAY_WIDTH, "
                       "FIELD_FIND_TYPE, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                       "('ARCHIVE_ID', '档案编号', 'String', 12, 'T', 1, '是', 0), "
                       "('ARCHIVE_NAME', '档案名称', 'String', 30, 'T', 2, '是', 1)"));
    // As the field definitions window does: the text index follows them.
    TTextIndex::Sync();
    TQDQuery volumesList;
    // The register's rules are set on the list before the statement is given and the list is
    // opened.
    TVolumeRegisterRules::Configure(volumesList, true, TNumberingScope::Whole);
    volumesList.SetSql(
        QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G001'"));
    if (!volumesList.Open()) {
        return false;
    }
    // Counts both Insert and Save failures. Measure succeeds only if this stays at 0.
    int failed = 0;
    timer.restart();
    {
        TTransaction batch;
        // All filings happen in one transaction. A failed Save is followed by Cancel, so the next
        // Insert does not start on the row that was refused.
        for (int i = 0; i < filings; ++i) {
            if (!volumesList.Insert()) {
                ++failed;
                continue;
            }
            volumesList.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("新卷宗%1").arg(i));
            volumesList.SetValue(QStringLiteral("DATE_FIELD1"), QStringLiteral("2015-3-25"));
            volumesList.SetValue(QStringLiteral("TEXT_FIELD1"), QStringLiteral("长期"));
            if (!volumesList.Save()) {
                ++failed;
                volumesList.Cancel();
            }
        }
        batch.Commit();
    }
    const double seconds = timer.elapsed() / 1000.0;
    // The rate counts every attempted filing, failed ones included.
    figures.filingRate = filings / seconds;
    PrintFigure(QStringLiteral("filing through Insert + Save"), filings, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  failed"), failed, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  rate (target >= 5000)"), figures.filingRate, QStringLiteral("rows/s"));
    // MAX compares the numbers as text. The result is turned into a number only for printing.
    PrintFigure(QStringLiteral("  last number"),
                ReadText(QStringLiteral("SELECT MAX(ARCHIVE_ID) FROM QD_ARCHIVE_MASTER_TABLE "
                                        "WHERE ARCHIVE_ID LIKE '2015%'"))
                    .Value()
                    .toDouble(),
                QString());
    return failed == 0 && checksum > 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // Counts come from the first three arguments, defaulting to 100000 volumes, 1000000 items and
    // 10000 filings. Text that is not a number reads as 0.
    const int volumes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int items = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    const int filings = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 10000;

    // One set of figures per edition, filled by the same Measure and compared at the end.
    TFigures file, server;
    {
        std::printf("== single-user edition (database file)\n");
        // The block ends this database's lifetime before the server edition is set up.
        TBenchDatabase db;
        if (!db.IsReady()) {
            return 1;
        }
        // g_file must be set before Measure, whose shell anchors read it.
        g_file = TDM::DatabaseFile(db.Folder());
        if (!Measure(volumes, items, filings, file)) {
            return 1;
        }
        PrintPeakMemory();
    }
    {
        std::printf("\n== server edition (PostgreSQL over its local socket)\n");
        TBenchServer db;
        // The server run builds the same rows through the same Measure, with OnServer() now true.
        if (!db.IsReady() || !Measure(volumes, items, filings, server)) {
            return 1;
        }
        PrintPeakMemory();
    }

    PrintEditionsHeading(QStringLiteral("the server edition beside the single-user edition"));
    // Each line pairs the single-user figure with the server figure. The last numbers passed to
    // PrintEditions differ by measure: 2.0, 0 or 0.5.
    PrintEditions(QStringLiteral("item query: first 500 rows"), file.firstRows, server.firstRows,
                  QStringLiteral("s"), 2.0);
    PrintEditions(QStringLiteral("item query footers (count + sum)"), file.footers, server.footers,
                  QStringLiteral("s"), 0);
    PrintEditions(QStringLiteral("LIKE '%合同%' count footer"), file.likeFooter, server.likeFooter,
                  QStringLiteral("s"), 0);
    PrintEditions(QStringLiteral("text index built over the items"), file.indexBuilt, server.indexBuilt,
                  QStringLiteral("s"), 0);
    // The terms are paired by position, up to the shorter list. Differing match counts between the
    // editions end the run with 1.
    for (qsizetype i = 0; i < file.terms.size() && i < server.terms.size(); ++i) {
        const TTermFigures& ours = file.terms[i];
        const TTermFigures& theirs = server.terms[i];
        if (ours.matches != theirs.matches) {
            std::fprintf(stderr, "the editions found %d and %d rows for %s\n", ours.matches, theirs.matches,
                         qPrintable(ours.term));
            return 1;
        }
        // Labels each term with its match count, e.g. "相似 '合同' (N rows)".
        const QString term = QStringLiteral("相似 '%1' (%2 rows)").arg(ours.term).arg(ours.matches);
        PrintEditions(term + QStringLiteral(": first 500 rows"), ours.firstRows, theirs.firstRows,
                      QStringLiteral("s"), 2.0);
        PrintEditions(term + QStringLiteral(": count"), ours.count, theirs.count, QStringLiteral("s"), 2.0);
    }
    PrintEditions(QStringLiteral("filing through Insert + Save"), file.filingRate, server.filingRate,
                  QStringLiteral("rows/s"), 0.5, true);
    return 0;
}
