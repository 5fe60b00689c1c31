#include <thread>
#include <zip.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "data/SheetCellText.h"
#include "data/SheetReader.h"

namespace {

using TRows = QList<QStringList>;

QString Fixture(const QString& name) {
    return QStringLiteral(QD_SHEET_FIXTURES "/") + name;
}

QStringList Blank(int width) {
    return QStringList(width, QString());
}

// A one-sheet workbook whose two rows show shared strings 0 and 1, then 2
// and 3, with the shared-string entry given.
bool WriteWorkbook(const QString& path, const QByteArray& sharedStrings) {
    const QList<QPair<const char*, QByteArray>> entries{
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
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>3</v></c></row>"
         "</sheetData></worksheet>"},
        {"xl/sharedStrings.xml", sharedStrings},
    };
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        ok = ok &&
             zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) ==
                 ZIP_OK &&
             zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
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
};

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

void TSheetReaderTest::readsCellsAsTheUserSawThem() {
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(TRows, rows);
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Fixture(file), &error);
    QVERIFY2(reader, qPrintable(error));
    QVERIFY(error.isEmpty());
    QCOMPARE(reader->ColumnNames(), names);
    QStringList cells;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QVERIFY2(reader->NextRow(cells),
                 qPrintable(QStringLiteral("row %1: %2").arg(i).arg(reader->Error())));
        QCOMPARE(cells.size(), names.size());
        QCOMPARE(cells, rows.at(i));
    }
    QVERIFY(!reader->NextRow(cells));
    QCOMPARE(reader->Error(), QString());
}

void TSheetReaderTest::refusesFilesItCannotRead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << Fixture(QStringLiteral("no-such-file.xlsx")) << QStringLiteral("不存在");
    QTest::newRow("unknown extension")
        << Fixture(QStringLiteral("CMakeLists.txt")) << QStringLiteral("不能读取");
    QTest::newRow("truncated zip") << Fixture(QStringLiteral("damaged.xlsx")) << QStringLiteral("损坏");
    QTest::newRow("zip without workbook")
        << Fixture(QStringLiteral("not-a-workbook.xlsx")) << QStringLiteral("损坏");
    QTest::newRow("encrypted xlsx") << Fixture(QStringLiteral("encrypted.xlsx")) << QStringLiteral("密码");
    QTest::newRow("xls under a password")
        << Fixture(QStringLiteral("password.xls")) << QStringLiteral("密码");
    QTest::newRow("text named .xls") << QStringLiteral("volumes-utf8.csv|table.xls")
                                     << QStringLiteral("损坏");
    QTest::newRow("xlsx named .xls") << QStringLiteral("volumes.xlsx|table.xls") << QStringLiteral("损坏");
}

void TSheetReaderTest::refusesFilesItCannotRead() {
    QFETCH(QString, path);
    QFETCH(QString, reason);
    // "fixture|name": the fixture copied under another name.
    QTemporaryDir folder;
    if (path.contains(u'|')) {
        const QString copy = folder.filePath(path.section(u'|', 1));
        QVERIFY(QFile::copy(Fixture(path.section(u'|', 0, 0)), copy));
        path = copy;
    }
    QString error;
    QVERIFY(!TSheetReader::Open(path, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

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
    QCOMPARE(reader->ColumnNames().value(0), QStringLiteral(" 档号 "));
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells.value(0), QStringLiteral("WS-2023-0001"));
}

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
    QVERIFY(!reader->NextRow(cells));
}

void TSheetReaderTest::handsOutAFarJumpAsBlankRowsOneByOne() {
    // Row 2, then row 1,000,000.
    QString error;
    const std::unique_ptr<TSheetReader> reader =
        TSheetReader::Open(Fixture(QStringLiteral("far-row.xlsx")), &error);
    QVERIFY2(reader, qPrintable(error));
    QCOMPARE(reader->RowCountHint(), 999999);
    QStringList cells;
    QVERIFY(reader->NextRow(cells));
    QCOMPARE(cells, (QStringList{QStringLiteral("A-1"), QStringLiteral("1904-01-01"), QStringLiteral("7")}));
    qint64 blank = 0;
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

void TSheetReaderTest::readsInAnotherThreadThanTheOneThatOpened() {
    QFETCH(QString, file);
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Fixture(file));
    QVERIFY(reader);
    QStringList first;
    int rows = 0;
    std::thread worker([&] {
        QStringList cells;
        while (reader->NextRow(cells)) {
            if (rows++ == 0) {
                first = cells;
            }
        }
    });
    worker.join();
    QCOMPARE(rows, 5);
    QCOMPARE(first.value(0), QStringLiteral("WS-2023-0001"));
    QCOMPARE(reader->Error(), QString());
}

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
    QVERIFY(reader->Progress() >= 0.0 && reader->Progress() <= 1.0);
    QStringList cells;
    double before = reader->Progress();
    while (reader->NextRow(cells)) {
        QVERIFY(reader->Progress() >= before);
        before = reader->Progress();
    }
    QCOMPARE(reader->Progress(), 1.0);
}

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

void TSheetReaderTest::turnsSerialDaysIntoDates_data() {
    QTest::addColumn<double>("serial");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("text");
    QTest::newRow("first day") << 1.0 << false << QStringLiteral("1900-01-01");
    QTest::newRow("before the false leap day") << 59.0 << false << QStringLiteral("1900-02-28");
    QTest::newRow("the false leap day") << 60.0 << false << QStringLiteral("1900-02-29");
    QTest::newRow("after the false leap day") << 61.0 << false << QStringLiteral("1900-03-01");
    QTest::newRow("evening") << 45047.75 << false << QStringLiteral("2023-05-01");
    QTest::newRow("a hair before midnight") << 45047.9999999999 << false << QStringLiteral("2023-05-02");
    QTest::newRow("last day") << 2958465.0 << false << QStringLiteral("9999-12-31");
    QTest::newRow("past the last day") << 2958466.0 << false << QString();
    QTest::newRow("day zero") << 0.0 << false << QString();
    QTest::newRow("negative") << -5.0 << false << QString();
    QTest::newRow("1904 day zero") << 0.0 << true << QStringLiteral("1904-01-01");
    QTest::newRow("1904") << 45047.0 << true << QStringLiteral("2027-05-02");
}

void TSheetReaderTest::turnsSerialDaysIntoDates() {
    QFETCH(double, serial);
    QFETCH(bool, date1904);
    QFETCH(QString, text);
    QCOMPARE(TSheetCellText::DateFromSerial(serial, date1904), text);
}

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
    QTest::addColumn<QByteArray>("strings");
    QTest::addColumn<QString>("last");
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"4\" "
        "uniqueCount=\"4\">";
    const QByteArray items =
        "<si><t>列一</t></si><si><t xml:space=\"preserve\"> 列二 </t></si>"
        "<si><r><rPr><b/><sz val=\"11\"/></rPr><t>甲</t></r><r><t xml:space=\"preserve\"> "
        "乙&amp;丙</t></r></si>"
        "<si><t>&#x4E2D;&#25991;&lt;x&gt;_x000D_end</t><rPh sb=\"0\" eb=\"1\"><t>ちゅう</t></rPh>"
        "<phoneticPr fontId=\"1\"/></si>";
    const QString last = QStringLiteral("中文<x>\rend");
    QTest::newRow("usual shape") << head + items + "</sst>" << last;
    QTest::newRow("with a comment") << head + "<!-- written by hand -->" + items + "</sst>" << last;
    QTest::newRow("prefixed names") << QByteArray(head + items + "</sst>")
                                           .replace("<si>", "<x:si>")
                                           .replace("</si>", "</x:si>")
                                           .replace("<sst ", "<x:sst xmlns:x=\"urn:x\" ")
                                           .replace("</sst>", "</x:sst>")
                                    << last;
    QTest::newRow("line break as CR LF")
        << head + items.left(items.lastIndexOf("<si>")) + "<si><t>a\r\nb</t></si></sst>"
        << QStringLiteral("a\nb");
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
    QCOMPARE(cells, (QStringList{QStringLiteral("甲 乙&丙"), last}));
}

QTEST_GUILESS_MAIN(TSheetReaderTest)
#include "tst_sheetreader.moc"
