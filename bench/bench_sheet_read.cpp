// Reading a 100,000-row, 20-column .xlsx through TSheetReader: every string
// cell distinct, so the shared-string table holds 1.7 million strings, with a
// whole-number, a decimal and a date column among them. The file is made
// once (with libxlsxwriter, in a child process so that its memory does not
// count) at the path given, by default /tmp/qd-bench-100k.xlsx.
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "bench/BenchSupport.h"
#include "data/SheetReader.h"

namespace {

constexpr int Rows = 100000;
constexpr int Columns = 20;
constexpr int WholeNumberColumn = 5;
constexpr int DecimalColumn = 11;
constexpr int DateColumn = 17;

bool Generate(const QByteArray& path) {
    lxw_workbook* workbook = workbook_new(path.constData());
    if (!workbook) {
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    char text[128];
    for (int column = 0; column < Columns; ++column) {
        std::snprintf(text, sizeof text, "字段%02d", column);
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), text, nullptr);
    }
    for (int row = 1; row <= Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const auto col = static_cast<lxw_col_t>(column);
            if (column == WholeNumberColumn) {
                worksheet_write_number(sheet, row, col, 20230000 + row, nullptr);
            } else if (column == DecimalColumn) {
                worksheet_write_number(sheet, row, col, row * 0.25, nullptr);
            } else if (column == DateColumn) {
                worksheet_write_number(sheet, row, col, 40000 + row % 9000, date);
            } else {
                std::snprintf(text, sizeof text, "档案资料第%d行%d列", row, column);
                worksheet_write_string(sheet, row, col, text, nullptr);
            }
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

bool GenerateInChild(const QByteArray& path) {
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        _exit(Generate(path) ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QByteArray path = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/qd-bench-100k.xlsx");
    // Before the application object, so the child copies no Qt state.
    if (!QFile::exists(QFile::decodeName(path)) && !GenerateInChild(path)) {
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
    PrintFigure(QStringLiteral("peak memory"), PeakMemoryMB(), QStringLiteral("MB"));
    return rows == Rows ? 0 : 1;
}
