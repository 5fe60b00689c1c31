/*
 * Reads a BIFF5 or BIFF8 workbook out of a compound file in one go. ReadGlobals walks the
 * workbook-wide records for the shared strings, the cell formats that show dates and the offset of
 * the first worksheet, and ReadSheet turns that sheet's cell records into texts in m_cells. Start
 * sorts the cells by row and column and takes the first row holding any text as the column names.
 * NextRow then hands out each row number in turn through TakeRow, which moves texts out as it
 * passes, so rows the file skips come back empty.
 */
#include "data/formats/XlsSheetReader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>

#include "data/formats/BiffPieces.h"
#include "data/formats/BiffText.h"
#include "data/formats/CompoundFile.h"
#include "data/formats/SheetCellText.h"

namespace {

const QString kDamaged = QStringLiteral("文件已损坏，或不是 Excel 97-2003 工作簿");
const QString kPassword = QStringLiteral("文件设有密码（已加密），无法读取");
const QString kNoSheet = QStringLiteral("工作簿中没有工作表");

// Sheets of this format end at column IV.
constexpr quint16 kColumns = 256;
// Larger files than this are no workbook a person saved by hand.
constexpr qint64 kLargestFile = qint64(1) << 29;

// Record type numbers; every record starts with a two-byte type and a two-byte body length.
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kCodePage = 0x0042,
    kDateMode = 0x0022,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kLabelSst = 0x00FD,
    kLabel = 0x0204,
    kRString = 0x00D6,
    kNumber = 0x0203,
    kRk = 0x027E,
    kMulRk = 0x00BD,
    kFormula = 0x0006,
    kString = 0x0207,
    kBoolErr = 0x0205,
};

// Little-endian reads with no bounds check: every caller first makes sure the body holds the bytes
// at that offset.
quint16 U16(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 U32(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

double F64(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<double>(bytes.data() + at);
}

// The packed number form: a whole number or the top half of a double,
// either perhaps in hundredths.
double RkValue(quint32 rk) {
    // Bit 1 picks the kind: a signed 30-bit whole number taken by a shift that keeps the sign, or
    // the 30 high bits of a double whose low half is zero; bit 0 divides by 100. E.g. (500 << 2) |
    // 3 reads as 500, then 5.
    double value = 0;
    if (rk & 2) {
        value = static_cast<double>(static_cast<qint32>(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

QString ErrorText(quint8 code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        case 0x2A:
            return QStringLiteral("#N/A");
        default:
            return {};
    }
}

// One record: its type, body and where the next one starts.
struct TRecord {
    quint16 Type = 0;
    QByteArrayView Body;
    qsizetype Next = 0;
};

// False when the four-byte head or the body it announces would run past the stream; e.g. at 90 of
// 100 bytes a length of 8 needs 102 bytes.
bool RecordAt(QByteArrayView stream, qsizetype at, TRecord* record) {
    if (at < 0 || stream.size() - at < 4) {
        return false;
    }
    const quint16 length = U16(stream, at + 2);
    if (stream.size() - at - 4 < length) {
        return false;
    }
    record->Type = U16(stream, at);
    record->Body = stream.sliced(at + 4, length);
    record->Next = at + 4 + length;
    return true;
}

// The parts of a workbook the first sheet's cells need.
struct TGlobals {
    // Shared strings in table order, for the indexes LABELSST records give.
    std::vector<QString> Strings;
    // Per XF index, the position cells name in their xf field, whether that format shows a date.
    std::vector<bool> DateXfs;
    qsizetype SheetAt = -1;
};

// A record with the CONTINUE records that follow it.
TBiffPieces Continued(QByteArrayView stream, TRecord& record) {
    // Moves record.Next past the CONTINUE records it takes in, so the caller's walk resumes after
    // them instead of reading them as records of their own.
    TBiffPieces pieces(record.Body);
    TRecord next;
    while (RecordAt(stream, record.Next, &next) && next.Type == kContinue) {
        pieces.Add(next.Body);
        record.Next = next.Next;
    }
    return pieces;
}

QString ReadGlobals(QByteArrayView stream, TBiffText& text, TGlobals* globals) {
    TRecord record;
    // The globals start with a BOF whose first two bytes give the version; only 0x0600, which sets
    // Biff8, and 0x0500 are read.
    if (!RecordAt(stream, 0, &record) || record.Type != kBof || record.Body.size() < 4) {
        return kDamaged;
    }
    const quint16 version = U16(record.Body, 0);
    if (version != 0x0600 && version != 0x0500) {
        return kDamaged;
    }
    text.Biff8 = version == 0x0600;
    // Custom FORMAT ids and whether each shows a date; XF records are resolved against them only
    // after the walk, so the order of FORMAT and XF records does not matter.
    QHash<int, bool> customFormats;
    std::vector<quint16> xfFormats;
    qsizetype firstSheet = -1;
    qsizetype anySheet = -1;
    qsizetype at = record.Next;
    bool ok = true;
    while (RecordAt(stream, at, &record) && record.Type != kEof) {
        const QByteArrayView body = record.Body;
        switch (record.Type) {
            case kFilePass:
                return kPassword;
            case kCodePage:
                if (body.size() >= 2) {
                    text.SetCodePage(U16(body, 0));
                }
                break;
            case kDateMode:
                text.Date1904 = body.size() >= 2 && U16(body, 0) == 1;
                break;
            case kFormat:
                if (body.size() >= 2) {
                    // The code follows the two-byte format id; a code that fails to decode is left
                    // out, so that id falls back to the built-in table.
                    const QString code = text.String(body.sliced(2), !text.Biff8, &ok);
                    if (ok) {
                        customFormats.insert(U16(body, 0), TSheetCellText::IsDateFormatCode(code));
                    }
                }
                break;
            case kXf:
                if (body.size() >= 4) {
                    // Bytes 2..3 hold the format id; XF records are pushed in file order, which is
                    // the index cells give.
                    xfFormats.push_back(U16(body, 2));
                }
                break;
            case kBoundSheet:
                if (body.size() >= 6) {
                    // Bytes 0..3 give the stream offset of the sheet's BOF and byte 5 its type, 0
                    // for a worksheet. Without any worksheet the first sheet listed of any type is
                    // read.
                    const qsizetype offset = U32(body, 0);
                    if (anySheet < 0) {
                        anySheet = offset;
                    }
                    // Charts, macro and dialog sheets hold no table.
                    if (firstSheet < 0 && static_cast<quint8>(body[5]) == 0) {
                        firstSheet = offset;
                    }
                }
                break;
            case kSst: {
                TBiffPieces pieces = Continued(stream, record);
                quint32 total = 0, unique = 0;
                if (!pieces.Long(&total) || !pieces.Long(&unique)) {
                    return kDamaged;
                }
                // Each string takes three bytes at least: the count only
                // sizes the list up to what the record can hold.
                globals->Strings.reserve(std::min<qint64>(unique, stream.size() / 3));
                QString one;
                // Reading stops at the record's end even when the unique count promised more, so a
                // false count cannot run the loop on; a LABELSST index past the strings read is
                // refused in ReadSheet.
                for (quint32 i = 0; i < unique && !pieces.AtEnd(); ++i) {
                    if (!text.String(pieces, false, &one)) {
                        return kDamaged;
                    }
                    globals->Strings.push_back(one);
                }
                break;
            }
            default:
                break;
        }
        at = record.Next;
    }
    globals->SheetAt = firstSheet >= 0 ? firstSheet : anySheet;
    if (globals->SheetAt < 0) {
        return kNoSheet;
    }
    globals->DateXfs.reserve(xfFormats.size());
    for (const quint16 format : xfFormats) {
        const auto custom = customFormats.constFind(format);
        globals->DateXfs.push_back(custom != customFormats.cend() ? custom.value()
                                                                  : TSheetCellText::IsDateFormatId(format));
    }
    return {};
}

// Walks the records from the sheet's BOF to its matching EOF, appending each non-empty cell in
// file order; returns an empty text on success, else the reason it stopped.
QString ReadSheet(QByteArrayView stream, TBiffText& text, const TGlobals& globals,
                  std::vector<TXlsSheetReader::TCell>* cells) {
    TRecord record;
    if (!RecordAt(stream, globals.SheetAt, &record) || record.Type != kBof) {
        return kDamaged;
    }
    // Empty texts and columns past IV are never stored, so m_cells holds only cells with something
    // to show.
    const auto add = [cells](quint16 row, quint16 column, QString value) {
        if (column < kColumns && !value.isEmpty()) {
            cells->push_back({row, column, std::move(value)});
        }
    };
    // A number whose XF shows a date becomes yyyy-mm-dd; an XF index past the table, or a serial
    // DateFromSerial refuses, is written as a plain number.
    const auto number = [&](quint16 row, quint16 column, quint16 xf, double value) {
        QString shown;
        if (xf < globals.DateXfs.size() && globals.DateXfs[xf]) {
            shown = TSheetCellText::DateFromSerial(value, text.Date1904);
        }
        add(row, column, shown.isEmpty() ? TSheetCellText::Number(value) : shown);
    };
    // A formula's text result comes in the STRING record after it.
    std::optional<std::pair<quint16, quint16>> pendingString;
    // Charts inside the sheet are substreams of their own.
    int depth = 1;
    qsizetype at = record.Next;
    bool ok = true;
    // depth counts open BOF records: 1 for the sheet itself, more inside an embedded chart, so
    // only the sheet's own EOF ends the loop.
    while (depth > 0) {
        if (!RecordAt(stream, at, &record)) {
            // The file ends before the sheet does.
            return kDamaged;
        }
        QByteArrayView body = record.Body;
        const quint16 row = body.size() >= 2 ? U16(body, 0) : 0;
        const quint16 column = body.size() >= 4 ? U16(body, 2) : 0;
        const quint16 xf = body.size() >= 6 ? U16(body, 4) : 0;
        if (record.Type == kBof) {
            ++depth;
        } else if (record.Type == kEof) {
            --depth;
        } else if (depth > 1) {
            // Nothing of an embedded chart is a cell.
        } else if (record.Type == kLabelSst) {
            if (body.size() < 10) {
                return kDamaged;
            }
            const quint32 index = U32(body, 6);
            if (index >= globals.Strings.size()) {
                return kDamaged;
            }
            add(row, column, globals.Strings[index]);
        } else if (record.Type == kLabel || record.Type == kRString) {
            if (body.size() < 8) {
                return kDamaged;
            }
            QString value = text.String(body.sliced(6), false, &ok);
            if (!ok) {
                return kDamaged;
            }
            add(row, column, std::move(value));
        } else if (record.Type == kNumber) {
            if (body.size() < 14) {
                return kDamaged;
            }
            number(row, column, xf, F64(body, 6));
        } else if (record.Type == kRk) {
            if (body.size() < 10) {
                return kDamaged;
            }
            number(row, column, xf, RkValue(U32(body, 6)));
        } else if (record.Type == kMulRk) {
            // MULRK holds row and first column, six bytes (XF, RK) per cell and a two-byte last
            // column, so the body is 6 + 6n bytes; e.g. 24 bytes hold three cells.
            if (body.size() < 6 || (body.size() - 6) % 6 != 0) {
                return kDamaged;
            }
            const qsizetype count = (body.size() - 6) / 6;
            for (qsizetype i = 0; i < count && column + i < kColumns; ++i) {
                number(row, static_cast<quint16>(column + i), U16(body, 4 + 6 * i),
                       RkValue(U32(body, 6 + 6 * i)));
            }
        } else if (record.Type == kFormula) {
            if (body.size() < 20) {
                return kDamaged;
            }
            // A STRING record only belongs to the formula right before it; a position left by an
            // earlier formula must not receive it.
            pendingString.reset();
            // Bytes 6..13 hold the result: a double unless bytes 12..13 are 0xFFFF, in which case
            // byte 6 tells string (0, its text in the next STRING record), boolean (1) or error
            // (2), with the value in byte 8; any other tag adds nothing.
            if (U16(body, 12) != 0xFFFF) {
                number(row, column, xf, F64(body, 6));
            } else if (body[6] == 0) {
                pendingString = std::make_pair(row, column);
            } else if (body[6] == 1) {
                add(row, column, body[8] ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (body[6] == 2) {
                add(row, column, ErrorText(static_cast<quint8>(body[8])));
            }
        } else if (record.Type == kString) {
            // The text is read even when no formula waits for it, so a damaged STRING record still
            // fails the file.
            TBiffPieces pieces = Continued(stream, record);
            QString value;
            if (!text.String(pieces, false, &value)) {
                return kDamaged;
            }
            if (pendingString) {
                add(pendingString->first, pendingString->second, std::move(value));
                pendingString.reset();
            }
        } else if (record.Type == kBoolErr) {
            if (body.size() < 8) {
                return kDamaged;
            }
            const quint8 value = static_cast<quint8>(body[6]);
            // BOOLERR: byte 6 is the value, byte 7 tells a boolean (0) from an error code.
            if (body[7] == 0) {
                add(row, column, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else {
                add(row, column, ErrorText(value));
            }
        }
        at = record.Next;
    }
    return {};
}

}  // namespace

std::unique_ptr<TSheetReader> TXlsSheetReader::Open(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("文件无法打开：%1").arg(file.errorString());
        return nullptr;
    }
    if (file.size() > kLargestFile) {
        *error = kDamaged;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        *error = QStringLiteral("文件无法读取：%1").arg(file.errorString());
        return nullptr;
    }
    return FromBytes(bytes, error);
}

std::unique_ptr<TSheetReader> TXlsSheetReader::FromBytes(const QByteArray& file, QString* error) {
    std::unique_ptr<TXlsSheetReader> reader(new TXlsSheetReader());
    if (!reader->Start(file, error)) {
        return nullptr;
    }
    return reader;
}

bool TXlsSheetReader::Start(const QByteArray& file, QString* error) {
    TCompoundFile container;
    QByteArray stream;
    if (!container.Open(file) ||
        !container.ReadStream({QStringLiteral("Workbook"), QStringLiteral("Book")}, &stream)) {
        // A workbook saved with a password in the newer format is a compound
        // file too, holding the encrypted package instead of a workbook.
        *error = container.ReadStream({QStringLiteral("EncryptedPackage")}, &stream) ? kPassword : kDamaged;
        return false;
    }
    TBiffText text;
    TGlobals globals;
    *error = ReadGlobals(stream, text, &globals);
    if (error->isEmpty()) {
        *error = ReadSheet(stream, text, globals, &m_cells);
    }
    if (!error->isEmpty()) {
        return false;
    }
    // Cells come row by row as written; a file that mixes them up is put in
    // order, the later of two cells in one place winning.
    const auto before = [](const TCell& a, const TCell& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
    };
    if (!std::is_sorted(m_cells.cbegin(), m_cells.cend(), before)) {
        std::stable_sort(m_cells.begin(), m_cells.end(), before);
    }
    // A sheet without text opens with no column names: NextRow returns false at once, RowCountHint
    // gives 0 and Progress 1.
    if (m_cells.empty()) {
        return true;
    }
    // Blank rows above the column names do not belong to the table.
    m_headerRow = m_cells.front().Row;
    m_lastRow = m_cells.back().Row;
    // In order, the header's cells come first and its last is the widest.
    size_t headerCells = 0;
    while (headerCells < m_cells.size() && m_cells[headerCells].Row == m_headerRow) {
        ++headerCells;
    }
    const quint16 widest = m_cells[headerCells - 1].Column;
    QStringList names;
    TakeRow(m_headerRow, widest + 1, names);
    SetColumnNames(names);
    // File rows count from 0: names in file row 0 give HeaderRow 1, as spreadsheets number it, and
    // the first data row is file row 1.
    SetHeaderRow(qint64(m_headerRow) + 1);
    m_nextRow = m_headerRow + 1;
    return true;
}

// m_nextCell only moves forward, so each cell is visited once over the whole read and rows must be
// asked for in rising order; cells of rows already passed are skipped and cells at or past the
// width dropped.
void TXlsSheetReader::TakeRow(quint32 row, qsizetype width, QStringList& cells) {
    cells.clear();
    cells.resize(width);
    while (m_nextCell < m_cells.size() && m_cells[m_nextCell].Row <= row) {
        TCell& cell = m_cells[m_nextCell++];
        if (cell.Row == row && cell.Column < width) {
            cells[cell.Column] = std::move(cell.Text);
        }
    }
}

// Every row number after the header up to the last row with a cell is handed out, those without
// cells as empty rows.
bool TXlsSheetReader::NextRow(QStringList& cells) {
    if (ColumnNames().isEmpty() || m_nextRow > m_lastRow) {
        return false;
    }
    TakeRow(m_nextRow, ColumnNames().size(), cells);
    ++m_nextRow;
    return true;
}

qint64 TXlsSheetReader::RowCountHint() const {
    // Both numbers count from 0: header in row 0 and last cell in row 10 give 10 data rows.
    return ColumnNames().isEmpty() ? 0 : static_cast<qint64>(m_lastRow) - m_headerRow;
}

double TXlsSheetReader::Progress() const {
    if (ColumnNames().isEmpty() || m_nextRow > m_lastRow) {
        return 1.0;
    }
    // E.g. next row 5 with rows up to 9 gives 5 / 10 = 0.5, the header and rows before 5 counting
    // as consumed.
    return static_cast<double>(m_nextRow) / (static_cast<double>(m_lastRow) + 1);
}
