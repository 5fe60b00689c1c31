// What keeping the history costs: the import of a 100,000-row workbook into
// the intake staging and the batch filing of those rows into the register,
// first with the history's triggers taken away and then with them, in the
// same run on the same machine; and the history window's read of one
// record's entries once the history holds a million changes. The workbook
// is the one bench_sheet_read reads (made once at the path given, by default
// /tmp/qd-bench-100k.xlsx).
#include <algorithm>
#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench/BenchSupport.h"
#include "bench/BenchWorkbook.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/engine/History.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/SheetReader.h"
#include "data/history/HistoryLog.h"
#include "records/IntakeFiling.h"
#include "records/SheetImport.h"

namespace {

// Maps the workbook's 14 columns to ARCHIVE_ID, ARCHIVE_NAME and TEXT_FIELD1 to TEXT_FIELD12, in
// that order. Each heading is a fixed prefix followed by the column's two-digit number, 00 to 13.
QList<TImportPair> Pairs() {
    QStringList fields{QStringLiteral("ARCHIVE_ID"), QStringLiteral("ARCHIVE_NAME")};
    for (int i = 1; i <= 12; ++i)
        fields << QStringLiteral("TEXT_FIELD%1").arg(i);
    QList<TImportPair> pairs;
    for (int column = 0; column < fields.size(); ++column)
        pairs.append({QStringLiteral("字段%1").arg(column, 2, 10, QLatin1Char('0')), fields.at(column)});
    return pairs;
}

// The rows per second of the import and of the filing in one round.
struct TRates {
    double Import = 0;
    double Filing = 0;
};

// One import and one filing of the whole workbook, the register and the
// staging emptied afterwards (outside the history) for the next round.
std::optional<TRates> Round(const QByteArray& path) {
    QString error;
    QElapsedTimer timer;
    timer.start();
    // The timer starts before the open, so the import rate includes opening and reading the
    // workbook.
    std::unique_ptr<TSheetReader> reader = TSheetReader::Open(QFile::decodeName(path), &error);
    if (!reader) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return std::nullopt;
    }
    const TImportReport imported = TSheetImport::Volumes(QStringLiteral("001001")).Run(*reader, Pairs());
    TRates rates;
    // Rows imported over elapsed seconds: for example, 100,000 rows in 20 s give 5,000 rows/s.
    rates.Import = imported.Imported / (timer.nsecsElapsed() / 1e9);
    // The reader is released before the filing timer restarts.
    reader.reset();

    timer.restart();
    TIntakeFiling filing(QStringLiteral("001001"), true, TNumberingScope::Whole);
    if (!filing.Prepare(true)) {
        return std::nullopt;
    }
    // The keys to file are listed in ARCHIVE_ID order; a failed listing ends the round with no
    // rates.
    const TRead<QStringList> listed = TIntakeFiling::ListedKeys(TIntakeFiling::ListStatement(
        QStringLiteral("001"), true, {}, QStringLiteral(" ORDER BY ARCHIVE_ID")));
    if (!listed) {
        return std::nullopt;
    }
    // The progress callback always returns true, so the filing is never stopped part way.
    const TFilingReport filed = filing.FileAll(*listed, [](int, int) { return true; });
    rates.Filing = filed.Filed / (timer.nsecsElapsed() / 1e9);
    PrintFigure(QStringLiteral("  imported"), imported.Imported, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  filed"), filed.Filed, QStringLiteral("rows"));
    return rates;
}

// The history triggers are removed before the deletes, so emptying the register and the staging
// writes no history entries; main installs the triggers again afterwards.
bool EmptyRegister() {
    QSqlDatabase db = MainDatabase();
    QString error;
    const bool ok = THistory::RemoveTriggers(db, &error) &&
                    Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE")) &&
                    Execute(QStringLiteral("DELETE FROM QD_TARCHIVE_MASTER_TABLE"));
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QByteArray path = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/qd-bench-100k.xlsx");
    // The workbook is made only when nothing is at the path, so later runs reuse it.
    if (!QFile::exists(QFile::decodeName(path)) && !MakeBenchWorkbook(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    QCoreApplication application(argc, argv);
    TBenchDatabase database;
    if (!database.IsReady()) {
        return 1;
    }
    TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
    QDGlobal::StartDateText = QStringLiteral("2015-03-25");
    QDGlobal::CurrentUserId = QStringLiteral("0001");
    QDGlobal::CurrentUserName = QStringLiteral("管理员");
    // Adds the type 001 and its child 001001, the type the import and the filing run under.
    Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                       "ORDER_ID) VALUES ('001', '文书', 'G001', 1), ('001001', '合同', '001', 1)"));
    QSqlDatabase db = MainDatabase();
    QString error;

    // Without the history: its triggers taken away.
    if (!THistory::RemoveTriggers(db, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("without the history\n");
    const std::optional<TRates> without = Round(path);
    // Between rounds, both tables are emptied outside the history and then the triggers are
    // installed. The second round starts from the same empty state but records history.
    if (!without || !EmptyRegister() || !THistory::Install(db, &error)) {
        std::fprintf(stderr, "first round failed %s\n", qPrintable(error));
        return 1;
    }
    std::printf("with the history\n");
    const std::optional<TRates> with = Round(path);
    if (!with) {
        return 1;
    }
    PrintFigure(QStringLiteral("import without history"), without->Import, QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("import with history"), with->Import, QStringLiteral("rows/s"));
    // The cost as a percentage: for example, 5,000 rows/s without and 4,200 with gives 16%.
    PrintFigure(QStringLiteral("  cost (target <= 20)"), 100.0 * (1.0 - with->Import / without->Import),
                QStringLiteral("%"));
    PrintFigure(QStringLiteral("filing without history"), without->Filing, QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("filing with history"), with->Filing, QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("  cost (target <= 20)"), 100.0 * (1.0 - with->Filing / without->Filing),
                QStringLiteral("%"));

    // A million changes: what the second round wrote, and edits of volumes
    // of their own besides, five entries each with a changed column.
    const qint64 have =
        static_cast<qint64>(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_HISTORY_TABLE")).Value());
    // The shortfall from a million is rounded down to a multiple of five. For example, 812,347
    // entries leave 187,653, which becomes 187,650, so records = 37,530.
    const int more = static_cast<int>(std::max<qint64>(0, 1000000 - have)) / 5 * 5;
    const int records = more / 5;
    {
        TTransaction fill;
        // Row i gets the key 'H' || (i % records), so each of the records keys receives five
        // entries.
        Execute(OverNumbers(
            more,
            QStringLiteral("INSERT INTO QD_HISTORY_TABLE (TABLE_NAME, ROW_KEY, OPERATION, USE_ID, USE_NAME, "
                           "WORKSTATION, CHANGE_TIME) SELECT 'QD_ARCHIVE_MASTER_TABLE', 'H' || (i % %1), "
                           "'U', '0001', '管理员', 'bench', '2015-03-25 09:00:00' FROM n")
                .arg(records)));
        fill.Commit();
    }
    // Every entry whose key begins with H gets one changed-column row.
    Execute(
        QStringLiteral("INSERT INTO QD_HISTORY_FIELD_TABLE (HISTORY_ID, FIELD_NAME, OLD_VALUE, NEW_VALUE) "
                       "SELECT HISTORY_ID, 'ARCHIVE_NAME', 'old', 'new' FROM QD_HISTORY_TABLE WHERE ROW_KEY "
                       "LIKE 'H%'"));
    // ANALYZE after the bulk fill gives the planner statistics on the new rows before the timed
    // reads.
    Execute(QStringLiteral("ANALYZE"));
    PrintFigure(QStringLiteral("history entries"),
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_HISTORY_TABLE")).Value(), QString());
    QList<double> reads;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        const TRead<QList<THistoryEntry>> entries = THistoryLog::ForRecord(
            QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("H%1").arg(i * 997 % records));
        reads << timer.nsecsElapsed() / 1e6;
        // Five entries were written for each key, so any other count, or a failed read, ends the
        // run with code 1.
        if (!entries || entries->size() != 5) {
            std::fprintf(stderr, "unexpected read of %lld entries\n",
                         static_cast<long long>(entries ? entries->size() : -1));
            return 1;
        }
    }
    // Sorted so that the last element is the slowest read.
    std::sort(reads.begin(), reads.end());
    PrintFigure(QStringLiteral("one record's history, median (target <= 50)"), Median(reads),
                QStringLiteral("ms"));
    PrintFigure(QStringLiteral("  slowest of 200"), reads.last(), QStringLiteral("ms"));
    PrintPeakMemory();
    return 0;
}
