/*
 * Opens an .xls workbook with FreeXL and serves the first sheet's rows as text. Start refuses
 * damaged, password-protected or sheetless files with a message for the user. It then takes the
 * first row with any non-empty cell as the column names and sets the row cursor just below it.
 * NextRow reads one row per call through ReadRow, which turns each cell type into text. The reader
 * owns the FreeXL handle and closes it in the destructor.
 */
#include "data/XlsSheetReader.h"

#include <algorithm>
#include <freexl.h>

#include <QFile>

#include "data/SheetCellText.h"

std::unique_ptr<TSheetReader> TXlsSheetReader::Open(const QString& path, QString* error) {
    // The constructor is private, hence new. When Start fails, the reader's destructor closes any
    // handle Start had kept.
    std::unique_ptr<TXlsSheetReader> reader(new TXlsSheetReader());
    if (!reader->Start(path, error)) {
        return nullptr;
    }
    return reader;
}

TXlsSheetReader::~TXlsSheetReader() {
    if (m_handle) {
        freexl_close(m_handle);
    }
}

bool TXlsSheetReader::Start(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    const void* handle = nullptr;
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        // A handle handed back with a failure is closed here, because m_handle is not set yet and
        // the destructor would not see it.
        if (handle) {
            freexl_close(handle);
        }
        *error = QStringLiteral("文件已损坏，或不是 Excel 97-2003 工作簿");
        return false;
    }
    // FreeXL gives up on a workbook under a password without a handle,
    // though it reports success.
    if (!handle) {
        *error = QStringLiteral("文件设有密码（已加密），无法读取");
        return false;
    }
    // From here on, every failing return leaves the handle to the destructor.
    m_handle = handle;
    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("文件设有密码（已加密），无法读取");
        return false;
    }
    // info is reused for the sheet count. Only sheet 0 is ever selected.
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0 ||
        freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK) {
        *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("文件已损坏，或不是 Excel 97-2003 工作簿");
        return false;
    }
    m_rows = rows;
    m_columns = columns;
    // Blank rows above the column names do not belong to the table.
    QStringList names;
    // If every row is blank, the loop ends with m_headerRow equal to m_rows. The cursor then
    // starts past the end, so NextRow returns nothing.
    for (m_headerRow = 0; m_headerRow < m_rows; ++m_headerRow) {
        if (!ReadRow(m_headerRow, m_columns, names)) {
            *error = Error();
            return false;
        }
        if (std::any_of(names.cbegin(), names.cend(), [](const QString& name) { return !name.isEmpty(); })) {
            break;
        }
    }
    SetColumnNames(names);
    m_nextRow = m_headerRow + 1;
    return true;
}

bool TXlsSheetReader::ReadRow(quint32 row, qsizetype width, QStringList& cells) {
    cells.clear();
    cells.reserve(width);
    for (qsizetype column = 0; column < width; ++column) {
        FreeXL_CellValue value{};
        // Errors give the row one-based, as the sheet shows it: index 4 is reported as row 5.
        if (freexl_get_cell_value(m_handle, row, static_cast<unsigned short>(column), &value) != FREEXL_OK) {
            SetError(QStringLiteral("文件已损坏，第 %1 行无法读取").arg(row + 1));
            return false;
        }
        switch (value.type) {
            case FREEXL_CELL_INT:
                cells.append(QString::number(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                cells.append(TSheetCellText::Number(value.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME:
                cells.append(QString::fromUtf8(value.value.text_value));
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                // "yyyy-mm-dd hh:mm:ss": the time of day is dropped.
                cells.append(QString::fromUtf8(value.value.text_value).left(10));
                break;
            // Blank and other cells become empty text, so every later cell keeps its column
            // position.
            default:
                cells.append(QString());
                break;
        }
    }
    return true;
}

bool TXlsSheetReader::NextRow(QStringList& cells) {
    if (!Error().isEmpty() || ColumnNames().isEmpty() || m_nextRow >= m_rows) {
        return false;
    }
    // Reading stops at the narrower of the column-name count and the sheet's own width.
    const qsizetype width = std::min<qsizetype>(ColumnNames().size(), m_columns);
    if (!ReadRow(m_nextRow, width, cells)) {
        return false;
    }
    ++m_nextRow;
    FitRow(cells);
    return true;
}

qint64 TXlsSheetReader::RowCountHint() const {
    // Counts the rows below the header: with 100 rows and the header at index 2, 97 remain.
    return ColumnNames().isEmpty() ? 0 : static_cast<qint64>(m_rows) - m_headerRow - 1;
}

double TXlsSheetReader::Progress() const {
    // Gives the fraction of sheet rows passed, header and leading blanks included. An empty sheet
    // counts as done.
    return m_rows == 0 ? 1.0 : static_cast<double>(m_nextRow) / m_rows;
}
