// Every list over a large catalogue in every order its sort chooser offers,
// on the root and on a type: the first 500 rows as the window reads them,
// beside what the sqlite3 shell needs for the same statement on the same
// file; then the footers, which must not hold the window, and scrolling to
// the end of the longest list.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchSupport.h"
#include "catalogue/FieldDefinitions.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "data/engine/SortIndexes.h"
#include "data/engine/SqlHelpers.h"
#include "query/ItemQuery.h"
#include "records/ItemRules.h"
#include "records/VolumeCascade.h"
#include "records/VolumeRegisterRules.h"

namespace {

// 20 top-level types with 9 sub-types each; volumes spread over the
// sub-types, items over the volumes.
bool BuildCatalogue(int volumes, int items) {
    // Makes 200 types from i = 0…199. When i % 10 is 0 the type is top-level: i = 20 gives '003'
    // under 'G001' with order 1. Otherwise it is a sub-type: i = 23 gives '003003' under '003'
    // with order 4. That yields 20 top-level types with 9 sub-types each.
    const QString types = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 200) "
        "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) "
        "SELECT CASE i % 10 WHEN 0 THEN printf('%03d', 1 + i / 10) ELSE printf('%03d%03d', 1 + i / 10, i % "
        "10) "
        "END, '类别' || i, CASE i % 10 WHEN 0 THEN 'G001' ELSE printf('%03d', 1 + i / 10) END, i % 10 + 1 "
        "FROM n");
    // Volume i gets id 'A' plus 12 digits and sub-type 1 + i % 20, 1 + (i / 20) % 9. For example i
    // = 45 gets '006003', which exists among the types. The i * 7919 % 100000 in the name and the
    // date offsets spread the volumes so no sort order follows insertion order.
    const QString master = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @VOLUMES) "
        "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
        "DATE_FIELD1, TEXT_FIELD1, TEXT_FIELD2, TEXT_NOTE, CREATE_NAME, CREATE_DATE) "
        "SELECT printf('A%012d', i), printf('%03d%03d', 1 + i % 20, 1 + (i / 20) % 9), printf('2014%06d', "
        "i), "
        "'卷宗' || (i * 7919 % 100000) || '关于档案工作的通知', date('2000-01-01', '+' || (i % 7000) || ' "
        "days'), "
        "'密级' || (i % 5), '柜' || (i % 300), '备注' || (i % 1000), '管理员', '2014-05-01' FROM n");
    // Item i goes to volume i % VOLUMES and is numbered i / VOLUMES + 1. With 100000 volumes, item
    // 250001 is '0003' in volume A000000050001. Every 97th name holds '购销合同'.
    const QString detail = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @ITEMS) "
        "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, "
        "DETAIL_ARCHIVE_NAME, DETAIL_DATE_FIELD1, DETAIL_TEXT_NOTE, DETAIL_NUMBER_FIELD1, CREATE_NAME, "
        "CREATE_DATE) "
        "SELECT printf('C%012d', i), printf('A%012d', i % @VOLUMES), printf('%04d', i / @VOLUMES + 1), "
        "CASE i % 97 WHEN 0 THEN '购销合同' || i ELSE '文件' || (i * 7919 % 1000003) || '号 会议纪要' END, "
        "date('2000-01-01', '+' || (i % 9000) || ' days'), '备注' || (i % 777), (i % 50) + 1, '管理员', "
        "'2014-05-02' FROM n");
    // All three inserts go in under one transaction. The placeholders are filled in a copy of each
    // statement.
    TTransaction transaction;
    QSqlQuery query(MainDatabase());
    // The statement is taken by value, so the placeholder replacement edits only this copy.
    for (QString statement : {types, master, detail}) {
        statement.replace(QStringLiteral("@VOLUMES"), QString::number(volumes))
            .replace(QStringLiteral("@ITEMS"), QString::number(items));
        if (!query.exec(statement)) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    return transaction.Commit();
}

// The item definitions: number, name, a date and the note, all offered for sorting.
bool DefineItems() {
    // After seeding, the date definition is added and every item definition is marked '是', so all
    // of them count as sort candidates.
    TFieldDefinitions(true).SeedIfEmpty();
    return Execute(QStringLiteral(
               "INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
               "FIELD_FIND_TYPE, FIELD_WIDTH, FIELD_DISPLAY_WIDTH, FIELD_ORDER) VALUES "
               "('DETAIL_DATE_FIELD1', '成文日期', 'Date', 'D', 0, 10, 3)")) &&
           Execute(QStringLiteral("UPDATE SYS_ARCHIVE_DETAIL_FIELD_TABLE SET FIELD_ORDER_TYPE = '是'"));
}

// Opens the list as a window does and reads the first 500 rows; median of five.
double WindowSeconds(const QString& table, const QString& statement) {
    // Unlike the footer timing, this timer includes Open. Each of the five runs uses its own list.
    QList<double> runs;
    for (int run = 0; run < 5; ++run) {
        TQDQuery list;
        list.SetTableName(table, false);
        list.SetSql(statement);
        QElapsedTimer timer;
        timer.start();
        if (!list.Open()) {
            return -1;
        }
        int read = 0;
        // HasRow stops the read early for lists shorter than 500 rows, such as a single volume's
        // items.
        for (int row = 0; row < 500 && list.HasRow(row); ++row) {
            read += list.RowValue(row, 0).toString().size();
        }
        runs.append(timer.nsecsElapsed() / 1e9);
        if (read < 0) {
            return -1;
        }
    }
    return Median(runs);
}

// The number of lists that missed their target, printed after every order has run.
int g_missed = 0;

void Compare(const QString& name, const QString& table, const QString& statement, const QString& file) {
    const double window = WindowSeconds(table, statement);
    const double shell = ShellSeconds(file, statement);
    // The list may take 1.5 times the shell plus 5 ms, e.g. 0.0200 s for a 0.0100 s shell. A
    // failed open or shell run, shown as -1, counts as missed.
    const double target = 1.5 * shell + 0.005;
    const bool met = window >= 0 && shell >= 0 && window <= target;
    g_missed += met ? 0 : 1;
    std::printf("%-58s window %8.4f s   shell %8.4f s   target %8.4f s   %s\n",
                name.toLocal8Bit().constData(), window, shell, target, met ? "ok" : "MISSED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int volumes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int items = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000000;
    TBenchDatabase db;
    if (!db.IsReady()) {
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    TFieldDefinitions().SeedIfEmpty();
    if (!BuildCatalogue(volumes, items) || !DefineItems() || !TSortIndexes::Sync() ||
        !Execute(QStringLiteral("ANALYZE"))) {
        return 1;
    }
    PrintFigure(QStringLiteral("catalogue built with its indexes (volumes)"), volumes,
                QStringLiteral("volumes"));
    PrintFigure(QStringLiteral("  items"), items, QStringLiteral("items"));
    PrintFigure(QStringLiteral("  build time"), timer.elapsed() / 1000.0, QStringLiteral("s"));
    const QString file = TDM::DatabaseFile(db.Folder());

    // Type "003" is a top-level type. Each volume sort order is tried on the root "G001" and on
    // this type.
    const QString type = QStringLiteral("003");  // a top-level type with its nine sub-types
    const QString volumesTable = QStringLiteral("QD_ARCHIVE_MASTER_TABLE");
    const QString itemsTable = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
    for (const auto& [caption, column] : TVolumeRegisterRules::SortCandidates()) {
        const QString order = QStringLiteral(" ORDER BY ") + column;
        Compare(QStringLiteral("volume register, root, by ") + column, volumesTable,
                VolumeListStatement(QStringLiteral("G001"), true, {}, order), file);
        Compare(QStringLiteral("volume register, type 003, by ") + column, volumesTable,
                VolumeListStatement(type, true, {}, order), file);
    }
    // Picks the volume in the middle, A000000050000 for 100000 volumes. Items go to volumes by i %
    // volumes, so it holds about items / volumes rows, 10 with the defaults.
    const QString volume = QStringLiteral("A%1").arg(volumes / 2, 12, 10, QLatin1Char('0'));
    for (const auto& [caption, column] : TItemRules::SortCandidates()) {
        Compare(QStringLiteral("item register, one volume, by ") + column, itemsTable,
                TItemRules::ListStatement(volume, QStringLiteral(" ORDER BY ") + column), file);
    }
    // The item query is tried on the root and on type 003 with each item sort order, using the
    // same type filter TItemQuery builds.
    for (const auto& [caption, column] : TItemRules::SortCandidates()) {
        const QString order = QStringLiteral(" ORDER BY ") + column;
        Compare(QStringLiteral("item query, root, by ") + column, itemsTable,
                TItemQuery::Statement({}, TItemQuery::TypeCondition(true, QStringLiteral("G001")), order),
                file);
        Compare(QStringLiteral("item query, type 003, by ") + column, itemsTable,
                TItemQuery::Statement({}, TItemQuery::TypeCondition(true, type), order), file);
    }
    PrintFigure(QStringLiteral("lists over their target"), g_missed, QStringLiteral("lists"));

    // The footers of the item query: the window only hands the work over.
    TQDQuery list;
    list.SetTableName(itemsTable, false);
    // This list has no type condition, so it spans the whole item table.
    list.SetSql(TItemQuery::Statement({}, {}, QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID")));
    if (!list.Open()) {
        return 1;
    }
    bool done = false;
    int counted = 0;
    timer.restart();
    // Only the handing over of the work is timed here. The callback sets done and the count when
    // the totals arrive.
    list.AggregateLater({QStringLiteral("DETAIL_NUMBER_FIELD1")}, [&](const TQDQuery::TAggregate& totals) {
        done = true;
        counted = totals.count;
    });
    PrintFigure(QStringLiteral("item query footers: window held for"), timer.nsecsElapsed() / 1e9,
                QStringLiteral("s"));
    // Pumps the event loop for at most 5 ms at a time until the callback has run.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double known = timer.nsecsElapsed() / 1e9;
    PrintFigure(QStringLiteral("  known after"), known, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  counted rows"), counted, QStringLiteral("rows"));
    // The anchor: the shell's COUNT+SUM over the same join, no order.
    const double shell =
        ShellWholeSeconds(file, QStringLiteral("SELECT COUNT(*), TOTAL(DETAIL_NUMBER_FIELD1) FROM (") +
                                    TItemQuery::Statement({}, {}, QString()) + QLatin1Char(')'));
    // A shell time of zero or below prints ratio -1 and MISSED.
    std::printf("%-50s %12.3f s   ratio %5.2f (target <= 1.2) %s\n", "  shell COUNT+SUM, same join", shell,
                shell > 0 ? known / shell : -1, shell > 0 && known <= 1.2 * shell ? "ok" : "MISSED");

    timer.restart();
    // The move to the last row runs on the list whose footers were just counted.
    list.Last();
    PrintFigure(QStringLiteral("item query: scrolled to the last row"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));
    PrintPeakMemory();
    return 0;
}
