// Bringing a 100,000-row, 20-column .xlsx into the intake staging (every
// row through the staging fills and the key check), then filing all 100,000
// staged rows into the register with automatic numbering, as "批量导入审核"
// does. The workbook is the one bench_sheet_read reads (made once at the
// path given, by default /tmp/qd-bench-100k.xlsx).
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench/BenchSupport.h"
#include "bench/BenchWorkbook.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "data/formats/SheetReader.h"
#include "records/IntakeFiling.h"
#include "records/SheetImport.h"

namespace {

// Eighteen of the twenty sheet columns feed a column of the staging table;
// the last two have none, as happens with real lists.
QList<TImportPair> Pairs() {
    QStringList fields{QStringLiteral("ARCHIVE_ID"), QStringLiteral("ARCHIVE_NAME")};
    for (int i = 1; i <= 3; ++i)
        fields << QStringLiteral("TEXT_FIELD%1").arg(i);
    fields << QStringLiteral("NUMBER_FIELD1");
    for (int i = 4; i <= 8; ++i)
        fields << QStringLiteral("TEXT_FIELD%1").arg(i);
    fields << QStringLiteral("NUMBER_FIELD2");
    for (int i = 9; i <= 12; ++i)
        fields << QStringLiteral("TEXT_FIELD%1").arg(i);
    fields << QStringLiteral("TEXT_NOTE") << QStringLiteral("DATE_FIELD1");
    QList<TImportPair> pairs;
    for (int column = 0; column < fields.size(); ++column)
        pairs.append({QStringLiteral("字段%1").arg(column, 2, 10, QLatin1Char('0')), fields.at(column)});
    return pairs;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QByteArray path = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/qd-bench-100k.xlsx");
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
    QDGlobal::CurrentUserName = QStringLiteral("管理员");
    Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                       "ORDER_ID) VALUES ('001', '文书', 'G001', 1), ('001001', '合同', '001', 1)"));
    // The register's own definitions: the number, and a name asked about when it repeats.
    Execute(QStringLiteral(
        "INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
        "FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) "
        "VALUES ('ARCHIVE_ID', '档案编号', 'String', 12, 'T', 1, '是', 0), "
        "('ARCHIVE_NAME', '档案名称', 'String', 30, 'T', 2, '是', 1), "
        "('DATE_FIELD1', '日期', 'Date', 10, 'D', 3, '否', 0)"));
    // As the field definitions window does: the text index covers them.
    TTextIndex::Sync();

    // The anchor: the same workbook read alone, opening included.
    QElapsedTimer timer;
    timer.start();
    QString error;
    double readingRate = 0;
    {
        std::unique_ptr<TSheetReader> alone = TSheetReader::Open(QFile::decodeName(path), &error);
        if (!alone) {
            std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
            return 1;
        }
        QStringList cells;
        qint64 rows = 0;
        while (alone->NextRow(cells)) {
            ++rows;
        }
        readingRate = rows / (timer.nsecsElapsed() / 1e9);
    }
    PrintFigure(QStringLiteral("reading alone (anchor)"), readingRate, QStringLiteral("rows/s"));

    // Opening counts: the shared strings are read before the first row.
    timer.restart();
    std::unique_ptr<TSheetReader> reader = TSheetReader::Open(QFile::decodeName(path), &error);
    if (!reader) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    const double openSeconds = timer.elapsed() / 1000.0;
    const TImportReport imported = TSheetImport::Volumes(QStringLiteral("001001")).Run(*reader, Pairs());
    const double importSeconds = timer.elapsed() / 1000.0;
    reader.reset();
    PrintFigure(QStringLiteral("import into staging"), imported.Imported, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  failed"), imported.Failed, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  time"), importSeconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  of which opening the workbook"), openSeconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  rate (target >= 20000)"), imported.Imported / importSeconds,
                QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("  ratio to reading alone"), imported.Imported / importSeconds / readingRate,
                QString());
    PrintPeakMemory(QStringLiteral("  peak memory"));
    // The rows are noted for the text index as they are written; the index
    // takes them in afterwards, as the intake window does when the import ends.
    timer.restart();
    TTextIndex::FoldAll();
    PrintFigure(QStringLiteral("  text index taking in the imported rows"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));

    timer.restart();
    TIntakeFiling filing(QStringLiteral("001001"), true, TNumberingScope::Whole);
    if (!filing.Prepare(true)) {
        return 1;
    }
    const TRead<QStringList> listed = TIntakeFiling::ListedKeys(TIntakeFiling::ListStatement(
        QStringLiteral("001"), true, {}, QStringLiteral(" ORDER BY ARCHIVE_ID")));
    if (!listed) {
        return 1;
    }
    const QStringList& keys = *listed;
    const TFilingReport filed = filing.FileAll(keys, [](int, int) { return true; });
    const double fileSeconds = timer.elapsed() / 1000.0;
    PrintFigure(QStringLiteral("batch filing with automatic numbering"), filed.Filed, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  failed"), filed.Failed, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  passes"), filed.Passes, QString());
    PrintFigure(QStringLiteral("  time"), fileSeconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  rate (target >= 10000)"), filed.Filed / fileSeconds,
                QStringLiteral("rows/s"));
    timer.restart();
    TTextIndex::FoldAll();
    PrintFigure(QStringLiteral("  text index taking in the filed rows"), timer.elapsed() / 1000.0,
                QStringLiteral("s"));
    const auto size = [](const QString& condition) {
        return ReadNumber(QStringLiteral("SELECT TOTAL(pgsize) FROM dbstat WHERE ") + condition).Value() /
               1048576.0;
    };
    PrintFigure(QStringLiteral("database size"), size(QStringLiteral("1")), QStringLiteral("MB"));
    PrintFigure(
        QStringLiteral("  of which the text indexes"),
        size(QStringLiteral("name LIKE '%\\_TEXT\\_%' ESCAPE '\\' OR name LIKE '%\\_TEXT' ESCAPE '\\'")),
        QStringLiteral("MB"));
    PrintPeakMemory();
    const bool complete = imported.Imported == BenchWorkbookRows && filed.Filed == BenchWorkbookRows;
    return complete ? 0 : 1;
}
