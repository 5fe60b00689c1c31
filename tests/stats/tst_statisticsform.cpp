/*
 * Tests the statistics window end to end against a test database that each test fills with three
 * types, three volumes, four items and three lendings. The clock is fixed at 2015-06-30 09:00, so
 * overdue checks and captions give the same answer on every run. Each test grants the print right
 * or withholds it, then opens the form and waits for its background work to end. It then works the
 * grouping, tree, range, page and chart controls and reads back the table cells, chart axes and
 * saved files. File choosers and modal dialogs are scripted, and cleanup fails any test that
 * leaves a queued dialog handler unused.
 */
#include <memory>

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/ZipEntryReader.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDTreeView.h"
#include "reports/ui/PrevForm.h"
#include "stats/StatisticsForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// 文书类 (合同 below it) and 科技类; three volumes, four items, three
// lendings of which one is overdue on 2015-06-30.
void AddCatalogue() {
    // 合同 hangs under 文书类, so the 文书类 line counts A1 through its subtype as well as A2.
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) "
                "VALUES ('001', '文书类', 'G001', 1), ('001001', '合同', '001', 1), "
                "('002', '科技类', 'G001', 2)"_s));
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                "ARCHIVE_NAME, DATE_FIELD1, TEXT_FIELD1, CREATE_DATE) VALUES "
                "('A1', '001001', 'K-1', '一卷', '2014-05-01', '秘密', '2015-01-10'), "
                "('A2', '001', 'K-2', '二卷', '2015-03-02', '公开', '2015-02-20'), "
                "('A3', '002', 'K-3', '三卷', '2015-04-02', '秘密', '2015-03-20')"_s));
    // A1 has two items and A2 and A3 have one each, so the item totals come to 3 for 文书类, 2 for
    // 合同, 1 for 科技类 and 4 overall.
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, CREATE_DATE) "
                "VALUES ('C1', 'A1', '2015-01-10'), ('C2', 'A1', '2015-01-12'), ('C3', 'A2', '2015-02-20'), "
                "('C4', 'A3', '2015-03-20')"_s));
    // L1 is returned. L2's limit of 2015-05-01 lies before the fixed date, so it is overdue. L3's
    // limit of 2015-07-01 lies after it, so it is not.
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
                "RETURN_LIMIT_DATE, RETURN_DATE) VALUES "
                "('L1', 'A1', '张三', '2015-03-01', '2015-03-15', '2015-03-11'), "
                "('L2', 'A1', '李四', '2015-04-01', '2015-05-01', NULL), "
                "('L3', 'A3', '李四', '2015-06-01', '2015-07-01', NULL)"_s));
}

// The right row is for user ADM on program 8 with browse allowed. Only the print flag varies,
// passed as the bound value.
void GrantStatistics(const QString& print) {
    QVERIFY(
        Execute(u"INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, "
                "DELETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) VALUES "
                "('ADM', 1, 8, '否', '否', '否', '是', ?, '否', '否')"_s,
                {print}));
}

// Texts of one column from top to bottom, trimmed; a missing cell counts as an empty string so the
// row count still shows.
QStringList Column(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        texts.append(table->item(row, column) ? table->item(row, column)->text().trimmed() : QString());
    }
    return texts;
}

// The names along the chart's category axis, from its start: bottom to top
// for bars lying across, left to right for a line.
QStringList Categories(const QChartView* view) {
    // Returns the labels of the first category axis found, whichever of the two kinds it is, or an
    // empty list when the chart has none.
    for (QAbstractAxis* axis : view->chart()->axes()) {
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) {
            return categories->categories();
        }
        if (auto* points = qobject_cast<QCategoryAxis*>(axis)) {
            return points->categoriesLabels();
        }
    }
    return {};
}

// Returns the first worksheet's XML, or an empty array if the archive or that entry will not open.
QByteArray SheetXml(const QString& file) {
    TZipEntryReader zip;
    if (!zip.Open(file) || !zip.OpenEntry("xl/worksheets/sheet1.xml")) {
        return {};
    }
    QByteArray xml;
    char buffer[4096];
    // Reads in 4 KB chunks until the reader returns zero or a negative count.
    for (int read = zip.Read(buffer, sizeof buffer); read > 0; read = zip.Read(buffer, sizeof buffer)) {
        xml.append(buffer, read);
    }
    return xml;
}

}  // namespace

class TestStatisticsForm : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh database and the same clock and user, so no figures carry over
    // between tests.
    void init() {
        TClock::SetFixed(QDateTime(QDate(2015, 6, 30), QTime(9, 0)));
        QDGlobal::CurrentUserId = u"ADM"_s;
        QDGlobal::CurrentUserName = u"管理员"_s;
        QDGlobal::CurrentCompanyName = u"市档案馆"_s;
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        AddCatalogue();
    }
    void cleanup() {
        // The form is destroyed before the database it reads from.
        m_form.reset();
        m_db.reset();
        TClock::Reset();
        TFileDialogs::Clear();
        // The count is taken before Clear so the test still fails, while the next one starts with
        // no leftover handlers.
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // Opening works out the holdings by type off the window's thread: the
    // table with every level and the total, the chart with the first level.
    void opensOnTheHoldingsByType() {
        GrantStatistics(u"是"_s);
        Open();
        QCOMPARE(m_form->windowTitle(), u"档案统计分析"_s);
        // The volume column gives 3, not 2+1+1, because the 合同 volume is already inside 文书类 and
        // the total counts it only once.
        QTableWidget* table = m_form->Table(TStatisticsForm::HoldingsPage);
        QCOMPARE(Column(table, 0), (QStringList{u"文书类"_s, u"合同"_s, u"科技类"_s, u"合计"_s}));
        QCOMPARE(Column(table, 1), (QStringList{u"2"_s, u"1"_s, u"1"_s, u"3"_s}));
        QCOMPARE(Column(table, 2), (QStringList{u"3"_s, u"2"_s, u"1"_s, u"4"_s}));
        // The first level, the first type at the top.
        QCOMPARE(Categories(m_form->Chart(TStatisticsForm::HoldingsPage)),
                 (QStringList{u"科技类"_s, u"文书类"_s}));
        QVERIFY(m_form->Status()->text().contains(u"档案类别"_s));
        // The groupings the field definitions give: the delivered ones here.
        QStringList groupings;
        for (int i = 0; i < m_form->Grouping()->count(); ++i) {
            groupings.append(m_form->Grouping()->itemText(i));
        }
        QCOMPARE(groupings, (QStringList{u"按档案类别"_s, u"按建档日期年度"_s, u"按档案日期年度"_s,
                                         u"按保密等级"_s, u"按存放位置"_s}));
    }

    // Another grouping, a type node and a range work the figures out again;
    // a pie shows the chosen figure of the same lines.
    void groupingsTypesAndRanges() {
        GrantStatistics(u"是"_s);
        Open();
        // Index 3 is 按保密等级, so lines come from the secrecy text of each volume: 公开 has A2, and 秘密
        // has A1 and A3.
        m_form->Grouping()->setCurrentIndex(3);
        Settle();
        QTableWidget* table = m_form->Table(TStatisticsForm::HoldingsPage);
        QCOMPARE(Column(table, 0), (QStringList{u"公开"_s, u"秘密"_s, u"合计"_s}));
        QCOMPARE(Column(table, 1), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        m_form->ChartKind()->setCurrentIndex(1);
        // Figure 1 is items: 秘密 holds A1's two and A3's one, 3 of 4, so the label reads 75.0%.
        m_form->Figure(TStatisticsForm::HoldingsPage)->setCurrentIndex(1);
        auto* pie = qobject_cast<QPieSeries*>(
            m_form->Chart(TStatisticsForm::HoldingsPage)->chart()->series().value(0));
        QVERIFY(pie);
        QCOMPARE(pie->count(), 2);
        QCOMPARE(pie->slices().at(1)->label(), u"秘密 75.0%"_s);

        // Choosing 科技类 narrows the count to A3 alone.
        m_form->Tree()->setCurrentItem(m_form->Tree()->FindKey(u"002"_s));
        Settle();
        QCOMPARE(Column(table, 0), (QStringList{u"秘密"_s, u"合计"_s}));
        m_form->Tree()->setCurrentItem(m_form->Tree()->Root());
        // Both dates of A1 fall before 2015-02-01, so only A2 and A3 remain: one each, two in all.
        m_form->FromDate()->setDate(QDate(2015, 2, 1));
        Settle();
        QCOMPARE(Column(table, 1), (QStringList{u"1"_s, u"1"_s, u"2"_s}));
    }

    // Each page with a chart: growth as a line, attachments as bars, use
    // as a line of the lendings per month beside its summary and the most
    // lent volumes.
    void everyPageShowsItsFigures() {
        GrantStatistics(u"是"_s);
        Open();
        m_form->Pages()->setCurrentIndex(TStatisticsForm::GrowthPage);
        Settle();
        // Growth follows creation dates, which fall in January, February and March 2015.
        QCOMPARE(Column(m_form->Table(TStatisticsForm::GrowthPage), 0),
                 (QStringList{u"2015-01"_s, u"2015-02"_s, u"2015-03"_s, u"合计"_s}));
        QVERIFY(qobject_cast<QLineSeries*>(
            m_form->Chart(TStatisticsForm::GrowthPage)->chart()->series().value(0)));
        // Period index 1 sums by year, so all three months fold into a single 2015 line.
        m_form->GrowthPeriod()->setCurrentIndex(1);
        QCOMPARE(Column(m_form->Table(TStatisticsForm::GrowthPage), 0),
                 (QStringList{u"2015年"_s, u"合计"_s}));

        m_form->Pages()->setCurrentIndex(TStatisticsForm::AttachmentsPage);
        Settle();
        // No attachments are inserted, so the three type lines and the total all count 0.
        QCOMPARE(Column(m_form->Table(TStatisticsForm::AttachmentsPage), 1),
                 (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
        QVERIFY(qobject_cast<QAbstractBarSeries*>(
            m_form->Chart(TStatisticsForm::AttachmentsPage)->chart()->series().value(0)));

        m_form->Pages()->setCurrentIndex(TStatisticsForm::UsePage);
        Settle();
        QCOMPARE(Column(m_form->UseSummary(), 1),
                 (QStringList{u"3"_s, u"3"_s, u"2"_s, u"2"_s, u"10.0"_s, u"1"_s}));
        // 一卷 has two lendings and 三卷 one, so it comes first. 二卷 was never lent and is absent.
        QCOMPARE(Column(m_form->MostLent(), 1), (QStringList{u"一卷"_s, u"三卷"_s}));
        // Months are those with lendings: March, April and June. May has none and gets no
        // category.
        QCOMPARE(Categories(m_form->Chart(TStatisticsForm::UsePage)),
                 (QStringList{u"2015-03"_s, u"2015-04"_s, u"2015-06"_s}));
        // The button is enabled here, where one overdue lending (L2) is counted.
        QVERIFY(m_form->OverdueButton()->isEnabled());
    }

    // The overdue lendings counted go to the lending query by their condition.
    void theOverdueLendingsGoToTheLendingQuery() {
        GrantStatistics(u"是"_s);
        Open();
        m_form->Pages()->setCurrentIndex(TStatisticsForm::UsePage);
        Settle();
        QSignalSpy asked(m_form.get(), &TStatisticsForm::LendingsRequested);
        QTest::mouseClick(m_form->OverdueButton(), Qt::LeftButton);
        QCOMPARE(asked.size(), 1);
        const QString condition = asked.at(0).at(0).toString();
        // The condition is used as written on the lending and master join, so it must pick out
        // exactly L2 there.
        QCOMPARE(ValueText(u"SELECT A.LEND_ID FROM QD_ARCHIVE_LEND_TABLE A,QD_ARCHIVE_MASTER_TABLE B WHERE "
                           "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND "_s +
                           condition),
                 u"L2"_s);
        // The caption puts the fixed clock's date into words, and the condition compares the
        // return limit with it.
        QCOMPARE(asked.at(0).at(1).toString(), u"查找条件：归还期限 小于 2015年06月30日"_s);
    }

    // The table goes into the workbook the user names, its figures as
    // numbers; the chart into a picture and, without a printer, a PDF file.
    void tablesAndChartsAreSaved() {
        GrantStatistics(u"是"_s);
        Open();
        QTemporaryDir folder;
        TRecordingPresenter messages;
        // The name has no extension, and the form adds .xlsx to it.
        const QString book = folder.filePath(u"馆藏"_s);
        TFileDialogs::SetNextFileName(book);
        QCOMPARE(m_form->ExportTable(), u"统计表已导出到："_s + book + u".xlsx"_s);
        const QByteArray xml = SheetXml(book + u".xlsx"_s);
        // The title, the captions, then the first line: 文书类 with 2 volumes and 3 items as numbers.
        QVERIFY2(xml.contains(R"(<c r="B3"><v>2</v></c><c r="C3"><v>3</v></c>)"), xml.constData());
        // Row 6 is the total line after the three type lines: 3 volumes, 4 items.
        QVERIFY(xml.contains(R"(<c r="B6"><v>3</v></c><c r="C6"><v>4</v></c>)"));

        const QString picture = folder.filePath(u"图表.png"_s);
        TFileDialogs::SetNextFileName(picture);
        QCOMPARE(m_form->SaveChart(), u"统计图表已保存到："_s + picture);
        const QImage image(picture);
        QVERIFY(!image.isNull());
        // The picture has the size of the chart view, which Open fixes by sizing the window.
        QCOMPARE(image.size(), m_form->Chart(TStatisticsForm::HoldingsPage)->size());

        // With a printer present the form would print to it, so the PDF path is only checked on
        // machines without one.
        if (QPrinterInfo::availablePrinters().isEmpty()) {
            const QString pdf = folder.filePath(u"图表.pdf"_s);
            TFileDialogs::SetNextFileName(pdf);
            QCOMPARE(m_form->PrintChart(), u"统计图表已打印到："_s + pdf);
            QFile printed(pdf);
            QVERIFY(printed.open(QIODevice::ReadOnly));
            QVERIFY(printed.read(5) == "%PDF-");
        }
        // Cancelled choosers write nothing and say nothing.
        TFileDialogs::SetNextFileName({});
        // An empty chosen name returns an empty message and writes no file.
        QCOMPARE(m_form->ExportTable(), QString());
    }

    // Printing a table goes through the list report's preview, which offers
    // the workbook too.
    void aTablePrintsThroughTheListReport() {
        GrantStatistics(u"是"_s);
        Open();
        bool previewed = false;
        // The handler runs when the preview opens modally. Rejecting it lets the click return, and
        // the flag shows that the handler ran.
        TModalSeam::QueueHandler([&previewed](QDialog& dialog) {
            auto* preview = qobject_cast<TPrevForm*>(&dialog);
            QVERIFY(preview);
            // The three holdings lines and the total fit on one page.
            QCOMPARE(preview->PageCount(), 1);
            QCOMPARE(preview->Title, u"按档案类别统计馆藏"_s);
            // Checked against the preview itself because the preview is not shown on screen while
            // it is being handled.
            QVERIFY(preview->ExportButton()->isVisibleTo(preview));
            previewed = true;
            dialog.reject();
        });
        QTest::mouseClick(m_form->findChild<QPushButton*>(u"PrintTableButton"_s), Qt::LeftButton);
        QVERIFY(previewed);
    }

    // Without the print right nothing leaves the window.
    void withoutThePrintRightNothingIsExported() {
        GrantStatistics(u"否"_s);
        Open();
        // The print flag '否' turns off each way out that exports or prints.
        for (const char* name : {"ExportButton", "PrintTableButton", "PrintChartButton"}) {
            QVERIFY2(!m_form->findChild<QPushButton*>(QLatin1String(name))->isEnabled(), name);
        }
        // Saving the chart image is not tied to the print right and stays enabled.
        QVERIFY(m_form->findChild<QPushButton*>(u"SaveChartButton"_s)->isEnabled());
    }

    // The yearly return of the year chosen, for the whole office.
    void theYearlyReturnOfAYear() {
        GrantStatistics(u"是"_s);
        Open();
        // The 科技类 choice is set first to show that the yearly return ignores the tree and counts
        // the whole office.
        m_form->Tree()->setCurrentItem(m_form->Tree()->FindKey(u"002"_s));
        Settle();
        m_form->Year()->setValue(2015);
        m_form->Pages()->setCurrentIndex(TStatisticsForm::YearlyPage);
        Settle();
        QTableWidget* table = m_form->Table(TStatisticsForm::YearlyPage);
        QCOMPARE(table->item(0, 0)->text(), u"室藏档案（案卷）"_s);
        // Column 3 holds all three volumes even though only 科技类 is selected in the tree.
        QCOMPARE(table->item(0, 3)->text(), u"3"_s);
        QCOMPARE(m_form->CurrentTable()->title, u"档案室档案工作统计年报（2015年度）"_s);
        // The yearly page has no chart, so saving one is disabled.
        QVERIFY(!m_form->findChild<QPushButton*>(u"SaveChartButton"_s)->isEnabled());
    }

private:
    void Open() {
        m_form = std::make_unique<TStatisticsForm>();
        // A fixed size gives the chart view a real size, so the saved picture has something to
        // match.
        m_form->resize(1200, 800);
        m_form->show();
        Settle();
    }
    // QTRY_VERIFY keeps processing events until the background work reports done and fails on its
    // timeout. Reading before that would give stale figures.
    void Settle() { QTRY_VERIFY(!m_form->Busy()); }

    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TStatisticsForm> m_form;
};

QTEST_MAIN(TestStatisticsForm)
#include "tst_statisticsform.moc"
