/*
 * Builds a one-sheet spreadsheet file in the older binary format and fills it from a query's rows.
 * TBiffWorkbook gathers cell records in m_cells as Label, Number, Integer and Blank are called,
 * and it remembers the first problem met and how far the sheet extends. File puts a workbook part
 * before those records, wraps them in a sheet part, and packs the whole stream into a compound
 * document with a single stream, built by Container. WriteBiffFile drives this for a TQDQuery in
 * order: header entries, column captions, one line per row, footer entries, then an atomic save.
 */
#include "data/formats/BiffWorkbook.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <QtEndian>

#include "data/QDFun.h"
#include "data/dataset/QDQuery.h"

namespace {

void Put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void Put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Each record is its type and its body's length as two little-endian words, then the body; the
// length is cut to 16 bits, and a label's body here is at most 6 + 2 + 255 bytes.
void Record(QByteArray& out, quint16 type, const QByteArray& body) {
    Put16(out, type);
    Put16(out, static_cast<quint16>(body.size()));
    out.append(body);
}

QByteArray Bof(quint16 kind) {
    QByteArray body;
    Put16(body, 0x0500);  // the format's version
    Put16(body, kind);    // 0x0005 workbook part, 0x0010 worksheet
    Put16(body, 0x0DBB);
    Put16(body, 0x07CC);
    return body;
}

// The encoder is stateless, so each call starts afresh; ok turns false when any character has no
// GBK form, and the bytes are still returned then.
QByteArray Gbk(const QString& text, bool* ok) {
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    *ok = !encoder.hasError();
    return bytes;
}

// Special table values for an unused sector, the end of a chain and a sector holding the table
// itself; TCompoundFile reads 0xFFFFFFFE back as its end of chain.
constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEnd = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr int kSector = 512;

// One entry of the container's directory.
QByteArray DirectoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    // The name goes in as UTF-16 in the first 64 bytes, and the length at 64 counts a terminating
    // zero: "Book" gives 2 * (4 + 1) = 10. An empty name leaves those bytes zero, as the unused
    // entries need.
    QByteArray entry(128, '\0');
    if (!name.isEmpty()) {
        for (int i = 0; i < name.size(); ++i) {
            qToLittleEndian<quint16>(name[i].unicode(), entry.data() + 2 * i);
        }
        qToLittleEndian<quint16>(static_cast<quint16>(2 * (name.size() + 1)), entry.data() + 64);
    }
    entry[66] = static_cast<char>(type);
    entry[67] = 1;  // black
    qToLittleEndian<quint32>(kFree, entry.data() + 68);
    qToLittleEndian<quint32>(kFree, entry.data() + 72);
    // For the root, child 1 points at the second entry; start and size sit at 116 and 120, where
    // TCompoundFile::ReadStream reads them.
    qToLittleEndian<quint32>(child, entry.data() + 76);
    qToLittleEndian<quint32>(start, entry.data() + 116);
    qToLittleEndian<quint32>(size, entry.data() + 120);
    return entry;
}

// The compound document holding one stream named `name`.
QByteArray Container(const QString& name, QByteArray stream, QString* error) {
    // A stream shorter than this would belong in the small-stream area.
    if (stream.size() < 4096) {
        // Padding to exactly 4096 is enough, because the reader sends only sizes below its cutoff
        // to the small-stream area, and 4096 is the cutoff written at offset 56.
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    }
    // Layout: header, the table's sectors from 0, one directory sector, then the stream. The table
    // needs an entry for each of these, and a 512-byte sector holds 128, so fatSectors grows until
    // all fit. Example: a 10000-byte stream has 20 data sectors, and one table sector covers 1 + 1
    // + 20 = 22 entries.
    const qsizetype dataSectors = (stream.size() + kSector - 1) / kSector;
    qsizetype fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + 1 + dataSectors) {
        ++fatSectors;
    }
    // The header has 109 places for table sectors, and no further chain of places is written
    // (offset 68 stays end of chain), so 109 * 128 sectors, just under 7 MB in all, is the most
    // one file can take.
    if (fatSectors > 109) {
        if (error) {
            *error = QStringLiteral("导出的资料太多，不能写成一个文件");
        }
        return {};
    }
    QByteArray file(kSector, '\0');
    const unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, sizeof signature);
    qToLittleEndian<quint16>(0x003E, file.data() + 24);
    qToLittleEndian<quint16>(0x0003, file.data() + 26);
    qToLittleEndian<quint16>(0xFFFE, file.data() + 28);
    // Offsets 30 and 32 are read back by TCompoundFile::Open as the sector shift 9 (512-byte
    // sectors) and the small-sector shift 6.
    qToLittleEndian<quint16>(0x0009, file.data() + 30);
    qToLittleEndian<quint16>(0x0006, file.data() + 32);
    qToLittleEndian<quint32>(static_cast<quint32>(fatSectors), file.data() + 44);
    qToLittleEndian<quint32>(static_cast<quint32>(fatSectors), file.data() + 48);  // the directory
    // Offset 56 holds the size below which streams go to the small-stream area; offsets 60 and 68
    // say there is no small table and no further chain of table places.
    qToLittleEndian<quint32>(0x1000, file.data() + 56);
    qToLittleEndian<quint32>(kEnd, file.data() + 60);
    qToLittleEndian<quint32>(kEnd, file.data() + 68);
    // The header's places name the table sectors 0 to fatSectors - 1; the rest are marked free.
    for (int i = 0; i < 109; ++i) {
        qToLittleEndian<quint32>(i < fatSectors ? static_cast<quint32>(i) : kFree, file.data() + 76 + 4 * i);
    }
    // The allocation table: its own sectors, the directory, the stream's chain.
    QByteArray fat;
    for (qsizetype i = 0; i < fatSectors; ++i) {
        Put32(fat, kFatSector);
    }
    Put32(fat, kEnd);
    // The stream's chain: each data sector names the next and the last ends it. With one table
    // sector the stream starts at sector 2, and 20 data sectors run 2, 3, … 21.
    const quint32 first = static_cast<quint32>(fatSectors + 1);
    for (qsizetype i = 0; i < dataSectors; ++i) {
        Put32(fat, i + 1 < dataSectors ? first + static_cast<quint32>(i) + 1 : kEnd);
    }
    // The rest of the table's last sector is filled with free entries so the table ends on a
    // sector boundary.
    while (fat.size() < fatSectors * kSector) {
        Put32(fat, kFree);
    }
    file.append(fat);
    // Four 128-byte entries fill exactly one sector: the root, the stream and two empty entries.
    QByteArray directory = DirectoryEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    directory += DirectoryEntry(name, 2, kFree, first, static_cast<quint32>(stream.size()));
    directory += DirectoryEntry({}, 0, kFree, 0, 0);
    directory += DirectoryEntry({}, 0, kFree, 0, 0);
    file.append(directory);
    // The stream is padded to whole sectors, while its directory entry keeps the unpadded size.
    stream.append(QByteArray(dataSectors * kSector - stream.size(), '\0'));
    file.append(stream);
    return file;
}

}  // namespace

TBiffWorkbook::TBiffWorkbook(const QString& sheetName) : m_sheetName(sheetName) {}

// Cells out of range are dropped, and m_problem keeps only the first problem of any kind, so File
// fails later rather than here. Each body begins with row, column and format; m_rows and m_columns
// end one past the highest row and column used, for the dimensions record.
void TBiffWorkbook::Cell(quint16 type, int row, int column, const QByteArray& body, quint16 format) {
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns) {
        if (m_problem.isEmpty()) {
            m_problem = QStringLiteral("导出的资料超过了%1行或%2列").arg(MaxRows).arg(MaxColumns);
        }
        return;
    }
    QByteArray record;
    Put16(record, static_cast<quint16>(row));
    Put16(record, static_cast<quint16>(column));
    Put16(record, format);
    record.append(body);
    Record(m_cells, type, record);
    m_rows = std::max(m_rows, row + 1);
    m_columns = std::max(m_columns, column + 1);
}

// Text that cannot be fully encoded is recorded as a problem, but the label is still written; File
// will then return nothing.
void TBiffWorkbook::Label(int row, int column, const QString& text) {
    bool ok = false;
    QByteArray bytes = Gbk(text, &ok);
    if (!ok && m_problem.isEmpty()) {
        m_problem = QStringLiteral("“%1”中有不能保存的字符").arg(text);
    }
    // A label holds at most 255 bytes in this format: cut before the first
    // character that would not fit whole, never inside one.
    if (ok && bytes.size() > MaxLabelBytes) {
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        QByteArray kept;
        for (qsizetype at = 0; at < text.size();) {
            // A surrogate pair is encoded as one unit, so a character outside the basic plane is
            // never split. Example: 128 two-byte characters make 256 bytes, and the loop keeps 127
            // of them, 254 bytes.
            const qsizetype length = text[at].isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
            const QByteArray one = encoder.encode(QStringView(text).mid(at, length));
            if (kept.size() + one.size() > MaxLabelBytes) {
                break;
            }
            kept += one;
            at += length;
        }
        bytes = kept;
        // Counted once per label, however many characters were dropped.
        ++m_shortened;
    }
    QByteArray body;
    // The label body is the byte count as a word, then the GBK bytes, with no flag byte.
    Put16(body, static_cast<quint16>(bytes.size()));
    body.append(bytes);
    Cell(0x0204, row, column, body);
}

void TBiffWorkbook::Number(int row, int column, double value) {
    char bytes[8];
    qToLittleEndian(value, bytes);
    Cell(0x0203, row, column, QByteArray(bytes, 8));
}

void TBiffWorkbook::Integer(int row, int column, int value) {
    // Whole numbers up to 2^29 in magnitude as the compact form.
    if (value >= -(1 << 29) && value < (1 << 29)) {
        QByteArray body;
        // The value is shifted left two bits with 2 added; the range check keeps value * 4 inside
        // 32 bits. Example: 5 is stored as 5 * 4 + 2 = 22.
        Put32(body, static_cast<quint32>(value) * 4 + 2);
        Cell(0x027E, row, column, body);
    } else {
        // Larger magnitudes fall back to the eight-byte double, which holds any int exactly.
        Number(row, column, value);
    }
}

void TBiffWorkbook::Blank(int row, int column) {
    // A blank has no body beyond row, column and format.
    Cell(0x0201, row, column, {}, 0x0017);
}

// A problem from the cell calls stops the build here; otherwise Container can still fail, with its
// own message, when the stream is too large.
QByteArray TBiffWorkbook::File(QString* error) const {
    if (!m_problem.isEmpty()) {
        if (error) {
            *error = m_problem;
        }
        return {};
    }
    bool ok = false;
    // The sheet name is cut to 31 characters, so the length byte below, which counts GBK bytes, is
    // at most 62; a name that cannot be encoded, or is empty, becomes "Sheet1".
    QByteArray name = Gbk(m_sheetName.left(31), &ok);
    if (!ok || name.isEmpty()) {
        name = "Sheet1";
    }
    // The workbook part: its code page and the one sheet, whose place in the
    // stream follows from the part's own length.
    QByteArray globals;
    Record(globals, 0x0809, Bof(0x0005));
    QByteArray codepage;
    Put16(codepage, 936);
    Record(globals, 0x0042, codepage);
    QByteArray sheetEntry;
    Put32(sheetEntry, 0);  // filled in below
    Put16(sheetEntry, 0);
    sheetEntry.append(static_cast<char>(name.size()));
    sheetEntry.append(name);
    // The sheet entry's first four bytes say where the sheet part starts in the stream, which is
    // known only once the workbook part is complete. entryAt marks that place, four bytes past the
    // record's type and length, and it is filled after the end record with globals.size(), since
    // the sheet follows directly.
    const qsizetype entryAt = globals.size() + 4;
    Record(globals, 0x0085, sheetEntry);
    Record(globals, 0x000A, {});
    qToLittleEndian<quint32>(static_cast<quint32>(globals.size()), globals.data() + entryAt);

    QByteArray sheet;
    Record(sheet, 0x0809, Bof(0x0010));
    // Dimensions: first row, one past the last row, first column, one past the last column, then a
    // zero word; all are zero when no cell was written.
    QByteArray dimensions;
    Put16(dimensions, 0);
    Put16(dimensions, static_cast<quint16>(m_rows));
    Put16(dimensions, 0);
    Put16(dimensions, static_cast<quint16>(m_columns));
    Put16(dimensions, 0);
    Record(sheet, 0x0200, dimensions);
    // Cell records keep the order in which they were added; nothing sorts them.
    sheet.append(m_cells);
    Record(sheet, 0x000A, {});
    return Container(QStringLiteral("Book"), globals + sheet, error);
}

QString WriteBiffFile(const QString& file, TQDQuery* list, const QString& sheetName,
                      const QList<std::pair<QString, QString>>& columns, bool numbered,
                      const QList<TBiffEntry>& header, const QList<TBiffEntry>& footer, int* shortened) {
    if (!list || !list->Active()) {
        return QStringLiteral("没有数据源");
    }
    if (!list->HasRow(0)) {
        return QStringLiteral("没有数据");
    }
    TBiffWorkbook book(sheetName);
    // Writes the entries side by side from column shift. An entry with a caption takes two rows
    // (caption above value), one without takes one. The lambda returns the rows used, 0 when there
    // are no entries, so the table starts right below.
    const auto entries = [&book](const QList<TBiffEntry>& items, int row, int shift) {
        int used = 0;
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].caption.isEmpty()) {
                book.Label(row, i + shift, items[i].value);
                used = std::max(used, 1);
            } else {
                book.Label(row, i + shift, items[i].caption);
                book.Label(row + 1, i + shift, items[i].value);
                used = 2;
            }
        }
        return used;
    };
    // Example: a header with one captioned entry puts its caption on row 0, its value on row 1,
    // and the column captions on row 2.
    int row = entries(header, 0, 0);
    int column = 0;
    if (numbered) {
        book.Label(row, column++, QStringLiteral("序号"));
    }
    // fields holds each column's index in the list; a negative index marks an unknown field, whose
    // column is left blank on every row.
    QList<int> fields;
    for (const auto& [field, caption] : columns) {
        fields << list->FieldIndex(field);
        book.Label(row, column++, caption);
    }
    ++row;
    // Rows are read until HasRow fails; list row r lands on sheet row row, and the number column
    // shows r + 1.
    for (int r = 0; list->HasRow(r); ++r, ++row) {
        column = 0;
        if (numbered) {
            book.Integer(row, column++, r + 1);
        }
        for (const int index : fields) {
            const int at = column++;
            if (index < 0) {
                book.Blank(row, at);
                continue;
            }
            const TFieldKind kind = list->Field(index).kind;
            const QVariant value = list->RowValue(r, index);
            const QString text = list->RowText(r, index);
            // Blob fields become empty labels, and empty text or a null value becomes a blank
            // before the field's kind is looked at.
            if (kind == TFieldKind::Blob) {
                book.Label(row, at, QString());
            } else if (text.isEmpty() || value.isNull()) {
                book.Blank(row, at);
            } else if (kind == TFieldKind::Integer) {
                book.Integer(row, at, value.toInt());
            } else if (kind == TFieldKind::Float) {
                book.Number(row, at, value.toDouble());
            } else {
                book.Label(row, at, text);
            }
        }
    }
    // The footer follows the last data row at once and moves one column right when numbered, so it
    // lines up under the data columns.
    entries(footer, row, numbered ? 1 : 0);
    QString error;
    const QByteArray bytes = book.File(&error);
    if (bytes.isEmpty()) {
        return error;
    }
    // The file is made anew and on the disk, with its folder entry, before
    // anyone is told it is there; a failed write leaves an older file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit() ||
        !QDFun::SyncFolder(QFileInfo(file).absolutePath())) {
        return QStringLiteral("文件不能写入：") + file;
    }
    // The count is handed back only after a successful write.
    if (shortened) {
        *shortened = book.Shortened();
    }
    return {};
}

QString BiffExportedMessage(const QString& file, int shortened) {
    QString message = QStringLiteral("数据成功导出到：") + file;
    // The notice about cut labels appears only when at least one was shortened.
    if (shortened > 0) {
        message += QStringLiteral("\n有%1项文字超过了%2个字节，已在完整的字处截短")
                       .arg(shortened)
                       .arg(TBiffWorkbook::MaxLabelBytes);
    }
    return message;
}
