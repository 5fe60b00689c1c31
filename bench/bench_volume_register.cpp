// The volume register over 100,000 volumes in 200 types: the list on the
// root in the default order, a second-level type chosen in the tree, and a
// batch move of 10,000 volumes.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchSupport.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "records/VolumeCascade.h"
#include "records/VolumeMove.h"

namespace {

// 20 top-level types with 9 sub-types each (200 in all); the volumes are
// spread over the sub-types.
bool BuildCatalogue(int volumes) {
    // 200 rows: i % 10 = 0 gives top-level '001' to '020' under 'G001', and any other i gives a
    // sub-type. For example, i = 13 gives '002003' under '002' with ORDER_ID 4. That makes 20
    // top-level types and 180 sub-types.
    const QString types = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 200) "
        "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) "
        "SELECT CASE i % 10 WHEN 0 THEN printf('%03d', 1 + i / 10) ELSE printf('%03d%03d', 1 + i / 10, i % "
        "10) END, "
        "'类别' || i, CASE i % 10 WHEN 0 THEN 'G001' ELSE printf('%03d', 1 + i / 10) END, i % 10 + 1 FROM n");
    // Volume i goes to sub-type 1 + i % 20, 1 + (i / 20) % 9, so only the sub-types built above
    // are used. For example, i = 45 gives '006003'.
    const QString build = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @COUNT) "
        "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
        "DATE_FIELD1, "
        "TEXT_FIELD1, CREATE_NAME, CREATE_DATE) "
        "SELECT printf('A%012d', i), printf('%03d%03d', 1 + i % 20, 1 + (i / 20) % 9), printf('2014%06d', "
        "i), "
        "'卷宗' || i || '关于档案工作的通知', '2014-05-01', '永久', '管理员', '2014-05-01' FROM n");
    // Both statements run in one transaction. The first failure returns before Commit.
    TTransaction transaction;
    QSqlQuery query(MainDatabase());
    // @COUNT is replaced on a copy, so build keeps its placeholder.
    for (const QString& statement :
         {types, QString(build).replace(QStringLiteral("@COUNT"), QString::number(volumes))}) {
        if (!query.exec(statement)) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    // ANALYZE after the commit gives the planner figures for the filled tables.
    return transaction.Commit() && Execute(QStringLiteral("ANALYZE"));
}

// Opens the list as the register does and reads the rows a screen shows.
bool ShowList(TQDQuery& list, const QString& statement) {
    list.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
    list.SetSql(statement);
    if (!list.Open()) {
        return false;
    }
    int shown = 0;
    // At most 40 rows, and never past TQDQuery::PageSize. Reading column 0 makes the list fetch
    // them. An empty list gives shown = 0, so it counts as a failure.
    for (int row = 0; row < 40 && row < TQDQuery::PageSize; ++row) {
        shown += list.RowValue(row, 0).toString().size();
    }
    return shown > 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // Defaults are 100,000 volumes and 10,000 moved. A non-numeric argument gives toInt's 0.
    const int volumes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int moves = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;

    TBenchDatabase db;
    if (!db.IsReady() || !BuildCatalogue(volumes)) {
        return 1;
    }
    PrintFigure(QStringLiteral("catalogue built"), volumes, QStringLiteral("volumes"));
    // Every list uses the same order, so the move takes the keys in the order the root list shows.
    const QString order = QStringLiteral(" ORDER BY ARCHIVE_ID");

    QElapsedTimer timer;
    timer.start();
    TQDQuery root;
    if (!ShowList(root, VolumeListStatement(QStringLiteral("G001"), true, {}, order))) {
        return 1;
    }
    PrintFigure(QStringLiteral("register on the root: first rows (target <= 0.3)"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));
    // Restarted, so the record count is timed apart from the first screen of rows.
    timer.restart();
    PrintFigure(QStringLiteral("  listed volumes"), root.RecordCount(), QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  record count"), timer.elapsed() / 1000.0, QStringLiteral("s"));

    timer.restart();
    TQDQuery branch;
    // '007004' is a built sub-type that holds the volumes with i % 20 = 6 and (i / 20) % 9 = 3.
    if (!ShowList(branch, VolumeListStatement(QStringLiteral("007004"), true, {}, order))) {
        return 1;
    }
    PrintFigure(QStringLiteral("second-level type chosen: first rows (target <= 0.3)"),
                timer.elapsed() / 1000.0, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  listed volumes"), branch.RecordCount(), QStringLiteral("rows"));

    // The batch move takes the listed rows' keys from the list, as the
    // register walks it from the first row.
    timer.restart();
    // A fresh list, so collect includes opening it again as well as walking it.
    TQDQuery listed;
    if (!ShowList(listed, VolumeListStatement(QStringLiteral("G001"), true, {}, order))) {
        return 1;
    }
    QStringList ids;
    const int key = listed.FieldIndex(QStringLiteral("ARCHIVE_RECORD_ID"));
    // Stops at moves keys or at the end of the list. With fewer volumes than moves, every listed
    // volume is taken.
    for (int row = 0; row < listed.RecordCount() && ids.size() < moves; ++row) {
        ids.append(listed.RowValue(row, key).toString());
    }
    listed.Close();
    const double collect = timer.elapsed() / 1000.0;
    timer.restart();
    // The last count the progress callback reported. The callback always returns true.
    int told = 0;
    if (!MoveVolumes(ids, QStringLiteral("019001"), QStringLiteral("管理员"), QStringLiteral("2015-03-25"),
                     [&](int done) {
                         told = done;
                         return true;
                     })) {
        return 1;
    }
    const double move = timer.elapsed() / 1000.0;
    PrintFigure(QStringLiteral("batch move: keys read from the list"), collect, QStringLiteral("s"));
    // The rate is told over move seconds. If the move took under a millisecond, the raw count is
    // printed instead.
    PrintFigure(QStringLiteral("batch move (target >= 10000)"), move > 0 ? told / move : told,
                QStringLiteral("rows/s"));
    // Some built volumes already sit in '019001' (i = 18, for example). The build's insert leaves
    // EDIT_NAME out of its column list, and this count also requires EDIT_NAME, so it is meant to
    // count the moved rows.
    PrintFigure(QStringLiteral("  moved volumes"),
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE "
                                          "ARCHIVE_TYPE_ID = '019001' AND EDIT_NAME = '管理员'"))
                    .Value(),
                QStringLiteral("rows"));
    PrintPeakMemory();
    return 0;
}
