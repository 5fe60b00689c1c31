/*
 * Tests TSheetReader and TSheetCellText on .xlsx, .xls and .csv input. Fixture files are opened
 * and compared cell by cell. Other workbooks are built in memory so that single bytes can be
 * placed or broken: zip entries through minizip, and binary workbooks record by record inside a
 * hand-made compound document. Every reading test takes the same path: Open returns a reader, or
 * null with a reason in the error text. ColumnNames then gives the names, and NextRow hands out
 * rows until it returns false, after which an empty Error tells a clean end from damage.
 */
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "data/formats/SheetCellText.h"
#include "data/formats/SheetReader.h"
#include "tests/support/TestDatabase.h"

namespace {

using TRows = QList<QStringList>;

// Fixtures live in the sheets folder of the shared test data.
QString Fixture(const QString& name) {
    return FixturePath(QStringLiteral("sheets/") + name);
}

// A row of `width` empty cells, the shape the reader gives a row the file leaves out or leaves
// empty.
QStringList Blank(int width) {
    return QStringList(width, QString());
}

// The sheet's first row names shared strings 0 and 1, which become the column names, and its
// second row names 2 and 3, the first data row.
const QByteArray TwoRowsOfSharedStrings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>"
    "</sheetData></worksheet>";

// A one-sheet workbook with the shared-string entry given (none when empty),
// whose two rows show shared strings 0 and 1, then 2 and 3, unless another
// worksheet is given.
bool WriteWorkbook(const QString& path, const QByteArray& sharedStrings,
                   const QByteArray& sheet = TwoRowsOfSharedStrings) {
    // The package relationships point at the workbook, whose own relationships point at the single
    // worksheet.
    QList<QPair<const char*, QByteArray>> entries{
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
         "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    // With no shared-string table the workbook has no entry for one at all, which the "no shared
    // strings at all" row relies on.
    if (!sharedStrings.isEmpty()) {
        entries.append({"xl/sharedStrings.xml", sharedStrings});
    }
    // APPEND_STATUS_CREATE makes a new archive at the path.
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        // Once a step fails, `ok &&` skips the remaining entries, but the loop still ends and the
        // archive is still closed below.
        ok = ok &&
             zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) ==
                 ZIP_OK &&
             zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    // Closing comes first so that the file is closed even when an entry failed, and both must
    // succeed for true.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// qToLittleEndian writes the bytes low first whatever the host order.
QByteArray Le16(quint16 value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Le32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Eight bytes, the double's bit pattern in little-endian order.
QByteArray LeDouble(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Each record is its type, then its body length as 16 bits, then the body.
QByteArray Record(quint16 type, const QByteArray& body) {
    return Le16(type) + Le16(static_cast<quint16>(body.size())) + body;
}

// A string as the newer workbooks store it: two bytes a character.
QByteArray Wide(const QString& text) {
    // The count is in UTF-16 units, and the flag byte 1 marks two bytes a character. For example,
    // "日期" gives count 2, the flag, then four bytes.
    QByteArray bytes = Le16(static_cast<quint16>(text.size())) + '\x01';
    for (const QChar c : text) {
        bytes += Le16(c.unicode());
    }
    return bytes;
}

// A cell record starts with its row, its column and its XF index, all 16 bits, before the kind's
// own value.
QByteArray Cell(quint16 type, quint16 row, quint16 column, quint16 xf, const QByteArray& value) {
    return Record(type, Le16(row) + Le16(column) + Le16(xf) + value);
}

// A compound document holding `stream` as its workbook: in sectors of its
// own, or (small) in the small-stream area of the root entry.
QByteArray Container(const QByteArray& stream, bool small) {
    // End closes a sector chain, Free marks an unused slot and FatSector marks a sector holding
    // the table itself.
    constexpr quint32 End = 0xFFFFFFFE, Free = 0xFFFFFFFF, FatSector = 0xFFFFFFFD;
    // Pads up to the next multiple of unit. A 100-byte array with unit 64 gains 28 bytes and
    // becomes 128; the outer modulo keeps a size that is already a multiple unchanged.
    const auto pad = [](QByteArray bytes, qsizetype unit, char fill) {
        bytes.append(QByteArray((unit - bytes.size() % unit) % unit, fill));
        return bytes;
    };
    // The header is 512 bytes, and the sectors that follow are numbered from 0 just after it.
    QByteArray header(512, '\0');
    std::memcpy(header.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.replace(24, 10, Le16(0x3E) + Le16(3) + Le16(0xFFFE) + Le16(9) + Le16(6));
    header.replace(44, 8, Le32(1) + Le32(1));  // one table sector; the directory in sector 1
    // The 4096 here is matched by readsEveryKindOfXlsCell, which keeps a small stream under 4096
    // bytes and pads the other to exactly 4096. The field after it names sector 2, where the mini
    // table is placed when small, with one sector of it.
    header.replace(56, 20, Le32(4096) + Le32(small ? 2 : End) + Le32(small ? 1 : 0) + Le32(End) + Le32(0));
    // Of the header's 109 table-sector slots, the first names sector 0, where the table is put,
    // and the rest are Free.
    for (int i = 0; i < 109; ++i) {
        header.replace(76 + 4 * i, 4, Le32(i == 0 ? 0 : Free));
    }
    // Sector 0 is the table and sector 1 the directory, a chain of one.
    QList<quint32> fat{FatSector, End};
    QByteArray miniFat;
    QByteArray data = stream;
    // A small stream is cut into 64-byte pieces chained in the mini table, which takes sector 2.
    // The padded stream becomes the root entry's data, stored in ordinary sectors like any other
    // stream.
    if (small) {
        fat << End;
        // Rounds up: a 1000-byte stream needs 16 pieces, chained 0→1…15→End, and its data is
        // padded to 1024 bytes.
        const qsizetype minis = (stream.size() + 63) / 64;
        for (qsizetype i = 0; i < minis; ++i) {
            miniFat += Le32(i + 1 < minis ? static_cast<quint32>(i + 1) : End);
        }
        miniFat = pad(miniFat, 512, '\xFF');
        data = pad(stream, 64, '\0');
    }
    // The data's sectors start right after those already in the table: 2, or 3 when the mini table
    // is present.
    const quint32 first = static_cast<quint32>(fat.size());
    // Each data sector points at the next and the last at End. For example, 4096 bytes from sector
    // 2 give 2→3…8→9, then End.
    const qsizetype sectors = (data.size() + 511) / 512;
    for (qsizetype i = 0; i < sectors; ++i) {
        fat << (i + 1 < sectors ? first + static_cast<quint32>(i) + 1 : End);
    }
    QByteArray table;
    for (const quint32 next : fat) {
        table += Le32(next);
    }
    // Unused table slots are filled with 0xFF bytes, which read as Free.
    table = pad(table, 512, '\xFF');
    // A 128-byte directory entry: the name in UTF-16, its length in bytes including the terminator
    // (2 × 11 for "Workbook"), the type, and three links of which only the child is set. The start
    // sector and size sit at 116.
    const auto entry = [](const QString& name, char type, quint32 child, quint32 start, quint32 size) {
        QByteArray bytes(128, '\0');
        for (qsizetype i = 0; i < name.size(); ++i) {
            bytes.replace(2 * i, 2, Le16(name.at(i).unicode()));
        }
        bytes.replace(64, 2, Le16(static_cast<quint16>(2 * (name.size() + 1))));
        bytes[66] = type;
        bytes.replace(68, 12, Le32(Free) + Le32(Free) + Le32(child));
        bytes.replace(116, 8, Le32(start) + Le32(size));
        return bytes;
    };
    // The root's child is entry 1, the workbook. When small, the root holds the padded data from
    // `first` and the workbook starts at piece 0 of it, with its true size. Otherwise the root
    // holds nothing and the workbook starts at `first`.
    QByteArray directory =
        entry(QStringLiteral("Root Entry"), 5, 1, small ? first : End, small ? data.size() : 0) +
        entry(QStringLiteral("Workbook"), 2, Free, small ? 0 : first, static_cast<quint32>(stream.size()));
    directory = pad(directory, 512, '\0');
    // Sector order in the file: table (0), directory (1), mini table (2, only when small), then
    // the data.
    return header + table + directory + miniFat + pad(data, 512, '\0');
}

// A workbook with a cell of every kind the reader knows, written as a
// spreadsheet program does: shared text split over a CONTINUE record that
// switches from one byte a character to two, packed numbers and hundredths,
// a formula's text in the record after it, dates under a built-in and an
// own format, and a chart inside the sheet whose text is no cell.
QByteArray EveryCellKind() {
    // The same twelve zero bytes follow the version in each stream-opening record. Only the second
    // field differs between the globals, the sheet and the chart below.
    const QByteArray bof = Le16(0x0600) + Le16(0x0005) + QByteArray(12, '\0');
    QByteArray globals = Record(0x0809, bof);
    globals += Record(0x0042, Le16(1200));
    // Format 164 carries the Chinese date code that recognisesDateFormats also counts as a date.
    globals += Record(0x041E, Le16(164) + Wide(QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")));
    // Sixteen plain XF records fill indexes 0 to 15, so the cells' xf 15 is the last plain one,
    // and the two after take indexes 16 and 17.
    for (int i = 0; i < 16; ++i) {
        globals += Record(0x00E0, Le16(0) + Le16(0) + QByteArray(16, '\0'));
    }
    globals += Record(0x00E0, Le16(0) + Le16(164) + QByteArray(16, '\0'));  // 16: own date format
    globals += Record(0x00E0, Le16(0) + Le16(14) + QByteArray(16, '\0'));   // 17: built-in date
    // The +4 skips the record's type and length, so sheetAt is the first body byte, where the four
    // bytes later overwritten with the sheet's offset begin.
    const qsizetype sheetAt = globals.size() + 4;
    globals += Record(0x0085, Le32(0) + Le16(0) + QByteArray("\x02\x00", 2) + "S1");
    // "abc" in the record, "档案" in the CONTINUE after it.
    globals +=
        Record(0x00FC, Le32(5) + Le32(5) + Wide(QStringLiteral("档号")) + Wide(QStringLiteral("题名")) +
                           Wide(QStringLiteral("备注")) + Le16(5) + '\x00' + "abc");
    // The shared table declares five strings, indexes 0 to 4. Its last entry before this record
    // declares 5 characters but holds only "abc". This record's first byte switches to two bytes a
    // character for the two of 档案, making string 3 "abc档案". String 4, "z", follows in one byte a
    // character.
    globals += Record(0x003C, QByteArray(1, '\x01') + Le16(0x6863) + Le16(0x6848) + Le16(1) + '\x00' + "z");
    globals += Record(0x000A, {});
    // With every globals record written, their size is where the sheet starts in globals + sheet,
    // so the sheet record gets that offset.
    globals.replace(sheetAt, 4, Le32(static_cast<quint32>(globals.size())));

    QByteArray sheet = Record(0x0809, Le16(0x0600) + Le16(0x0010) + QByteArray(12, '\0'));
    // Row 0 holds the column names: shared strings 0 to 2 and a label, matching the expected
    // ColumnNames.
    sheet += Cell(0x00FD, 0, 0, 15, Le32(0));
    sheet += Cell(0x00FD, 0, 1, 15, Le32(1));
    sheet += Cell(0x00FD, 0, 2, 15, Le32(2));
    sheet += Cell(0x0204, 0, 3, 15, Wide(QStringLiteral("日期")));
    sheet += Cell(0x00FD, 1, 0, 15, Le32(3));
    // 42 sits above two flag bits and reads back as "42".
    sheet += Cell(0x027E, 1, 1, 15, Le32((42 << 2) | 2));
    // Several packed numbers in one record: row 1 from column 2 to the last column, 3. 123450 with
    // flags 3 reads as hundredths, 1234.5. 45047 under xf 17, the built-in date, reads as
    // 2023-05-01.
    sheet += Record(0x00BD, Le16(1) + Le16(2) + Le16(15) + Le32((123450 << 2) | 3) + Le16(17) +
                                Le32((45047 << 2) | 2) + Le16(3));
    // A formula result ending in 0xFFFF takes its text from the record after it, "算出的文字". The 2.5
    // formula below stores the plain double instead.
    const QByteArray textResult = QByteArray(1, '\0') + QByteArray(5, '\0') + Le16(0xFFFF);
    sheet += Cell(0x0006, 2, 0, 15, textResult + Le16(0) + Le32(0) + Le16(0));
    sheet += Record(0x0207, Wide(QStringLiteral("算出的文字")));
    sheet += Cell(0x0006, 2, 1, 15, LeDouble(2.5) + Le16(0) + Le32(0) + Le16(0));
    // The value 1 reads as TRUE.
    sheet += Cell(0x0205, 2, 2, 15, QByteArray("\x01\x00", 2));
    // 45000 under xf 16, the own format 164, reads as 2023-03-15, 47 days before the 45047 above.
    sheet += Cell(0x0203, 2, 3, 16, LeDouble(45000));
    // A chart inside the sheet: the expected rows show neither its row-5 text nor an end of the
    // sheet at its own end record, so reading goes on with row 3 after it.
    sheet += Record(0x0809, Le16(0x0600) + Le16(0x0020) + QByteArray(12, '\0'));
    sheet += Cell(0x0204, 5, 0, 15, Wide(QStringLiteral("图表里的字")));
    sheet += Record(0x000A, {});
    // String 4, "z", then a rich-text label whose trailing run count is 0.
    sheet += Cell(0x00FD, 3, 0, 15, Le32(4));
    sheet += Cell(0x00D6, 3, 1, 15, Wide(QStringLiteral("富文本")) + Le16(0));
    // An error result, expected as "#N/A". Row 3 has no cell in column 3, so that column comes out
    // empty.
    const QByteArray errorResult = QByteArray("\x02\x00\x2A", 3) + QByteArray(3, '\0') + Le16(0xFFFF);
    sheet += Cell(0x0006, 3, 2, 15, errorResult + Le16(0) + Le32(0) + Le16(0));
    sheet += Record(0x000A, {});
    return globals + sheet;
}

// A worksheet of one row of inline column names "c1", "c2" … and one data
// row whose cells name the shared strings given by their indexes as
// written; an empty index is a formatted cell without a value.
QByteArray SheetNamingStrings(const QList<QByteArray>& indexes) {
    // For example, indexes {"1", ""} give names c1, c2 and a data row whose first cell names
    // string 1 and whose second is empty. Cells carry no position, so the reader places them by
    // order.
    QByteArray names;
    QByteArray cells;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        names += "<c t=\"inlineStr\"><is><t>c" + QByteArray::number(i + 1) + "</t></is></c>";
        cells += indexes.at(i).isEmpty() ? QByteArray("<c s=\"1\" t=\"s\"/>")
                                         : "<c t=\"s\"><v>" + indexes.at(i) + "</v></c>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
           "<row r=\"1\">" +
           names + "</row><row r=\"2\">" + cells + "</row></sheetData></worksheet>";
}

QByteArray SharedStrings(const QByteArray& items) {
    // Wraps the given items in a table root, with no count attributes.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           items + "</sst>";
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // The write must take the whole content, or the file counts as not written.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Pages of address space this process holds now.
qint64 AddressSpace() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Returns the first field of /proc/self/statm times 4096, or -1 when the file cannot be
    // opened, which the caller's check for a value above 0 rejects.
    return statm.readAll().split(' ').value(0).toLongLong() * 4096;
}

}  // namespace

class TSheetReaderTest : public QObject {
    Q_OBJECT

private slots:
    void readsCellsAsTheUserSawThem_data();
    void readsCellsAsTheUserSawThem();
    void refusesFilesItCannotRead_data();
    void refusesFilesItCannotRead();
    void choosesTheKindByTheTrimmedExtensionInAnyCase_data();
    void choosesTheKindByTheTrimmedExtensionInAnyCase();
    void stopsWithAReasonAtADamagedRow();
    void handsOutAFarJumpAsBlankRowsOneByOne();
    void readsInAnotherThreadThanTheOneThatOpened_data();
    void readsInAnotherThreadThanTheOneThatOpened();
    void statesRowCountAndProgress_data();
    void statesRowCountAndProgress();
    void writesNumbersWithoutExponents_data();
    void writesNumbersWithoutExponents();
    void turnsSerialDaysIntoDates_data();
    void turnsSerialDaysIntoDates();
    void recognisesDateFormats_data();
    void recognisesDateFormats();
    void readsEveryShapeOfSharedStrings_data();
    void readsEveryShapeOfSharedStrings();
    void handsOutEachCellItsOwnSharedString_data();
    void handsOutEachCellItsOwnSharedString();
    void refusesACellNamingAMissingSharedString_data();
    void refusesACellNamingAMissingSharedString();
    void readsEveryKindOfXlsCell_data();
    void readsEveryKindOfXlsCell();
    void refusesADamagedXlsWithoutFailing_data();
    void refusesADamagedXlsWithoutFailing();
    void refusesEveryInputThatOnceFailedTheXlsReader();
    void refusesBytesThatAreNoTextAsCsv_data();
    void refusesBytesThatAreNoTextAsCsv();
    void believesNoUnpackedSizeTheFileCannotHold();
    void boundsRowNumbersByTheTallestSheet();
    void tellsTheRowOfTheColumnNames_data();
    void tellsTheRowOfTheColumnNames();
};

// Each row gives a fixture, its column names exactly as read, blanks around them kept, and every
// data row at the width of the names. Blank rows stand for rows the file leaves out or leaves
// empty.
void TSheetReaderTest::readsCellsAsTheUserSawThem_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<TRows>("rows");

    // Shared, inline, rich and phonetic text; numbers under money and date
    // formats; a cell right of the last name; a sparse and a missing row.
    QTest::newRow("xlsx")
        << QStringLiteral("volumes.xlsx")
        << QStringList{QStringLiteral(" 档号 "), QStringLiteral("题名 "), QStringLiteral("年度"),
                       QStringLiteral("页数"),   QStringLiteral("金额"),  QStringLiteral("日期"),
                       QStringLiteral("归档"),   QStringLiteral("合计"),  QStringLiteral("备注")}
        << TRows{
               {QStringLiteral("WS-2023-0001"), QStringLiteral("关于档案工作的通知"), QStringLiteral("2023"),
                QStringLiteral("12"), QStringLiteral("1234.5"), QStringLiteral("2023-05-01"),
                QStringLiteral("TRUE"), QStringLiteral("24"), QStringLiteral("第一行")},
               {QStringLiteral("内联文本"), QStringLiteral("重要文件"), QStringLiteral("20230001"),
                QStringLiteral("0.0001"), QStringLiteral("1234567890123"), QStringLiteral("2023-03-15"),
                QStringLiteral("FALSE"), QStringLiteral("WS-2023-0001号"), QStringLiteral("#N/A")},
               {QStringLiteral("稀疏"), QString(), QStringLiteral("第一段\r\n第二段"), QString(), QString(),
                QStringLiteral("2024-01-01"), QString(), QString(), QString()},
               Blank(9),
               {QString(), QStringLiteral("最后一行"), QString(), QString(), QString(), QString(), QString(),
                QString(), QStringLiteral("-3.25")},
           };
    // Dates counted from 1904, inline strings only, no shared-string table,
    // the sheet under a name of its own; a quoted "d" is no date.
    QTest::newRow("xlsx 1904")
        << QStringLiteral("volumes-1904.xlsx")
        << QStringList{QStringLiteral("档号"), QStringLiteral("日期"), QStringLiteral("编号")}
        << TRows{
               {QStringLiteral("A-1"), QStringLiteral("1904-01-01"), QStringLiteral("7")},
               {QStringLiteral("A-2"), QStringLiteral("2021-09-23"), QStringLiteral("1.5")},
           };
    // The binary workbook has the same layout as the xlsx, but with six columns.
    QTest::newRow("xls") << QStringLiteral("volumes.xls")
                         << QStringList{QStringLiteral(" 档号 "), QStringLiteral("题名"),
                                        QStringLiteral("年度"),   QStringLiteral("金额"),
                                        QStringLiteral("日期"),   QStringLiteral("备注")}
                         << TRows{
                                {QStringLiteral("WS-2023-0001"), QStringLiteral("关于档案工作的通知"),
                                 QStringLiteral("2023"), QStringLiteral("1234.5"),
                                 QStringLiteral("2023-05-01"), QStringLiteral("备注一")},
                                {QStringLiteral("WS-2023-0002"), QStringLiteral("会议纪要，第\"一\"号"),
                                 QStringLiteral("20230001"), QStringLiteral("0.0001"),
                                 QStringLiteral("2023-03-15"), QStringLiteral("1234567890123")},
                                {QStringLiteral("稀疏"), QString(), QString(), QString(),
                                 QStringLiteral("2024-01-01"), QString()},
                                Blank(6),
                                {QString(), QStringLiteral("最后一行"), QString(), QString(), QString(),
                                 QStringLiteral("-3.25")},
                            };
    // With a byte order mark and CRLF; a short and a long row.
    QTest::newRow("csv utf-8") << QStringLiteral("volumes-utf8.csv")
                               << QStringList{QStringLiteral(" 档号 "), QStringLiteral("题名 "),
                                              QStringLiteral("年度"), QStringLiteral("备注")}
                               << TRows{
                                      {QStringLiteral("WS-2023-0001"),
                                       QStringLiteral("关于档案工作的通知,第一号"), QStringLiteral("2023"),
                                       QStringLiteral("他说\"好\"")},
                                      {QStringLiteral("WS-2023-0002"), QStringLiteral("多行\r\n题名"),
                                       QStringLiteral("20230001"), QString()},
                                      Blank(4),
                                      {QStringLiteral("WS-2023-0004"), QStringLiteral("只有两列"), QString(),
                                       QString()},
                                      {QStringLiteral("WS-2023-0005"), QStringLiteral("a"),
                                       QStringLiteral("b"), QStringLiteral("c")},
                                  };
    // As Chinese editions of Excel save it: GBK, LF, no newline at the end.
    QTest::newRow("csv gbk") << QStringLiteral("volumes-gbk.csv")
                             << QStringList{QStringLiteral("档号"), QStringLiteral("题名"),
                                            QStringLiteral("年度"), QStringLiteral("备注")}
                             << TRows{
                                    {QStringLiteral("WS-2023-0001"),
                                     QStringLiteral("关于档案工作的通知，第一号"), QStringLiteral("2023"),
                                     QStringLiteral("含,逗号")},
                                    {QStringLiteral("WS-2023-0002"), QStringLiteral("多行\n题名"),
                                     QStringLiteral("引号\"内\""), QString()},
                                    Blank(4),
                                    {QStringLiteral("末行"), QStringLiteral("无换行"), QString(), QString()},
                                };
}

// Compares the names and every row of the fixture, then expects a clean end.
void TSheetReaderTest::readsCellsAsTheUserSawThem() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(TRows, rows);
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Fixture(file), &error);
    QVERIFY2(reader, qPrintable(error));
    // A successful Open leaves the error text empty.
    QVERIFY(error.isEmpty());
    QCOMPARE(reader->ColumnNames(), names);
    QStringList cells;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVERIFY2(reader->NextRow(cells),
                 qPrintable(QStringLiteral("row %1: %2").arg(i).arg(reader->Error())));
        // Each row comes out as wide as the column names, whether the file's row was shorter or
        // longer, as the short and long csv rows show.
        QCOMPARE(cells.size(), names.size());
        QCOMPARE(cells, rows.at(i));
    }
    // A false NextRow with an empty Error is the end of the sheet and not damage.
    QVERIFY(!reader->NextRow(cells));
    QCOMPARE(reader->Error(), QString());
}

// Each reason is a piece of the error text, checked with contains, so the wording around it may
// change.
void TSheetReaderTest::refusesFilesItCannotRead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << Fixture(QStringLiteral("no-such-file.xlsx")) << QStringLiteral("不存在");
    QTest::newRow("unknown extension") << Fixture(QStringLiteral("notes.txt")) << QStringLiteral("不能读取");
    QTest::newRow("truncated zip") << Fixture(QStringLiteral("damaged.xlsx")) << QStringLiteral("损坏");
    QTest::newRow("zip without workbook")
        << Fixture(QStringLiteral("not-a-workbook.xlsx")) << QStringLiteral("损坏");
    QTest::newRow("encrypted xlsx") << Fixture(QStringLiteral("encrypted.xlsx")) << QStringLiteral("密码");
    QTest::newRow("xls under a password")
        << Fixture(QStringLiteral("password.xls")) << QStringLiteral("密码");
    // The part after | is the name the fixture is copied under. The kind is chosen from that
    // extension, so content of another kind must be refused as damage.
    QTest::newRow("text named .xls") << QStringLiteral("volumes-utf8.csv|table.xls")
                                     << QStringLiteral("损坏");
    QTest::newRow("xlsx named .xls") << QStringLiteral("volumes.xlsx|table.xls") << QStringLiteral("损坏");
}

void TSheetReaderTest::refusesFilesItCannotRead() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // "fixture|name": the fixture copied under another name.
    QTemporaryDir folder;
    // section(u'|', 1) takes everything after the bar, section(u'|', 0, 0) the fixture before it.
    if (path.contains(u'|')) {
        const QString copy = folder.filePath(path.section(u'|', 1));
        QVERIFY(QFile::copy(Fixture(path.section(u'|', 0, 0)), copy));
        path = copy;
    }
    QString error;
    QVERIFY(!TSheetReader::Open(path, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

// The same xlsx fixture under names that differ only in letter case, a macro-workbook extension or
// a trailing blank.
void TSheetReaderTest::choosesTheKindByTheTrimmedExtensionInAnyCase_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("upper case") << QStringLiteral("VOLUMES.XLSX");
    QTest::newRow("macro workbook") << QStringLiteral("volumes.Xlsm");
    QTest::newRow("blank after the extension") << QStringLiteral("volumes.xlsx ");
}

void TSheetReaderTest::choosesTheKindByTheTrimmedExtensionInAnyCase() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QVERIFY(QFile::copy(Fixture(QStringLiteral("volumes.xlsx")), path));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    QVERIFY2(reader, qPrintable(error));
    // Reading the first name and row shows it was opened as xlsx and not just accepted.
    QCOMPARE(reader->ColumnNames().value(0), QStringLiteral(" 档号 "));
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells.value(0), QStringLiteral("WS-2023-0001"));
}

// The fourth sheet row is the third data row, so two rows come out before the failure.
void TSheetReaderTest::stopsWithAReasonAtADamagedRow() {
    // The zip is sound; the worksheet's markup breaks in its fourth row.
    QString error;
    const std::unique_ptr<TSheetReader> reader =
        TSheetReader::Open(Fixture(QStringLiteral("broken-sheet.xlsx")), &error);
    QVERIFY2(reader, qPrintable(error));
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells.value(0), QStringLiteral("WS-2023-0001"));
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells.value(0), QStringLiteral("内联文本"));
    QVERIFY(!reader->NextRow(cells));
    QVERIFY(reader->Error().contains(QStringLiteral("损坏")));
    // Once failed, the reader keeps returning false instead of going on after the damage.
    QVERIFY(!reader->NextRow(cells));
}

// Each missing row is handed out as its own blank row instead of being skipped or joined.
void TSheetReaderTest::handsOutAFarJumpAsBlankRowsOneByOne() {
    // Row 2, then row 1,000,000.
    QString error;
    const std::unique_ptr<TSheetReader> reader =
        TSheetReader::Open(Fixture(QStringLiteral("far-row.xlsx")), &error);
    QVERIFY2(reader, qPrintable(error));
    // 999999 is the last row number, 1,000,000, less the row of column names.
    QCOMPARE(reader->RowCountHint(), 999999);
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells, (QStringList{QStringLiteral("A-1"), QStringLiteral("1904-01-01"), QStringLiteral("7")}));
    qint64 blank = 0;
    // The loop stops at the first row that is not blank, leaving it in cells. Rows 3 to 999,999
    // are the 999,997 blanks between.
    while (reader->NextRow(cells) && cells == Blank(3)) {
        ++blank;
    }
    QCOMPARE(blank, 999997);
    QCOMPARE(cells,
             (QStringList{QStringLiteral("A-2"), QStringLiteral("2021-09-23"), QStringLiteral("1.5")}));
    QVERIFY(!reader->NextRow(cells));
    QCOMPARE(reader->Error(), QString());
}

void TSheetReaderTest::readsInAnotherThreadThanTheOneThatOpened_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << QStringLiteral("volumes.xlsx");
    QTest::newRow("xls") << QStringLiteral("volumes.xls");
    QTest::newRow("csv") << QStringLiteral("volumes-utf8.csv");
}

// Opened on this thread, read entirely on the worker.
void TSheetReaderTest::readsInAnotherThreadThanTheOneThatOpened() {
    QFETCH(QString, file);
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Fixture(file));
    QVERIFY(reader);
    QStringList first;
    int rows = 0;
    // rows and first are written only by the worker and read only after join, so no lock is
    // needed.
    std::thread worker([&] {
        QStringList cells;
        while (reader->NextRow(cells)) {
            if (rows++ == 0) {
                first = cells;
            }
        }
    });
    worker.join();
    // Each of these fixtures has five data rows.
    QCOMPARE(rows, 5);
    QCOMPARE(first.value(0), QStringLiteral("WS-2023-0001"));
    QCOMPARE(reader->Error(), QString());
}

// The two workbook kinds take the hint from the dimension they declare. CSV gives -1, no hint.
void TSheetReaderTest::statesRowCountAndProgress_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("hint");
    QTest::newRow("xlsx dimension") << QStringLiteral("volumes.xlsx") << qint64(5);
    QTest::newRow("xls dimension") << QStringLiteral("volumes.xls") << qint64(5);
    QTest::newRow("csv unknown") << QStringLiteral("volumes-utf8.csv") << qint64(-1);
}

void TSheetReaderTest::statesRowCountAndProgress() {
    QFETCH(QString, file);
    QFETCH(qint64, hint);
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Fixture(file));
    QVERIFY(reader);
    QCOMPARE(reader->RowCountHint(), hint);
    // Progress stays within 0 to 1 and never goes down while reading, and reaches exactly 1.0 at
    // the end.
    QVERIFY(reader->Progress() >= 0.0 && reader->Progress() <= 1.0);
    QStringList cells;
    double before = reader->Progress();
    while (reader->NextRow(cells)) {
        QVERIFY(reader->Progress() >= before);
        before = reader->Progress();
    }
    QCOMPARE(reader->Progress(), 1.0);
}

// Whole numbers are written in full, even at 17 digits where the double holds 1e16. Negative zero
// loses its sign. Decimals down to 0.00001 are written in plain digits, while 1.5e-12 keeps its
// exponent.
void TSheetReaderTest::writesNumbersWithoutExponents_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("file number") << 20230001.0 << QStringLiteral("20230001");
    QTest::newRow("13 digits") << 1234567890123.0 << QStringLiteral("1234567890123");
    QTest::newRow("15 digits") << 999999999999999.0 << QStringLiteral("999999999999999");
    QTest::newRow("17 digits") << 1e16 << QStringLiteral("10000000000000000");
    QTest::newRow("negative whole") << -42.0 << QStringLiteral("-42");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    QTest::newRow("decimal") << 1234.5 << QStringLiteral("1234.5");
    QTest::newRow("small decimal") << 0.0001 << QStringLiteral("0.0001");
    QTest::newRow("smaller decimal") << 0.00001 << QStringLiteral("0.00001");
    QTest::newRow("tiny") << 1.5e-12 << QStringLiteral("1.5e-12");
}

void TSheetReaderTest::writesNumbersWithoutExponents() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TSheetCellText::Number(value), text);
}

// Serial 1 in the 1900 system is the first day.
void TSheetReaderTest::turnsSerialDaysIntoDates_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");
    QTest::newRow("first day") << 1.0 << false << QStringLiteral("1900-01-01");
    QTest::newRow("before the false leap day") << 59.0 << false << QStringLiteral("1900-02-28");
    // Serial 60 is the 29 February 1900 that the 1900 system counts though the year had none. It
    // is written as such, and serials from 61 on line up with real dates.
    QTest::newRow("the false leap day") << 60.0 << false << QStringLiteral("1900-02-29");
    QTest::newRow("after the false leap day") << 61.0 << false << QStringLiteral("1900-03-01");
    QTest::newRow("evening") << 45047.75 << false << QStringLiteral("2023-05-01");
    // A time within a hair of midnight rounds up to the next day. A time of day is otherwise
    // dropped, as 45047.75 shows.
    QTest::newRow("a hair before midnight") << 45047.9999999999 << false << QStringLiteral("2023-05-02");
    // Serials past 9999-12-31, as well as zero and below in the 1900 system, give an empty text
    // instead of a date.
    QTest::newRow("last day") << 2958465.0 << false << QStringLiteral("9999-12-31");
    QTest::newRow("past the last day") << 2958466.0 << false << QString();
    QTest::newRow("day zero") << 0.0 << false << QString();
    QTest::newRow("negative") << -5.0 << false << QString();
    QTest::newRow("1904 day zero") << 0.0 << true << QStringLiteral("1904-01-01");
    // The 1904 system counts from 1904-01-01 as day 0, so the same serial lands 1462 days later
    // than in the 1900 system: 2023-05-01 becomes 2027-05-02.
    QTest::newRow("1904") << 45047.0 << true << QStringLiteral("2027-05-02");
}

void TSheetReaderTest::turnsSerialDaysIntoDates() {
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    QCOMPARE(TSheetCellText::DateFromSerial(serial, date1904), text);
}

// Date and time codes count even behind a locale prefix or a text section. A d or h only counts
// outside quotes and escapes, and colour, numeral-style, scientific and text codes are no dates.
void TSheetReaderTest::recognisesDateFormats_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("date");
    QTest::newRow("iso") << QStringLiteral("yyyy-mm-dd") << true;
    QTest::newRow("chinese") << QStringLiteral("yyyy\"年\"m\"月\"d\"日\"") << true;
    QTest::newRow("locale and text section") << QStringLiteral("[$-804]yyyy/mm/dd;@") << true;
    QTest::newRow("time") << QStringLiteral("h:mm") << true;
    QTest::newRow("elapsed hours") << QStringLiteral("[h]:mm:ss") << true;
    QTest::newRow("elapsed seconds") << QStringLiteral("[ss]") << true;
    QTest::newRow("money") << QStringLiteral("#,##0.00\"元\"") << false;
    QTest::newRow("quoted d") << QStringLiteral("\"d\"0") << false;
    QTest::newRow("escaped d") << QStringLiteral("\\d0") << false;
    QTest::newRow("colour") << QStringLiteral("[Red]0.00") << false;
    QTest::newRow("chinese numerals") << QStringLiteral("[DBNum1][$-804]General") << false;
    QTest::newRow("scientific") << QStringLiteral("0.00E+00") << false;
    QTest::newRow("text") << QStringLiteral("@") << false;
}

void TSheetReaderTest::recognisesDateFormats() {
    QFETCH(QString, code);
    QFETCH(bool, date);
    QCOMPARE(TSheetCellText::IsDateFormatCode(code), date);
}

// The usual shape of shared strings is read by a quick scan, anything else
// by the XML parser: both give the same texts, and a damaged entry is told.
void TSheetReaderTest::readsEveryShapeOfSharedStrings_data() {
    // The table's first two strings become the column names and the last two fill the first data
    // row. `last` is the expected fourth string, and empty means Open must fail.
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<QString>("last");
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\" "
        "uniqueCount=\"4\">";
    // Item 3 puts its rich-text runs together as "甲 乙&丙". Item 4 resolves character references and
    // entities, turns _x000D_ into a carriage return and drops its reading and phonetic
    // properties, giving `last`.
    const QByteArray items =
        "<si><t>列一</t></si><si><t xml:space=\"preserve\"> 列二 </t></si>"
        "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>甲</t></r><r><t xml:space=\"preserve\"> "
        "乙&amp;丙</t></r></si>"
        "<si><t>&#x4E2D;&#25991;&lt;x&gt;_x000D_end</t><rPh sb=\"0\" eb=\"1\"><t>ちゅう</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si>";
    const QString last = QStringLiteral("中文<x>\rend");
    QTest::newRow("usual shape") << head + items + "</sst>" << last;
    // A comment, prefixed element names and a cut-short table take the parser path, while the
    // plain table takes the quick scan.
    QTest::newRow("with a comment") << head + "<!-- written by hand -->" + items + "</sst>" << last;
    QTest::newRow("prefixed names") << QByteArray(head + items + "</sst>")
                                           .replace("<si>", "<x:si>")
                                           .replace("</si>", "</x:si>")
                                           .replace("<sst ", "<x:sst xmlns:x=\"urn:x\" ")
                                           .replace("</sst>", "</x:sst>")
                                    << last;
    // Only the last item is swapped. XML reading turns CR LF inside text into LF, so "a\r\nb"
    // reads as "a\nb".
    QTest::newRow("line break as CR LF")
        << head + items.left(items.lastIndexOf("<si>")) + "<si><t>a\r\nb</t></si></sst>"
        << QStringLiteral("a\nb");
    // Without its last 20 bytes the table has no closing tags, and Open must refuse the workbook.
    QTest::newRow("cut short") << head + items.left(items.size() - 20) << QString();
}

void TSheetReaderTest::readsEveryShapeOfSharedStrings() {
    QFETCH(QByteArray, strings);
    QFETCH(QString, last);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("strings.xlsx"));
    QVERIFY(WriteWorkbook(path, strings));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    if (last.isEmpty()) {
        QVERIFY(!reader);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(reader, qPrintable(error));
    QCOMPARE(reader->ColumnNames(), (QStringList{QStringLiteral("列一"), QStringLiteral(" 列二 ")}));
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    // The first data row is strings 2 and 3.
    QCOMPARE(cells, (QStringList{QStringLiteral("甲 乙&丙"), last}));
}

// Shared strings are kept packed, each against the one before it: every
// cell still gets its own string, whatever order the cells name them in.
void TSheetReaderTest::handsOutEachCellItsOwnSharedString_data() {
    // items is the table's content, indexes the shared-string index each data cell names, with an
    // empty index for a formatted cell without a value, and cells the expected row.
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QList<QByteArray>>("indexes");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("rich-text runs and readings")
        << QByteArray(
               "<si><r><t>甲</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 乙</t></r>"
               "<rPh sb=\"0\" eb=\"1\"><t>こう</t></rPh></si>"
               "<si><r><t>甲</t></r><r><t xml:space=\"preserve\"> 丙</t></r></si>")
        << QList<QByteArray>{"1", "0", "1"}
        << QStringList{QStringLiteral("甲 丙"), QStringLiteral("甲 乙"), QStringLiteral("甲 丙")};
    // Indexes "4", "0", "2" give 甲乙, empty (<si/>) and 甲. Index 1, `<si><t/></si>`, is empty too,
    // and the last cell has no value, so it is empty as well.
    QTest::newRow("empty strings between others")
        << QByteArray("<si/><si><t/></si><si><t>甲</t></si><si><t></t></si><si><t>甲乙</t></si><si/>")
        << QList<QByteArray>{"4", "0", "2", "3", "5", "1", "4", ""}
        << QStringList{QStringLiteral("甲乙"), {}, QStringLiteral("甲"), {}, {}, {},
                       QStringLiteral("甲乙"), {}};
    // Each string shares its start with the one before, up to the middle of
    // a character: U+20000 and U+20001 share three of their four bytes, 中
    // and 丫 two of their three.
    QTest::newRow("characters sharing their first bytes")
        << QByteArray(
               "<si><t>档案\xF0\xA0\x80\x80</t></si><si><t>档案\xF0\xA0\x80\x81</t></si>"
               "<si><t>档案&#x1F600;</t></si><si><t>档案中文</t></si><si><t>档案丫文</t></si>")
        << QList<QByteArray>{"4", "3", "2", "1", "0", "2"}
        << QStringList{QStringLiteral("档案丫文"),           QStringLiteral("档案中文"),
                       QString::fromUcs4(U"档案\U0001F600"), QString::fromUcs4(U"档案\U00020001"),
                       QString::fromUcs4(U"档案\U00020000"), QString::fromUcs4(U"档案\U0001F600")};
    QByteArray numbered;
    for (int i = 0; i < 40; ++i) {
        numbered += "<si><t>档案第" + QByteArray::number(i) + "号</t></si>";
    }
    // Jumps to both ends and back, and repeats of one index, must each get their own string.
    QTest::newRow("many strings, named back and forth")
        << numbered << QList<QByteArray>{"39", "0", "15", "16", "17", "16", "16", "31", "32", "5", "39"}
        << QStringList{
               QStringLiteral("档案第39号"), QStringLiteral("档案第0号"),  QStringLiteral("档案第15号"),
               QStringLiteral("档案第16号"), QStringLiteral("档案第17号"), QStringLiteral("档案第16号"),
               QStringLiteral("档案第16号"), QStringLiteral("档案第31号"), QStringLiteral("档案第32号"),
               QStringLiteral("档案第5号"),  QStringLiteral("档案第39号")};
    const QString longText(300, QChar(u'档'));
    // Three strings of 300 and 200 characters; the third is the first string's first 200
    // characters.
    QTest::newRow("longer than a short count")
        << QByteArray("<si><t>" + longText.toUtf8() + "</t></si><si><t>" + longText.toUtf8() +
                      "乙</t></si><si><t>" + longText.left(200).toUtf8() + "</t></si>")
        << QList<QByteArray>{"1", "2", "0"}
        << QStringList{longText + QStringLiteral("乙"), longText.left(200), longText};
    // An index with blanks or a line break around it still names the string: " 1 " gives 乙 and
    // "0\n" gives 甲.
    QTest::newRow("index written with blanks")
        << QByteArray("<si><t>甲</t></si><si><t>乙</t></si>") << QList<QByteArray>{" 1 ", "0\n"}
        << QStringList{QStringLiteral("乙"), QStringLiteral("甲")};
}

void TSheetReaderTest::handsOutEachCellItsOwnSharedString() {
    QFETCH(QByteArray, items);
    QFETCH(QList<QByteArray>, indexes);
    QFETCH(QStringList, cells);
    // Once by the quick scan, once by the parser (a comment sends it there).
    for (const QByteArray& comment : {QByteArray(), QByteArray("<!-- -->")}) {
        // Each pass uses a fresh folder, so the two workbooks never share a file.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("strings.xlsx"));
        QVERIFY(WriteWorkbook(path, SharedStrings(comment + items), SheetNamingStrings(indexes)));
        QString error;
        const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
        QVERIFY2(reader, qPrintable(error));
        QStringList row;
        QVERIFY2(reader->NextRow(row), qPrintable(reader->Error()));
        QCOMPARE(row, cells);
        // The sheet has just the names row and one data row, so the reader ends cleanly after it.
        QVERIFY(!reader->NextRow(row));
        QCOMPARE(reader->Error(), QString());
    }
}

// A cell naming a shared string the workbook does not hold is damage: the
// reader stops there and says which cell it is, instead of reading it blank.
void TSheetReaderTest::refusesACellNamingAMissingSharedString_data() {
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<QByteArray>("index");
    QTest::addColumn<bool>("inColumnNames");
    const QByteArray two = SharedStrings("<si><t>甲</t></si><si><t>乙</t></si>");
    QTest::newRow("just past the last") << two << QByteArray("2") << false;
    // 4294967296 is 2^32, so it does not fit 32 bits.
    QTest::newRow("far past the last") << two << QByteArray("4294967296") << false;
    // This index is larger than any 64-bit integer.
    QTest::newRow("past any number") << two << QByteArray("99999999999999999999999") << false;
    QTest::newRow("negative") << two << QByteArray("-1") << false;
    QTest::newRow("no number") << two << QByteArray("B") << false;
    // An empty table text makes WriteWorkbook leave out the shared-string entry altogether.
    QTest::newRow("no shared strings at all") << QByteArray() << QByteArray("0") << false;
    QTest::newRow("an empty table") << SharedStrings({}) << QByteArray("0") << false;
    QTest::newRow("among the column names") << two << QByteArray("7") << true;
}

void TSheetReaderTest::refusesACellNamingAMissingSharedString() {
    QFETCH(QByteArray, strings);
    QFETCH(QByteArray, index);
    QFETCH(bool, inColumnNames);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing.xlsx"));
    // Sheet row 1 holds the names, row 2 a good row and row 3 the bad cell in column B. With
    // inColumnNames the bad cell takes B1's place instead.
    const QByteArray cell = "<c t=\"s\"><v>" + index + "</v></c>";
    const QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c t=\"inlineStr\"><is><t>档号</t></is></c>" +
        (inColumnNames ? cell : QByteArray("<c t=\"inlineStr\"><is><t>题名</t></is></c>")) +
        "</row><row r=\"2\"><c t=\"inlineStr\"><is><t>A-1</t></is></c><c "
        "t=\"inlineStr\"><is><t>一</t></is></c>"
        "</row><row r=\"3\"><c t=\"inlineStr\"><is><t>A-2</t></is></c>" +
        cell + "</row></sheetData></worksheet>";
    QVERIFY(WriteWorkbook(path, strings, sheet));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    // The reason names the sheet row, counted from 1, and the column letter of the bad cell.
    const QString where = inColumnNames ? QStringLiteral("第 1 行 B 列") : QStringLiteral("第 3 行 B 列");
    // A bad column name fails Open itself. A bad data cell lets the good row 2 through and then
    // stops NextRow.
    if (inColumnNames) {
        QVERIFY(!reader);
        QVERIFY2(error.contains(where) && error.contains(QStringLiteral("损坏")), qPrintable(error));
        return;
    }
    QVERIFY2(reader, qPrintable(error));
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells, (QStringList{QStringLiteral("A-1"), QStringLiteral("一")}));
    QVERIFY(!reader->NextRow(cells));
    QVERIFY2(reader->Error().contains(where) && reader->Error().contains(QStringLiteral("损坏")),
             qPrintable(reader->Error()));
    // The failure stays, and no later row is handed out.
    QVERIFY(!reader->NextRow(cells));
}

void TSheetReaderTest::readsEveryKindOfXlsCell_data() {
    QTest::addColumn<bool>("small");
    QTest::newRow("in sectors of its own") << false;
    QTest::newRow("in the small-stream area") << true;
}

void TSheetReaderTest::readsEveryKindOfXlsCell() {
    QFETCH(bool, small);
    QByteArray stream = EveryCellKind();
    // The small variant must stay under the 4096 written into the container's header, and the
    // other is padded to exactly 4096 so it is stored in sectors of its own. Trailing zero bytes
    // after the sheet's end record add no rows.
    QVERIFY(stream.size() < 4096);
    if (!small) {
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cells.xls"));
    QVERIFY(WriteFile(path, Container(stream, small)));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    QVERIFY2(reader, qPrintable(error));
    QCOMPARE(reader->ColumnNames(), (QStringList{QStringLiteral("档号"), QStringLiteral("题名"),
                                                 QStringLiteral("备注"), QStringLiteral("日期")}));
    // The expected rows come from the records built in EveryCellKind: a shared string continued
    // across records, packed numbers, formula text, a boolean, dates under both formats, and rich
    // text.
    const TRows rows{
        {QStringLiteral("abc档案"), QStringLiteral("42"), QStringLiteral("1234.5"),
         QStringLiteral("2023-05-01")},
        {QStringLiteral("算出的文字"), QStringLiteral("2.5"), QStringLiteral("TRUE"),
         QStringLiteral("2023-03-15")},
        {QStringLiteral("z"), QStringLiteral("富文本"), QStringLiteral("#N/A"), QString()},
    };
    QStringList cells;
    for (const QStringList& row : rows) {
        QVERIFY(reader->NextRow(cells));
        QCOMPARE(cells, row);
    }
    QVERIFY(!reader->NextRow(cells));
    QCOMPARE(reader->Error(), QString());
}

// The project's own workbook with two bytes changed where a reader that
// trusts the file goes astray: each is refused with a reason, and the
// program goes on.
void TSheetReaderTest::refusesADamagedXlsWithoutFailing_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("sector size") << 30 << QByteArray("\x1F\x00", 2);
    QTest::newRow("table sector count") << 44 << QByteArray("\xFF\xFF", 2);
    QTest::newRow("directory outside the file") << 48 << QByteArray("\xFF\x7F", 2);
    QTest::newRow("table sector outside the file") << 76 << QByteArray("\xFF\x7F", 2);
    QTest::newRow("chain into itself") << 524 << QByteArray("\x03\x00", 2);
    QTest::newRow("chain outside the file") << 524 << QByteArray("\xFF\x7F", 2);
    QTest::newRow("stream longer than the file") << 1914 << QByteArray("\xFF\x7F", 2);
    QTest::newRow("stream starts outside the file") << 1908 << QByteArray("\xFF\x7F", 2);
    QTest::newRow("unknown version") << 2052 << QByteArray("\x00\x02", 2);
    QTest::newRow("sheet outside the stream") << 3004 << QByteArray("\xFF\xFF", 2);
    QTest::newRow("sheet at no record") << 3004 << QByteArray("\xF1\x03", 2);
    QTest::newRow("record past the stream") << 3180 << QByteArray("\xFF\xFF", 2);
    QTest::newRow("text past its record") << 3188 << QByteArray("\xFF\x7F", 2);
    QTest::newRow("cell record too short") << 3180 << QByteArray("\x02\x00", 2);
}

void TSheetReaderTest::refusesADamagedXlsWithoutFailing() {
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFile original(Fixture(QStringLiteral("volumes.xls")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray content = original.readAll();
    // The new bytes must differ from those already there, or the row would test the unchanged
    // file.
    QVERIFY(content.mid(offset, bytes.size()) != bytes);
    content.replace(offset, bytes.size(), bytes);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("damaged.xls"));
    QVERIFY(WriteFile(path, content));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    // Each change must be refused by Open with a damage reason, not read on with wrong values.
    QVERIFY(!reader);
    QVERIFY2(error.contains(QStringLiteral("损坏")), qPrintable(error));
}

// Workbooks a fuzzer found to crash the earlier .xls reader, or to make it
// ask for memory without end: each is refused with a reason or read.
void TSheetReaderTest::refusesEveryInputThatOnceFailedTheXlsReader() {
    // The folder must hold at least one file, so a missing folder cannot pass with nothing tested.
    const QDir found(Fixture(QStringLiteral("xls-fuzz")));
    const QStringList names = found.entryList(QDir::Files);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QTemporaryDir folder;
        // Each file is copied under a .xls name, so the binary reader takes it whatever the file
        // was called.
        const QString path = folder.filePath(QStringLiteral("found.xls"));
        QVERIFY(QFile::copy(found.filePath(name), path));
        QString error;
        const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
        if (!reader) {
            // A refusal must come with a reason.
            QVERIFY2(!error.isEmpty(), qPrintable(name));
            continue;
        }
        QStringList cells;
        qint64 rows = 0;
        while (reader->NextRow(cells)) {
            QCOMPARE(cells.size(), reader->ColumnNames().size());
            // Rows must keep the width of the column names, and 65536 rows bound a reader that
            // would otherwise hand them out without end.
            QVERIFY(++rows <= 65536);
        }
    }
}

// Random bytes under a .csv name are no table of text.
void TSheetReaderTest::refusesBytesThatAreNoTextAsCsv_data() {
    QTest::addColumn<QByteArray>("content");
    // NUL bytes in a cell, bytes that decode as neither of the two encodings the CSV reader
    // accepts, and a PNG header must each be refused as damage.
    QTest::newRow("NUL bytes") << QByteArray("档号,题名\nA-1,") + QByteArray(3, '\0') + "\n";
    QTest::newRow("neither UTF-8 nor GBK") << QByteArray("\x81\x20\xFF\xFE\x80\x0A\xC3\x28\n");
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR", 16);
}

void TSheetReaderTest::refusesBytesThatAreNoTextAsCsv() {
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("list.csv"));
    QVERIFY(WriteFile(path, content));
    QString error;
    QVERIFY(!TSheetReader::Open(path, &error));
    QVERIFY2(error.contains(QStringLiteral("损坏")), qPrintable(error));
}

// A few kilobytes of workbook whose zip directory claims its shared strings
// unpack to 3.75 GB: the reader sets aside no more than the packed bytes
// could plainly hold, so it reads the file within far less address space.
void TSheetReaderTest::believesNoUnpackedSizeTheFileCannotHold() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer needs the address space this test takes away");
#endif
    // The sheet's row 1 names strings 0 and 1 and row 2 names 2 and 3, so names 甲 乙 and cells 丙 丁
    // show the table was fully read.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("claims.xlsx"));
    QVERIFY(WriteWorkbook(path,
                          "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                          "<si><t>甲</t></si><si><t>乙</t></si><si><t>丙</t></si><si><t>丁</t></si>"
                          "</sst>"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    // The unpacked size of the shared strings, in the entry's own header and
    // in the directory at the end.
    const qsizetype local = content.indexOf("xl/sharedStrings.xml");
    const qsizetype central = content.lastIndexOf("xl/sharedStrings.xml");
    // A local header is 30 bytes before its name and a central-directory entry 46 bytes before its
    // name. These checks prove both were found.
    QCOMPARE(content.mid(local - 30, 4), QByteArray("PK\x03\x04"));
    QCOMPARE(content.mid(central - 46, 4), QByteArray("PK\x01\x02"));
    // The unpacked size sits 22 bytes into the local header and 24 into the central entry.
    // 0xF0000000 is 4,026,531,840 bytes, the 3.75 GB claimed.
    content.replace(local - 30 + 22, 4, Le32(0xF0000000));
    content.replace(central - 46 + 24, 4, Le32(0xF0000000));
    // The file stays a few kilobytes, so only the claimed size is large.
    QVERIFY(content.size() < 6000);
    QVERIFY(file.seek(0) && file.write(content) == content.size());
    file.close();

    rlimit before{};
    QVERIFY(getrlimit(RLIMIT_AS, &before) == 0);
    const qint64 used = AddressSpace();
    QVERIFY(used > 0);
    rlimit tight = before;
    // Only one GiB of address space is left above what the process holds now, far less than the
    // claimed size.
    tight.rlim_cur = static_cast<rlim_t>(used + (qint64(1) << 30));
    QVERIFY(setrlimit(RLIMIT_AS, &tight) == 0);
    QString error;
    QStringList names;
    QStringList cells;
    bool read = false;
    // An allocation beyond the limit throws std::bad_alloc, which is turned into an error text so
    // the test can report it.
    try {
        const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
        if (reader) {
            names = reader->ColumnNames();
            read = reader->NextRow(cells);
        }
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("out of memory");
    }
    // The old limit is put back before any check below, because a failing QVERIFY returns at once
    // and would leave the limit tight for later tests.
    QVERIFY(setrlimit(RLIMIT_AS, &before) == 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(names, (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    QVERIFY(read);
    QCOMPARE(cells, (QStringList{QStringLiteral("丙"), QStringLiteral("丁")}));
}

// Row numbers past the last row a spreadsheet allows, up to the integer
// limit, neither wrap around nor hand out blank rows without end.
void TSheetReaderTest::boundsRowNumbersByTheTallestSheet() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("far.xlsx"));
    // The dimension and both row numbers lie at and just below the 64-bit limit, and the last two
    // rows share one number.
    QByteArray sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<dimension ref=\"A1:B9223372036854775807\"/><sheetData>"
        "<row r=\"9223372036854775806\"><c t=\"inlineStr\"><is><t>档号</t></is></c></row>"
        "<row r=\"9223372036854775807\"><c t=\"inlineStr\"><is><t>A-1</t></is></c></row>"
        "<row r=\"9223372036854775807\"><c t=\"inlineStr\"><is><t>A-2</t></is></c></row>"
        "</sheetData></worksheet>";
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    // There is no package relationships part and no XML declarations; the reader still finds the
    // workbook at xl/workbook.xml.
    const QList<QPair<const char*, QByteArray>> entries{
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
         "name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
         "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    for (const auto& [name, content] : entries) {
        QVERIFY(zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) ==
                ZIP_OK);
        QVERIFY(zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())) ==
                ZIP_OK);
        QVERIFY(zipCloseFileInZip(zip) == ZIP_OK);
    }
    QVERIFY(zipClose(zip, nullptr) == ZIP_OK);
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    QVERIFY2(reader, qPrintable(error));
    QCOMPARE(reader->ColumnNames(), QStringList{QStringLiteral("档号")});
    // Row numbers past the sheet's limit are held at 1048576, so the names row, numbered one below
    // the 64-bit maximum, counts as row 1048576.
    QCOMPARE(reader->HeaderRow(), qint64(1048576));
    // The hint stays within a sheet's row count instead of wrapping around.
    QVERIFY(reader->RowCountHint() >= 0 && reader->RowCountHint() <= 1048576);
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells, QStringList{QStringLiteral("A-1")});
    // The repeated row number gives a second row instead of being dropped, and no blank rows are
    // made between.
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells, QStringList{QStringLiteral("A-2")});
    QVERIFY(!reader->NextRow(cells));
    QCOMPARE(reader->Error(), QString());
}

// Blank rows above the column names are passed over; the import counts its
// rows from the sheet's own numbering.
void TSheetReaderTest::tellsTheRowOfTheColumnNames_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("row");
    // Empty content means the fixture itself is read. Otherwise the content is written to a file
    // of that name in a temporary folder.
    QTest::newRow("xlsx") << QStringLiteral("volumes-1904.xlsx") << QByteArray() << qint64(1);
    QTest::newRow("xls") << QStringLiteral("volumes.xls") << QByteArray() << qint64(1);
    QTest::newRow("csv below blank lines")
        << QStringLiteral("list.csv") << QByteArray("\n,,\n档号\nA\n") << qint64(3);
}

void TSheetReaderTest::tellsTheRowOfTheColumnNames() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(qint64, row);
    QTemporaryDir folder;
    QString path = Fixture(file);
    if (!content.isEmpty()) {
        path = folder.filePath(file);
        QVERIFY(WriteFile(path, content));
    }
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path);
    QVERIFY(reader);
    QCOMPARE(reader->HeaderRow(), row);
}

QTEST_GUILESS_MAIN(TSheetReaderTest)
#include "tst_sheetreader.moc"
