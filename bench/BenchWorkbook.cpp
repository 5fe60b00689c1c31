/*
 * Writes the import benchmark's spreadsheet with libxlsxwriter in a forked child and reports
 * whether the child succeeded. Generate writes a header row, then rows 1 to BenchWorkbookRows.
 * Three columns hold numbers and the rest hold text unique to each cell.
 */
#include "bench/BenchWorkbook.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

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
    for (int column = 0; column < BenchWorkbookColumns; ++column) {
        // Header cells carry the column number with two digits, 00 to 19.
        std::snprintf(text, sizeof text, "字段%02d", column);
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column), text, nullptr);
    }
    for (int row = 1; row <= BenchWorkbookRows; ++row) {
        for (int column = 0; column < BenchWorkbookColumns; ++column) {
            const auto col = static_cast<lxw_col_t>(column);
            if (column == WholeNumberColumn) {
                // Row 1 gets 20230001.
                worksheet_write_number(sheet, row, col, 20230000 + row, nullptr);
            } else if (column == DecimalColumn) {
                // Row 3 gets 0.75.
                worksheet_write_number(sheet, row, col, row * 0.25, nullptr);
            } else if (column == DateColumn) {
                // Date serials 40000 + row % 9000 repeat every 9000 rows and are shown in
                // yyyy-mm-dd format.
                worksheet_write_number(sheet, row, col, 40000 + row % 9000, date);
            } else {
                std::snprintf(text, sizeof text, "档案资料第%d行%d列", row, column);
                worksheet_write_string(sheet, row, col, text, nullptr);
            }
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

}  // namespace

bool MakeBenchWorkbook(const QByteArray& path) {
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // _exit leaves without running the parent's exit handlers or destructors in the child.
        _exit(Generate(path) ? 0 : 1);
    }
    int status = 0;
    // Success needs the child to have ended normally with status 0.
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
