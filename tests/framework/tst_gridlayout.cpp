/*
 * Tests the data-aware grid TQDNDBGrid over the archive master table: column titles, the hidden
 * record key, footer sums and counts and their alignment, minimum column widths, where the footer
 * row sits, paging as the query moves, and column widths stored per user in
 * SYS_ARCHIVE_DBGRID_TABLE. Each test gets a fresh TTestDatabase from init, and cleanup drops it,
 * so rows and stored layouts never pass from one test to the next. TWindow wires query, data
 * source and grid in a fixed order: layout key first, then data source, then Open, then
 * descriptors. Saving is checked by letting a window go out of scope and then reading the layout
 * table with StoredWidth.
 */
#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Six descriptors with widths and footers. A footer is either literal text, shown as it stands, or
// an @ kind (@Count, @Sum) that the grid computes. TEXT_FIELD2 pairs a width of 4 with a long
// title, so it tests that narrow columns are widened.
TFieldsDataArray Descriptors() {
    // An empty footer string means the column has no footer.
    auto field = [](const char* name, const QString& label, int width, const char* footer = "") {
        TFieldsData data;
        data.FieldName = QLatin1String(name);
        data.DisplayLabel = label;
        data.DisplayWidth = width;
        data.FooterKind = QString::fromUtf8(footer);
        return data;
    };
    return {field("ARCHIVE_ID", QStringLiteral("档案编号"), 20, "合计"),
            field("ARCHIVE_NAME", QStringLiteral("档案名称"), 60, "@Count"),
            field("TEXT_FIELD1", QStringLiteral("保密等级"), 20),
            field("NUMBER_FIELD1", QStringLiteral("页数"), 13, "@Sum"),
            field("DATE_FIELD1", QStringLiteral("档案日期"), 10),
            field("TEXT_FIELD2", QStringLiteral("档案存放的位置说明"), 4)};
}

// One opening of the volume list for a user: the grid as the register shows it.
struct TWindow {
    // form is declared first, so it is built before the objects it parents and destroyed after
    // them. The query and source are members that leave their parent as they are destroyed. Ending
    // a TWindow's scope is what stores its widths in the tests below.
    QWidget form;
    TQDQuery query{&form};
    TQDDataSource source{&form};
    // The grid is held only by its parent, so the form's destructor deletes it.
    TQDNDBGrid* grid = new TQDNDBGrid(&form);

    explicit TWindow(const QString& user) {
        query.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
        query.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        query.FieldsData = Descriptors();
        source.SetDataSet(&query);
        grid->setObjectName(QStringLiteral("DBGrid1"));
        // The user id is part of the layout key; widthsAreKeptPerUser relies on it to keep two
        // users' widths apart. The layout is set before the data source is bound and the query
        // opened.
        grid->SetLayout(QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE"), QStringLiteral("ArchiveForm"), user,
                        false);
        grid->SetDataSource(&source);
        grid->resize(800, 300);
        query.Open();
        // Descriptors are applied after Open, from the query's own FieldsData.
        grid->ApplyDescriptors(query.FieldsData);
    }
    // Maps a field name to the query's field index. This is also used as the grid column, so grid
    // columns follow the query's field order.
    int Column(const char* name) const { return query.FieldIndex(QLatin1String(name)); }
    int Width(const char* name) const { return grid->columnWidth(Column(name)); }
};

// Reads the stored width directly from the layout table. It returns -1 when the user has no row
// for the field, which keeps "not stored" apart from a stored 0.
int StoredWidth(const QString& user, const char* field) {
    const QVariant value =
        ReadRow(QStringLiteral(
                    "SELECT FIELD_WIDTH FROM SYS_ARCHIVE_DBGRID_TABLE WHERE USE_ID = ? AND FIELD_NAME = ?"),
                {user, QLatin1String(field)})
            .Value();
    return value.isValid() ? value.toInt() : -1;
}

}  // namespace

class TestGridLayout : public QObject {
    Q_OBJECT

private slots:
    // A new database for each test function; cleanup releases it.
    void init() { m_db = std::make_unique<TTestDatabase>(); }
    void cleanup() { m_db.reset(); }

    void footersAndTitles() {
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, NUMBER_FIELD1) VALUES "
            "('R1', 'A1', 2.5), ('R2', 'A2', 4)"));
        TWindow window(QStringLiteral("U1"));
        // The header shows the descriptor's DisplayLabel, not the field name.
        QCOMPARE(window.grid->model()
                     ->headerData(window.Column("ARCHIVE_NAME"), Qt::Horizontal, Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("档案名称"));
        // ARCHIVE_RECORD_ID has no descriptor and is expected to be hidden.
        QVERIFY(window.grid->isColumnHidden(window.Column("ARCHIVE_RECORD_ID")));
        // QTRY polls until the footer is filled in. The @Sum of NUMBER_FIELD1 is 2.5 + 4 = 6.5,
        // and the @Count of two rows is 2.
        QTRY_COMPARE(window.grid->FooterText(QStringLiteral("NUMBER_FIELD1")), QStringLiteral("6.5"));
        QTRY_COMPARE(window.grid->FooterText(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("2"));
        // A literal footer needs no computing, so a plain compare is enough.
        QCOMPARE(window.grid->FooterText(QStringLiteral("ARCHIVE_ID")), QStringLiteral("合计"));
        // Computed footers are right-aligned, even a count under a text column; the literal one is
        // not.
        QVERIFY(window.grid->IsFooterRight(QStringLiteral("NUMBER_FIELD1")));
        QVERIFY(window.grid->IsFooterRight(QStringLiteral("ARCHIVE_NAME")));  // a count under a text column
        QVERIFY(!window.grid->IsFooterRight(QStringLiteral("ARCHIVE_ID")));
        QVERIFY(window.grid->FooterHeight() > 0);
        // A stored-nothing column takes its width from the descriptor's DisplayWidth through
        // TGridLayout::Pixels.
        QCOMPARE(window.Width("ARCHIVE_NAME"), TGridLayout::Pixels(60));
        // A narrow definition still shows a whole date and its header.
        const QFontMetrics metrics(window.grid->font());
        QVERIFY(window.Width("DATE_FIELD1") > metrics.horizontalAdvance(QStringLiteral("2015-03-25")));
        QVERIFY(window.Width("TEXT_FIELD2") > QFontMetrics(window.grid->horizontalHeader()->font())
                                                  .horizontalAdvance(QStringLiteral("档案存放的位置说明")));
        // The footer row stands inside the grid, under the rows and above the
        // scroll bar, and the column titles keep their place over the rows.
        window.form.resize(820, 320);
        window.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.form));
        // The footer is found among the grid's direct children: a visible widget whose top is one
        // pixel below the row viewport and whose height equals FooterHeight.
        const QRect rows = window.grid->viewport()->geometry();
        const auto children = window.grid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        const QWidget* footer = nullptr;
        for (const QWidget* child : children)
            if (child->isVisible() && child->geometry().top() == rows.bottom() + 1 &&
                child->height() == window.grid->FooterHeight())
                footer = child;
        QVERIFY(footer);
        QVERIFY(window.grid->rect().contains(footer->geometry()));
        const QWidget* bar = window.grid->horizontalScrollBar()->parentWidget();
        // The horizontal scroll bar is either hidden or lies below the footer's bottom edge.
        QVERIFY(!bar->isVisible() || bar->geometry().top() >= footer->geometry().bottom());
        // The header must end exactly one pixel above the rows, so the footer does not push the
        // titles away.
        QCOMPARE(rows.top(), window.grid->horizontalHeader()->geometry().bottom() + 1);
    }

    void aLongListIsReadAsItScrolls() {
        {
            // 1200 inserts in one transaction. ARCHIVE_ID is zero-padded to five digits so the
            // text ORDER BY matches numeric order; for example, 1100 becomes "01100".
            TTransaction batch;
            for (int i = 0; i < 1200; ++i) {
                Execute(
                    QStringLiteral(
                        "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES (?, ?)"),
                    {QStringLiteral("R%1").arg(i), QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'))});
            }
            batch.Commit();
        }
        TWindow window(QStringLiteral("U1"));
        // Only the first PageSize rows are loaded at open, and the model reports that more can be
        // fetched.
        QCOMPARE(window.grid->model()->rowCount(), TQDQuery::PageSize);  // one page to begin with
        QVERIFY(window.grid->model()->canFetchMore({}));
        // Moving the query past the loaded rows makes the model fetch more, and the grid's current
        // row follows to 1100.
        QVERIFY(window.query.MoveTo(1100));
        QVERIFY(window.grid->model()->rowCount() > 1100);
        QCOMPARE(window.grid->currentIndex().row(), 1100);
        QCOMPARE(window.grid->model()
                     ->data(window.grid->model()->index(1100, window.Column("ARCHIVE_ID")))
                     .toString(),
                 QStringLiteral("01100"));
        // Selection works both ways: picking a grid row moves the query's record number.
        window.grid->selectRow(5);
        QCOMPARE(window.query.RecNo(), 5);
    }

    void widthsAreKeptPerUser() {
        {
            // Two users' windows are open at once; both are destroyed at the end of the block,
            // which stores each user's width.
            TWindow first(QStringLiteral("U1"));
            first.grid->setColumnWidth(first.Column("ARCHIVE_NAME"), 300);
            TWindow second(QStringLiteral("U2"));
            second.grid->setColumnWidth(second.Column("ARCHIVE_NAME"), 150);
        }
        QCOMPARE(StoredWidth(QStringLiteral("U1"), "ARCHIVE_NAME"), 300);
        QCOMPARE(StoredWidth(QStringLiteral("U2"), "ARCHIVE_NAME"), 150);
        TWindow again(QStringLiteral("U1"));
        // A restored width may differ by up to 4 pixels from the stored one.
        QVERIFY(std::abs(again.Width("ARCHIVE_NAME") - 300) <= 4);
        TWindow other(QStringLiteral("U2"));
        QVERIFY(std::abs(other.Width("ARCHIVE_NAME") - 150) <= 4);
    }

    void aSmallResizeIsNotSaved() {
        {
            TWindow window(QStringLiteral("U1"));
            window.grid->setColumnWidth(window.Column("ARCHIVE_NAME"), 300);
        }
        {
            TWindow window(QStringLiteral("U1"));
            // Widening by only 5 pixels is not stored, so the earlier 300 remains.
            window.grid->setColumnWidth(window.Column("ARCHIVE_NAME"), window.Width("ARCHIVE_NAME") + 5);
        }
        QCOMPARE(StoredWidth(QStringLiteral("U1"), "ARCHIVE_NAME"), 300);
    }

    void aNarrowedColumnIsHiddenNextTime() {
        {
            TWindow window(QStringLiteral("U1"));
            // Narrowing to 4 pixels is stored as 4. On the next open it hides the column and
            // deletes the row, unless the column carries a sum footer.
            window.grid->setColumnWidth(window.Column("TEXT_FIELD1"), 4);
            window.grid->setColumnWidth(window.Column("NUMBER_FIELD1"), 4);
        }
        QCOMPARE(StoredWidth(QStringLiteral("U1"), "TEXT_FIELD1"), 4);
        TWindow window(QStringLiteral("U1"));
        QVERIFY(window.grid->isColumnHidden(window.Column("TEXT_FIELD1")));
        QCOMPARE(StoredWidth(QStringLiteral("U1"), "TEXT_FIELD1"), -1);  // its row is gone
        // A column with a sum footer stays, at zero width.
        QVERIFY(!window.grid->isColumnHidden(window.Column("NUMBER_FIELD1")));
        // NUMBER_FIELD1 has an @Sum footer, so it stays visible at width 0 instead of being
        // hidden.
        QCOMPARE(window.Width("NUMBER_FIELD1"), 0);
        QVERIFY(!window.grid->isColumnHidden(window.Column("ARCHIVE_NAME")));
    }

    void restoringTheDefaultDoesNotWriteTheOldLayoutBack() {
        {
            TWindow window(QStringLiteral("U1"));
            window.grid->setColumnWidth(window.Column("ARCHIVE_NAME"), 300);
        }
        TRecordingPresenter messages;
        // The queued yes answers the question that RestoreDefault asks.
        messages.QueueAnswer(true);
        {
            TWindow window(QStringLiteral("U1"));
            window.grid->setColumnWidth(window.Column("ARCHIVE_NAME"), 500);
            // The 500 set just before is not written back when this window closes after the
            // restore.
            window.grid->RestoreDefault();
        }
        QCOMPARE(messages.Texts(), (QStringList{QStringLiteral("是否恢复默认显示设置 ?"),
                                                QStringLiteral("请关闭窗口后再重新打开")}));
        // The restore emptied the layout table, so the next open falls back to the descriptor
        // width.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_DBGRID_TABLE")).Value(), 0.0);
        TWindow window(QStringLiteral("U1"));
        QCOMPARE(window.Width("ARCHIVE_NAME"), TGridLayout::Pixels(60));
    }

    void resetForAllUsersAndHide() {
        {
            TWindow first(QStringLiteral("U1"));
            first.grid->setColumnWidth(first.Column("ARCHIVE_NAME"), 300);
            TWindow second(QStringLiteral("U2"));
            second.grid->setColumnWidth(second.Column("ARCHIVE_NAME"), 150);
        }
        TWindow window(QStringLiteral("U1"));
        // HideColumn removes this user's stored row for the field.
        QVERIFY(window.grid->Layout().HideColumn(QStringLiteral("ARCHIVE_NAME")));
        QCOMPARE(StoredWidth(QStringLiteral("U1"), "ARCHIVE_NAME"), -1);
        // ResetForAllUsers deletes every user's rows, U2's included.
        QVERIFY(window.grid->Layout().ResetForAllUsers());
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_DBGRID_TABLE")).Value(), 0.0);
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
