/*
 * Picks a sheet reader by the file's extension and keeps the column names, header row and error
 * that every reader shares. Each reader calls SetColumnNames once with its header row and FitRow
 * on each data row it hands out.
 */
#include "data/formats/SheetReader.h"

#include <QFileInfo>

#include "data/formats/CsvSheetReader.h"
#include "data/formats/XlsSheetReader.h"
#include "data/formats/XlsxSheetReader.h"

TSheetReader::~TSheetReader() = default;

std::unique_ptr<TSheetReader> TSheetReader::Open(const QString& path, QString* error) {
    QString reason;
    std::unique_ptr<TSheetReader> reader;
    // A path typed or pasted by hand often carries stray blanks at its ends.
    QString file = path;
    // The untrimmed path is tried first, so a file whose name really ends in a blank is still
    // found.
    if (!QFileInfo(file).isFile() && QFileInfo(path.trimmed()).isFile()) {
        file = path.trimmed();
    }
    const QFileInfo info(file);
    const QString kind = info.suffix().trimmed().toLower();
    if (!info.isFile()) {
        reason = QStringLiteral("文件不存在：%1").arg(path);
    } else if (kind == u"xlsx" || kind == u"xlsm") {
        reader = TXlsxSheetReader::Open(file, &reason);
    } else if (kind == u"xls") {
        reader = TXlsSheetReader::Open(file, &reason);
    } else if (kind == u"csv") {
        reader = TCsvSheetReader::Open(file, &reason);
    } else {
        reason =
            QStringLiteral("不能读取这种文件：%1（只能读取 xlsx、xls 和 csv 文件）").arg(info.fileName());
    }
    // On success the text is emptied, so no earlier message is left in the caller's string.
    if (error) {
        *error = reader ? QString() : reason;
    }
    return reader;
}

void TSheetReader::SetColumnNames(QStringList names) {
    // E.g. names ("A", "", "B", "", "") keep three entries; a header of empty names only leaves
    // the list empty.
    while (!names.isEmpty() && names.constLast().isEmpty()) {
        names.removeLast();
    }
    m_columnNames = std::move(names);
}

void TSheetReader::FitRow(QStringList& cells) const {
    cells.resize(m_columnNames.size());
}
