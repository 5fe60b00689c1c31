/*
 * Writes the rows to a temporary workbook and tries to open it.
 */
#include "framework/ExcelExport.h"

#include "framework/Shell.h"

TQDExcel::TResult ExportAndOpen(TQDExcel& excel, const QList<std::pair<QString, QString>>& columns,
                                const QList<TQDExcel::TEntry>& header,
                                const QList<TQDExcel::TEntry>& footer) {
    TQDExcel::TResult result = excel.WriteTemporary(columns, header, footer);
    // When opening fails, the result stays ok, but its message now names the written file. A
    // failed write is passed back unchanged.
    if (result.ok && !TShell::OpenDocument(result.file)) {
        result.message = QStringLiteral("没有能打开Excel文件的程序，数据已导出到：") + result.file;
    }
    return result;
}
