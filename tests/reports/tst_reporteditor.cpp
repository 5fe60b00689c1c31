#include <functional>

#include <QtTest>

#include "reports/ReportEditor.h"
#include "reports/ReportModel.h"
#include "reports/ReportStream.h"

namespace {

// A page with a table of equal cells, laid out.
std::unique_ptr<TReportPage> Table(int lines, int cells) {
    auto page = std::make_unique<TReportPage>();
    page->NewTable(lines, cells);
    page->Layout();
    return page;
}

QList<int> Widths(const TReportLine* line) {
    QList<int> widths;
    for (int c = 0; c < line->CellCount(); ++c) {
        widths << line->Cell(c)->Width;
    }
    return widths;
}

void SetWidths(TReportPage& page, int line, const QList<int>& widths) {
    for (int c = 0; c < widths.size(); ++c) {
        page.Cell(line, c)->Width = widths[c];
    }
    page.Layout();
}

}  // namespace

class TestReportEditor : public QObject {
    Q_OBJECT

private slots:
    // Clicks find cells by line span (the later line on a shared edge) and
    // a covered cell stands for its owner; edges are grabbed from both sides.
    void hitTesting() {
        auto page = Table(3, 3);
        TReportEditor editor(*page);
        editor.Press(page->Cell(0, 0)->CellRect.ToRect().center(), false);
        editor.Press(page->Cell(1, 0)->CellRect.ToRect().center(), true);
        QVERIFY(editor.Merge().done);
        const TReportLine* second = page->Line(1);
        QCOMPARE(editor.CellAt(QPoint(page->Cell(1, 0)->Left + 20, second->Top + 5)), page->Cell(0, 0));
        const TReportLine* third = page->Line(2);
        QCOMPARE(editor.CellAt(QPoint(page->Cell(2, 1)->Left + 2, third->Top)), page->Cell(2, 1));
        QCOMPARE(editor.CellAt(QPoint(1, 1)), nullptr);
        TReportCell* grabbed = nullptr;
        const int edge = page->Cell(2, 1)->Left + page->Cell(2, 1)->Width;
        const int middle = third->Top + third->Height() / 2;
        QCOMPARE(editor.HitAt(QPoint(edge - 2, middle), &grabbed), TReportEditor::THit::RightEdge);
        QCOMPARE(grabbed, page->Cell(2, 1));
        QCOMPARE(editor.HitAt(QPoint(edge + 2, middle), &grabbed), TReportEditor::THit::RightEdge);
        QCOMPARE(grabbed, page->Cell(2, 1));
        QCOMPARE(editor.HitAt(QPoint(edge - 30, third->Top + third->Height() - 1), &grabbed),
                 TReportEditor::THit::BottomEdge);
        QCOMPARE(editor.HitAt(QPoint(edge - 30, middle), &grabbed), TReportEditor::THit::Text);
        // The rubber band selects what it touches and lets go of the rest.
        editor.Band(QRect(QPoint(page->Cell(2, 1)->Left + 1, third->Top + 2), QSize(2, 2)), false);
        QCOMPARE(editor.Selection().size(), size_t(1));
        QCOMPARE(editor.Current(), page->Cell(2, 1));
    }

    // Merging 2 x 2 cells gives one owner of double width over the second
    // line; spans that end at different x, or lines with a gap, merge nothing.
    void merging() {
        auto page = Table(3, 4);
        TReportEditor editor(*page);
        const QByteArray untouched = TReportStream::Save(*page);
        const int width = page->Cell(0, 0)->Width;
        for (const QList<std::pair<int, int>>& cells :
             {QList<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}}, QList<std::pair<int, int>>{{0, 0}, {2, 0}},
              QList<std::pair<int, int>>{{0, 0}, {0, 2}}}) {
            editor.ClearSelection();
            for (const auto& [l, c] : cells) {
                editor.Select(page->Cell(l, c));
            }
            QVERIFY(!editor.Merge().done);
            QCOMPARE(TReportStream::Save(*page), untouched);
        }
        page->Cell(0, 0)->Text = QStringLiteral("上");
        page->Cell(1, 0)->Text = QStringLiteral("下");
        page->Cell(0, 1)->Text = QStringLiteral("去");
        editor.ClearSelection();
        for (const auto& [l, c] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) {
            editor.Select(page->Cell(l, c));
        }
        QVERIFY(editor.Merge().done);
        QCOMPARE(page->Line(0)->CellCount(), 3);
        QCOMPARE(page->Line(1)->CellCount(), 3);
        TReportCell* owner = page->Cell(0, 0);
        QCOMPARE(owner->Width, 2 * width);
        QCOMPARE(page->Cell(1, 0)->OwnerCell(), owner);
        QCOMPARE(owner->Text, QStringLiteral("上下"));
        QCOMPARE(editor.Selection(), std::vector<TReportCell*>{owner});
        // Splitting undoes the vertical merge.
        QVERIFY(editor.Split().done);
        QVERIFY(!page->Cell(1, 0)->IsSlave());
        // Texts that together exceed what a stream holds are not merged.
        page->Cell(0, 0)->Text = QString(1000, QChar(0x6587));
        page->Cell(1, 0)->Text = QString(600, QChar(0x6587));
        editor.ClearSelection();
        editor.Select(page->Cell(0, 0));
        editor.Select(page->Cell(1, 0));
        const TReportEditor::TResult refused = editor.Merge();
        QVERIFY(!refused.done);
        QCOMPARE(refused.message, TReportEditor::TooLongMessage());
        QVERIFY(!page->Cell(1, 0)->IsSlave());
    }

    // Vertical splits: 60 pixels into 10 gives five of 12; 50 into 3 gives
    // 16, 18 and 16; an owner's covered lines are split alike.
    void verticalSplits() {
        auto page = Table(2, 2);
        TReportEditor editor(*page);
        SetWidths(*page, 0, {60, 200});
        editor.Select(page->Cell(0, 0));
        QVERIFY(editor.VSplit(10).done);
        QCOMPARE(Widths(page->Line(0)), (QList<int>{12, 12, 12, 12, 12, 200}));
        SetWidths(*page, 1, {50, 200});
        editor.ClearSelection();
        editor.Select(page->Cell(1, 0));
        editor.Select(page->Cell(0, 0));
        QVERIFY(!editor.VSplit(3).done);  // one cell only
        editor.ClearSelection();
        editor.Select(page->Cell(1, 0));
        QVERIFY(editor.VSplit(3).done);
        QCOMPARE(Widths(page->Line(1)), (QList<int>{16, 18, 16, 200}));

        auto merged = Table(2, 2);
        TReportEditor other(*merged);
        SetWidths(*merged, 0, {60, 200});
        SetWidths(*merged, 1, {60, 200});
        other.Select(merged->Cell(0, 0));
        other.Select(merged->Cell(1, 0));
        QVERIFY(other.Merge().done);
        QVERIFY(other.VSplit(2).done);
        QCOMPARE(Widths(merged->Line(0)), (QList<int>{30, 30, 200}));
        QCOMPARE(Widths(merged->Line(1)), (QList<int>{30, 30, 200}));
        QCOMPARE(merged->Cell(1, 1)->OwnerCell(), merged->Cell(0, 1));
        QCOMPARE(merged->Cell(1, 0)->OwnerCell(), merged->Cell(0, 0));
        // It still saves and loads as the same page.
        TReportPage loaded;
        QCOMPARE(TReportStream::Load(TReportStream::Save(*merged), loaded), TReportStream::TError::None);
        QCOMPARE(loaded.Cell(1, 1)->OwnerCell(), loaded.Cell(0, 1));
    }

    // Lines and cells: a line added below a covered cell extends its merge
    // with empty cells; deleting every cell of a line removes the line.
    void linesAndCells() {
        auto page = Table(2, 3);
        TReportEditor editor(*page);
        QVERIFY(!editor.AddLine().done);  // no current cell
        editor.Select(page->Cell(0, 0));
        editor.Select(page->Cell(1, 0));
        QVERIFY(editor.Merge().done);
        page->Cell(1, 1)->Text = QStringLiteral("文字");
        QVERIFY(editor.AddLine().done);
        QCOMPARE(page->LineCount(), 3);
        QCOMPARE(page->Cell(2, 0)->OwnerCell(), page->Cell(0, 0));
        QCOMPARE(page->Cell(2, 1)->Text, QString());
        QCOMPARE(page->Cell(0, 0)->SlaveCells().size(), size_t(2));
        // Insert a line above the second: a copy covered by the same owner.
        editor.ClearSelection();
        editor.Select(page->Cell(1, 1));
        QVERIFY(editor.InsertLine().done);
        QCOMPARE(page->LineCount(), 4);
        QCOMPARE(page->Cell(1, 0)->OwnerCell(), page->Cell(0, 0));
        QCOMPARE(page->Cell(0, 0)->SlaveCells().back()->OwnerLine()->Index, 3);
        // Cells: insert before, add at the end, delete.
        editor.ClearSelection();
        editor.Select(page->Cell(3, 2));
        QVERIFY(editor.InsertCell().done);
        QVERIFY(editor.AddCell().done);
        QCOMPARE(page->Line(3)->CellCount(), 5);
        editor.ClearSelection();
        for (int c = 1; c < page->Line(3)->CellCount(); ++c) {
            editor.Select(page->Cell(3, c));
        }
        QVERIFY(editor.DeleteCell().done);
        QCOMPARE(page->Line(3)->CellCount(), 1);  // the covered cell stays
        editor.ClearSelection();
        editor.Select(page->Cell(0, 0));
        QVERIFY(editor.DeleteCell().done);  // the owner and what it covers
        QCOMPARE(page->LineCount(), 3);
        QCOMPARE(editor.Current(), nullptr);
        // Deleting lines: every line holding a selected cell.
        editor.Select(page->Cell(0, 0));
        editor.Select(page->Cell(2, 0));
        QVERIFY(editor.DeleteLine().done);
        QCOMPARE(page->LineCount(), 1);
    }

    // A border drag moves every aligned edge when nothing in the way is
    // selected; a neighbour merged further down than the moved cells stops it.
    void borderDrags() {
        auto page = Table(3, 3);
        TReportEditor editor(*page);
        TReportCell* first = page->Cell(0, 0);
        const int edge = first->Left + first->Width;
        const QList<int> before = Widths(page->Line(0));
        const TReportEditor::TColumnDrag drag = editor.ColumnDrag(first);
        QCOMPARE(drag.cells.size(), size_t(3));
        QCOMPARE(drag.minX, first->Left + 10);
        QVERIFY(editor.DragColumnBorder(first, edge + 20).done);
        for (int l = 0; l < 3; ++l) {
            QCOMPARE(Widths(page->Line(l)), (QList<int>{before[0] + 20, before[1] - 20, before[2]}));
        }
        // Held inside the neighbour.
        QVERIFY(editor.DragColumnBorder(first, 100000).done);
        QCOMPARE(page->Cell(0, 1)->Width, 10);
        QVERIFY(editor.Undo());
        // Merge the middle column over lines 1 and 2; dragging with lines 0
        // and 1 selected would cut that merge.
        editor.Select(page->Cell(1, 1));
        editor.Select(page->Cell(2, 1));
        QVERIFY(editor.Merge().done);
        editor.ClearSelection();
        editor.Select(page->Cell(0, 0));
        editor.Select(page->Cell(1, 0));
        const QByteArray kept = TReportStream::Save(*page);
        QVERIFY(!editor.DragColumnBorder(page->Cell(0, 0), edge + 40).done);
        QCOMPARE(TReportStream::Save(*page), kept);
        // With nothing selected every line moves, the merge with them.
        editor.ClearSelection();
        QVERIFY(editor.DragColumnBorder(page->Cell(0, 0), edge + 40).done);
        QCOMPARE(page->Cell(2, 1)->Left, page->Cell(1, 1)->Left);
        // A line-height drag sets the lowest covered line's height.
        TReportCell* owner = page->Cell(1, 1);
        const auto [low, high] = editor.LineDragRange(owner);
        QCOMPARE(low, page->Line(2)->Top + 5);
        QVERIFY(high > low);
        QVERIFY(editor.DragLineHeight(owner, page->Line(2)->Top + 60).done);
        QCOMPARE(page->Line(2)->DragHeight, 60);
    }

    // Every command is one undo step that restores the page byte for byte,
    // and redo brings the change back; a typed text is one step per edit.
    void undoAndRedo() {
        auto page = Table(3, 3);
        TReportEditor editor(*page);
        const std::vector<std::pair<const char*, std::function<TReportEditor::TResult()>>> commands{
            {"insert line", [&] { return editor.InsertLine(); }},
            {"add line", [&] { return editor.AddLine(); }},
            {"insert cell", [&] { return editor.InsertCell(); }},
            {"add cell", [&] { return editor.AddCell(); }},
            {"vertical split", [&] { return editor.VSplit(2); }},
            {"borders",
             [&] {
                 const bool lines[4] = {false, true, false, true};
                 const int widths[4] = {1, 2, 1, 2};
                 return editor.SetBorders(lines, widths);
             }},
            {"diagonal", [&] { return editor.SetDiagonal(0x0101); }},
            {"colours", [&] { return editor.SetColors(0x0000FF, 0xEEEEEE); }},
            {"alignment", [&] { return editor.SetAlignment(2, 0); }},
            {"format", [&] { return editor.SetDisplayFormat(QStringLiteral("0.00")); }},
            {"field", [&] { return editor.SetTexts(QStringLiteral("[档案编号]"), TReportFont::Default()); }},
            {"line height", [&] { return editor.DragLineHeight(page->Cell(0, 0), page->Line(0)->Top + 50); }},
            {"border",
             [&] { return editor.DragColumnBorder(page->Cell(0, 0), page->Cell(0, 1)->Left + 15); }},
            {"delete cell", [&] { return editor.DeleteCell(); }},
            {"delete line", [&] { return editor.DeleteLine(); }},
        };
        for (const auto& [name, command] : commands) {
            editor.ClearSelection();
            editor.Select(page->Cell(1, 1));
            const QByteArray before = TReportStream::Save(*page);
            QVERIFY2(command().done, name);
            const QByteArray after = TReportStream::Save(*page);
            QVERIFY2(after != before, name);
            QVERIFY2(editor.Undo(), name);
            QVERIFY2(TReportStream::Save(*page) == before, name);
            QVERIFY2(editor.Current() == nullptr || editor.Current()->OwnerLine()->Page() == page.get(),
                     name);
            QVERIFY2(editor.Redo(), name);
            QVERIFY2(TReportStream::Save(*page) == after, name);
        }
        // Undo after deleting the current cell's line gives a live current cell.
        editor.ClearSelection();
        editor.Select(page->Cell(page->LineCount() - 1, 0));
        QVERIFY(editor.DeleteLine().done);
        QCOMPARE(editor.Current(), nullptr);
        QVERIFY(editor.Undo());
        QVERIFY(editor.Current());
        QCOMPARE(editor.Current()->OwnerLine()->Page(), page.get());
        // Typing: one step for the whole edit; too long a text is refused.
        const QByteArray typed = TReportStream::Save(*page);
        editor.BeginTyping();
        for (const QString& text :
             {QStringLiteral("档"), QStringLiteral("档案"), QStringLiteral("档案目录")}) {
            QVERIFY(editor.SetCellText(page->Cell(0, 0), text).done);
        }
        QCOMPARE(editor.SetCellText(page->Cell(0, 0), QString(1501, QChar(0x6587))).message,
                 TReportEditor::TooLongMessage());
        editor.EndTyping();
        QCOMPARE(page->Cell(0, 0)->Text, QStringLiteral("档案目录"));
        QVERIFY(editor.Undo());
        QCOMPARE(TReportStream::Save(*page), typed);
        QVERIFY(editor.Changed);
        editor.ClearHistory();
        QVERIFY(!editor.CanUndo() && !editor.CanRedo());
    }
};

QTEST_MAIN(TestReportEditor)
#include "tst_reporteditor.moc"
