#include <QTemporaryDir>
#include <QtTest>

#include "data/QDQuery.h"
#include "data/SheetReader.h"
#include "data/SqlHelpers.h"
#include "framework/QDExcel.h"
#include "framework/Shell.h"
#include "reports/BiffWorkbook.h"
#include "tests/support/TestDatabase.h"

namespace {

const QList<std::pair<QString, QString>> kColumns{
    {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号")},
    {QStringLiteral("ARCHIVE_NAME"), QStringLiteral("档案名称")},
    {QStringLiteral("NUMBER_FIELD1"), QStringLiteral("页数")}};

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

}  // namespace

class TestExport : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        m_list = std::make_unique<TQDQuery>();
        m_list->SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
        m_list->SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
    }
    void cleanup() {
        m_list.reset();
        m_db.reset();
        TShell::SetOpener({});
    }

    // Three rows with numbering, a header above and a footer below; codes
    // keep their leading zeros.
    void threeNumberedRows() {
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES (?, '001', ?, ?, ?)"),
                {QStringLiteral("A%1").arg(i), QStringLiteral("001234567%1").arg(i),
                 QStringLiteral(" 卷%1 ").arg(i), i * 10}));
        }
        QVERIFY(m_list->Open());
        QVERIFY(m_list->MoveTo(2));
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("volumes.xlsx"));
        TQDExcel excel;
        excel.DataSet = m_list.get();
        excel.ReportName = QStringLiteral("档案资料");
        excel.ID = true;
        const TQDExcel::TResult result =
            excel.Write(file, kColumns, {}, {{QStringLiteral("60"), QStringLiteral("合计")}});
        QVERIFY2(result.ok, qPrintable(result.message));
        QStringList names;
        const QList<QStringList> rows = ReadBack(file, &names);
        QCOMPARE(names, (QStringList{QStringLiteral("序号"), QStringLiteral("档案编号"),
                                     QStringLiteral("档案名称"), QStringLiteral("页数")}));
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
        book.Label(0, 0, QStringLiteral("😀"));
        QString error;
        QVERIFY(book.File(&error).isEmpty());
        QCOMPARE(error, QStringLiteral("“😀”中有不能保存的字符"));
    }

    void refusals() {
        TQDExcel excel;
        QCOMPARE(excel.Write(QStringLiteral("/tmp/none.xlsx"), kColumns).message,
                 QStringLiteral("没有数据源"));
        QVERIFY(m_list->Open());
        excel.DataSet = m_list.get();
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
        TShell::SetOpener([&opened](const QString& path) {
            opened = path;
            return false;
        });
        TQDExcel excel;
        excel.DataSet = m_list.get();
        excel.ReportName = QStringLiteral("档案资料");
        const TQDExcel::TResult result = excel.Export(kColumns);
        QVERIFY(result.ok);
        QCOMPARE(opened, result.file);
        QVERIFY(QFile::exists(result.file));
        QCOMPARE(result.message, QStringLiteral("没有能打开Excel文件的程序，数据已导出到：") + result.file);
        QFile::remove(result.file);
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TQDQuery> m_list;
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
