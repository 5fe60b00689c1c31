#pragma once

#include <vector>

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include "reports/ReportModel.h"

// A page's size, paper and margins, as the page settings dialog edits them.
struct TPageSettings {
    int width = TReportPage::DefaultPageWidth, height = TReportPage::DefaultPageHeight;
    int paperSize = 0, orientation = 0, paperLength = 0, paperWidth = 0;
    int margins[4] = {20, 20, 10, 15};  // left, top, right, bottom in millimetres
    static TPageSettings Of(const TReportPage& page);
};

// What the designer does to a page, without the window: hit testing, the
// selection, the line and cell commands, merging and splitting, the drags,
// the format commands, and undo and redo. Every command reports whether it
// changed the page, and a refusal's message when there is one.
class TReportEditor {
public:
    struct TResult {
        bool done = false;
        QString message;
    };
    // Where a point lies on a cell, for the cursor and for a press.
    enum class THit { None, Text, RightEdge, BottomEdge };
    // The cells a column-border drag moves and the range the mouse may go.
    struct TColumnDrag {
        std::vector<TReportCell*> cells;
        int edge = 0, minX = 0, maxX = 0;
    };

    explicit TReportEditor(TReportPage& page) : m_page(page) {}

    TReportPage& Page() const { return m_page; }

    // The cell under a point (a covered cell stands for its owner).
    TReportCell* CellAt(const QPoint& point) const;
    THit HitAt(const QPoint& point, TReportCell** cell = nullptr) const;

    // The selection, in the order the cells were selected; the current cell
    // is the one selected last and stays when the selection is cleared.
    const std::vector<TReportCell*>& Selection() const { return m_selection; }
    TReportCell* Current() const { return m_current; }
    bool IsSelected(const TReportCell* cell) const;
    void ClearSelection();
    void Select(TReportCell* cell);
    void Deselect(TReportCell* cell);
    // A press: unless `add`, the selection starts anew.
    void Press(const QPoint& point, bool add);
    // The rubber band from the press point: selects every cell it touches
    // and, unless `add`, lets go of the selected cells it no longer touches.
    void Band(const QRect& band, bool add);
    // Forgets the selection and the current cell (the page was replaced).
    void Forget();

    // The line and cell commands; a command whose need is not met does nothing.
    TResult InsertLine();
    TResult AddLine();
    TResult DeleteLine();
    TResult InsertCell();
    TResult AddCell();
    TResult DeleteCell();
    TResult Merge();
    TResult Split();
    TResult VSplit(int pieces);
    TResult NewTable(int lines, int cells);
    // The page's size, paper and margins; a table wider than the room
    // between the margins is narrowed to it.
    TResult SetPageSettings(const TPageSettings& settings);

    // The drags: the line-height drag of a cell's bottom edge ends at y; the
    // column-border drag of a cell's right edge ends at x.
    std::pair<int, int> LineDragRange(TReportCell* cell) const;
    TResult DragLineHeight(TReportCell* cell, int y);
    TColumnDrag ColumnDrag(TReportCell* cell) const;
    TResult DragColumnBorder(TReportCell* cell, int x);

    // Format commands on every selected cell.
    TResult SetBorders(const bool lines[4], const int widths[4]);
    TResult SetDiagonal(int bits);
    TResult SetFont(const TReportFont& font);
    TResult SetTextColor(quint32 color);
    TResult SetColors(quint32 text, quint32 back);
    TResult SetAlignment(int horizontal, int vertical);
    TResult SetDisplayFormat(const QString& format);
    // The texts of the selected cells (a variable or a data field), with the
    // font of the format bar.
    TResult SetTexts(const QString& text, const TReportFont& font);
    // A text typed into one cell; refused beyond what a stream can hold.
    TResult SetCellText(TReportCell* cell, const QString& text);
    // Empties the texts of the selected cells.
    TResult ClearTexts();
    TResult SetPicture(const QByteArray& bitmap);
    TResult ClearPicture();

    // Undo and redo: every change is one step; a typed text is one step per
    // finished edit (BeginTyping/EndTyping around it).
    bool CanUndo() const { return !m_undo.isEmpty(); }
    bool CanRedo() const { return !m_redo.isEmpty(); }
    bool Undo();
    bool Redo();
    void ClearHistory();
    void BeginTyping();
    void EndTyping();

    // Whether the page changed since it was opened or saved.
    bool Changed = false;

    // The refusal of a merge or typed text beyond a stream's text limit.
    static QString TooLongMessage();

private:
    // Keeps the page as it is before a command; Commit keeps it as a step
    // when the command changed the page.
    void Begin();
    TResult Commit(bool done, const QString& message = {});
    // One undo step: the page and its current cell.
    struct TStep {
        QByteArray stream;
        std::pair<int, int> current;
    };
    void Restore(const TStep& step);
    // A change of every selected cell as one step; nothing without a selection.
    template <typename Change>
    TResult EachSelected(Change change) {
        if (m_selection.empty()) {
            return {};
        }
        Begin();
        for (TReportCell* cell : m_selection) {
            change(cell);
        }
        return Commit(true);
    }
    TReportCell* CopyCell(TReportLine* line, int index, const TReportCell& source);
    // The cell to the right of a cell in its line, or none.
    static TReportCell* RightNeighbour(const TReportCell* cell);
    std::pair<int, int> Place(const TReportCell* cell) const;
    TReportCell* At(const std::pair<int, int>& place) const;

    TReportPage& m_page;
    std::vector<TReportCell*> m_selection;
    TReportCell* m_current = nullptr;
    TStep m_before;
    QList<TStep> m_undo;
    QList<TStep> m_redo;
    bool m_typing = false;
    bool m_typed = false;
};
