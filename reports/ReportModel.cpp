/*
 * Holds the report page model: a page owns lines, a line owns cells, and a joined cell (the owner)
 * lists the covered cells (slaves) of other lines while each slave points back to it.
 * TReportPage::Layout ties it together: it places cells across each line, measures text heights
 * through a per-thread cache, grows the lowest covered line when a joined text needs more room,
 * stacks the lines from the top margin and then computes every cell's rectangles, which drawing
 * reads. The screen draws cell by cell with grey guides for absent rules; DrawPrinted batches
 * backgrounds and rules for the whole page. Font records keep face names as GBK bytes, and decoded
 * names and built fonts are cached per thread.
 */
#include "reports/ReportModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// Red sits in the low byte, green in the next and blue in the third; the top byte is ignored, so
// 0x0000FF gives pure red.
QColor ColorOf(quint32 value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

// 1 centres and 2 right-aligns; any other value, including one out of range from a damaged
// template, falls back to left.
Qt::Alignment HorizontalFlag(int alignment) {
    switch (alignment) {
        case 1:
            return Qt::AlignHCenter;
        case 2:
            return Qt::AlignRight;
        default:
            return Qt::AlignLeft;
    }
}

// Sums of sizes stay far inside the integer range, whatever a damaged
// template holds.
int Saturate(qint64 value) {
    // The bound is 2^29, so adding two saturated values still fits in an int (2^30 < 2^31).
    constexpr qint64 bound = qint64(1) << 29;
    return static_cast<int>(std::clamp(value, -bound, bound));
}

// The height a text needs, word-wrapped in the given width. A report measures
// the same texts again and again (counting pages, storing them, printing
// them), so heights are remembered for a while, and so are fonts. A page
// holds a handful of fonts: each gets a number once, and a height is
// remembered by that number, the width, the alignment and the text, so that
// asking again costs one hash of the text and no key built from bytes.
struct TMeasureKey {
    // Index into the per-thread font table of MeasureText, not a font record.
    int font = 0;
    int width = 0;
    // The Qt horizontal flag, not the raw alignment, so raw values that map to the same flag share
    // one entry.
    int alignment = 0;
    QString text;
    bool operator==(const TMeasureKey&) const = default;
};

// Found by argument lookup for QHash; it hashes the same four fields that operator== compares.
size_t qHash(const TMeasureKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.font, key.width, key.alignment, key.text);
}

// Finds the font's slot (the last slot used first, then a scan, then a new slot), then looks the
// key up and measures only on a miss.
int MeasureText(const TReportFont& font, int width, int alignment, const QString& text) {
    struct TFontEntry {
        TReportFont record;
        QFont font;
        std::unique_ptr<QFontMetrics> metrics;
    };
    // Entries are held by pointer, so growing the vector never moves a QFont out from under its
    // QFontMetrics.
    thread_local std::vector<std::unique_ptr<TFontEntry>> fonts;
    thread_local int last = -1;
    thread_local QHash<TMeasureKey, int> heights;
    // Each thread has its own tables, so no locking is needed.
    thread_local qsizetype remembered = 0;  // characters of the remembered texts
    // Only the fields the drawn font is made from tell fonts apart.
    const auto same = [&font](const TReportFont& other) {
        return other.height == font.height && other.width == font.width &&
               other.escapement == font.escapement && other.orientation == font.orientation &&
               other.weight == font.weight && other.italic == font.italic &&
               other.underline == font.underline && other.strikeOut == font.strikeOut &&
               other.faceName == font.faceName;
    };
    // Consecutive calls mostly share a font, so the last slot is checked before the scan.
    if (last < 0 || !same(fonts[static_cast<size_t>(last)]->record)) {
        last = -1;
        for (size_t i = 0; i < fonts.size() && last < 0; ++i) {
            if (same(fonts[i]->record)) {
                last = static_cast<int>(i);
            }
        }
        if (last < 0) {
            // Numbers name fonts in the remembered heights: both go together.
            if (fonts.size() >= 256) {
                // Clearing only the fonts would leave heights keyed by numbers that the next fonts
                // reuse, so both are dropped together.
                fonts.clear();
                heights.clear();
                remembered = 0;
            }
            auto entry = std::make_unique<TFontEntry>();
            entry->record = font;
            entry->font = font.ToFont();
            entry->metrics = std::make_unique<QFontMetrics>(entry->font);
            fonts.push_back(std::move(entry));
            last = static_cast<int>(fonts.size() - 1);
        }
    }
    const int flag = static_cast<int>(HorizontalFlag(alignment));
    const TMeasureKey key{last, width, flag, text};
    if (const auto found = heights.constFind(key); found != heights.cend()) {
        return found.value();
    }
    const QFontMetrics& metrics = *fonts[static_cast<size_t>(last)]->metrics;
    // A height of 2^20 pixels leaves the wrap unbounded in practice, so the rectangle reports the
    // full wrapped height.
    const QRect area(0, 0, width, 1 << 20);
    // An empty text is measured as one fixed sample character, so an empty cell still gets the
    // height of one line.
    int measured = metrics
                       .boundingRect(area, Qt::TextWordWrap | HorizontalFlag(alignment),
                                     text.isEmpty() ? QStringLiteral("汉") : text)
                       .height();
    // A text ending in CRLF gets one more line's height, measured on a single letter, for the
    // empty line it begins.
    if (text.endsWith(QLatin1String("\r\n"))) {
        measured += metrics.boundingRect(QStringLiteral("A")).height();
    }
    // A few megabytes at most: the texts of a long report come round again
    // within a page or two.
    if (remembered > (qsizetype(4) << 20)) {
        heights.clear();
        remembered = 0;
    }
    heights.insert(key, measured);
    remembered += text.size() + 16;
    return measured;
}

}  // namespace

// The height is negative; ToFont takes its magnitude as a pixel size, so at 96 dpi lround(16.0)
// gives -16.
TReportFont TReportFont::Default() {
    // Every new cell starts from it: the converter is looked up once, not per cell.
    static const TReportFont font = [] {
        TReportFont made;
        // Twelve points on the page image.
        made.height = -static_cast<qint32>(std::lround(TReportPage::ScreenDpi * 120.0 / 720.0));
        made.SetFaceName(QStringLiteral("宋体"));
        return made;
    }();
    return font;
}

QString TReportFont::FaceName() const {
    // A report names a handful of faces, asked for by every cell of every
    // page; finding the converter costs more than drawing the cell.
    thread_local QHash<QByteArray, QString> names;
    // The key is the raw record bytes, so equal byte strings decode once per thread.
    if (const auto known = names.constFind(faceName); known != names.cend()) {
        return known.value();
    }
    // Stateless, so each name decodes on its own with nothing carried over from a previous call.
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    const QString name = decoder.decode(faceName);
    // The cache is dropped whole at 256 names, keeping it small on threads that see many
    // templates.
    if (names.size() >= 256) {
        names.clear();
    }
    names.insert(faceName, name);
    return name;
}

// Encodes to GBK and, when too long, cuts on a character boundary before storing the bytes.
void TReportFont::SetFaceName(const QString& face) {
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(face);
    // The record has room for 31 bytes and the terminator; a cut never
    // splits a two-byte character.
    if (bytes.size() > 31) {
        qsizetype keep = 0;
        for (qsizetype i = 0; i < bytes.size();) {
            // A lead byte at or above 0x80 starts a two-byte character. With 30 single bytes
            // followed by a two-byte character: i reaches 30, 30 + 2 > 31 stops the loop, and 30
            // bytes are kept.
            const qsizetype step = static_cast<unsigned char>(bytes[i]) >= 0x80 ? 2 : 1;
            if (i + step > 31) {
                break;
            }
            i += step;
            keep = i;
        }
        bytes.truncate(keep);
    }
    faceName = bytes;
}

QFont TReportFont::ToFont() const {
    // Remembered per record, as printing asks for the font of every cell.
    thread_local QHash<QByteArray, QFont> fonts;
    // The key copies the raw bytes of the five 32-bit values starting at height, then the three
    // style flags and the face bytes, so records with equal bytes share one QFont.
    QByteArray key(reinterpret_cast<const char*>(&height), 5 * sizeof(qint32));
    key.append(static_cast<char>(italic)).append(static_cast<char>(underline));
    key.append(static_cast<char>(strikeOut)).append(faceName);
    if (const auto known = fonts.constFind(key); known != fonts.cend()) {
        return known.value();
    }
    QFont font(FaceName());
    // A height of 0 becomes 16 pixels, a negative height counts by its magnitude, and the result
    // is at least 1; a weight of 0 becomes 400 and any other is clamped to 100..900.
    font.setPixelSize(std::max(1, height == 0 ? 16 : std::abs(height)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight == 0 ? 400 : weight, 100, 900)));
    font.setItalic(italic != 0);
    font.setUnderline(underline != 0);
    font.setStrikeOut(strikeOut != 0);
    if (fonts.size() >= 256) {
        fonts.clear();
    }
    fonts.insert(key, font);
    return font;
}

// Widths below 10 become 10; the minimum height is recomputed before the rectangles because
// CalcRects reads it.
void TReportCell::SetWidth(int width) {
    Width = std::max(10, width);
    CalcMinHeight();
    CalcRects();
}

void TReportCell::SetText(const QString& text) {
    Text = text;
    CalcMinHeight();
    CalcRects();
}

// Refuses null, itself and a cell it already owns. The joined cell's text is appended to the
// owner's and its own slaves move over, so every slave points straight at one owner and never at
// another slave.
void TReportCell::AddSlave(TReportCell* cell) {
    if (!cell || cell == this || cell->m_owner == this) {
        return;
    }
    Text += cell->Text;
    cell->Text.clear();
    for (TReportCell* slave : cell->m_slaves) {
        slave->m_owner = this;
        m_slaves.push_back(slave);
    }
    cell->m_slaves.clear();
    cell->m_owner = this;
    m_slaves.push_back(cell);
}

// Frees every slave; texts moved into the owner when they were joined stay with the owner.
void TReportCell::ClearMerge() {
    for (TReportCell* slave : m_slaves) {
        slave->m_owner = nullptr;
    }
    m_slaves.clear();
}

// Orders slaves by their line's index; stable, so slaves in the same line keep their order.
void TReportCell::SortSlaves() {
    std::stable_sort(m_slaves.begin(), m_slaves.end(), [](const TReportCell* a, const TReportCell* b) {
        return a->OwnerLine()->Index < b->OwnerLine()->Index;
    });
}

// Copies position, width, rules, diagonals, colours, alignment and font; text, picture, heights
// and merge links stay as they were.
void TReportCell::CopyFormat(const TReportCell& other) {
    TextMargin = other.TextMargin;
    Left = other.Left;
    Width = other.Width;
    LeftLine = other.LeftLine;
    TopLine = other.TopLine;
    RightLine = other.RightLine;
    BottomLine = other.BottomLine;
    LeftLineWidth = other.LeftLineWidth;
    TopLineWidth = other.TopLineWidth;
    RightLineWidth = other.RightLineWidth;
    BottomLineWidth = other.BottomLineWidth;
    Diagonal = other.Diagonal;
    TextColor = other.TextColor;
    BackColor = other.BackColor;
    HorzAlign = other.HorzAlign;
    VertAlign = other.VertAlign;
    Font = other.Font;
}

// The owner's line height plus each slave's line height: an owner line of 20 with slaves in lines
// of 18 and 22 gives 60, saturated against damaged values.
int TReportCell::CellHeight() const {
    qint64 height = m_line->Height();
    for (const TReportCell* slave : m_slaves) {
        height += slave->OwnerLine()->Height();
    }
    return Saturate(height);
}

// Skipped when the text margins leave no width. An owner writes RequiredHeight, which Layout
// compares with the height of all its lines; any other cell writes MinHeight, which its line's
// layout takes the maximum of. A measured 14 with top and bottom rules of 1 gives 14 + 2 + 1 + 1 =
// 18; a measured 0 counts as 16.
void TReportCell::CalcMinHeight() {
    if (2 * TextMargin >= Width) {
        return;
    }
    const int measured = MeasureText(Font, Width - 2 * TextMargin, HorzAlign, Text);
    const int height = (measured > 0 ? measured : 16) + 2 + TopLineWidth + BottomLineWidth;
    if (IsOwner()) {
        RequiredHeight = height;
    } else {
        MinHeight = height;
    }
}

// Reads the line's Top and CellHeight, so it must run after the lines are stacked.
void TReportCell::CalcRects() {
    const int top = m_line->Top;
    const int height = CellHeight();
    CellRect = {Left, top, Left + Width, top + height};
    const int textHeight = IsOwner() ? RequiredHeight : MinHeight;
    TextRect = {Left + TextMargin + 1, top + TopLineWidth + 1, Left + Width - TextMargin - 1,
                top + textHeight - BottomLineWidth - 1};
    int shift = 0;
    // Centring rounds half up: a cell 41 high with text 18 high gives 23 / 2.0 + 0.5 = 12. Bottom
    // alignment shifts by the whole difference, 23.
    if (VertAlign == 1) {
        shift = static_cast<int>((height - textHeight) / 2.0 + 0.5);
    } else if (VertAlign == 2) {
        shift = height - textHeight;
    }
    TextRect.top += shift;
    TextRect.bottom += shift;
}

void TReportCell::Draw(QPainter& painter, bool screen) const {
    DrawPicture(painter);
    DrawFace(painter, screen);
}

// The picture is decoded as BMP on each draw; slaves and cells without a picture draw nothing
// here.
void TReportCell::DrawPicture(QPainter& painter) const {
    if (IsSlave() || Picture.isEmpty()) {
        return;
    }
    const QRect cell = CellRect.ToRect();
    painter.save();
    // The background goes under the picture, never over it.
    if ((BackColor & 0xFFFFFF) != 0xFFFFFF) {
        painter.fillRect(cell, ColorOf(BackColor));
    }
    const QImage image = QImage::fromData(Picture, "BMP");
    if (!image.isNull()) {
        const int l = CellRect.left, t = CellRect.top, w = CellRect.right - l, h = CellRect.bottom - t;
        painter.setClipRect(cell);
        const int x = l + (w - image.width()) / 2;
        // Centred across; down, the offset stays within 0..3, so an image taller than the cell
        // starts at its top and is clipped by the cell.
        const int y = t + std::clamp((h - image.height()) / 2, 0, 3);
        painter.drawImage(QRect(x, y, image.width(), image.height()), image);
    }
    painter.restore();
}

namespace {

// A cell's four rules: the rectangle each fills when it is on, and the
// one-pixel guide the screen shows when it is off.
struct TEdge {
    bool on;
    QRect full;
    QRect guide;
};

// Order is left, top, right, bottom; each rule lies inside the cell, and one counts as on only
// with its flag set and a positive width.
std::array<TEdge, 4> EdgesOf(const TReportCell& cell) {
    const int l = cell.CellRect.left, t = cell.CellRect.top, r = cell.CellRect.right,
              b = cell.CellRect.bottom;
    const int w = r - l, h = b - t;
    return {{
        {cell.LeftLine && cell.LeftLineWidth > 0, QRect(l, t, cell.LeftLineWidth, h), QRect(l, t, 1, h)},
        {cell.TopLine && cell.TopLineWidth > 0, QRect(l, t, w, cell.TopLineWidth), QRect(l, t, w, 1)},
        {cell.RightLine && cell.RightLineWidth > 0, QRect(r - cell.RightLineWidth, t, cell.RightLineWidth, h),
         QRect(r - 1, t, 1, h)},
        {cell.BottomLine && cell.BottomLineWidth > 0,
         QRect(l, b - cell.BottomLineWidth, w, cell.BottomLineWidth), QRect(l, b - 1, w, 1)},
    }};
}

// The diagonals a cell asks for, with the painter's pen.
void DrawDiagonals(const TReportCell& cell, QPainter& painter) {
    // Ends sit one pixel in from the left and top and two in from the right and bottom.
    const int l = cell.CellRect.left, t = cell.CellRect.top, r = cell.CellRect.right,
              b = cell.CellRect.bottom;
    const QPoint topLeft(l + 1, t + 1), topRight(r - 2, t + 1), bottomLeft(l + 1, b - 2),
        bottomRight(r - 2, b - 2), rightMiddle(r - 2, (t + b) / 2), leftMiddle(l + 1, (t + b) / 2),
        bottomMiddle((l + r) / 2, b - 2);
    // Bits 0 to 2 start at the top-left corner and bits 8 to 10 at the top-right; other bits draw
    // nothing.
    const struct {
        int bit;
        QPoint from, to;
    } diagonals[] = {{0, topLeft, bottomRight}, {1, topLeft, rightMiddle}, {2, topLeft, bottomMiddle},
                     {8, topRight, bottomLeft}, {9, topRight, leftMiddle}, {10, topRight, bottomMiddle}};
    for (const auto& line : diagonals) {
        if (cell.Diagonal & (1 << line.bit)) {
            painter.drawLine(line.from, line.to);
        }
    }
}

// Always top-aligned: CalcRects has already shifted TextRect for the vertical alignment.
void DrawCellText(const TReportCell& cell, QPainter& painter) {
    painter.drawText(cell.TextRect.ToRect(), Qt::TextWordWrap | HorizontalFlag(cell.HorzAlign) | Qt::AlignTop,
                     cell.Text);
}

// A cell with a picture gets its background in DrawPicture, under the picture; white (any top
// byte) means no fill.
bool HasBackground(const TReportCell& cell) {
    return cell.Picture.isEmpty() && (cell.BackColor & 0xFFFFFF) != 0xFFFFFF;
}

}  // namespace

// Slaves draw nothing, as the owner covers them. Order is background, rules, diagonals, text; the
// optional callback maps the built font (for paper), and save/restore hands the painter back
// unchanged.
void TReportCell::DrawFace(QPainter& painter, bool screen,
                           const std::function<QFont(const QFont&)>& font) const {
    if (IsSlave()) {
        return;
    }
    painter.save();
    if (HasBackground(*this)) {
        painter.fillRect(CellRect.ToRect(), ColorOf(BackColor));
    }
    for (const TEdge& edge : EdgesOf(*this)) {
        if (edge.on) {
            painter.fillRect(edge.full, Qt::black);
        } else if (screen) {
            painter.fillRect(edge.guide, QColor(0xC0, 0xC0, 0xC0));
        }
    }
    if (Diagonal != 0) {
        painter.setPen(QPen(Qt::black, 1));
        DrawDiagonals(*this, painter);
    }
    if (!Text.isEmpty()) {
        painter.setFont(font ? font(Font.ToFont()) : Font.ToFont());
        painter.setPen(ColorOf(TextColor));
        DrawCellText(*this, painter);
    }
    painter.restore();
}

// The new cell belongs to this line; its CellIndex and Left are set by the next Layout.
TReportCell* TReportLine::AddCell() {
    m_cells.push_back(std::make_unique<TReportCell>(this));
    return m_cells.back().get();
}

// An index out of range is clamped, so a large one appends.
TReportCell* TReportLine::InsertCell(int index) {
    index = std::clamp(index, 0, CellCount());
    return m_cells.insert(m_cells.begin() + index, std::make_unique<TReportCell>(this))->get();
}

// Unlinks the cell both ways before destroying it: its own slaves are freed and it leaves its
// owner's list, so no cell keeps a pointer to it.
void TReportLine::RemoveCell(int index) {
    if (index < 0 || index >= CellCount()) {
        return;
    }
    TReportCell* cell = Cell(index);
    cell->ClearMerge();
    if (TReportCell* owner = cell->OwnerCell()) {
        auto& slaves = owner->m_slaves;
        slaves.erase(std::remove(slaves.begin(), slaves.end(), cell), slaves.end());
    }
    m_cells.erase(m_cells.begin() + index);
}

// Places the cells left to right from the page's left margin and renumbers them; the line's
// MinHeight becomes the largest cell MinHeight, and a line with no cells keeps its old value.
void TReportLine::Layout() {
    int height = -1;
    qint64 left = m_page->LeftMargin;
    for (int i = 0; i < CellCount(); ++i) {
        TReportCell* cell = Cell(i);
        cell->CellIndex = i;
        cell->Left = Saturate(left);
        left += cell->Width;
        height = std::max(height, cell->MinHeight);
    }
    if (height >= 0) {
        MinHeight = height;
    }
}

TReportPage::TReportPage() {
    LeftMargin = MillimetresToPixels(LeftMarginMm);
    TopMargin = MillimetresToPixels(TopMarginMm);
    RightMargin = MillimetresToPixels(RightMarginMm);
    BottomMargin = MillimetresToPixels(BottomMarginMm);
}

// At 96 dpi, 20 mm gives 96 * 20 / 25 = 76.8, plus 0.5, truncated to 77.
int TReportPage::MillimetresToPixels(int millimetres) {
    return static_cast<int>(ScreenDpi * millimetres / 25.0 + 0.5);
}

// Any pair out of range, for line or cell, gives null.
TReportCell* TReportPage::Cell(int line, int cell) const {
    if (line < 0 || line >= LineCount() || cell < 0 || cell >= Line(line)->CellCount()) {
        return nullptr;
    }
    return Line(line)->Cell(cell);
}

// The new line is appended and numbered but not laid out; callers run Layout. A span of 700 across
// 3 cells gives 233, 233 and 234; each width is at least 10, and a count of zero or less adds no
// cells.
TReportLine* TReportPage::AddLine(int cells) {
    m_lines.push_back(std::make_unique<TReportLine>(this));
    TReportLine* line = m_lines.back().get();
    line->Index = LineCount() - 1;
    const int span = Saturate(qint64(PageWidth) - RightMargin - LeftMargin);
    const int count = std::max(1, cells);
    for (int i = 0; i < cells; ++i) {
        // Equal widths; the last cell takes what the division leaves.
        const int width = i + 1 < count ? span / count : span - (count - 1) * (span / count);
        line->AddCell()->Width = std::max(10, width);
    }
    return line;
}

// The new line is empty and every line is renumbered, as slaves are sorted by line index.
TReportLine* TReportPage::InsertLine(int index) {
    index = std::clamp(index, 0, LineCount());
    TReportLine* line = m_lines.insert(m_lines.begin() + index, std::make_unique<TReportLine>(this))->get();
    for (int i = 0; i < LineCount(); ++i) {
        Line(i)->Index = i;
    }
    return line;
}

void TReportPage::RemoveLine(int index) {
    if (index < 0 || index >= LineCount()) {
        return;
    }
    TReportLine* line = Line(index);
    // Cells go from the last, each unlinked from its merge by RemoveCell before the line is
    // destroyed.
    while (line->CellCount() > 0) {
        line->RemoveCell(line->CellCount() - 1);
    }
    m_lines.erase(m_lines.begin() + index);
    for (int i = 0; i < LineCount(); ++i) {
        Line(i)->Index = i;
    }
}

void TReportPage::Clear() {
    m_lines.clear();
}

// Refused with a message while the page has lines; an empty string means the table was built and
// laid out.
QString TReportPage::NewTable(int lines, int cells) {
    if (LineCount() > 0) {
        return QStringLiteral("关闭正在编辑的报表后，才能建立新表格。");
    }
    for (int i = 0; i < lines; ++i) {
        AddLine(cells);
    }
    Layout();
    return {};
}

bool TReportPage::SetMargins(int left, int top, int right, int bottom) {
    // Nothing changes and false comes back when all four margins are as they were.
    if (left == LeftMarginMm && top == TopMarginMm && right == RightMarginMm && bottom == BottomMarginMm) {
        return false;
    }
    LeftMarginMm = left;
    TopMarginMm = top;
    RightMarginMm = right;
    BottomMarginMm = bottom;
    // Halves go to the even pixel.
    const double across = PixelsPerMmAcross, down = PixelsPerMmDown;
    LeftMargin = static_cast<int>(std::nearbyint(left * across));
    TopMargin = static_cast<int>(std::nearbyint(top * down));
    RightMargin = static_cast<int>(std::nearbyint(right * across));
    BottomMargin = static_cast<int>(std::nearbyint(bottom * down));
    Layout();
    return true;
}

// Narrows only when the widest line exceeds the room between the margins. Cumulative edges are
// scaled, not single widths, so rounding never adds up: room 600, widest 800 gives factor 0.75,
// and widths 300 and 500 have edges 300 and 800, moved to 225 and 600, giving 225 and 375. Every
// line uses the same factor, and no width falls below 1.
bool TReportPage::FitWidth() {
    const qint64 room = qint64(PageWidth) - RightMargin - LeftMargin;
    qint64 widest = 0;
    for (const auto& line : m_lines) {
        qint64 width = 0;
        for (int c = 0; c < line->CellCount(); ++c) {
            width += line->Cell(c)->Width;
        }
        widest = std::max(widest, width);
    }
    if (room <= 0 || widest <= room) {
        return false;
    }
    const double factor = static_cast<double>(room) / static_cast<double>(widest);
    for (const auto& line : m_lines) {
        qint64 edge = 0, placed = 0;
        for (int c = 0; c < line->CellCount(); ++c) {
            TReportCell* cell = line->Cell(c);
            edge += cell->Width;
            const qint64 moved = std::llround(static_cast<double>(edge) * factor);
            cell->Width = static_cast<qint32>(std::max<qint64>(1, moved - placed));
            placed = moved;
        }
    }
    Layout();
    return true;
}

// Millimetres to page pixels, rounded to the nearest pixel.
QSize TReportPage::PageOfPaper(double widthMm, double heightMm) {
    return QSize(static_cast<int>(std::nearbyint(widthMm * PixelsPerMmAcross)),
                 static_cast<int>(std::nearbyint(heightMm * PixelsPerMmDown)));
}

// Page pixels back to millimetres, rounded to the nearest millimetre.
QSize TReportPage::PaperOfPage(int width, int height) {
    return QSize(static_cast<int>(std::nearbyint(width / PixelsPerMmAcross)),
                 static_cast<int>(std::nearbyint(height / PixelsPerMmDown)));
}

// Checks in order and returns the first problem; an empty string means the margins fit. The sums
// are in 64 bits, and a sum equal to the page size is already refused.
QString TReportPage::MarginsProblem(int left, int top, int right, int bottom) const {
    if (left < 0 || top < 0 || right < 0 || bottom < 0) {
        return QStringLiteral("边距不能小于0");
    }
    const auto across = static_cast<qint64>(std::nearbyint(left * PixelsPerMmAcross)) +
                        static_cast<qint64>(std::nearbyint(right * PixelsPerMmAcross));
    if (across >= PageWidth) {
        return QStringLiteral("左边距和右边距之和必须小于纸张宽度");
    }
    const auto down = static_cast<qint64>(std::nearbyint(top * PixelsPerMmDown)) +
                      static_cast<qint64>(std::nearbyint(bottom * PixelsPerMmDown));
    if (down >= PageHeight) {
        return QStringLiteral("上边距和下边距之和必须小于纸张高度");
    }
    return {};
}

// The passes run in a fixed order, each reading what the one before set: cell placement and the
// heights of free cells and owners; slave heights, then the lines again so their MinHeight counts
// slaves; growth for joined texts; line tops; cell rectangles last, since CalcRects reads line
// tops and heights.
void TReportPage::Layout() {
    for (const auto& line : m_lines) {
        line->Layout();
        for (int i = 0; i < line->CellCount(); ++i) {
            if (!line->Cell(i)->IsSlave()) {
                line->Cell(i)->CalcMinHeight();
            }
        }
    }
    // A covered cell is as tall as a free one; the lowest covered cell also
    // takes what the merged text needs beyond the lines it spans.
    for (const auto& line : m_lines) {
        for (int i = 0; i < line->CellCount(); ++i) {
            TReportCell* cell = line->Cell(i);
            if (cell->IsSlave()) {
                cell->CalcMinHeight();
            }
        }
        line->Layout();
    }
    for (const auto& line : m_lines) {
        for (int i = 0; i < line->CellCount(); ++i) {
            TReportCell* owner = line->Cell(i);
            if (!owner->IsOwner()) {
                continue;
            }
            // With an owner over two lines of 20, available is 40; a required 55 sets the lowest
            // slave's MinHeight to its line's 20 plus the missing 15, that is 35, and that line is
            // laid out again.
            const int available = owner->CellHeight();
            if (available < owner->RequiredHeight) {
                TReportCell* lowest = owner->SlaveCells().back();
                for (TReportCell* slave : owner->SlaveCells()) {
                    if (slave->OwnerLine()->Index > lowest->OwnerLine()->Index) {
                        lowest = slave;
                    }
                }
                lowest->MinHeight = lowest->OwnerLine()->Height() + owner->RequiredHeight - available;
                lowest->OwnerLine()->Layout();
            }
        }
    }
    // Tops add up in 64 bits and are saturated, so a damaged template cannot overflow them.
    qint64 top = TopMargin;
    for (const auto& line : m_lines) {
        line->Top = Saturate(top);
        qint64 width = 0;
        for (int i = 0; i < line->CellCount(); ++i) {
            width += line->Cell(i)->Width;
        }
        // The line's rectangle starts at its first cell, or at the left margin when it has no
        // cells.
        const int left = line->CellCount() > 0 ? line->Cell(0)->Left : LeftMargin;
        line->LineRect = {left, line->Top, Saturate(left + width), Saturate(top + line->Height())};
        top += line->Height();
    }
    for (const auto& line : m_lines) {
        for (int i = 0; i < line->CellCount(); ++i) {
            line->Cell(i)->CalcRects();
        }
    }
}

// Screen path: each cell draws its picture and then its face, one after another.
void TReportPage::Draw(QPainter& painter, bool screen) const {
    for (const auto& line : m_lines) {
        for (int i = 0; i < line->CellCount(); ++i) {
            line->Cell(i)->Draw(painter, screen);
        }
    }
}

namespace {

using TLines = std::vector<std::unique_ptr<TReportLine>>;

// Calls visit for every cell of the page that draws itself (not the cells a
// joined cell covers), line by line.
template <typename TVisit>
void ForEachOwnCell(const TLines& lines, TVisit visit) {
    // Slaves are skipped since their owner draws over them.
    for (const auto& line : lines) {
        for (int i = 0; i < line->CellCount(); ++i) {
            const TReportCell& cell = *line->Cell(i);
            if (!cell.IsSlave()) {
                visit(cell);
            }
        }
    }
}

// The page's backgrounds grouped by colour, its rules, and whether any cell
// has a diagonal.
struct TPageFills {
    QList<std::pair<quint32, QList<QRect>>> backgrounds;
    QList<QRect> rules;
    bool diagonals = false;
};

// Backgrounds are grouped by colour in the order each colour first appears, using a linear search
// of the groups.
TPageFills CollectFills(const TLines& lines) {
    TPageFills fills;
    ForEachOwnCell(lines, [&fills](const TReportCell& cell) {
        if (HasBackground(cell)) {
            const quint32 colour = cell.BackColor & 0xFFFFFF;
            auto group = std::find_if(fills.backgrounds.begin(), fills.backgrounds.end(),
                                      [colour](const auto& known) { return known.first == colour; });
            if (group == fills.backgrounds.end()) {
                fills.backgrounds.append(std::pair<quint32, QList<QRect>>(colour, {}));
                group = fills.backgrounds.end() - 1;
            }
            group->second.append(cell.CellRect.ToRect());
        }
        for (const TEdge& edge : EdgesOf(cell)) {
            if (edge.on) {
                fills.rules.append(edge.full);
            }
        }
        fills.diagonals = fills.diagonals || cell.Diagonal != 0;
    });
    return fills;
}

// Each rectangle stays a fill of its own: a viewer snaps a lone thin
// rectangle to whole device pixels, so a rule prints crisp, and would not for
// a path of many. When the page is only scaled onto the device, the
// rectangles are mapped here and drawn without a transform, so that a PDF
// page does not carry a matrix and a saved state around every rule.
void DrawFills(QPainter& painter, const TPageFills& fills) {
    // Identity, translation and scaling keep rectangles as rectangles, so they can be mapped
    // exactly; a rotation or shear keeps the transform instead.
    const QTransform toDevice = painter.combinedTransform();
    const bool mapped = toDevice.type() <= QTransform::TxScale;
    painter.save();
    if (mapped) {
        painter.setViewTransformEnabled(false);
        painter.setWorldTransform(QTransform());
    }
    // No pen, so only the brush fills; rules go after every background so none is covered.
    painter.setPen(Qt::NoPen);
    const auto fill = [&](const QList<QRect>& rects) {
        for (const QRect& rect : rects) {
            if (mapped) {
                painter.drawRect(toDevice.mapRect(QRectF(rect)));
            } else {
                painter.drawRect(rect);
            }
        }
    };
    for (const auto& [colour, rects] : fills.backgrounds) {
        painter.setBrush(ColorOf(colour));
        fill(rects);
    }
    painter.setBrush(Qt::black);
    fill(fills.rules);
    painter.restore();
}

// The texts, with the font and pen changed only where a cell needs another:
// a page names a few fonts, and each is made (and mapped for paper) once.
void DrawTexts(QPainter& painter, const TLines& lines, const std::function<QFont(const QFont&)>& font) {
    // The list points at the cells' own font records; each distinct font is built, and passed
    // through the callback, once per call.
    QList<std::pair<const TReportFont*, QFont>> fonts;
    const TReportFont* current = nullptr;
    quint32 colour = 0;
    bool penSet = false;
    ForEachOwnCell(lines, [&](const TReportCell& cell) {
        if (cell.Text.isEmpty()) {
            return;
        }
        // Fonts compare by value, so cells with equal records share one QFont and set it only when
        // it changes.
        if (!current || !(*current == cell.Font)) {
            auto known = std::find_if(fonts.begin(), fonts.end(),
                                      [&cell](const auto& entry) { return *entry.first == cell.Font; });
            if (known == fonts.end()) {
                fonts.append({&cell.Font, font ? font(cell.Font.ToFont()) : cell.Font.ToFont()});
                known = fonts.end() - 1;
            }
            painter.setFont(known->second);
            current = &cell.Font;
        }
        if (!penSet || colour != cell.TextColor) {
            painter.setPen(ColorOf(cell.TextColor));
            colour = cell.TextColor;
            penSet = true;
        }
        DrawCellText(cell, painter);
    });
}

}  // namespace

// Paper path: pictures, then batched backgrounds and rules, then diagonals, then texts, so text
// lies above every fill.
void TReportPage::DrawPrinted(QPainter& painter, const std::function<QFont(const QFont&)>& font) const {
    // Pictures first, so that no picture covers a rule.
    for (const auto& line : m_lines) {
        for (int i = 0; i < line->CellCount(); ++i) {
            line->Cell(i)->DrawPicture(painter);
        }
    }
    // Cells never overlap: backgrounds, rules, diagonals and texts can each
    // go down for the whole page at once. On a PDF page that is one path per
    // colour instead of a state change and a fill for every rule of every cell.
    const TPageFills fills = CollectFills(m_lines);
    DrawFills(painter, fills);
    painter.save();
    if (fills.diagonals) {
        painter.setPen(QPen(Qt::black, 1));
        ForEachOwnCell(m_lines, [&painter](const TReportCell& cell) {
            if (cell.Diagonal != 0) {
                DrawDiagonals(cell, painter);
            }
        });
    }
    DrawTexts(painter, m_lines, font);
    painter.restore();
}

// Swaps every field and the lines, then points each line at its new page, since a line's layout
// reads its page's margins; cells keep their line pointers, as the lines themselves do not move.
void TReportPage::Swap(TReportPage& other) {
    std::swap(Scale, other.Scale);
    std::swap(PageWidth, other.PageWidth);
    std::swap(PageHeight, other.PageHeight);
    std::swap(LeftMargin, other.LeftMargin);
    std::swap(TopMargin, other.TopMargin);
    std::swap(RightMargin, other.RightMargin);
    std::swap(BottomMargin, other.BottomMargin);
    std::swap(LeftMarginMm, other.LeftMarginMm);
    std::swap(TopMarginMm, other.TopMarginMm);
    std::swap(RightMarginMm, other.RightMarginMm);
    std::swap(BottomMarginMm, other.BottomMarginMm);
    std::swap(ReservedFlag, other.ReservedFlag);
    std::swap(ReservedA, other.ReservedA);
    std::swap(ReservedB, other.ReservedB);
    std::swap(PaperSize, other.PaperSize);
    std::swap(Orientation, other.Orientation);
    std::swap(PaperLength, other.PaperLength);
    std::swap(PaperWidth, other.PaperWidth);
    std::swap(FooterStart, other.FooterStart);
    std::swap(m_lines, other.m_lines);
    for (const auto& line : m_lines) {
        line->m_page = this;
    }
    for (const auto& line : other.m_lines) {
        line->m_page = &other;
    }
}
