#include "reports/ui/ReportPrinter.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"

namespace {

// The paper size codes the templates carry.
QPageSize PageSizeOf(const TReportRunTime::TPaper& paper) {
    switch (paper.size) {
        case 1:
            return QPageSize(QPageSize::Letter);
        case 5:
            return QPageSize(QPageSize::Legal);
        case 8:
            return QPageSize(QPageSize::A3);
        case 11:
            return QPageSize(QPageSize::A5);
        case 13:
            return QPageSize(QPageSize::B5);
        case 256:
            if (paper.length > 0 && paper.width > 0) {
                return QPageSize(QSizeF(paper.width / 10.0, paper.length / 10.0), QPageSize::Millimeter);
            }
            return QPageSize(QPageSize::A4);
        default:
            return QPageSize(QPageSize::A4);
    }
}

QPageLayout LayoutOf(const TReportRunTime::TPaper& paper) {
    return QPageLayout(PageSizeOf(paper),
                       paper.orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

}  // namespace

void TReportPrinter::SetPaper(QPrinter& printer, const TReportRunTime::TPaper& paper) {
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(paper));
    if (paper.manualFeed) {
        printer.setPaperSource(QPrinter::Manual);
    }
}

void TReportPrinter::DrawPage(const TReportPage& page, QPainter& painter, bool screen) {
    // Pictures first, then everything else over them.
    for (int l = 0; l < page.LineCount(); ++l) {
        for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
            const TReportCell* cell = page.Cell(l, c);
            if (!cell->Picture.isEmpty()) {
                cell->Draw(painter, screen);
            }
        }
    }
    for (int l = 0; l < page.LineCount(); ++l) {
        for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
            const TReportCell* cell = page.Cell(l, c);
            if (cell->Picture.isEmpty()) {
                cell->Draw(painter, screen);
            }
        }
    }
}

QString TReportPrinter::Print(const QList<QByteArray>& pages, QPagedPaintDevice& device) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return QStringLiteral("打印机不能开始打印");
    }
    const QRect target(0, 0, device.width(), device.height());
    for (int i = 0; i < pages.size(); ++i) {
        TReportPage page;
        if (TReportStream::Load(pages[i], page) != TReportStream::TError::None) {
            painter.end();
            return QStringLiteral("格式不正确...");
        }
        if (i > 0 && !device.newPage()) {
            painter.end();
            return QStringLiteral("打印机不能开始新的一页");
        }
        painter.save();
        painter.setViewport(target);
        painter.setWindow(0, 0, page.PageWidth, page.PageHeight);
        DrawPage(page, painter, false);
        painter.restore();
    }
    painter.end();
    return {};
}

QString TReportPrinter::SavePdf(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper,
                                const QString& file) {
    {
        QFile probe(file);
        if (!probe.open(QIODevice::WriteOnly)) {
            return QStringLiteral("文件不能写入：") + file + QLatin1Char('\n') + probe.errorString();
        }
    }
    QPdfWriter writer(file);
    writer.setPageLayout(LayoutOf(paper));
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("QDArchives"));
    return Print(pages, writer);
}
