#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"
#include "reports/ui/ReportPrinter.h"

// One filled page drawn at the preview's zoom on white paper.
class TPreviewPage : public QWidget {
public:
    explicit TPreviewPage(QWidget* parent) : QWidget(parent) { setAutoFillBackground(false); }

    void SetPage(const QByteArray& stream, int zoom) {
        if (stream != m_stream) {
            m_stream = stream;
            m_ok = TReportStream::Load(stream, m_page) == TReportStream::TError::None;
            m_image = QImage();
            m_scaled = QImage();
        }
        m_zoom = zoom;
        resize(m_page.PageWidth * zoom / 100, m_page.PageHeight * zoom / 100);
        update();
    }
    QSize PageSize() const { return QSize(m_page.PageWidth, m_page.PageHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!m_ok) {
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("格式不正确..."));
            return;
        }
        // The page is drawn once at its own size and then scaled smoothly,
        // so thin rules stay visible at any zoom.
        if (m_image.isNull()) {
            m_image = QImage(m_page.PageWidth, m_page.PageHeight, QImage::Format_RGB32);
            m_image.fill(Qt::white);
            QPainter page(&m_image);
            page.setRenderHint(QPainter::TextAntialiasing);
            TReportPrinter::DrawPage(m_page, page, false);
        }
        // Scaled by area, so that thin rules never drop out at small zooms.
        if (m_scaled.size() != size()) {
            m_scaled = size() == m_image.size()
                           ? m_image
                           : m_image.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawImage(QPoint(0, 0), m_scaled);
    }

private:
    TReportPage m_page;
    QByteArray m_stream;
    QImage m_image;
    QImage m_scaled;
    int m_zoom = 100;
    bool m_ok = false;
};
