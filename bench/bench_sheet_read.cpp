// Reading a 100,000-row, 20-column .xlsx through TSheetReader: every string
// cell distinct, so the shared-string table holds 1.7 million strings, with a
// whole-number, a decimal and a date column among them. The file is made
// once (with libxlsxwriter, in a child process so that its memory does not
// count) at the path given, by default /tmp/qd-bench-100k.xlsx.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "bench/BenchSupport.h"
#include "bench/BenchWorkbook.h"
#include "data/formats/SheetReader.h"

int main(int argc, char* argv[]) {
    const QByteArray path = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/qd-bench-100k.xlsx");
    // Before the application object, so the child copies no Qt state.
    if (!QFile::exists(QFile::decodeName(path)) && !MakeBenchWorkbook(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.constData());
        return 1;
    }
    QCoreApplication application(argc, argv);
    const QString file = QFile::decodeName(path);
    PrintFigure(QStringLiteral("file"), QFileInfo(file).size() / 1e6, QStringLiteral("MB"));

    QElapsedTimer timer;
    timer.start();
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(file, &error);
    if (!reader) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    const double openSeconds = timer.elapsed() / 1000.0;
    QStringList cells;
    qint64 rows = 0;
    qint64 characters = 0;
    while (reader->NextRow(cells)) {
        ++rows;
        for (const QString& cell : cells) {
            characters += cell.size();
        }
    }
    const double seconds = timer.elapsed() / 1000.0;
    if (!reader->Error().isEmpty()) {
        std::fprintf(stderr, "read error: %s\n", qPrintable(reader->Error()));
        return 1;
    }
    PrintFigure(QStringLiteral("columns"), reader->ColumnNames().size(), QString());
    PrintFigure(QStringLiteral("rows"), rows, QString());
    PrintFigure(QStringLiteral("characters in cells"), characters, QString());
    PrintFigure(QStringLiteral("open (workbook, styles, shared strings)"), openSeconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("open and read"), seconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("rows per second"), rows / seconds, QStringLiteral("rows/s"));
    PrintPeakMemory();
    return rows == BenchWorkbookRows ? 0 : 1;
}
