/*
 * Tests for the report runtime, which fills template pages from in-memory datasets and variables
 * and splits the filled result into page streams. TRows supplies rows and Numbers builds a
 * standard set of them. Template builds a four-cell-per-line template stream and can size the page
 * to hold a chosen number of detail lines. Pages loads each filled stream back into texts plus its
 * footer start. Each test follows the same order: LoadTemplate, then SetVariable and SetDataSet,
 * then Form, then a check of Pages or FormedPages. init and cleanup fix and release the clock
 * around every test.
 */
#include <QtTest>

#include "data/Clock.h"
#include "reports/DefaultTemplates.h"
#include "reports/ReportModel.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"
#include "tests/support/TestDatabase.h"

namespace {

// Holds TReportRunTime::Keyword as a string; the tests put it in front of names such as SUM(3),
// PAGENUM/ or a variable name to build runtime expressions in cell texts.
const QString K = QString(TReportRunTime::Keyword);

// Rows in memory: text fields and numeric fields by name.
class TRows : public TReportDataSet {
public:
    // Each row maps upper-case field names to values. Every lookup below upper-cases the requested
    // name, so a field asked for as "a" finds key "A".
    QList<QVariantMap> rows;
    // Upper-case names of the fields for which IsNumeric answers true; any other field counts as
    // text.
    QStringList numeric;
    // The row chosen by the last MoveTo. It starts at -1, so Value returns an empty QVariant until
    // a valid row has been chosen.
    int current = -1;
    int RowCount() override { return static_cast<int>(rows.size()); }
    // Stores the row even when it is out of range and only reports whether it exists. For example,
    // MoveTo(3) on three rows sets current to 3 and returns false, and Value then gives an empty
    // variant.
    bool MoveTo(int row) override {
        current = row;
        return row >= 0 && row < rows.size();
    }
    // Only the first row's keys are checked, so an empty dataset reports no field at all.
    bool HasField(const QString& field) override {
        return !rows.isEmpty() && rows[0].contains(field.toUpper());
    }
    bool IsNumeric(const QString& field) override { return numeric.contains(field.toUpper()); }
    QVariant Value(const QString& field) override {
        return current >= 0 && current < rows.size() ? rows[current].value(field.toUpper()) : QVariant();
    }
    // No formatting is applied here, only QVariant's toString: the int 20 gives "20" and a missing
    // field gives an empty string.
    QString DisplayText(const QString& field) override { return Value(field).toString(); }
};

// Numbers({10, 20}) gives the rows (ID "N-1", A 10, B 1, C 5) and (ID "N-2", A 20, B 2, C 5). A, B
// and C are numeric and ID is text, so sums over positions that hold A, B or C can be checked by
// hand.
TRows Numbers(const QList<int>& values) {
    TRows data;
    data.numeric = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    for (int i = 0; i < values.size(); ++i) {
        data.rows.append({{QStringLiteral("ID"), QStringLiteral("N-%1").arg(i + 1)},
                          {QStringLiteral("A"), values[i]},
                          {QStringLiteral("B"), i + 1},
                          {QStringLiteral("C"), 5}});
    }
    return data;
}

// The height of a line of one-line texts in the default font.
int LineHeight() {
    // An untouched one-line table row in the default font. Its height is the unit Template uses to
    // decide how many lines fit on a page.
    TReportPage page;
    page.NewTable(1, 4);
    return page.Line(0)->Height();
}

// A template of four cells per line: the given lines' texts, top to bottom.
QByteArray Template(const QList<QStringList>& lines, int detailLinesPerPage = 0, int extraLines = 0) {
    TReportPage page;
    // One table line per entry of lines, always four cells wide. Texts beyond the fourth in a line
    // are dropped, and missing ones leave the cell empty.
    page.NewTable(static_cast<int>(lines.size()), 4);
    for (int l = 0; l < lines.size(); ++l) {
        for (int c = 0; c < lines[l].size() && c < 4; ++c) {
            page.Cell(l, c)->Text = lines[l][c];
        }
    }
    page.Layout();
    if (detailLinesPerPage > 0) {
        // Room for the non-detail lines and this many detail lines.
        const int others = static_cast<int>(lines.size()) - 1 + extraLines;
        // With detailLinesPerPage 3 and others 3, the page height is the top and bottom margins
        // plus six line heights.
        page.PageHeight = page.TopMargin + page.BottomMargin + LineHeight() * (others + detailLinesPerPage);
    }
    // Save writes a template stream, not a filled one. As charactersOutsideTheCodePagePrint shows,
    // Save refuses text the code page cannot hold.
    return TReportStream::Save(page);
}

struct TPageText {
    QList<QStringList> lines;
    int footerStart = 0;
};

// Reads every filled stream the runtime holds, in page order.
QList<TPageText> Pages(const TReportRunTime& runtime) {
    QList<TPageText> pages;
    for (const QByteArray& bytes : runtime.Pages()) {
        TReportPage page;
        // A stream that fails to load still adds an empty entry. Page counts therefore stay equal,
        // and any later index into that page fails instead of shifting the checks onto the next
        // page.
        if (TReportStream::Load(bytes, page) != TReportStream::TError::None) {
            pages.append(TPageText{});
            continue;
        }
        TPageText text;
        text.footerStart = page.FooterStart;
        for (int l = 0; l < page.LineCount(); ++l) {
            QStringList cells;
            for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
                cells << page.Cell(l, c)->Text;
            }
            text.lines << cells;
        }
        pages << text;
    }
    return pages;
}

// The first cell of each line, which the tests below use as the line's name.
QStringList FirstCells(const TPageText& page) {
    QStringList first;
    for (const QStringList& line : page.lines) {
        // value(0) yields an empty string for a line with no cells, where [0] would assert.
        first << line.value(0);
    }
    return first;
}

// Header, numbered detail line, page sums, totals, page number.
const QList<QStringList> kCatalogue{
    {QStringLiteral("<单位名称>"), QStringLiteral("档案目录")},
    {K + QStringLiteral("序号"), QStringLiteral("#D.ID"), QStringLiteral("#D.A"), QStringLiteral("#D.C")},
    {QStringLiteral("本页合计"), K + QStringLiteral("SUMPAGE(3)")},
    {QStringLiteral("总计"), K + QStringLiteral("SUM(3)")},
    {K + QStringLiteral("PAGENUM/")}};

}  // namespace

// Each slot runs with the clock fixed by init. Golden files and date cells depend on that fixed
// time.
class TestReportRunTime : public QObject {
    Q_OBJECT

private slots:
    // Fixes the clock at 2015-03-25 09:05:07, so DATE, TIME and DATETIME cells have known texts.
    // cleanup hands the clock back after each test.
    void init() { TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 5, 7))); }
    void cleanup() { TClock::Reset(); }

    // A template without a detail line needs no dataset and still forms one page. The
    // angle-bracket text is replaced by the variable, and an unknown keyword expression leaves its
    // cell empty.
    void aTemplateWithoutDetailLineGivesOnePage() {
        TReportRunTime runtime;
        QCOMPARE(
            runtime.LoadTemplate(Template({{QStringLiteral("借阅单"), K + QStringLiteral("DATE")},
                                           {QStringLiteral("<单位名称>"), K + QStringLiteral("TIME")},
                                           {K + QStringLiteral("PAGENUM/"), K + QStringLiteral("未知")}})),
            QString());
        // The variable is set after LoadTemplate and is still used, so variables are read when
        // Form runs.
        runtime.SetVariable(QStringLiteral("单位名称"), QStringLiteral("测试档案室"));
        QVERIFY(runtime.Form().ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].lines[0].mid(0, 2),
                 (QStringList{QStringLiteral("借阅单"), QStringLiteral("2015-03-25")}));
        QCOMPARE(pages[0].lines[1].mid(0, 2),
                 (QStringList{QStringLiteral("测试档案室"), QStringLiteral("09:05:07")}));
        QCOMPARE(pages[0].lines[2].mid(0, 2), (QStringList{QStringLiteral("第 1/1 页"), QString()}));
    }

    // On the server every workstation prints the server's date and time, as
    // its stamps are; the database file's reports read this machine's clock.
    void theDateIsTheDatabaseClocks() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The clock is moved to 2016 only after FollowClock is called. The expected texts below
        // show that a server run prints the earlier init time, while a database-file run prints
        // the later one.
        TTestDatabase::FollowClock();
        TClock::SetFixed(QDateTime(QDate(2016, 1, 2), QTime(23, 59, 0)));
        TReportRunTime runtime;
        QCOMPARE(
            runtime.LoadTemplate(Template({{K + QStringLiteral("DATE"), K + QStringLiteral("DATETIME")}})),
            QString());
        QVERIFY(runtime.Form().ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].lines[0].mid(0, 2),
                 TTestDatabase::OnServer()
                     ? (QStringList{QStringLiteral("2015-03-25"), QStringLiteral("2015-03-25 09:05:07")})
                     : (QStringList{QStringLiteral("2016-01-02"), QStringLiteral("2016-01-02 23:59:00")}));
    }

    void anEmptyDataSetGivesNoPage() {
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue)), QString());
        // The dataset is registered as "d" with no rows. Form fails with the no-records message
        // and leaves no page streams.
        TRows empty = Numbers({});
        runtime.SetDataSet(QStringLiteral("d"), &empty);
        const TReportRunTime::TResult result = runtime.Form();
        QVERIFY(!result.ok);
        QCOMPARE(result.message, QStringLiteral("没有数据记录"));
        QVERIFY(runtime.Pages().isEmpty());
    }

    // SUMPAGE(3) and SUM(3) add the third cell of the detail line, which is #D.A. Three rows on
    // one page give 10 + 20 + 30 = 60 for both the page sum and the total.
    void threeRowsOnOnePage() {
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue)), QString());
        runtime.SetVariable(QStringLiteral("单位名称"), QStringLiteral("测试档案室"));
        TRows data = Numbers({10, 20, 30});
        runtime.SetDataSet(QStringLiteral("D"), &data);
        QVERIFY(runtime.Form().ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(FirstCells(pages[0]),
                 (QStringList{QStringLiteral("测试档案室"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("本页合计"), QStringLiteral("总计"),
                              QStringLiteral("第 1/1 页")}));
        // lines[2] is the second detail row: serial 2, ID "N-2", A 20, C 5.
        QCOMPARE(pages[0].lines[2], (QStringList{QStringLiteral("2"), QStringLiteral("N-2"),
                                                 QStringLiteral("20"), QStringLiteral("5")}));
        QCOMPARE(pages[0].lines[4][1], QStringLiteral("60"));
        QCOMPARE(pages[0].lines[5][1], QStringLiteral("60"));
        // The footer starts right after the header and the three detail rows.
        QCOMPARE(pages[0].footerStart, 4);
    }

    // Three detail lines fit a page with its page footer. An overflowing row
    // opens the next page with its number and sums; when the rows fit but the
    // final footer does not, the last row goes with the footer.
    void rowsBreakOverPages_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("perPage");
        // The page fits three rows plus header, page sum and page number. Seven rows fill two
        // pages, and the last row goes on a third page that also has room for the totals.
        QTest::newRow("7 rows") << 7 << QList<int>{3, 3, 1};
        // Six rows would fill two pages exactly, but the second page then has no room for the
        // totals, so its last row moves to a third page with the final footer.
        QTest::newRow("6 rows, footer moves the last") << 6 << QList<int>{3, 2, 1};
        // Three rows fit one page but leave no room for the totals, so the third row moves to a
        // second page.
        QTest::newRow("3 rows, footer moves the last") << 3 << QList<int>{2, 1};
    }
    void rowsBreakOverPages() {
        QFETCH(int, rows);
        QFETCH(QList<int>, perPage);
        TReportRunTime runtime;
        // Header, page-sum and page-number lines, and three detail lines.
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue, 3, -1)), QString());
        QList<int> values;
        for (int i = 1; i <= rows; ++i) {
            values << i * 10;
        }
        TRows data = Numbers(values);
        runtime.SetDataSet(QStringLiteral("D"), &data);
        QVERIFY(runtime.Form().ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), perPage.size());
        // serial runs across pages, which checks that numbering goes on from page to page and does
        // not restart.
        int serial = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList first = FirstCells(pages[p]);
            const bool last = p + 1 == pages.size();
            // The footer starts after the header and this page's detail rows. Three rows give a
            // footer start of 4.
            QCOMPARE(pages[p].footerStart, 1 + perPage[p]);
            int pageSum = 0;
            for (int d = 0; d < perPage[p]; ++d) {
                ++serial;
                QCOMPARE(first[1 + d], QString::number(serial));
                QCOMPARE(pages[p].lines[1 + d][2], QString::number(serial * 10));
                pageSum += serial * 10;
            }
            // Page sums on every page, totals on the last only.
            const QStringList footer = first.mid(1 + perPage[p]);
            QCOMPARE(footer, last
                                 ? (QStringList{QStringLiteral("本页合计"), QStringLiteral("总计"),
                                                QStringLiteral("第 %1/%1 页").arg(pages.size())})
                                 : (QStringList{QStringLiteral("本页合计"),
                                                QStringLiteral("第 %1/%2 页").arg(p + 1).arg(pages.size())}));
            QCOMPARE(pages[p].lines[1 + perPage[p]][1], QString::number(pageSum));
            if (last) {
                // The total of 10, 20, … up to 10·rows is rows·(rows+1)·5. For 7 rows that is 280.
                QCOMPARE(pages[p].lines[2 + perPage[p]][1], QString::number(rows * (rows + 1) * 5));
            }
        }
        QCOMPARE(serial, rows);
    }

    // The detail line holds serial, A, B and C, so positions 2, 3 and 4 are A, B and C. Position 1
    // holds the serial number.
    void sumExpressions() {
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(
                     Template({{K + QStringLiteral("序号"), QStringLiteral("#D.A"), QStringLiteral("#D.B"),
                                QStringLiteral("#D.C")},
                               {K + QStringLiteral("SUM(2+3-4)"), K + QStringLiteral("SUM(0+2)"),
                                K + QStringLiteral("SUMPAGE(2-2)"), K + QStringLiteral("SUM(2")}})),
                 QString());
        TRows data = Numbers({10, 20});
        runtime.SetDataSet(QStringLiteral("D"), &data);
        const TReportRunTime::TResult result = runtime.Form();
        QVERIFY(result.ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        // 30 + 3 - 10; position 0 counts as nothing and is reported.
        QCOMPARE(pages[0].lines[2],
                 (QStringList{QStringLiteral("23"), QStringLiteral("30"), QStringLiteral("0"), QString()}));
        // One message for the zero position and one for the expression that cannot be read, in
        // that order.
        QCOMPARE(result.sumMessages,
                 (QStringList{
                     QStringLiteral("模板中") + K + QStringLiteral("SumAll()括号内参数不应为零"),
                     QStringLiteral("统计时发生错误，请检查") + K + QStringLiteral("SumAll()设置是否正确")}));
    }

    void addSpaceFillsTheLastPage() {
        TReportRunTime runtime;
        // Room for ten detail lines beside the header and three footer lines.
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue, 10, -1)), QString());
        TRows data = Numbers({10, 20});
        runtime.SetDataSet(QStringLiteral("D"), &data);
        // With AddSpace, empty detail lines pad the last page down to where the final footer
        // begins.
        runtime.AddSpace = true;
        QVERIFY(runtime.Form().ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        // Header, two rows, empty rows down to where the final footer fits, footer.
        QCOMPARE(pages[0].lines.size(), 1 + 10 - 1 + 3);
        // The first padding line right after the two rows has four empty cells.
        QCOMPARE(pages[0].lines[3], QStringList(4, QString()));
        QCOMPARE(pages[0].footerStart, 1 + 9);
    }

    void captionsBecomePlaceholders() {
        TReportRunTime runtime;
        // The first field entry differs from the second in its fourth value. Only the first is
        // turned into an "@" single-value reference, while both can become "#" detail references.
        runtime.PrintFields = {
            {QStringLiteral("LEND_DATE"), QStringLiteral("借阅日期"), QStringLiteral("D"), true, true},
            {QStringLiteral("LEND_NAME"), QStringLiteral("借阅人员"), QStringLiteral("D"), false, true}};
        QCOMPARE(
            runtime.LoadTemplate(Template({{QStringLiteral("{ 借阅日期 }"), QStringLiteral("{借阅人员}"),
                                            QStringLiteral("<单位名称>"), QStringLiteral("[借阅人员]")}})),
            QString());
        QCOMPARE(runtime.Template().Cell(0, 0)->Text, QStringLiteral("@D.LEND_DATE"));
        // Not offered as a single value: the text stays.
        QCOMPARE(runtime.Template().Cell(0, 1)->Text, QStringLiteral("{借阅人员}"));
        QCOMPARE(runtime.Template().Cell(0, 2)->Text, K + QStringLiteral("单位名称"));
        QCOMPARE(runtime.Template().Cell(0, 3)->Text, QStringLiteral("#D.LEND_NAME"));
        // A stream that is not a template keeps the one loaded.
        QCOMPARE(runtime.LoadTemplate(QByteArray("not a template")), QStringLiteral("打开报表错误"));
        QCOMPARE(runtime.Template().Cell(0, 0)->Text, QStringLiteral("@D.LEND_DATE"));
    }

    // Every delivered template forms pages from rows with its fields, and
    // only missing template files are written.
    void deliveredTemplatesForm() {
        QTemporaryDir folder;
        // A file already present under a delivered template's id must survive WriteMissing
        // unchanged.
        QFile kept(folder.filePath(QStringLiteral("200700000008")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("mine");
        kept.close();
        // WriteMissing returns an empty list here. Afterwards the folder holds five files, one of
        // them the pre-existing file, which keeps its own bytes.
        QCOMPARE(TDefaultTemplates::WriteMissing(folder.path()), QStringList());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 5);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
        for (const TDefaultTemplates::TEntry& entry : TDefaultTemplates::Entries()) {
            TRows rows;
            rows.numeric = {QStringLiteral("NUMBER_FIELD1")};
            // Sixty rows carry every field the delivered templates may name. Each value is
            // "FIELD-i", so every row's ids can be found again on the pages.
            for (int i = 0; i < 60; ++i) {
                QVariantMap row;
                for (const char* field :
                     {"ARCHIVE_ID", "ARCHIVE_NAME", "DATE_FIELD1", "TEXT_FIELD1", "TEXT_NOTE",
                      "DETAIL_ARCHIVE_ID", "DETAIL_ARCHIVE_NAME", "DETAIL_TEXT_NOTE", "LEND_ID", "LEND_NAME",
                      "LEND_DATE", "RETURN_LIMIT_DATE", "RETURN_DATE", "NOTE"}) {
                    row.insert(QLatin1String(field),
                               QStringLiteral("%1-%2").arg(QLatin1String(field)).arg(i));
                }
                rows.rows << row;
            }
            TReportRunTime runtime;
            const std::unique_ptr<TReportPage> page = TDefaultTemplates::Make(entry.printId);
            QVERIFY(page);
            QCOMPARE(runtime.LoadTemplate(TReportStream::Save(*page)), QString());
            // The same rows serve as M, D and the default dataset, so any template's references
            // find data.
            runtime.SetDataSet(QStringLiteral("M"), &rows);
            runtime.SetDataSet(QStringLiteral("D"), &rows);
            runtime.SetDefaultDataSet(&rows);
            runtime.SetVariable(QStringLiteral("单位名称"), QStringLiteral("测试档案室"));
            QVERIFY2(runtime.Form().ok, qPrintable(entry.title));
            const QList<TPageText> pages = Pages(runtime);
            // Sixty rows take at least two pages in every delivered template.
            QVERIFY2(pages.size() >= 2, qPrintable(entry.title));
            QCOMPARE(pages[0].lines[1][0], QStringLiteral("测试档案室"));
            QCOMPARE(pages[0].lines[1][1], QStringLiteral("2015-03-25"));
            QCOMPARE(pages.last().lines.last()[0], QStringLiteral("第 %1/%1 页").arg(pages.size()));
            // The rows' values are on the pages, each once.
            int found = 0;
            for (const TPageText& filled : pages) {
                for (const QStringList& line : filled.lines) {
                    // Counts the cells whose whole text is the value of one of the id fields.
                    // Reaching 60 means each row's id was printed.
                    found +=
                        static_cast<int>(line.filter(QRegularExpression(QStringLiteral(
                                                         "^(DETAIL_ARCHIVE_ID|LEND_ID|ARCHIVE_ID)-\\d+$")))
                                             .size());
                }
            }
            QVERIFY2(found >= 60, qPrintable(entry.title + QString::number(found)));
        }
    }

    // Filled pages of the delivered templates and of a template with page
    // sums and totals, byte for byte as kept in tests/fixtures/reports. With
    // QD_UPDATE_GOLDEN set the files are written anew (check them with
    // git diff before committing).
    void filledPagesMatchGoldenFiles_data() {
        QTest::addColumn<QString>("printId");
        QTest::addColumn<int>("rows");
        QTest::newRow("catalogue") << QStringLiteral("200700000007") << 45;
        QTest::newRow("volume-items") << QStringLiteral("200700000009") << 3;
        QTest::newRow("lending-slip") << QStringLiteral("200700000010") << 2;
        QTest::newRow("lending-query") << QStringLiteral("200700000011") << 7;
        QTest::newRow("sums") << QString() << 9;
    }
    void filledPagesMatchGoldenFiles() {
        QFETCH(QString, printId);
        QFETCH(int, rows);
        // Every row has A 3, B equal to its row number and C 5. The delivered templates' fields
        // are added as "FIELD i", and ARCHIVE_NAME holds a longer volume title.
        TRows data = Numbers(QList<int>(rows, 3));
        data.numeric << QStringLiteral("NUMBER_FIELD1");
        for (int i = 0; i < rows; ++i) {
            for (const char* field :
                 {"ARCHIVE_ID", "ARCHIVE_NAME", "DATE_FIELD1", "TEXT_FIELD1", "TEXT_NOTE",
                  "DETAIL_ARCHIVE_ID", "DETAIL_ARCHIVE_NAME", "DETAIL_TEXT_NOTE", "LEND_ID", "LEND_NAME",
                  "LEND_DATE", "RETURN_LIMIT_DATE", "RETURN_DATE", "NOTE"}) {
                data.rows[i].insert(QLatin1String(field),
                                    QStringLiteral("%1 %2").arg(QLatin1String(field)).arg(i));
            }
            data.rows[i].insert(QStringLiteral("ARCHIVE_NAME"),
                                QStringLiteral("第%1卷 会议纪要与合同").arg(i + 1));
        }
        TReportRunTime runtime;
        if (printId.isEmpty()) {
            // The "sums" row uses kCatalogue with room for four detail rows beside the other four
            // lines, so nine rows span several pages with page sums on each.
            QCOMPARE(runtime.LoadTemplate(Template(kCatalogue, 4)), QString());
        } else {
            QCOMPARE(runtime.LoadTemplate(TReportStream::Save(*TDefaultTemplates::Make(printId))), QString());
        }
        runtime.SetDataSet(QStringLiteral("M"), &data);
        runtime.SetDataSet(QStringLiteral("D"), &data);
        runtime.SetDefaultDataSet(&data);
        runtime.SetVariable(QStringLiteral("单位名称"), QStringLiteral("测试档案室"));
        QVERIFY(runtime.Form().ok);
        // Golden pages are read from the reports folder under QD_TEST_DATA, named after the data
        // tag and the page number, as in "sums-1.page".
        const QDir folder(qEnvironmentVariable("QD_TEST_DATA") + QStringLiteral("/reports"));
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const bool update = qEnvironmentVariableIsSet("QD_UPDATE_GOLDEN");
        // When updating, the old files for this tag are removed first, so a run with fewer pages
        // leaves no stale pages behind.
        if (update) {
            QVERIFY(folder.mkpath(QStringLiteral(".")));
            for (const QString& old : folder.entryList({name + QStringLiteral("-*.page")})) {
                QVERIFY(QFile::remove(folder.filePath(old)));
            }
        }
        // When checking, the folder must hold exactly one file per formed page. When updating, the
        // count is zero after the removal, so the comparison holds trivially.
        QCOMPARE(folder.entryList({name + QStringLiteral("-*.page")}).size() +
                     (update ? runtime.Pages().size() : 0),
                 runtime.Pages().size());
        for (int i = 0; i < runtime.Pages().size(); ++i) {
            QFile file(folder.filePath(QStringLiteral("%1-%2.page").arg(name).arg(i + 1)));
            if (update) {
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(runtime.Pages()[i]);
                continue;
            }
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            const QByteArray golden = file.readAll();
            // On a mismatch, both streams are loaded and compared cell by cell. The failure then
            // names the first differing text or rectangle, and the generic failure is reached only
            // when all of those agree.
            if (golden != runtime.Pages()[i]) {
                // Name the first line whose texts differ, if any.
                TReportPage expected, actual;
                QCOMPARE(TReportStream::Load(golden, expected), TReportStream::TError::None);
                QCOMPARE(TReportStream::Load(runtime.Pages()[i], actual), TReportStream::TError::None);
                QCOMPARE(actual.LineCount(), expected.LineCount());
                for (int l = 0; l < actual.LineCount(); ++l) {
                    for (int c = 0; c < actual.Line(l)->CellCount(); ++c) {
                        QCOMPARE(actual.Cell(l, c)->Text, expected.Cell(l, c)->Text);
                        QCOMPARE(actual.Cell(l, c)->CellRect.ToRect(),
                                 expected.Cell(l, c)->CellRect.ToRect());
                    }
                }
                QFAIL(
                    qPrintable(file.fileName() + QStringLiteral(" differs beyond the texts and rectangles")));
            }
        }
    }

    // The amount-in-capitals format turns a single value and a total into
    // capital numerals; on a detail line the format is a number format.
    void amountInCapitals() {
        TReportPage page;
        page.NewTable(3, 2);
        page.Cell(0, 0)->Text = QStringLiteral("@D.A");
        page.Cell(0, 0)->DisplayFormat = QStringLiteral("大写金额");
        page.Cell(1, 0)->Text = QStringLiteral("#D.A");
        page.Cell(1, 1)->Text = QStringLiteral("#D.B");
        page.Cell(2, 0)->Text = K + QStringLiteral("SUM(1)");
        page.Cell(2, 0)->DisplayFormat = QStringLiteral("大写金额");
        page.Layout();
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(TReportStream::Save(page)), QString());
        TRows data = Numbers({1234, 10});
        runtime.SetDataSet(QStringLiteral("D"), &data);
        QVERIFY(runtime.Form().ok);
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        // The single value takes A from the first row, 1234.
        QCOMPARE(pages[0].lines[0][0], QStringLiteral("壹仟贰佰叁拾肆元整"));
        QCOMPARE(pages[0].lines[1][0], QStringLiteral("1234"));
        QCOMPARE(pages[0].lines[3][0], QStringLiteral("壹仟贰佰肆拾肆元整"));
    }

    // A row taller than any page is cut to the page, marked with "…", and
    // the report goes on; the rows after it print in full.
    void aRowTallerThanThePageIsCut_data() {
        QTest::addColumn<int>("tallRow");
        QTest::addColumn<int>("pages");
        // Each row's expected page count is the number of pages Form must produce when the tall
        // row is at that position.
        QTest::newRow("first of three") << 0 << 2;
        QTest::newRow("middle of three") << 1 << 3;
        QTest::newRow("last, with the final footer") << 2 << 2;
        QTest::newRow("the only row") << -1 << 1;
    }
    void aRowTallerThanThePageIsCut() {
        QFETCH(int, tallRow);
        QFETCH(int, pages);
        TReportRunTime runtime;
        // Room for the header, three detail lines and the footers.
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue, 3)), QString());
        // A tallRow of -1 selects a one-row dataset, and std::max below then puts the tall text in
        // that only row.
        TRows data = Numbers(tallRow < 0 ? QList<int>{1} : QList<int>{1, 2, 3});
        // A text of 2000 characters, far taller than any page in its cell.
        const QString tall = QStringLiteral("很长的名称").repeated(400);
        data.rows[std::max(tallRow, 0)][QStringLiteral("ID")] = tall;
        runtime.SetDataSet(QStringLiteral("D"), &data);
        const TReportRunTime::TResult result = runtime.Form();
        QVERIFY2(result.ok, qPrintable(result.message));
        const QList<TPageText> filled = Pages(runtime);
        QCOMPARE(filled.size(), pages);
        int rowsPrinted = 0;
        bool cut = false;
        for (int p = 0; p < filled.size(); ++p) {
            TReportPage page;
            QCOMPARE(TReportStream::Load(runtime.Pages()[p], page), TReportStream::TError::None);
            // Nothing runs off the paper.
            const TReportLine* last = page.Line(page.LineCount() - 1);
            // The bottom of the last line stays within the page height minus the bottom margin.
            QVERIFY(last->Top + last->Height() <= page.PageHeight - page.BottomMargin);
            for (int l = 1; l < filled[p].footerStart; ++l) {
                ++rowsPrinted;
                const QString text = filled[p].lines[l][1];
                // Any row whose ID differs from its expected "N-k" must be the cut one. Its text
                // ends in the ellipsis, is a prefix of the tall text, and keeps more than ten
                // characters.
                if (text != QStringLiteral("N-%1").arg(rowsPrinted)) {
                    QVERIFY(text.endsWith(QStringLiteral("…")));
                    QVERIFY(tall.startsWith(text.chopped(1)));
                    QVERIFY(text.size() > 10);
                    cut = true;
                }
            }
        }
        QVERIFY(cut);
        QCOMPARE(rowsPrinted, data.RowCount());
        // The total counts every row, the cut one too.
        QCOMPARE(filled.last().lines[filled.last().lines.size() - 2][1],
                 QString::number(tallRow < 0 ? 1 : 6));
    }

    // A row whose texts the template's code page cannot hold, or longer
    // than a template text may be, is printed as it is.
    void charactersOutsideTheCodePagePrint() {
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue)), QString());
        TRows data = Numbers({1, 2});
        // The text mixes characters beyond the Basic Multilingual Plane with accented Latin
        // letters, and the longer note runs to 2000 characters.
        const QString rare = QStringLiteral("𠀀鿰😀 Ünïcødé ₩");
        const QString longNote = QStringLiteral("备注").repeated(1000);
        data.rows[0][QStringLiteral("ID")] = rare;
        data.rows[1][QStringLiteral("ID")] = longNote;
        runtime.SetDataSet(QStringLiteral("D"), &data);
        // One long sheet, so that the long note is not cut to a page.
        runtime.Continuous = true;
        const TReportRunTime::TResult result = runtime.Form();
        QVERIFY2(result.ok, qPrintable(result.message));
        const QList<TPageText> pages = Pages(runtime);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages[0].lines[1][1], rare);
        QCOMPARE(pages[0].lines[2][1], longNote);
        // A template keeps the code page: such a text is refused there.
        TReportPage page;
        page.NewTable(1, 1);
        page.Cell(0, 0)->Text = rare;
        TReportStream::TError error = TReportStream::TError::None;
        // Save returns no bytes and reports Unstorable, while the filled page above carried the
        // same text.
        QVERIFY(TReportStream::Save(page, &error).isEmpty());
        QCOMPARE(error, TReportStream::TError::Unstorable);
        // A page the code page holds is written as before.
        page.Cell(0, 0)->Text = QStringLiteral("档案");
        // For text the code page holds, SaveFilled and Save produce the same bytes.
        QCOMPARE(TReportStream::SaveFilled(page), TReportStream::Save(page));
    }

    // A formed page is kept as it is and its stream is written when asked
    // for: the stream holds what the kept page holds, page by page; a new
    // run or clearing leaves neither behind.
    void formedPagesAreWhatTheStreamsHold() {
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue, 3)), QString());
        runtime.SetVariable(QStringLiteral("单位名称"), QStringLiteral("测试档案室"));
        TRows data = Numbers({1, 2, 3, 4, 5, 6, 7});
        // The fifth row's ID has a character the template code page cannot hold. It must still
        // appear in the filled streams.
        data.rows[4][QStringLiteral("ID")] = QStringLiteral("𠀀 不在字符集中的字");
        runtime.SetDataSet(QStringLiteral("D"), &data);
        QVERIFY(runtime.Form().ok);
        QCOMPARE(runtime.FormedPages().size(), 2);
        QCOMPARE(runtime.Pages().size(), runtime.FormedPages().size());
        for (int p = 0; p < runtime.Pages().size(); ++p) {
            const TReportPage& kept = *runtime.FormedPages()[p];
            // Each written stream equals SaveFilled of the kept page, byte for byte.
            QCOMPARE(runtime.Pages()[p], TReportStream::SaveFilled(kept));
            TReportPage read;
            QCOMPARE(TReportStream::Load(runtime.Pages()[p], read), TReportStream::TError::None);
            QCOMPARE(read.LineCount(), kept.LineCount());
            for (int l = 0; l < kept.LineCount(); ++l) {
                // The loaded stream must reproduce the line rectangles and text rectangles of the
                // kept page, not only its texts.
                QCOMPARE(read.Line(l)->LineRect, kept.Line(l)->LineRect);
                for (int c = 0; c < kept.Line(l)->CellCount(); ++c) {
                    QCOMPARE(read.Cell(l, c)->Text, kept.Cell(l, c)->Text);
                    QCOMPARE(read.Cell(l, c)->TextRect, kept.Cell(l, c)->TextRect);
                }
            }
        }
        // Every row once, in order, the rare one as it was read.
        QStringList ids;
        for (const TPageText& page : Pages(runtime)) {
            for (int l = 1; l < page.footerStart; ++l) {
                ids << page.lines[l][1];
            }
        }
        QCOMPARE(ids, (QStringList{QStringLiteral("N-1"), QStringLiteral("N-2"), QStringLiteral("N-3"),
                                   QStringLiteral("N-4"), QStringLiteral("𠀀 不在字符集中的字"),
                                   QStringLiteral("N-6"), QStringLiteral("N-7")}));
        QCOMPARE(Pages(runtime)[1].lines.last()[0], QStringLiteral("第 2/2 页"));
        // Fewer rows: the pages of the run before are gone, kept and written alike.
        data.rows.resize(2);
        QVERIFY(runtime.Form().ok);
        QCOMPARE(runtime.FormedPages().size(), 1);
        QCOMPARE(runtime.Pages().size(), 1);
        QCOMPARE(Pages(runtime)[0].lines.last()[0], QStringLiteral("第 1/1 页"));
        // ClearPages empties both the kept pages and their streams.
        runtime.ClearPages();
        QVERIFY(runtime.FormedPages().isEmpty());
        QVERIFY(runtime.Pages().isEmpty());
    }

    // A text longer than any page stream may hold stops the report with the
    // message, and no page is left; one that just fits is printed.
    void aTextNoStreamHoldsStopsTheReport_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("formed");
        // The ID is built from the ASCII letter 'a', one byte per character, so the length equals
        // the text's size in bytes at this limit.
        QTest::newRow("just fits") << TReportStream::MaxFilledTextBytes << true;
        QTest::newRow("one byte over") << TReportStream::MaxFilledTextBytes + 1 << false;
    }
    void aTextNoStreamHoldsStopsTheReport() {
        QFETCH(int, length);
        QFETCH(bool, formed);
        TReportRunTime runtime;
        QCOMPARE(runtime.LoadTemplate(Template(kCatalogue)), QString());
        TRows data = Numbers({1, 2});
        // One word: a single line, however long.
        data.rows[1][QStringLiteral("ID")] = QString(length, QLatin1Char('a'));
        runtime.SetDataSet(QStringLiteral("D"), &data);
        const TReportRunTime::TResult result = runtime.Form();
        QCOMPARE(result.ok, formed);
        if (formed) {
            QCOMPARE(runtime.Pages().size(), 1);
            QCOMPARE(Pages(runtime)[0].lines[2][1].size(), length);
            return;
        }
        // Form fails with the forming-error message, and neither kept pages nor streams are left
        // from the run.
        QCOMPARE(result.message, QStringLiteral("形成报表时发生错误，请检查各项参数与模板设置等是否正确"));
        QVERIFY(runtime.FormedPages().isEmpty());
        QVERIFY(runtime.Pages().isEmpty());
    }

    // The serial number column of every delivered list holds six digits on one line.
    void deliveredSerialColumnsHoldSixDigits() {
        // Counts the serial cells found. The delivered templates contain four of them in all.
        int checked = 0;
        for (const TDefaultTemplates::TEntry& entry : TDefaultTemplates::Entries()) {
            const std::unique_ptr<TReportPage> page = TDefaultTemplates::Make(entry.printId);
            QVERIFY(page);
            for (int l = 0; l < page->LineCount(); ++l) {
                for (int c = 0; c < page->Line(l)->CellCount(); ++c) {
                    TReportCell* cell = page->Cell(l, c);
                    if (cell->Text != K + QStringLiteral("序号")) {
                        continue;
                    }
                    // MinHeight for the template text. Setting six digits must not raise it, which
                    // means "999999" still fits on one line.
                    const int oneLine = cell->MinHeight;
                    cell->SetText(QStringLiteral("999999"));
                    QVERIFY2(cell->MinHeight <= oneLine, qPrintable(entry.title));
                    ++checked;
                }
            }
        }
        QCOMPARE(checked, 4);
    }

    void numberFormats_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // Each row pairs a value and a pattern with the expected text, as FormatNumber builds it.
        QTest::newRow("plain") << 1234.5 << "0.00"
                               << "1234.50";
        QTest::newRow("thousands") << 1234567.891 << "#,##0.00"
                                   << "1,234,567.89";
        // '#' digits are optional, so 12.5 keeps one decimal, not two.
        QTest::newRow("optional") << 12.5 << "#.##"
                                  << "12.5";
        QTest::newRow("negative") << -3.0 << "0.0"
                                  << "-3.0";
        // The section after ';' is used for negatives and carries no sign of its own: -3.0 gives
        // "(3.0)".
        QTest::newRow("sections") << -3.0 << "0.0;(0.0)"
                                  << "(3.0)";
        // A '%' in the pattern scales the value by 100: 0.256 becomes 25.6%.
        QTest::newRow("percent") << 0.256 << "0.0%"
                                 << "25.6%";
        // Characters outside the digit placeholders are kept around the number: 8 gives the
        // page-count text with 8 inside.
        QTest::newRow("text around") << 8.0 << "共0页"
                                     << "共8页";
    }
    void numberFormats() {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(TReportRunTime::FormatNumber(value, format), text);
    }
};

QTEST_MAIN(TestReportRunTime)
#include "tst_reportruntime.moc"
