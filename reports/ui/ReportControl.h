#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include "reports/ReportEditor.h"
#include "reports/ReportModel.h"

// The designer's page: draws the template at its zoom with the selected
// cells inverted, and turns the mouse into selections, rubber bands, border
// and line-height drags and in-place text editing.
class TReportControl : public QWidget {
    Q_OBJECT
public:
    explicit TReportControl(QWidget* parent = nullptr);
    ~TReportControl() override;

    TReportPage& Page() { return m_page; }
    TReportEditor& Editor() { return m_editor; }

    int Zoom() const { return m_page.Scale; }
    void SetZoom(int percent);
    // The page replaced (opened, undone): the selection goes, the size follows.
    void PageReplaced();
    // Lays out and repaints after a command.
    void Refresh();

    // The in-place editor: open over a cell, and closed keeping its text.
    bool IsEditing() const { return m_inPlace != nullptr; }
    QPlainTextEdit* InPlaceEditor() const { return m_inPlace; }
    void EditCell(TReportCell* cell);
    void CommitEditing();

    // Page pixels of a point of the widget.
    QPoint ToPage(const QPoint& point) const;
    QPoint FromPage(const QPoint& point) const;

signals:
    void PageChanged();
    // The in-place editor closed: its text is one undo step now.
    void EditingFinished();
    void SelectionChanged();
    void ZoomChanged(int percent);
    void Refused(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class TDrag { None, Band, Line, Column };
    void PlaceEditor();
    // The page's height, or the lines' when they reach below it.
    int ContentHeight() const;
    // Moves the current cell by whole cells (arrow keys).
    void Step(int lines, int cells, bool add);

    TReportPage m_page;
    TReportEditor m_editor{m_page};
    TDrag m_drag = TDrag::None;
    TReportCell* m_dragCell = nullptr;
    QPoint m_pressAt;
    int m_guide = 0;
    int m_low = 0, m_high = 0;
    QPointer<QPlainTextEdit> m_inPlace;
    TReportCell* m_editing = nullptr;
    // Where a selection by Shift and the arrow keys started.
    const TReportCell* m_anchor = nullptr;
};
