/*
 * Tests the spreadsheet export of a dataset. Rows are inserted into a fresh test database, and a
 * TQDQuery over them is handed to TQDExcel for .xlsx or to WriteBiffFile for .xls. The written
 * file is then read back through TSheetReader, or for .xlsx cell types through the raw worksheet
 * XML, to check headers, numbering, footers, number-versus-text cells and label truncation. init
 * builds a new database and list for each test, and cleanup drops them in reverse order and resets
 * the shell opener, so a replaced opener does not carry into the next test.
 */
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/BiffWorkbook.h"
#include "data/formats/SheetReader.h"
#include "data/formats/ZipEntryReader.h"
#include "framework/ExcelExport.h"
#include "framework/Shell.h"
#include "tests/support/TestDatabase.h"

namespace {

// Field-to-caption pairs given as the export columns. The read-back header must be these captions
// in this order, preceded by 序号 when numbering is on.
const QList<std::pair<QString, QString>> kColumns{
    {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号")},
    {QStringLiteral("ARCHIVE_NAME"), QStringLiteral("档案名称")},
    {QStringLiteral("NUMBER_FIELD1"), QStringLiteral("页数")}};

// Returns every data row after the header and stores the header names in *names, which must not be
// null. If the file cannot be opened, the result holds one row with the open error, so the next
// QCOMPARE prints the reason; names is then left untouched.
QList<QStringList> ReadBack(const QString& file, QStringList* names) {
    QString error;
    std::unique_ptr<TSheetReader> reader = TSheetReader::Open(file, &error);
    QList<QStringList> rows;
    if (!reader) {
        rows << QStringList{error};
        return rows;
    }
    *names = reader->ColumnNames();
    QStringList cells;
    while (reader->NextRow(cells)) {
        rows << cells;
    }
    return rows;
}

// The cells of the first worksheet of a workbook as its XML writes them:
// reference → (type attribute, text inside the cell).
QMap<QString, std::pair<QString, QString>> SheetCells(const QString& file) {
    QMap<QString, std::pair<QString, QString>> cells;
    TZipEntryReader zip;
    // An empty map means the file is not a readable zip or has no first worksheet. The caller
    // checks isEmpty before looking up any cell.
    if (!zip.Open(file) || !zip.OpenEntry("xl/worksheets/sheet1.xml")) {
        return cells;
    }
    QByteArray xml;
    char buffer[4096];
    // Reads in 4 KB chunks until Read returns 0 or less. A failed read just ends the data early,
    // and the XML parse sees only what arrived.
    for (int got = zip.Read(buffer, sizeof buffer); got > 0; got = zip.Read(buffer, sizeof buffer)) {
        xml.append(buffer, got);
    }
    QXmlStreamReader reader(xml);
    QString reference, type, text;
    while (!reader.atEnd()) {
        reader.readNext();
        // A <c> element starts a cell. Its r attribute is the reference, such as D2, and its t
        // attribute is the type, which is left empty for number cells.
        if (reader.isStartElement() && reader.name() == QLatin1String("c")) {
            reference = reader.attributes().value(QLatin1String("r")).toString();
            type = reader.attributes().value(QLatin1String("t")).toString();
            text.clear();
        } else if (reader.isCharacters() && !reference.isEmpty()) {
            text += reader.text();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("c")) {
            // Clearing the reference stops any text that follows from being added to this cell
            // after it has been stored.
            cells.insert(reference, {type, text});
            reference.clear();
        }
    }
    return cells;
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    // Each test gets an empty database. The list is configured but not opened, because tests
    // insert their rows first and open it afterwards so the query sees them.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        m_list = std::make_unique<TQDQuery>();
        m_list->SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
        m_list->SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
    }
    // The list is released before the database it reads from.
    void cleanup() {
        m_list.reset();
        m_db.reset();
        // Restores the default opener, which nothingOpensTheWorkbook replaces with a recording
        // one.
        TShell::SetOpener({});
    }

    // Three rows with numbering, a header above and a footer below; codes
    // keep their leading zeros.
    void threeNumberedRows() {
        // Codes 0012345671 to 0012345673 start with zeros, and names are padded with spaces. The
        // expected first row shows 卷1 without them, so the export must trim text.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES (?, '001', ?, ?, ?)"),
                {QStringLiteral("A%1").arg(i), QStringLiteral("001234567%1").arg(i),
                 QStringLiteral(" 卷%1 ").arg(i), i * 10}));
        }
        QVERIFY(m_list->Open());
        // Moves off the first row, so the RecNo check at the end shows the export puts the list
        // back where it was instead of leaving it at the end.
        QVERIFY(m_list->MoveTo(2));
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("volumes.xlsx"));
        TQDExcel excel;
        excel.DataSet = m_list.get();
        excel.ReportName = QStringLiteral("档案资料");
        // ID turns on the numbering column, read back first as 序号 with values 1, 2, 3.
        excel.ID = true;
        const TQDExcel::TResult result =
            excel.Write(file, kColumns, {}, {{QStringLiteral("60"), QStringLiteral("合计")}});
        QVERIFY2(result.ok, qPrintable(result.message));
        QStringList names;
        const QList<QStringList> rows = ReadBack(file, &names);
        QCOMPARE(names, (QStringList{QStringLiteral("序号"), QStringLiteral("档案编号"),
                                     QStringLiteral("档案名称"), QStringLiteral("页数")}));
        // Five rows: three data rows, then the footer caption row and the footer value row, both
        // starting in the second column.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0], (QStringList{QStringLiteral("1"), QStringLiteral("0012345671"),
                                       QStringLiteral("卷1"), QStringLiteral("10")}));
        QCOMPARE(rows[2][0], QStringLiteral("3"));
        // The footer's caption above its value, from the second column.
        QCOMPARE(rows[3][1], QStringLiteral("合计"));
        QCOMPARE(rows[4][1], QStringLiteral("60"));
        // The list stays on its row.
        QCOMPARE(m_list->RecNo(), 2);
    }

    // The older format's file of 3 numbered rows: integers, decimals, blanks
    // and labels come back through the .xls reader the import uses.
    void olderFormatFile() {
        // Row 2 stores NULL in the number field and must come back as an empty cell; rows 1 and 3
        // store 1.25 and 3.75.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES (?, '001', ?, ?, ?)"),
                {QStringLiteral("A%1").arg(i), QStringLiteral("00%1").arg(i), QStringLiteral("卷%1").arg(i),
                 i == 2 ? QVariant() : QVariant(i * 1.25)}));
        }
        QVERIFY(m_list->Open());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("volumes.xls"));
        // WriteBiffFile returns an error text that is empty on success. The arguments after the
        // columns are the numbering flag, an empty set and the footer pairs.
        QCOMPARE(WriteBiffFile(file, m_list.get(), QStringLiteral("档案资料"), kColumns, true, {},
                               {{QStringLiteral("3"), QStringLiteral("合计")}}),
                 QString());
        QStringList names;
        const QList<QStringList> rows = ReadBack(file, &names);
        QCOMPARE(names, (QStringList{QStringLiteral("序号"), QStringLiteral("档案编号"),
                                     QStringLiteral("档案名称"), QStringLiteral("页数")}));
        QCOMPARE(rows.value(0), (QStringList{QStringLiteral("1"), QStringLiteral("001"),
                                             QStringLiteral("卷1"), QStringLiteral("1.25")}));
        QCOMPARE(rows.value(1),
                 (QStringList{QStringLiteral("2"), QStringLiteral("002"), QStringLiteral("卷2"), QString()}));
        QCOMPARE(rows.value(2)[0], QStringLiteral("3"));
        QCOMPARE(rows.value(3)[1], QStringLiteral("合计"));
        QCOMPARE(rows.value(4)[1], QStringLiteral("3"));
        // Text the code page cannot hold is refused, not turned into "?".
        TBiffWorkbook book(QStringLiteral("表"));
        // An emoji lies outside the workbook's code page.
        book.Label(0, 0, QStringLiteral("😀"));
        QString error;
        // An empty byte array is the failure signal, and the error quotes the text that could not
        // be stored.
        QVERIFY(book.File(&error).isEmpty());
        QCOMPARE(error, QStringLiteral("“😀”中有不能保存的字符"));
    }

    // Values of number fields are numbers a spreadsheet adds up, whatever
    // their length; values of text fields stay text, short codes with their
    // leading zeros too.
    void numbersAsNumbersTextAsText_data() {
        // pagesCell is the value expected in D2. Comparing as doubles accepts either 12 or 12.0 in
        // the XML.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("pages");
        QTest::addColumn<QString>("pagesCell");
        QTest::newRow("short code, whole number")
            << QStringLiteral("007") << QVariant(12) << QStringLiteral("12");
        QTest::newRow("long code, decimal")
            << QStringLiteral("0012345671") << QVariant(3.5) << QStringLiteral("3.5");
        // An eleven-digit value must still be a number cell, even though the row's code is shorter
        // and stays text.
        QTest::newRow("number of eleven digits")
            << QStringLiteral("12") << QVariant(12345678901.0) << QStringLiteral("12345678901");
    }
    void numbersAsNumbersTextAsText() {
        QFETCH(QString, code);
        QFETCH(QVariant, pages);
        QFETCH(QString, pagesCell);
        QVERIFY(Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, "
                                       "ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, NUMBER_FIELD1) "
                                       "VALUES ('A1', '001', ?, '卷', ?)"),
                        {code, pages}));
        QVERIFY(m_list->Open());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("volumes.xlsx"));
        TQDExcel excel;
        excel.DataSet = m_list.get();
        excel.ReportName = QStringLiteral("档案资料");
        excel.ID = true;
        const TQDExcel::TResult result = excel.Write(file, kColumns);
        QVERIFY2(result.ok, qPrintable(result.message));
        const QMap<QString, std::pair<QString, QString>> cells = SheetCells(file);
        QVERIFY(!cells.isEmpty());
        // Row 2: 序号, 档案编号, 档案名称, 页数. A number cell has no type attribute.
        QCOMPARE(cells.value(QStringLiteral("A2")).first, QString());
        QCOMPARE(cells.value(QStringLiteral("D2")).first, QString());
        QCOMPARE(cells.value(QStringLiteral("D2")).second.toDouble(), pagesCell.toDouble());
        // B2 and C2, the code and the name, must carry a type attribute, meaning they are written
        // as text; this is what keeps 007 from becoming 7.
        QVERIFY(cells.value(QStringLiteral("B2")).first != QString());
        QVERIFY(cells.value(QStringLiteral("C2")).first != QString());
        // Read back, the code keeps its zeros.
        QStringList names;
        const QList<QStringList> rows = ReadBack(file, &names);
        QCOMPARE(rows.value(0).value(1), code);
    }

    // A label longer than the older format's 255 bytes is cut before the
    // character that would not fit whole, and the user is told.
    void longLabelsAreCutAtACharacter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept");
        // 'a' followed by 200 two-byte characters is 401 bytes. The second row calls 'a' plus 127
        // of them exactly 255 bytes, so the 128th character is dropped whole, not split.
        QTest::newRow("odd byte falls inside a character")
            << QStringLiteral("a") + QStringLiteral("档").repeated(200)
            << QStringLiteral("a") + QStringLiteral("档").repeated(127);
        QTest::newRow("exactly 255 bytes") << QStringLiteral("a") + QStringLiteral("档").repeated(127)
                                           << QStringLiteral("a") + QStringLiteral("档").repeated(127);
        // Single-byte text is cut at exactly 255 characters.
        QTest::newRow("latin") << QStringLiteral("x").repeated(300) << QStringLiteral("x").repeated(255);
    }
    void longLabelsAreCutAtACharacter() {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, "
                                   "ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME) VALUES ('A1', '001', '1', ?)"),
                    {name}));
        QVERIFY(m_list->Open());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("volumes.xls"));
        // Starts at -1, so the check below proves WriteBiffFile set the count: 0 when nothing was
        // cut, 1 for the one shortened name.
        int shortened = -1;
        QCOMPARE(
            WriteBiffFile(file, m_list.get(), QStringLiteral("档案资料"), kColumns, true, {}, {}, &shortened),
            QString());
        QCOMPARE(shortened, name == kept ? 0 : 1);
        QStringList names;
        const QList<QStringList> rows = ReadBack(file, &names);
        QCOMPARE(rows.value(0).value(2), kept);
        // The notice line is added only when the count is non-zero; otherwise the message is just
        // the saved-to line with the path.
        QCOMPARE(BiffExportedMessage(file, shortened),
                 name == kept ? QStringLiteral("数据成功导出到：") + file
                              : QStringLiteral("数据成功导出到：") + file +
                                    QStringLiteral("\n有1项文字超过了255个字节，已在完整的字处截短"));
    }

    // The refusals are checked in order: no dataset, then a name of spaces, then an opened list
    // with no rows. Each needs the previous one cleared before it can be reached.
    void refusals() {
        TQDExcel excel;
        QCOMPARE(excel.Write(QStringLiteral("/tmp/none.xlsx"), kColumns).message,
                 QStringLiteral("没有数据源"));
        QVERIFY(m_list->Open());
        excel.DataSet = m_list.get();
        // A name of only spaces counts as missing, so the name is trimmed before the check.
        excel.ReportName = QStringLiteral("  ");
        QCOMPARE(excel.Write(QStringLiteral("/tmp/none.xlsx"), kColumns).message,
                 QStringLiteral("没有报表名称"));
        excel.ReportName = QStringLiteral("档案资料");
        QCOMPARE(excel.Write(QStringLiteral("/tmp/none.xlsx"), kColumns).message, QStringLiteral("没有数据"));
    }

    // Where nothing opens spreadsheets the message says where the file is.
    void nothingOpensTheWorkbook() {
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                   "ARCHIVE_ID, ARCHIVE_NAME) VALUES ('A1', '001', 'W-1', '卷')")));
        QVERIFY(m_list->Open());
        QString opened;
        // The opener records the path and reports failure, which imitates a machine with no
        // spreadsheet program; the export itself still has to report ok.
        TShell::SetOpener([&opened](const QString& path) {
            opened = path;
            return false;
        });
        TQDExcel excel;
        excel.DataSet = m_list.get();
        excel.ReportName = QStringLiteral("档案资料");
        // ExportAndOpen picks the file location itself and reports it in result.file. The test
        // removes the file at the end because it is not inside a QTemporaryDir.
        const TQDExcel::TResult result = ExportAndOpen(excel, kColumns);
        QVERIFY(result.ok);
        QCOMPARE(opened, result.file);
        QVERIFY(QFile::exists(result.file));
        QCOMPARE(result.message, QStringLiteral("没有能打开Excel文件的程序，数据已导出到：") + result.file);
        QFile::remove(result.file);
    }

private:
    // Owned per test: created in init and released in cleanup.
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TQDQuery> m_list;
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
