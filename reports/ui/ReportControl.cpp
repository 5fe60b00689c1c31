/*
 * Lets the user edit one report page on screen. It draws the TReportPage at a zoom, turns mouse
 * and keyboard input into calls on m_editor, and overlays a TInPlaceEdit for typing a cell's text.
 * ToPage and FromPage convert positions between widget pixels and page units. m_drag records
 * whether a press started a line-height drag, a column-border drag or a band selection, and the
 * release applies the change. Editing works only at 100 percent, so at any other zoom a click
 * first restores it. PageChanged reports changes to the page, SelectionChanged reports selection
 * changes and Refused reports editor refusals.
 */
#include "reports/ui/ReportControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

// Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33; the top byte is ignored.
QColor ColorOf(quint32 value) {
    // 0x00BBGGRR as the templates keep colours.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The in-place editor: Escape finishes the edit as a click elsewhere does.
class TInPlaceEdit : public QPlainTextEdit {
public:
    TInPlaceEdit(QWidget* parent, TReportControl* control) : QPlainTextEdit(parent), m_control(control) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            // CommitEditing deletes this editor later, so the handler returns at once and the key
            // is not typed.
            m_control->CommitEditing();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    TReportControl* m_control;
};

}  // namespace

TReportControl::TReportControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ReportControl1"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Lines are laid out before SetZoom, which sizes the widget from their heights.
    m_page.Layout();
    SetZoom(100);
}

TReportControl::~TReportControl() = default;

QPoint TReportControl::ToPage(const QPoint& point) const {
    // Example at 50 percent: widget point (100, 40) is page point (200, 80); the max keeps a zero
    // zoom from dividing.
    return point * 100 / std::max(1, Zoom());
}

QPoint TReportControl::FromPage(const QPoint& point) const {
    return point * Zoom() / 100;
}

int TReportControl::ContentHeight() const {
    // Example: a page 1123 high whose last line has top 1100 and height 60 gives 1170, so the
    // widget reaches past the paper; a page without lines gives the page height.
    int height = m_page.PageHeight;
    if (m_page.LineCount() > 0) {
        const TReportLine* last = m_page.Line(m_page.LineCount() - 1);
        height = std::max(height, last->Top + last->Height() + 10);
    }
    return height;
}

void TReportControl::SetZoom(int percent) {
    // Only a lower bound of 10 applies here, with no upper limit.
    m_page.Scale = std::max(10, percent);
    // Lines that reach below the page stay reachable.
    setFixedSize(m_page.PageWidth * m_page.Scale / 100, ContentHeight() * m_page.Scale / 100);
    PlaceEditor();
    update();
    emit ZoomChanged(m_page.Scale);
}

void TReportControl::PageReplaced() {
    // The anchor and the edited cell belong to the old page, so they are dropped, and the editor
    // box is deleted later without committing.
    m_anchor = nullptr;
    if (m_inPlace) {
        m_inPlace->deleteLater();
        m_inPlace = nullptr;
        m_editing = nullptr;
    }
    m_drag = TDrag::None;
    m_page.Layout();
    // The same zoom again resizes the widget to the new page's content height.
    SetZoom(Zoom());
    emit SelectionChanged();
}

void TReportControl::Refresh() {
    m_page.Layout();
    // The widget is resized only when the content height changed; otherwise the editor is only
    // placed again and the page repainted.
    if (height() != ContentHeight() * Zoom() / 100) {
        SetZoom(Zoom());
    }
    PlaceEditor();
    update();
}

void TReportControl::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Grey shows beside the paper and below it wherever lines overhang the page.
    painter.fillRect(event->rect(), QColor(0xE8, 0xE8, 0xE8));
    const auto drawPage = [this](QPainter& target) {
        target.fillRect(QRect(0, 0, m_page.PageWidth, m_page.PageHeight), Qt::white);
        target.setRenderHint(QPainter::TextAntialiasing);
        m_page.Draw(target, true);
        // Selected cells show inverted.
        target.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        for (const TReportCell* cell : m_editor.Selection()) {
            target.fillRect(QRect(cell->Left, cell->OwnerLine()->Top, cell->Width, cell->CellHeight()),
                            Qt::white);
        }
        target.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The guide is drawn in page units at its clamped position, so it shows where the release
        // will put the border.
        if (m_drag == TDrag::Line || m_drag == TDrag::Column) {
            target.setPen(QPen(Qt::black, 1, Qt::DotLine));
            if (m_drag == TDrag::Line) {
                target.drawLine(0, m_guide, m_page.PageWidth, m_guide);
            } else {
                target.drawLine(m_guide, 0, m_guide, ContentHeight());
            }
        }
    };
    // At 100 percent the page is drawn straight onto the widget, with no intermediate image.
    if (Zoom() == 100) {
        drawPage(painter);
        return;
    }
    // Smaller or larger: the page is drawn at its own size and scaled as a
    // picture, so that thin rules never drop out.
    QImage image(m_page.PageWidth, ContentHeight(), QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xE8, 0xE8));
    {
        QPainter page(&image);
        drawPage(page);
    }
    painter.drawImage(QPoint(0, 0), image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TReportControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (Zoom() != 100) {
        // Pages are edited at their own size: the click only restores it.
        SetZoom(100);
        return;
    }
    // A running edit is committed before the hit test, so the clicked cell rather than the edited
    // one becomes current.
    CommitEditing();
    const QPoint at = ToPage(event->position().toPoint());
    TReportCell* cell = nullptr;
    // HitAt also fills in the cell whose edge or text was hit.
    const TReportEditor::THit hit = m_editor.HitAt(at, &cell);
    m_pressAt = at;
    if (hit == TReportEditor::THit::BottomEdge) {
        m_drag = TDrag::Line;
        m_dragCell = cell;
        // The guide starts clamped inside the range the editor allows, even when the press was
        // just outside it.
        std::tie(m_low, m_high) = m_editor.LineDragRange(cell);
        m_guide = std::clamp(at.y(), m_low, m_high);
    } else if (hit == TReportEditor::THit::RightEdge) {
        m_drag = TDrag::Column;
        m_dragCell = cell;
        const TReportEditor::TColumnDrag drag = m_editor.ColumnDrag(cell);
        m_low = drag.minX;
        m_high = drag.maxX;
        m_guide = std::clamp(at.x(), m_low, m_high);
    } else {
        m_drag = TDrag::Band;
        // Shift extends the selection; the current cell becomes the anchor for later Shift+arrow
        // steps.
        m_editor.Press(at, event->modifiers() & Qt::ShiftModifier);
        m_anchor = m_editor.Current();
        emit SelectionChanged();
    }
    update();
}

void TReportControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = ToPage(event->position().toPoint());
    // While dragging, only the guide follows the mouse; the page changes on release.
    switch (m_drag) {
        case TDrag::Line:
            m_guide = std::clamp(at.y(), m_low, m_high);
            update();
            return;
        case TDrag::Column:
            m_guide = std::clamp(at.x(), m_low, m_high);
            update();
            return;
        case TDrag::Band:
            // The band runs from the press point to the mouse and is redone only while the left
            // button is held.
            if (event->buttons() & Qt::LeftButton) {
                m_editor.Band(QRect(m_pressAt, at), event->modifiers() & Qt::ShiftModifier);
                emit SelectionChanged();
                update();
            }
            return;
        case TDrag::None:
            break;
    }
    // Without a drag, the cursor shape shows what a press at this spot would do.
    switch (m_editor.HitAt(at)) {
        case TReportEditor::THit::RightEdge:
            setCursor(Qt::SizeHorCursor);
            break;
        case TReportEditor::THit::BottomEdge:
            setCursor(Qt::SizeVerCursor);
            break;
        case TReportEditor::THit::Text:
            setCursor(Qt::IBeamCursor);
            break;
        case TReportEditor::THit::None:
            setCursor(Qt::ArrowCursor);
            break;
    }
}

void TReportControl::mouseReleaseEvent(QMouseEvent* event) {
    const TDrag drag = m_drag;
    // Cleared before the button check, so a release of any button ends the drag.
    m_drag = TDrag::None;
    if (event->button() != Qt::LeftButton) {
        return;
    }
    TReportEditor::TResult result;
    // Only the two border drags change the page here; a band selection was already applied while
    // moving.
    if (drag == TDrag::Line) {
        result = m_editor.DragLineHeight(m_dragCell, m_guide);
    } else if (drag == TDrag::Column) {
        result = m_editor.DragColumnBorder(m_dragCell, m_guide);
    }
    m_dragCell = nullptr;
    // PageChanged is emitted only when the editor reports done, so a refused or unchanged drag
    // stays silent.
    if (result.done) {
        emit PageChanged();
    }
    update();
}

void TReportControl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || Zoom() != 100) {
        return;
    }
    TReportCell* cell = m_editor.CellAt(ToPage(event->position().toPoint()));
    // Cells 10 units wide or narrower are not edited, as with Enter.
    if (cell && cell->Width > 10) {
        EditCell(cell);
    }
}

void TReportControl::Step(int lines, int cells, bool add) {
    const TReportCell* current = m_editor.Current();
    // With nothing current, the first arrow only selects the top-left cell, if the page has one,
    // whatever its direction.
    if (!current) {
        if (m_page.LineCount() > 0 && m_page.Line(0)->CellCount() > 0) {
            m_editor.Select(m_page.Cell(0, 0));
        }
        emit SelectionChanged();
        update();
        return;
    }
    // Up and down keep the x of the current cell's middle.
    const QPoint middle(current->Left + current->Width / 2, current->OwnerLine()->Top);
    TReportCell* next = nullptr;
    if (lines != 0) {
        const int index =
            (lines > 0 ? current->OwnerLine()->Index + static_cast<int>(current->SlaveCells().size())
                       : current->OwnerLine()->Index) +
            lines;
        if (index >= 0 && index < m_page.LineCount()) {
            const TReportLine* line = m_page.Line(index);
            // CellAt is asked at the kept x and the line's vertical middle, and may find no cell.
            next = m_editor.CellAt(QPoint(middle.x(), line->Top + line->Height() / 2));
        }
    } else {
        next = m_page.Cell(current->OwnerLine()->Index, current->CellIndex + cells);
        // A slave cell is replaced by its owner, so the step lands on the merged cell.
        if (next && next->IsSlave()) {
            next = next->OwnerCell();
        }
    }
    // At the edge of the page nothing changes, not even the selection.
    if (!next) {
        return;
    }
    // A plain arrow moves the anchor with the cell; Shift keeps the anchor, taking the current
    // cell as the anchor on first use.
    if (!add) {
        m_anchor = next;
    } else if (!m_anchor) {
        m_anchor = current;
    }
    if (add) {
        // Shift and the arrows select the rectangle from where they started.
        const auto area = [](const TReportCell* cell) {
            // Each rectangle is shrunk by one on every side, so the band lies inside the two cells
            // rather than on their borders.
            return QRect(cell->Left, cell->OwnerLine()->Top, cell->Width, cell->CellHeight())
                .adjusted(1, 1, -1, -1);
        };
        m_editor.Band(area(m_anchor).united(area(next)), false);
    } else {
        m_editor.ClearSelection();
    }
    // The target becomes current after the band is set, so Shift keeps both the band and the new
    // current cell.
    m_editor.Select(next);
    emit SelectionChanged();
    update();
}

void TReportControl::keyPressEvent(QKeyEvent* event) {
    const bool add = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            Step(0, -1, add);
            return;
        case Qt::Key_Right:
            Step(0, 1, add);
            return;
        case Qt::Key_Up:
            Step(-1, 0, add);
            return;
        case Qt::Key_Down:
            Step(1, 0, add);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (TReportCell* cell = m_editor.Current(); cell && cell->Width > 10) {
                EditCell(cell);
            }
            return;
        case Qt::Key_Delete:
            // Delete repaints and reports a change only when the editor says texts were cleared.
            if (m_editor.ClearTexts().done) {
                emit PageChanged();
                update();
            }
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TReportControl::EditCell(TReportCell* cell) {
    // Any running edit ends first, so at most one in-place editor exists.
    CommitEditing();
    m_editor.ClearSelection();
    emit SelectionChanged();
    m_editing = cell;
    // The box is a child of the control, placed in widget pixels by PlaceEditor.
    auto* box = new TInPlaceEdit(this, this);
    box->setObjectName(QStringLiteral("InPlaceEditor"));
    box->setFrameShape(QFrame::NoFrame);
    box->setFont(cell->Font.ToFont());
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, ColorOf(cell->TextColor));
    palette.setColor(QPalette::Base, ColorOf(cell->BackColor));
    box->setPalette(palette);
    box->setPlainText(cell->Text);
    QTextOption option = box->document()->defaultTextOption();
    // HorzAlign 1 centres, 2 aligns right, and any other value aligns left.
    option.setAlignment(cell->HorzAlign == 1 ? Qt::AlignHCenter
                                             : (cell->HorzAlign == 2 ? Qt::AlignRight : Qt::AlignLeft));
    box->document()->setDefaultTextOption(option);
    // No margin and no scroll bars, so the typed text sits where the cell's text rect is.
    box->document()->setDocumentMargin(0);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_inPlace = box;
    // BeginTyping here pairs with EndTyping in CommitEditing.
    m_editor.BeginTyping();
    connect(box, &QPlainTextEdit::textChanged, this, [this, box] {
        // Signals from a box that was already committed or replaced are ignored.
        if (!m_editing || box != m_inPlace) {
            return;
        }
        const QString text = box->toPlainText();
        // Every change is written straight into the cell; nothing keeps the old text to restore
        // it.
        const TReportEditor::TResult result = m_editor.SetCellText(m_editing, text);
        if (!result.message.isEmpty()) {
            // The text the stream can hold stays; the rest is not taken.
            const QSignalBlocker blocker(box);
            // Blocking the box's signals keeps this reset from running the handler again.
            box->setPlainText(m_editing->Text);
            box->moveCursor(QTextCursor::End);
            emit Refused(result.message);
            return;
        }
        if (result.done) {
            // The new text may change the cell's text rect, so the box is placed again.
            PlaceEditor();
            update();
            emit PageChanged();
        }
    });
    PlaceEditor();
    box->show();
    box->setFocus();
    box->moveCursor(QTextCursor::End);
}

void TReportControl::PlaceEditor() {
    if (!m_inPlace || !m_editing) {
        return;
    }
    const QRect text = m_editing->TextRect.ToRect();
    // QRect's bottomRight is inclusive, so one is added to it before it is scaled to widget
    // pixels.
    m_inPlace->setGeometry(QRect(FromPage(text.topLeft()), FromPage(text.bottomRight() + QPoint(1, 1))));
}

void TReportControl::CommitEditing() {
    if (!m_inPlace) {
        return;
    }
    QPlainTextEdit* box = m_inPlace;
    // The members are cleared before the box is hidden, so a reentrant call returns at once and
    // the textChanged handler ignores the box; deleteLater is used because this can run inside the
    // box's own key handler.
    m_inPlace = nullptr;
    m_editing = nullptr;
    m_editor.EndTyping();
    box->hide();
    box->deleteLater();
    // Focus returns to the control so that the arrow keys move the selection again.
    setFocus();
    update();
    emit EditingFinished();
}
