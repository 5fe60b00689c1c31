/*
 * Edits a report page held in m_page. It finds cells and grab edges under a point, keeps a
 * selection of owner cells with one current cell, and changes lines, cells, merges, sizes and
 * formats. Each change takes a snapshot of the serialized page and of the current cell's place
 * with Begin; Commit then lays the page out and files the snapshot as an undo step, but only if
 * something changed. Undo and redo swap whole-page snapshots, so cell pointers do not survive them
 * and the current cell is found again by line and cell index. Text typed between BeginTyping and
 * EndTyping becomes a single step.
 */
#include "reports/ReportEditor.h"

#include <algorithm>
#include <map>
#include <set>

#include "reports/ReportStream.h"

namespace {

// How near an edge a point must be to grab it.
constexpr int Grip = 3;
// How many steps undo keeps.
constexpr int HistorySteps = 200;

// A cell's rectangle over the lines it covers.
QRect Area(const TReportCell* cell) {
    const TReportLine* line = cell->OwnerLine();
    return QRect(cell->Left, line->Top, cell->Width, cell->CellHeight());
}

}  // namespace

// Margins are stored left, top, right, bottom, the same order SetPageSettings hands back to
// SetMargins.
TPageSettings TPageSettings::Of(const TReportPage& page) {
    TPageSettings settings;
    settings.width = page.PageWidth;
    settings.height = page.PageHeight;
    settings.paperSize = page.PaperSize;
    settings.orientation = page.Orientation;
    settings.paperLength = page.PaperLength;
    settings.paperWidth = page.PaperWidth;
    settings.margins[0] = page.LeftMarginMm;
    settings.margins[1] = page.TopMarginMm;
    settings.margins[2] = page.RightMarginMm;
    settings.margins[3] = page.BottomMarginMm;
    return settings;
}

QString TReportEditor::TooLongMessage() {
    return QStringLiteral("单元格文字超过%1个字节（一个汉字两个字节），不能保存")
        .arg(TReportStream::MaxTextBytes);
}

TReportCell* TReportEditor::CellAt(const QPoint& point) const {
    // The later line wins on a shared edge.
    const TReportLine* found = nullptr;
    for (int l = 0; l < m_page.LineCount(); ++l) {
        const TReportLine* line = m_page.Line(l);
        if (point.y() >= line->Top && point.y() <= line->Top + line->Height()) {
            found = line;
        }
    }
    if (!found) {
        return nullptr;
    }
    for (int c = 0; c < found->CellCount(); ++c) {
        TReportCell* cell = found->Cell(c);
        const bool last = c + 1 == found->CellCount();
        // Cells are half-open on the right except the last one, whose right edge also counts, so a
        // point on a line's outer border still finds a cell.
        if (point.x() >= cell->Left &&
            (point.x() < cell->Left + cell->Width || (last && point.x() == cell->Left + cell->Width))) {
            // A covered cell answers with its owner, so callers get the cell that carries the
            // merged area.
            return cell->IsSlave() ? cell->OwnerCell() : cell;
        }
    }
    return nullptr;
}

TReportEditor::THit TReportEditor::HitAt(const QPoint& point, TReportCell** cell) const {
    if (cell) {
        *cell = nullptr;
    }
    // An edge is grabbed from either side: the cell left of or above the
    // point owns the edge when the point lies just past it.
    TReportCell* under = CellAt(point);
    TReportCell* left = CellAt(point - QPoint(Grip + 1, 0));
    TReportCell* above = CellAt(point - QPoint(0, Grip + 1));
    const auto rightEdge = [&point](const TReportCell* c) {
        return c && std::abs(point.x() - (c->Left + c->Width)) <= Grip;
    };
    const auto bottomEdge = [&point](const TReportCell* c) {
        return c && std::abs(point.y() - (c->OwnerLine()->Top + c->CellHeight())) <= Grip;
    };
    // The right edge is tried before the bottom edge, so near a corner the column edge wins; the
    // cell under the point is tried before the cell to its left or above it.
    for (TReportCell* candidate : {under, left}) {
        if (rightEdge(candidate)) {
            if (cell) {
                *cell = candidate;
            }
            return THit::RightEdge;
        }
    }
    for (TReportCell* candidate : {under, above}) {
        if (bottomEdge(candidate)) {
            if (cell) {
                *cell = candidate;
            }
            return THit::BottomEdge;
        }
    }
    if (cell) {
        *cell = under;
    }
    return under ? THit::Text : THit::None;
}

bool TReportEditor::IsSelected(const TReportCell* cell) const {
    return cell && std::find(m_selection.begin(), m_selection.end(), cell) != m_selection.end();
}

void TReportEditor::ClearSelection() {
    m_selection.clear();
}

// A covered cell is selected through its owner; a cell that is already selected is not added
// twice, but it still becomes current.
void TReportEditor::Select(TReportCell* cell) {
    if (cell && cell->IsSlave()) {
        cell = cell->OwnerCell();
    }
    if (!cell) {
        return;
    }
    if (!IsSelected(cell)) {
        m_selection.push_back(cell);
    }
    m_current = cell;
}

void TReportEditor::Deselect(TReportCell* cell) {
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), cell), m_selection.end());
}

void TReportEditor::Press(const QPoint& point, bool add) {
    if (!add) {
        ClearSelection();
    }
    Select(CellAt(point));
}

void TReportEditor::Band(const QRect& band, bool add) {
    // Normalizing lets the band be dragged in any direction, and growing it one pixel right and
    // down lets a band of zero width or height still meet the cells it touches.
    const QRect area = band.normalized();
    for (int l = 0; l < m_page.LineCount(); ++l) {
        for (int c = 0; c < m_page.Line(l)->CellCount(); ++c) {
            TReportCell* cell = m_page.Cell(l, c);
            if (cell->IsSlave()) {
                continue;
            }
            // Without add, cells outside the band leave the selection; the last newly added cell
            // becomes current.
            if (Area(cell).intersects(area.adjusted(0, 0, 1, 1))) {
                if (!IsSelected(cell)) {
                    m_selection.push_back(cell);
                    m_current = cell;
                }
            } else if (!add) {
                Deselect(cell);
            }
        }
    }
}

void TReportEditor::Forget() {
    m_selection.clear();
    m_current = nullptr;
}

// Returns the line index and the cell's position in its line, or (-1, -1). Undo steps store this
// place instead of a pointer, because restoring a snapshot rebuilds every cell.
std::pair<int, int> TReportEditor::Place(const TReportCell* cell) const {
    if (!cell) {
        return {-1, -1};
    }
    const TReportLine* line = cell->OwnerLine();
    for (int c = 0; c < line->CellCount(); ++c) {
        if (line->Cell(c) == cell) {
            return {line->Index, c};
        }
    }
    return {-1, -1};
}

TReportCell* TReportEditor::At(const std::pair<int, int>& place) const {
    return m_page.Cell(place.first, place.second);
}

void TReportEditor::Begin() {
    // Must come before any change that ends in Commit, since Commit files m_before as the undo
    // step.
    m_before = {TReportStream::Save(m_page), Place(m_current)};
}

TReportEditor::TResult TReportEditor::Commit(bool done, const QString& message) {
    // A change that did nothing adds no step and leaves redo intact; m_before is dropped either
    // way.
    if (done) {
        m_page.Layout();
        m_undo.append(m_before);
        // Once more than HistorySteps steps are kept, the oldest go first.
        while (m_undo.size() > HistorySteps) {
            m_undo.removeFirst();
        }
        m_redo.clear();
        Changed = true;
    }
    m_before = {};
    return {done, message};
}

void TReportEditor::Restore(const TStep& step) {
    // The page's Scale is carried across the reload, so undo and redo leave it as it was.
    const qint32 scale = m_page.Scale;
    TReportStream::Load(step.stream, m_page);
    m_page.Scale = scale;
    // The old selection points into the replaced cells, so it is dropped.
    m_selection.clear();
    // The cell that was current then, which the page of then holds.
    m_current = At(step.current);
    if (m_current && m_current->IsSlave()) {
        m_current = m_current->OwnerCell();
    }
    Changed = true;
}

bool TReportEditor::Undo() {
    // An open typing group is committed first, so this undo takes back the typing itself.
    EndTyping();
    if (m_undo.isEmpty()) {
        return false;
    }
    // The present page goes onto redo before the older page is restored, so Redo can return to it;
    // Redo does the same onto the undo list.
    m_redo.append({TReportStream::Save(m_page), Place(m_current)});
    Restore(m_undo.takeLast());
    return true;
}

bool TReportEditor::Redo() {
    EndTyping();
    if (m_redo.isEmpty()) {
        return false;
    }
    m_undo.append({TReportStream::Save(m_page), Place(m_current)});
    Restore(m_redo.takeLast());
    return true;
}

void TReportEditor::ClearHistory() {
    m_undo.clear();
    m_redo.clear();
    // An open typing group is dropped here without being committed.
    m_typing = false;
    m_typed = false;
}

void TReportEditor::BeginTyping() {
    // Closes any earlier group and then takes a single snapshot; every SetCellText call until
    // EndTyping joins this one step.
    EndTyping();
    Begin();
    m_typing = true;
    m_typed = false;
}

void TReportEditor::EndTyping() {
    if (!m_typing) {
        return;
    }
    m_typing = false;
    // When nothing was typed, Commit(false) discards the snapshot.
    Commit(m_typed);
    m_typed = false;
}

TReportCell* TReportEditor::CopyCell(TReportLine* line, int index, const TReportCell& source) {
    TReportCell* copy = line->InsertCell(index);
    copy->CopyFormat(source);
    if (TReportCell* owner = source.OwnerCell()) {
        // A copy of a covered cell is covered by the same owner.
        copy->LinkOwner(owner);
        owner->LinkSlave(copy);
        owner->SortSlaves();
    }
    return copy;
}

// Returns null for the last cell of a line.
TReportCell* TReportEditor::RightNeighbour(const TReportCell* cell) {
    const TReportLine* line = cell->OwnerLine();
    for (int c = 0; c + 1 < line->CellCount(); ++c) {
        if (line->Cell(c) == cell) {
            return line->Cell(c + 1);
        }
    }
    return nullptr;
}

TReportEditor::TResult TReportEditor::InsertLine() {
    if (m_selection.empty()) {
        return {};
    }
    Begin();
    // The new line copies the line of the first selected cell and is inserted at that line's
    // index, so it appears above it.
    const TReportLine* source = m_selection.front()->OwnerLine();
    const int index = source->Index;
    TReportLine* line = m_page.InsertLine(index);
    line->MinHeight = source->MinHeight;
    line->DragHeight = source->DragHeight;
    for (int c = 0; c < source->CellCount(); ++c) {
        CopyCell(line, c, *source->Cell(c));
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::AddLine() {
    // Requires a current cell and at most one selected cell; the page's last line is copied below
    // it.
    if (!m_current || m_selection.size() > 1 || m_page.LineCount() == 0) {
        return {};
    }
    Begin();
    const TReportLine* source = m_page.Line(m_page.LineCount() - 1);
    TReportLine* line = m_page.InsertLine(m_page.LineCount());
    line->MinHeight = source->MinHeight;
    line->DragHeight = source->DragHeight;
    for (int c = 0; c < source->CellCount(); ++c) {
        CopyCell(line, c, *source->Cell(c));
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::DeleteLine() {
    if (m_selection.empty()) {
        return {};
    }
    Begin();
    // Indices are removed from highest to lowest, so each removal leaves the lower indices still
    // valid.
    std::set<int, std::greater<>> lines;
    for (const TReportCell* cell : m_selection) {
        lines.insert(cell->OwnerLine()->Index);
    }
    const std::pair<int, int> current = Place(m_current);
    const bool currentGoes = lines.count(current.first) > 0;
    m_selection.clear();
    m_current = nullptr;
    for (const int index : lines) {
        m_page.RemoveLine(index);
    }
    if (!currentGoes) {
        // The current cell stays; its line may have moved up.
        int removedAbove = 0;
        for (const int index : lines) {
            removedAbove += index < current.first ? 1 : 0;
        }
        m_current = At({current.first - removedAbove, current.second});
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::InsertCell() {
    if (m_selection.size() != 1) {
        return {};
    }
    Begin();
    TReportCell* cell = m_selection.front();
    const std::pair<int, int> place = Place(cell);
    // The copy is inserted at the cell's own position, so it lands left of the cell.
    CopyCell(cell->OwnerLine(), place.second, *cell);
    return Commit(true);
}

TReportEditor::TResult TReportEditor::AddCell() {
    if (m_selection.size() != 1) {
        return {};
    }
    Begin();
    TReportLine* line = m_selection.front()->OwnerLine();
    // The line's last cell is copied and appended after it.
    CopyCell(line, line->CellCount(), *line->Cell(line->CellCount() - 1));
    return Commit(true);
}

TReportEditor::TResult TReportEditor::DeleteCell() {
    if (m_selection.empty()) {
        return {};
    }
    Begin();
    std::vector<TReportCell*> going;
    for (TReportCell* cell : m_selection) {
        // An owner takes its covered cells with it, so no merge is left pointing at removed cells.
        going.push_back(cell);
        for (TReportCell* slave : cell->SlaveCells()) {
            going.push_back(slave);
        }
    }
    m_selection.clear();
    if (std::find(going.begin(), going.end(), m_current) != going.end()) {
        m_current = nullptr;
    }
    for (TReportCell* cell : going) {
        // Places are looked up for each removal, because every removal shifts the positions after
        // it.
        const std::pair<int, int> place = Place(cell);
        cell->OwnerLine()->RemoveCell(place.second);
    }
    // Lines left with no cells are removed, working from the bottom up.
    for (int l = m_page.LineCount() - 1; l >= 0; --l) {
        if (m_page.Line(l)->CellCount() == 0) {
            m_page.RemoveLine(l);
        }
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::Merge() {
    // All checks run before Begin, so a refused merge takes no snapshot.
    if (m_selection.size() < 2) {
        return {};
    }
    // The cells covered by selected owners join the selection.
    std::set<TReportCell*> chosen(m_selection.begin(), m_selection.end());
    for (TReportCell* cell : m_selection) {
        chosen.insert(cell->SlaveCells().begin(), cell->SlaveCells().end());
    }
    std::map<int, std::vector<TReportCell*>> byLine;
    for (TReportCell* cell : chosen) {
        byLine[cell->OwnerLine()->Index].push_back(cell);
    }
    int left = -1, right = -1, previous = -1;
    for (auto& [index, cells] : byLine) {
        std::sort(cells.begin(), cells.end(),
                  [](const TReportCell* a, const TReportCell* b) { return a->Left < b->Left; });
        // The lines follow each other and each line's cells lie side by
        // side: a merge never spans a gap.
        if (previous >= 0 && index != previous + 1) {
            return {};
        }
        previous = index;
        for (size_t i = 1; i < cells.size(); ++i) {
            if (cells[i]->Left != cells[i - 1]->Left + cells[i - 1]->Width) {
                return {};
            }
        }
        const int lineLeft = cells.front()->Left;
        const int lineRight = cells.back()->Left + cells.back()->Width;
        if (left >= 0 && (lineLeft != left || lineRight != right)) {
            return {};
        }
        left = lineLeft;
        right = lineRight;
    }
    // The owner's text gathers the kept cells' texts of the lines below.
    QString text = byLine.begin()->second.front()->Text;
    for (auto it = std::next(byLine.begin()); it != byLine.end(); ++it) {
        text += it->second.front()->Text;
    }
    // A negative byte count is refused with the same message as an over-long text.
    const int bytes = TReportStream::TextBytes(text);
    if (bytes < 0 || bytes > TReportStream::MaxTextBytes) {
        return {false, TooLongMessage()};
    }
    Begin();
    TReportCell* owner = nullptr;
    for (auto& [index, cells] : byLine) {
        // Each line's leftmost cell is kept and widened by the widths of the others, which are
        // removed. The top line's kept cell becomes the owner, and the kept cells of the lower
        // lines become its covered cells.
        TReportCell* kept = cells.front();
        for (size_t i = 1; i < cells.size(); ++i) {
            kept->Width += cells[i]->Width;
            cells[i]->OwnerLine()->RemoveCell(Place(cells[i]).second);
        }
        if (!owner) {
            owner = kept;
        } else {
            owner->AddSlave(kept);
        }
    }
    owner->SortSlaves();
    // The new owner becomes the whole selection and the current cell.
    m_selection = {owner};
    m_current = owner;
    return Commit(true);
}

TReportEditor::TResult TReportEditor::Split() {
    // Only a single selected owner can be split; ClearMerge takes its merge apart.
    if (m_selection.size() != 1 || !m_selection.front()->IsOwner()) {
        return {};
    }
    Begin();
    m_selection.front()->ClearMerge();
    return Commit(true);
}

TReportEditor::TResult TReportEditor::VSplit(int pieces) {
    if (m_selection.size() != 1) {
        return {};
    }
    TReportCell* cell = m_selection.front();
    const int width = cell->Width;
    // Pieces are kept at least about 12 wide. Width 100 with 5 pieces gives min(5, 8) = 5 pieces
    // of 20. Width 50 with 3 pieces gives widths 16, 18 and 16, with the first copy taking the
    // remainder of 2. A count below 2 refuses the split.
    const int count = std::min(pieces, static_cast<int>(width / 12.0 + 0.5));
    if (count < 2) {
        return {};
    }
    Begin();
    const int piece = width / count;
    const int remainder = width - count * piece;
    std::vector<TReportCell*> column{cell};
    column.insert(column.end(), cell->SlaveCells().begin(), cell->SlaveCells().end());
    // Each line of the cell gets its pieces; covered lines get covered ones.
    std::vector<std::vector<TReportCell*>> piecesOf(column.size());
    for (size_t i = 0; i < column.size(); ++i) {
        TReportCell* first = column[i];
        // The original cell stays in place with its merge links as the first piece, and the copies
        // are inserted right after it.
        first->Width = piece;
        const int at = Place(first).second;
        for (int k = 1; k < count; ++k) {
            TReportCell* copy = first->OwnerLine()->InsertCell(at + k);
            copy->CopyFormat(*first);
            copy->Width = piece + (k == 1 ? remainder : 0);
            piecesOf[i].push_back(copy);
        }
    }
    // Copies on covered lines are linked under the top line's copy at the same position, so each
    // new column of pieces stays merged like the original.
    for (size_t i = 1; i < column.size(); ++i) {
        for (int k = 0; k + 1 < count; ++k) {
            TReportCell* top = piecesOf[0][static_cast<size_t>(k)];
            TReportCell* below = piecesOf[i][static_cast<size_t>(k)];
            below->LinkOwner(top);
            top->LinkSlave(below);
        }
    }
    for (TReportCell* top : piecesOf[0]) {
        top->SortSlaves();
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::NewTable(int lines, int cells) {
    // A new table is only built on an empty page.
    if (m_page.LineCount() > 0) {
        return {false, QStringLiteral("关闭正在编辑的报表后，才能建立新表格。")};
    }
    if (lines <= 0 || cells <= 0) {
        return {};
    }
    Begin();
    const QString problem = m_page.NewTable(lines, cells);
    // When the page reports a problem, no undo step is filed and the problem is returned.
    return Commit(problem.isEmpty(), problem);
}

TReportEditor::TResult TReportEditor::SetPageSettings(const TPageSettings& settings) {
    const TPageSettings now = TPageSettings::Of(m_page);
    // Unchanged settings add no step.
    if (std::equal(std::begin(now.margins), std::end(now.margins), std::begin(settings.margins)) &&
        now.width == settings.width && now.height == settings.height && now.paperSize == settings.paperSize &&
        now.orientation == settings.orientation && now.paperLength == settings.paperLength &&
        now.paperWidth == settings.paperWidth) {
        return {};
    }
    Begin();
    m_page.PageWidth = settings.width;
    m_page.PageHeight = settings.height;
    m_page.PaperSize = settings.paperSize;
    m_page.Orientation = settings.orientation;
    m_page.PaperLength = settings.paperLength;
    m_page.PaperWidth = settings.paperWidth;
    m_page.SetMargins(settings.margins[0], settings.margins[1], settings.margins[2], settings.margins[3]);
    m_page.Layout();
    m_page.FitWidth();
    return Commit(true);
}

// For a merged cell, the line that gets resized is the lowest line the merge covers.
std::pair<int, int> TReportEditor::LineDragRange(TReportCell* cell) const {
    const TReportLine* line = cell->OwnerLine();
    for (const TReportCell* slave : cell->SlaveCells()) {
        if (slave->OwnerLine()->Index > line->Index) {
            line = slave->OwnerLine();
        }
    }
    // The height runs from 5 below the line's top to 10 above the page bottom, and the upper bound
    // never falls below the lower one.
    return {line->Top + 5, std::max(line->Top + 5, m_page.PageHeight - 10)};
}

TReportEditor::TResult TReportEditor::DragLineHeight(TReportCell* cell, int y) {
    if (!cell) {
        return {};
    }
    TReportLine* line = cell->OwnerLine();
    for (TReportCell* slave : cell->SlaveCells()) {
        if (slave->OwnerLine()->Index > line->Index) {
            line = slave->OwnerLine();
        }
    }
    const auto [low, high] = LineDragRange(cell);
    // Example: a line at top 100 dragged to y 90 is clamped to 105 and gets height 5. An unchanged
    // height adds no step.
    const int height = std::clamp(y, low, high) - line->Top;
    if (height == line->DragHeight) {
        return {};
    }
    Begin();
    line->DragHeight = height;
    return Commit(true);
}

TReportEditor::TColumnDrag TReportEditor::ColumnDrag(TReportCell* cell) const {
    TColumnDrag drag;
    if (!cell) {
        return drag;
    }
    // edge is the page x of the border being dragged, which is the cell's right side.
    drag.edge = cell->Left + cell->Width;
    const auto selected = [this](const TReportCell* c) {
        return c && (IsSelected(c) || (c->IsSlave() && IsSelected(c->OwnerCell())));
    };
    // With no selection, or with neither side of this border selected, every cell on the page that
    // ends at this x moves. Otherwise only cells whose own cell or right neighbour is selected
    // move, and covered cells count through their owner.
    const bool everywhere = m_selection.empty() || (!selected(cell) && !selected(RightNeighbour(cell)));
    for (int l = 0; l < m_page.LineCount(); ++l) {
        for (int c = 0; c < m_page.Line(l)->CellCount(); ++c) {
            TReportCell* candidate = m_page.Cell(l, c);
            if (candidate->Left + candidate->Width != drag.edge) {
                continue;
            }
            if (everywhere || selected(candidate) || selected(RightNeighbour(candidate))) {
                drag.cells.push_back(candidate);
            }
        }
    }
    // The border may not come within 10 of any moved cell's left side or any neighbour's right
    // side. Example: a cell from 100 to 200 with a neighbour ending at 300 allows 110 to 290.
    // Cells with no neighbour are bounded by the page width.
    int lowest = 0, highest = m_page.PageWidth;
    for (const TReportCell* moved : drag.cells) {
        lowest = std::max(lowest, moved->Left);
        if (const TReportCell* next = RightNeighbour(moved)) {
            highest = std::min(highest, next->Left + next->Width);
        }
    }
    drag.minX = lowest + 10;
    drag.maxX = std::max(drag.minX, highest - 10);
    return drag;
}

TReportEditor::TResult TReportEditor::DragColumnBorder(TReportCell* cell, int x) {
    const TColumnDrag drag = ColumnDrag(cell);
    if (drag.cells.empty()) {
        return {};
    }
    const int to = std::clamp(x, drag.minX, drag.maxX);
    const int delta = to - drag.edge;
    if (delta == 0) {
        return {};
    }
    // A merged neighbour must move whole: every line it covers moves too,
    // or the merge would be cut.
    std::set<const TReportCell*> moved(drag.cells.begin(), drag.cells.end());
    std::set<const TReportCell*> neighbours;
    for (const TReportCell* c : drag.cells) {
        if (const TReportCell* next = RightNeighbour(c)) {
            neighbours.insert(next);
        }
    }
    for (const TReportCell* next : neighbours) {
        if (next->IsSlave() && neighbours.count(next->OwnerCell()) == 0) {
            return {};
        }
        for (const TReportCell* slave : next->SlaveCells()) {
            if (neighbours.count(slave) == 0) {
                return {};
            }
        }
    }
    for (const TReportCell* c : drag.cells) {
        // A moved owner's covered cells move with it.
        for (const TReportCell* slave : c->SlaveCells()) {
            if (moved.count(slave) == 0) {
                return {};
            }
        }
    }
    Begin();
    for (TReportCell* c : drag.cells) {
        // The neighbour loses what the moved cell gains, so the neighbour's right side stays where
        // it was.
        c->Width += delta;
        if (TReportCell* next = RightNeighbour(c)) {
            next->Width -= delta;
        }
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::SetBorders(const bool lines[4], const int widths[4]) {
    return EachSelected([&](TReportCell* cell) {
        cell->LeftLine = lines[0];
        cell->TopLine = lines[1];
        cell->RightLine = lines[2];
        cell->BottomLine = lines[3];
        // Border widths are clamped to 1 or 2.
        cell->LeftLineWidth = std::clamp(widths[0], 1, 2);
        cell->TopLineWidth = std::clamp(widths[1], 1, 2);
        cell->RightLineWidth = std::clamp(widths[2], 1, 2);
        cell->BottomLineWidth = std::clamp(widths[3], 1, 2);
    });
}

TReportEditor::TResult TReportEditor::SetDiagonal(int bits) {
    // Only the bits in 0x0707 are kept.
    return EachSelected([&](TReportCell* cell) { cell->Diagonal = bits & 0x0707; });
}

TReportEditor::TResult TReportEditor::SetFont(const TReportFont& font) {
    return EachSelected([&](TReportCell* cell) { cell->Font = font; });
}

TReportEditor::TResult TReportEditor::SetTextColor(quint32 color) {
    return EachSelected([&](TReportCell* cell) { cell->TextColor = color; });
}

TReportEditor::TResult TReportEditor::SetColors(quint32 text, quint32 back) {
    return EachSelected([&](TReportCell* cell) {
        cell->TextColor = text;
        cell->BackColor = back;
    });
}

TReportEditor::TResult TReportEditor::SetAlignment(int horizontal, int vertical) {
    return EachSelected([&](TReportCell* cell) {
        cell->HorzAlign = horizontal;
        cell->VertAlign = vertical;
    });
}

TReportEditor::TResult TReportEditor::SetDisplayFormat(const QString& format) {
    return EachSelected([&](TReportCell* cell) { cell->DisplayFormat = format; });
}

TReportEditor::TResult TReportEditor::SetTexts(const QString& text, const TReportFont& font) {
    if (m_selection.empty()) {
        return {};
    }
    // The length is checked before any cell is touched, so a refused text changes nothing.
    const int bytes = TReportStream::TextBytes(text);
    if (bytes < 0 || bytes > TReportStream::MaxTextBytes) {
        return {false, TooLongMessage()};
    }
    return EachSelected([&](TReportCell* cell) {
        cell->Text = text;
        cell->Font = font;
    });
}

TReportEditor::TResult TReportEditor::SetCellText(TReportCell* cell, const QString& text) {
    if (!cell || cell->Text == text) {
        return {};
    }
    const int bytes = TReportStream::TextBytes(text);
    // A negative count means the text holds characters that cannot be stored, and here that case
    // gets its own message.
    if (bytes < 0) {
        return {false, QStringLiteral("单元格文字中有不能保存的字符")};
    }
    if (bytes > TReportStream::MaxTextBytes) {
        return {false, TooLongMessage()};
    }
    // While typing, BeginTyping has already taken the snapshot, so each keystroke only updates the
    // page and marks it changed, and EndTyping files a single step. Example: typing three
    // characters one at a time undoes as one step.
    if (!m_typing) {
        Begin();
    }
    cell->Text = text;
    if (m_typing) {
        m_typed = true;
        m_page.Layout();
        Changed = true;
        return {true, {}};
    }
    return Commit(true);
}

TReportEditor::TResult TReportEditor::ClearTexts() {
    // When every selected text is already empty, or nothing is selected, no step is added.
    const bool any = std::any_of(m_selection.begin(), m_selection.end(),
                                 [](const TReportCell* cell) { return !cell->Text.isEmpty(); });
    if (!any) {
        return {};
    }
    return EachSelected([](TReportCell* cell) { cell->Text.clear(); });
}

TReportEditor::TResult TReportEditor::SetPicture(const QByteArray& bitmap) {
    // The picture goes to the current cell only, not to the whole selection.
    if (!m_current) {
        return {};
    }
    Begin();
    m_current->Picture = bitmap;
    return Commit(true);
}

TReportEditor::TResult TReportEditor::ClearPicture() {
    // With no picture to clear, nothing is done and no step is added.
    if (!m_current || m_current->Picture.isEmpty()) {
        return {};
    }
    Begin();
    m_current->Picture.clear();
    return Commit(true);
}
