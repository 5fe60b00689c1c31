#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include "reports/ReportRunTime.h"

class QPagedPaintDevice;
class QPrinter;
class TReportPage;

// Puts filled pages on paper: each page's pixels are mapped onto the whole
// printed page, pictures first, then backgrounds, borders, diagonals and
// texts, without the guide lines the screen shows.
class TReportPrinter {
public:
    // The printer's paper from the template's paper settings.
    static void SetPaper(QPrinter& printer, const TReportRunTime::TPaper& paper);
    // The paper a printer is set to, as a template keeps it: paper size
    // code (256 for a size of its own), orientation (1 portrait, 2
    // landscape), length and width of the portrait sheet in tenths of a
    // millimetre, and the page image of the sheet in pixels.
    struct TPrinterPaper {
        int size = 9, orientation = 1, length = 0, width = 0;
        QSize page;
    };
    static TPrinterPaper PaperOf(const QPrinter& printer);
    // Prints every page; the message when a page cannot be read or drawn,
    // or when `stopped` says so before a page.
    static QString Print(const QList<QByteArray>& pages, QPagedPaintDevice& device,
                         const std::function<bool()>& stopped = {});
    // The same for pages kept as formed, without reading them back from streams.
    static QString Print(const QList<std::shared_ptr<const TReportPage>>& pages, QPagedPaintDevice& device,
                         const std::function<bool()>& stopped = {});
    // Writes the pages as a PDF file; nothing is left when it fails.
    static QString SavePdf(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper,
                           const QString& file, const std::function<bool()>& stopped = {});
    static QString SavePdf(const QList<std::shared_ptr<const TReportPage>>& pages,
                           const TReportRunTime::TPaper& paper, const QString& file,
                           const std::function<bool()>& stopped = {});
    // One page drawn on a painter whose window is the page's pixels; on
    // paper the texts take fonts whose glyphs read back as drawn.
    static void DrawPage(const TReportPage& page, class QPainter& painter, bool screen, bool paper = false);
};
