#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;
class TReportLine;
class TReportPage;

// A rectangle as the template stream keeps it: right and bottom are the
// first pixel outside.
struct TReportRect {
    qint32 left = 0, top = 0, right = 0, bottom = 0;
    QRect ToRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
    bool operator==(const TReportRect&) const = default;
};

// A font as the template stream keeps it (the 60-byte record of the system
// the templates come from); the face name is kept as its code-page bytes.
struct TReportFont {
    qint32 height = 0;  // negative: the character height in pixels
    qint32 width = 0, escapement = 0, orientation = 0, weight = 400;
    quint8 italic = 0, underline = 0, strikeOut = 0, charSet = 1;
    quint8 outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
    QByteArray faceName;  // at most 31 bytes, without the terminator

    static TReportFont Default();
    QString FaceName() const;
    void SetFaceName(const QString& face);
    // The font to draw with, sized in pixels of the page image.
    QFont ToFont() const;
    bool operator==(const TReportFont&) const = default;
};

// One cell of a template line.
class TReportCell {
public:
    explicit TReportCell(TReportLine* line) : m_line(line) {}

    // Stored values, in the order of the stream.
    qint32 TextMargin = 5;
    qint32 CellIndex = -1;
    qint32 Left = 0;
    qint32 Width = 10;
    TReportRect CellRect;
    TReportRect TextRect;
    qint32 DragHeight = 0;
    qint32 MinHeight = 0;
    qint32 RequiredHeight = 0;
    bool LeftLine = true, TopLine = true, RightLine = true, BottomLine = true;
    qint32 LeftLineWidth = 1, TopLineWidth = 1, RightLineWidth = 1, BottomLineWidth = 1;
    qint32 Diagonal = 0;
    quint32 TextColor = 0;
    quint32 BackColor = 0xFFFFFF;
    qint32 HorzAlign = 0;
    qint32 VertAlign = 1;
    QString Text;
    QString DisplayFormat;
    QByteArray Picture;  // a complete BMP file, empty when there is none
    TReportFont Font = TReportFont::Default();

    TReportLine* OwnerLine() const { return m_line; }
    // The merged cell above that covers this one, or none.
    TReportCell* OwnerCell() const { return m_owner; }
    const std::vector<TReportCell*>& SlaveCells() const { return m_slaves; }
    bool IsSlave() const { return m_owner != nullptr; }
    bool IsOwner() const { return !m_slaves.empty(); }

    // Setters that lay the cell out again, as the designer uses them.
    void SetWidth(int width);
    void SetText(const QString& text);
    // Takes the cell below as slave (a vertical merge).
    void AddSlave(TReportCell* cell);
    // Back to a free cell (the cell's slaves are let go too).
    void ClearMerge();
    // Keeps the covered cells in the order of their lines.
    void SortSlaves();
    // The look of another cell: text margin, left, width, borders,
    // diagonals, colours, alignments and font; not its text, display format
    // or picture.
    void CopyFormat(const TReportCell& other);
    // The merge references as a stream stores them, without moving texts.
    void LinkOwner(TReportCell* owner) { m_owner = owner; }
    void LinkSlave(TReportCell* slave) { m_slaves.push_back(slave); }

    // The cell's height in its line, and over the lines it covers.
    int CellHeight() const;
    // Measures the text and sets the minimum (or, for an owner, the
    // required) height.
    void CalcMinHeight();
    void CalcRects();
    // Draws the cell; on the screen, borders that are off show as guides.
    void Draw(QPainter& painter, bool screen) const;
    // The two halves of drawing, for printing a page's pictures before any
    // cell: the background with the picture over it, then borders,
    // diagonals and text (with the background when there is no picture).
    // `font` gives the font to draw the text with in place of the cell's own.
    void DrawPicture(QPainter& painter) const;
    void DrawFace(QPainter& painter, bool screen, const std::function<QFont(const QFont&)>& font = {}) const;

private:
    friend class TReportLine;
    friend class TReportPage;
    TReportLine* m_line;
    TReportCell* m_owner = nullptr;
    std::vector<TReportCell*> m_slaves;
};

// One table line of a template.
class TReportLine {
public:
    explicit TReportLine(TReportPage* page) : m_page(page) {}

    qint32 Index = 0;
    qint32 MinHeight = 20;
    qint32 DragHeight = 0;
    qint32 Top = 0;
    TReportRect LineRect;

    TReportPage* Page() const { return m_page; }
    int Height() const { return std::max(MinHeight, DragHeight); }
    int CellCount() const { return static_cast<int>(m_cells.size()); }
    TReportCell* Cell(int index) const { return m_cells.at(static_cast<size_t>(index)).get(); }
    TReportCell* AddCell();
    // A new cell at this position (the cells from there move right).
    TReportCell* InsertCell(int index);
    void RemoveCell(int index);
    // Cell indexes and lefts, the line's height from its cells, its rectangle.
    void Layout();

private:
    friend class TReportPage;
    TReportPage* m_page;
    std::vector<std::unique_ptr<TReportCell>> m_cells;
};

// One page of a template: the page size, margins, paper settings and lines.
// It holds what the designer edits, what the run-time fills and what the
// preview and the printer draw.
class TReportPage {
public:
    // Pixels per inch of the page image.
    static constexpr int ScreenDpi = 96;
    // The page image when no printer gives another size.
    static constexpr int DefaultPageWidth = 758;
    static constexpr int DefaultPageHeight = 1037;

    TReportPage();
    TReportPage(const TReportPage&) = delete;
    TReportPage& operator=(const TReportPage&) = delete;

    qint32 Scale = 100;
    qint32 PageWidth = DefaultPageWidth;
    qint32 PageHeight = DefaultPageHeight;
    qint32 LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
    qint32 LeftMarginMm = 20, TopMarginMm = 20, RightMarginMm = 10, BottomMarginMm = 15;
    quint8 ReservedFlag = 1;
    qint32 ReservedA = 2000;
    qint32 ReservedB = 1;
    qint32 PaperSize = 0;
    qint32 Orientation = 0;
    qint32 PaperLength = 0;
    qint32 PaperWidth = 0;
    qint32 FooterStart = 0;

    int LineCount() const { return static_cast<int>(m_lines.size()); }
    TReportLine* Line(int index) const { return m_lines.at(static_cast<size_t>(index)).get(); }
    TReportCell* Cell(int line, int cell) const;
    // A line of `cells` cells of equal width across the page between the margins.
    TReportLine* AddLine(int cells);
    // A new line without cells at this position.
    TReportLine* InsertLine(int index);
    void RemoveLine(int index);
    void Clear();

    // The designer's new table; the message when the page has lines already.
    QString NewTable(int lines, int cells);
    // Stores the margins (millimetres) and lays the page out again, unless
    // they are the stored ones. Returns whether anything changed.
    bool SetMargins(int left, int top, int right, int bottom);
    // Heights of every cell, then line tops and rectangles.
    void Layout();
    // Narrows every line in proportion when the widest reaches past the
    // right margin; edges that lined up still line up. Whether it did.
    bool FitWidth();
    // The page's lines drawn at 100 %.
    void Draw(QPainter& painter, bool screen) const;
    // The page as it is printed and previewed, without guides: pictures,
    // then backgrounds, rules, diagonals and texts. `font` gives the font to
    // draw a text with in place of the cell's own.
    void DrawPrinted(QPainter& painter, const std::function<QFont(const QFont&)>& font = {}) const;
    // Takes another page's content whole (used to keep a load all or nothing).
    void Swap(TReportPage& other);

    // Millimetres to page pixels as the page does when it is made.
    static int MillimetresToPixels(int millimetres);

    // Pixels per millimetre of the page image (A4 is 758 x 1037 pixels).
    static constexpr double PixelsPerMmAcross = 758.0 / 210.0;
    static constexpr double PixelsPerMmDown = 1037.0 / 297.0;
    // The page image of a paper size in millimetres, and the paper size of a
    // page image; halves go to the even number.
    static QSize PageOfPaper(double widthMm, double heightMm);
    static QSize PaperOfPage(int width, int height);
    // Why these margins (millimetres) cannot be the page's: negative, or
    // leaving no room between them. Empty when they can.
    QString MarginsProblem(int left, int top, int right, int bottom) const;

private:
    std::vector<std::unique_ptr<TReportLine>> m_lines;
};
