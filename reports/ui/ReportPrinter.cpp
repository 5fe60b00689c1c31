/*
 * Converts between the templates' paper settings and Qt page layouts, and draws filled report
 * pages on any paged device, a printer or a PDF writer. SetPaper and LayoutOf turn a template's
 * size code, orientation and dimensions into a margin-free layout, while PaperOf reads a printer's
 * layout back into the template's terms. Both Print overloads obtain the pages one at a time and
 * pass them to PrintPages, which stretches each page's pixel window over the whole device and
 * draws it through DrawPage with paper fonts. SavePdf runs the same Print path through WritePdf,
 * which deletes the file when printing reports a problem.
 */
#include "reports/ui/ReportPrinter.h"

#include <cmath>

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"
#include "reports/ui/PrintFonts.h"

namespace {

// The paper size codes the templates carry and the papers they name.
struct TPaperCode {
    int code;
    QPageSize::PageSizeId id;
};
// CodeOf and PageSizeOf both search this table first, so it governs both directions; codes and ids
// that are not listed fall through to kIsoB5Code and then to Qt's Windows paper ids.
constexpr TPaperCode PaperCodes[] = {
    {1, QPageSize::Letter}, {3, QPageSize::Tabloid}, {5, QPageSize::Legal}, {7, QPageSize::Executive},
    {8, QPageSize::A3},     {9, QPageSize::A4},      {11, QPageSize::A5},   {12, QPageSize::JisB4},
    {13, QPageSize::JisB5}, {70, QPageSize::A6},
};

// The one standard sheet the printer's codes know only by its envelope of
// the same size (176 x 250 mm).
constexpr int kIsoB5Code = 34;

// The paper size code of a standard paper; 256 for one of the user's own.
int CodeOf(const QPageSize& size) {
    // The table is checked before windowsId, so QPageSize::A4 yields 9 straight from the table.
    for (const TPaperCode& known : PaperCodes) {
        if (known.id == size.id()) {
            return known.code;
        }
    }
    if (size.id() == QPageSize::B5) {
        return kIsoB5Code;
    }
    // A custom size, or a standard one whose Windows id is not positive, ends up as 256, the code
    // for a size of its own.
    const int code = size.id() == QPageSize::Custom ? 0 : size.windowsId();
    return code > 0 && code != 256 ? code : 256;
}

QPageSize PageSizeOf(const TReportRunTime::TPaper& paper) {
    // For code 256, length and width are tenths of a millimetre, so 2100 x 2970 gives a 210 x 297
    // mm page; unless both are positive, the page falls back to A4.
    if (paper.size == 256) {
        if (paper.length > 0 && paper.width > 0) {
            return QPageSize(QSizeF(paper.width / 10.0, paper.length / 10.0), QPageSize::Millimeter);
        }
        return QPageSize(QPageSize::A4);
    }
    for (const TPaperCode& known : PaperCodes) {
        if (known.code == paper.size) {
            return QPageSize(known.id);
        }
    }
    if (paper.size == kIsoB5Code) {
        return QPageSize(QPageSize::B5);
    }
    // Other codes are read as Windows paper ids; a code that Qt does not know maps to Custom and
    // falls through to A4.
    if (const QPageSize::PageSizeId id = QPageSize::id(paper.size); id != QPageSize::Custom) {
        return QPageSize(id);
    }
    return QPageSize(QPageSize::A4);
}

QPageLayout LayoutOf(const TReportRunTime::TPaper& paper) {
    // Orientation 2 means landscape and any other value portrait; the margins are zero because the
    // page image covers the whole sheet.
    return QPageLayout(PageSizeOf(paper),
                       paper.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

}  // namespace

void TReportPrinter::SetPaper(QPrinter& printer, const TReportRunTime::TPaper& paper) {
    // Full-page mode starts the painter's coordinates at the paper's edge, which matches the
    // zero-margin layout.
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(paper));
    // The paper source is changed only when manual feed is asked for; otherwise the printer keeps
    // its own source.
    if (paper.manualFeed) {
        printer.setPaperSource(QPrinter::Manual);
    }
}

void TReportPrinter::DrawPage(const TReportPage& page, QPainter& painter, bool screen, bool paper) {
    // Only output meant for paper swaps fonts through TPrintFonts::ForPaper; an empty function
    // leaves each cell's own font.
    const std::function<QFont(const QFont&)> font = paper ? &TPrintFonts::ForPaper : nullptr;
    // Printed output is drawn by the page's DrawPrinted, so the two passes below apply only to
    // screen drawing.
    if (!screen) {
        page.DrawPrinted(painter, font);
        return;
    }
    // Every picture first; then each cell's borders, diagonals and text over
    // them, so a picture never covers a border, its own or a neighbour's.
    for (int l = 0; l < page.LineCount(); ++l) {
        for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
            page.Cell(l, c)->DrawPicture(painter);
        }
    }
    for (int l = 0; l < page.LineCount(); ++l) {
        for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
            page.Cell(l, c)->DrawFace(painter, screen, font);
        }
    }
}

TReportPrinter::TPrinterPaper TReportPrinter::PaperOf(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QSizeF portrait = layout.pageSize().size(QPageSize::Millimeter);
    TPrinterPaper paper;
    paper.size = CodeOf(layout.pageSize());
    paper.orientation = layout.orientation() == QPageLayout::Landscape ? 2 : 1;
    // The page size is taken in portrait, so A4 gives length 2970 and width 2100 whatever the
    // orientation, rounded to whole tenths of a millimetre.
    paper.length = static_cast<int>(std::lround(portrait.height() * 10));
    paper.width = static_cast<int>(std::lround(portrait.width() * 10));
    // The page image keeps the template's pixels per millimetre, so that A4
    // stays 758 x 1037 whatever the printer's margins are: the printer maps
    // the image onto the whole sheet.
    const QSizeF sheet = layout.fullRect(QPageLayout::Millimeter).size();
    // fullRect follows the orientation, so a landscape sheet gives a page image wider than it is
    // tall.
    paper.page = TReportPage::PageOfPaper(sheet.width(), sheet.height());
    return paper;
}

namespace {

// Prints `count` pages, each given by `pageAt` (null when it cannot be read).
QString PrintPages(qsizetype count, const std::function<const TReportPage*(qsizetype)>& pageAt,
                   QPagedPaintDevice& device, const std::function<bool()>& stopped) {
    QPainter painter;
    // A device that cannot start returns a message before any page is read.
    if (!painter.begin(&device)) {
        return QStringLiteral("打印机不能开始打印");
    }
    // The target is the device's full extent in device units and the window is the page's pixel
    // size, so a 758 x 1037 page is stretched over the whole sheet.
    const QRect target(0, 0, device.width(), device.height());
    for (qsizetype i = 0; i < count; ++i) {
        const TReportPage* page = pageAt(i);
        // Every early return ends the painter first, so the device is closed before the message
        // goes back.
        if (!page) {
            painter.end();
            return QStringLiteral("格式不正确...");
        }
        if (stopped && stopped()) {
            painter.end();
            return QStringLiteral("打印已中止");
        }
        // New pages are requested only between pages, because begin has already opened the first.
        if (i > 0 && !device.newPage()) {
            painter.end();
            return QStringLiteral("打印机不能开始新的一页");
        }
        // Saving and restoring the state means each page starts from the painter's default
        // viewport and window.
        painter.save();
        painter.setViewport(target);
        painter.setWindow(0, 0, page->PageWidth, page->PageHeight);
        TReportPrinter::DrawPage(*page, painter, false, true);
        painter.restore();
    }
    painter.end();
    // An empty string means every page was drawn.
    return {};
}

// Writes a PDF file through `print`; nothing is left when it fails.
QString WritePdf(const TReportRunTime::TPaper& paper, const QString& file,
                 const std::function<QString(QPagedPaintDevice&)>& print) {
    {
        QFile probe(file);
        // An unwritable path is reported with the system's reason before any page is formed.
        if (!probe.open(QIODevice::WriteOnly)) {
            return QStringLiteral("文件不能写入：") + file + QLatin1Char('\n') + probe.errorString();
        }
    }
    QPdfWriter writer(file);
    writer.setPageLayout(LayoutOf(paper));
    // At 300 dpi, PrintPages' target for an A4 sheet is about 2480 x 3508 device pixels.
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("QDArchives"));
    const QString problem = print(writer);
    if (!problem.isEmpty()) {
        // No half-written file is left behind.
        QFile::remove(file);
    }
    return problem;
}

}  // namespace

QString TReportPrinter::Print(const QList<QByteArray>& pages, QPagedPaintDevice& device,
                              const std::function<bool()>& stopped) {
    TReportPage page;
    // One TReportPage is reused, and each Load overwrites it, so the pointer stays valid only
    // until the next index; PrintPages draws each page before asking for the next one.
    const auto pageAt = [&](qsizetype i) -> const TReportPage* {
        return TReportStream::Load(pages[i], page) == TReportStream::TError::None ? &page : nullptr;
    };
    return PrintPages(pages.size(), pageAt, device, stopped);
}

QString TReportPrinter::Print(const QList<std::shared_ptr<const TReportPage>>& pages,
                              QPagedPaintDevice& device, const std::function<bool()>& stopped) {
    // Shared pages are drawn as formed; a null entry counts as an unreadable page.
    return PrintPages(
        pages.size(), [&](qsizetype i) { return pages[i].get(); }, device, stopped);
}

QString TReportPrinter::SavePdf(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper,
                                const QString& file, const std::function<bool()>& stopped) {
    // The PDF writer becomes the device, so PDF files and paper are drawn by the same code.
    return WritePdf(paper, file, [&](QPagedPaintDevice& device) { return Print(pages, device, stopped); });
}

QString TReportPrinter::SavePdf(const QList<std::shared_ptr<const TReportPage>>& pages,
                                const TReportRunTime::TPaper& paper, const QString& file,
                                const std::function<bool()>& stopped) {
    return WritePdf(paper, file, [&](QPagedPaintDevice& device) { return Print(pages, device, stopped); });
}
