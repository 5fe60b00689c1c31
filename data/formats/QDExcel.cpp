/*
 * Writes a report as an .xlsx worksheet through libxlsxwriter, from either an active DataSet or
 * rows held in memory with their field names. Write checks the source, then fills the sheet
 * strictly top to bottom: header entries, column titles, one line per data row with an optional
 * serial number, then the footer entries. It must go in this order because the workbook runs in
 * constant-memory mode, which takes cells only in row order. Each cell goes out as a number or as
 * text, by the field's kind or, without a field, by KeepsAsText and parsing. WriteTemporary picks
 * a time-stamped name in the temp folder and calls Write.
 */
#include "data/formats/QDExcel.h"

#include <cmath>
#include <xlsxwriter.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "data/QDFun.h"
#include "data/dataset/QDQuery.h"

namespace {

// A worksheet name may not hold these characters and is at most 31 long.
QString SheetName(const QString& name) {
    // Trimmed first, so surrounding spaces do not count toward the 31 characters.
    QString sheet = name.trimmed();
    for (const QChar c : QStringLiteral("[]:*?/\\")) {
        sheet.replace(c, QLatin1Char('_'));
    }
    return sheet.left(31);
}

}  // namespace

// Long values stay text so their digits are kept as written: anything over 10 characters, and 9 or
// 10 characters without a dot. "123456789" stays text, while "1234.56789" and "12345678" may
// become numbers.
bool TQDExcel::KeepsAsText(const QString& text) {
    return text.size() > 10 || ((text.size() == 9 || text.size() == 10) && !text.contains(QLatin1Char('.')));
}

TQDExcel::TResult TQDExcel::Write(const QString& file, const QList<std::pair<QString, QString>>& columns,
                                  const QList<TEntry>& header, const QList<TEntry>& footer) {
    TResult result;
    result.file = file;
    // Rows in memory are used only when no DataSet is set and RowFields is not empty.
    const bool inMemory = !DataSet && !RowFields.isEmpty();
    if (!inMemory && (!DataSet || !DataSet->Active())) {
        result.message = QStringLiteral("没有数据源");
        return result;
    }
    if (ReportName.trimmed().isEmpty()) {
        result.message = QStringLiteral("没有报表名称");
        return result;
    }
    const auto hasRow = [&](int r) { return inMemory ? r < Rows.size() : DataSet->HasRow(r); };
    const auto text = [&](int r, int index) {
        if (index < 0) {
            return QString();
        }
        // An index of -1, a field not found, gives an empty value, which putText then skips.
        return inMemory ? Rows[r].value(index) : DataSet->RowText(r, index);
    };
    if (!hasRow(0)) {
        result.message = QStringLiteral("没有数据");
        return result;
    }
    const QByteArray path = QFile::encodeName(file);
    lxw_workbook_options options{};
    // In constant-memory mode each row is flushed when a later row is started, so every cell here
    // must be written in row order.
    options.constant_memory = LXW_TRUE;
    const QByteArray temp = QFile::encodeName(QDir::tempPath());
    options.tmpdir = const_cast<char*>(temp.constData());
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook) {
        result.message = QStringLiteral("Excel文件不能建立：") + file;
        return result;
    }
    const QByteArray sheetName = SheetName(ReportName).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.constData());
    lxw_format* asText = workbook_add_format(workbook);
    format_set_num_format(asText, "@");
    // failed starts true when the sheet could not be added, and every later put then does nothing.
    bool failed = !sheet;
    // A text cell, formatted as text when it must keep its digits (or always).
    const auto putText = [&](int row, int column, const QString& value, bool alwaysText) {
        // Empty values leave the cell blank rather than writing an empty string.
        if (failed || value.isEmpty()) {
            return;
        }
        const QByteArray bytes = value.toUtf8();
        failed = worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                        bytes.constData(),
                                        alwaysText || KeepsAsText(value) ? asText : nullptr) != LXW_NO_ERROR;
    };
    const auto putNumber = [&](int row, int column, double value) {
        if (!failed) {
            failed = worksheet_write_number(sheet, static_cast<lxw_row_t>(row),
                                            static_cast<lxw_col_t>(column), value, nullptr) != LXW_NO_ERROR;
        }
    };
    // A value without a field behind it (captions, header and footer values,
    // rows held in memory): a short plain number is a number a spreadsheet
    // can add up; anything else is text.
    const auto put = [&](int row, int column, const QString& value) {
        bool number = false;
        // Long values skip parsing and stay text. QLocale::c() parses with a dot as the decimal
        // point, whatever the user's locale.
        const double parsed = KeepsAsText(value) ? 0 : QLocale::c().toDouble(value, &number);
        // Infinite or NaN results are written as text.
        if (number && std::isfinite(parsed)) {
            putNumber(row, column, parsed);
        } else {
            putText(row, column, value, false);
        }
    };
    int row = 0;
    // A caption goes in firstRow with its value below it; an entry without a caption puts its
    // value in firstRow alone. The rows taken are judged by the last entry: 1 when it has no
    // caption, otherwise the most any entry used, so a header ending in a captioned entry takes 2
    // rows.
    const auto entries = [&](const QList<TEntry>& list, int firstRow, int firstColumn) {
        int used = 0;
        for (int i = 0; i < list.size(); ++i) {
            if (list[i].caption.isEmpty()) {
                put(firstRow, firstColumn + i, list[i].value.trimmed());
                used = std::max(used, 1);
            } else {
                putText(firstRow, firstColumn + i, list[i].caption, false);
                put(firstRow + 1, firstColumn + i, list[i].value.trimmed());
                used = 2;
            }
        }
        return list.isEmpty() ? 0 : (list.last().caption.isEmpty() ? 1 : used);
    };
    // The column titles start right below the header.
    row += entries(header, 0, 0);
    // Column titles.
    int column = 0;
    if (ID) {
        putText(row, column++, QStringLiteral("序号"), false);
    }
    QList<int> fields;
    for (const auto& [field, title] : columns) {
        // A field not found gets -1, which leaves its column empty in every row.
        fields << (inMemory ? static_cast<int>(RowFields.indexOf(field)) : DataSet->FieldIndex(field));
        putText(row, column++, title, false);
    }
    ++row;
    // One line per row of the list, read by row number: the list stays where it was.
    for (int r = 0; !failed && hasRow(r); ++r, ++row) {
        column = 0;
        if (ID) {
            // The serial number counts from 1 and is always written as a number.
            if (worksheet_write_number(sheet, static_cast<lxw_row_t>(row), 0, r + 1, nullptr) !=
                LXW_NO_ERROR) {
                failed = true;
            }
            ++column;
        }
        for (const int index : fields) {
            const int at = column++;
            if (inMemory) {
                // Rows held in memory come as the caller laid them out (the
                // type list's indentation), their figures as numbers.
                const QString value = text(r, index);
                bool number = false;
                const double parsed = QLocale::c().toDouble(value, &number);
                // Only fields listed in NumberFields become numbers, and only when the whole value
                // parses.
                if (index >= 0 && NumberFields.contains(RowFields[index]) && number &&
                    std::isfinite(parsed)) {
                    putNumber(row, at, parsed);
                } else {
                    putText(row, at, value, false);
                }
                continue;
            }
            if (index < 0) {
                continue;
            }
            // A number field's value is a number, whatever its length; a
            // text field's value stays text, so "007" keeps its zeros.
            const TFieldKind kind = DataSet->Field(index).kind;
            const QVariant value = DataSet->RowValue(r, index);
            bool number = false;
            const double parsed = value.toDouble(&number);
            if ((kind == TFieldKind::Integer || kind == TFieldKind::Float) && !value.isNull() && number &&
                std::isfinite(parsed)) {
                putNumber(row, at, parsed);
            } else {
                // Text fields are always formatted as text. Other kinds that did not become
                // numbers are formatted as text only when KeepsAsText says so.
                putText(row, at, text(r, index).trimmed(), kind == TFieldKind::Text);
            }
        }
    }
    // The footer starts in the second column. Nothing follows it, so its height is not needed.
    entries(footer, row, 1);
    // The workbook is closed even after a failed cell, so the file is finished either way and the
    // error is reported afterwards.
    if (workbook_close(workbook) != LXW_NO_ERROR || failed) {
        result.message = QStringLiteral("Excel打开过程发生错误");
        return result;
    }
    result.ok = true;
    return result;
}

TQDExcel::TResult TQDExcel::WriteTemporary(const QList<std::pair<QString, QString>>& columns,
                                           const QList<TEntry>& header, const QList<TEntry>& footer) {
    // Spaces become underscores and a yyyyMMddhhmmss stamp is added, so reports written in
    // different seconds get different names.
    QString name = SheetName(ReportName);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString file =
        QDir(QDir::tempPath())
            .filePath(name + QLatin1Char('-') +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) +
                      QStringLiteral(".xlsx"));
    TResult result = Write(file, columns, header, footer);
    // The result names the temporary file for the caller to open.
    result.file = file;
    return result;
}
