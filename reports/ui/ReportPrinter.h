#pragma once

#include <QByteArray>
#include <QList>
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
    // Prints every page; the message when a page cannot be read or drawn.
    static QString Print(const QList<QByteArray>& pages, QPagedPaintDevice& device);
    // Writes the pages as a PDF file.
    static QString SavePdf(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper,
                           const QString& file);
    // One page drawn on a painter whose window is the page's pixels.
    static void DrawPage(const TReportPage& page, class QPainter& painter, bool screen);
};
