#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>

#include "reports/ReportRunTime.h"

class QLabel;
class QPushButton;
class QScrollArea;
class TPreviewPage;

// The print preview of filled pages: one page at a time with its number,
// paging, zoom, printing and saving as PDF.
class TPreviewForm : public QDialog {
    Q_OBJECT
public:
    TPreviewForm(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper,
                 QWidget* parent = nullptr);
    ~TPreviewForm() override;

    // The report's title: the proposed PDF file name and the print job's name.
    QString Title = QStringLiteral("报表");

    int PageIndex() const { return m_index; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int Zoom() const { return m_zoom; }
    QString StatusText() const;
    void ShowPage(int index);
    void SetZoom(int percent);
    // Prints on the system's printer, or, where there is none, into a PDF
    // file the user names. The message when it could not.
    QString PrintAll();
    QString SavePdf(const QString& caption = QStringLiteral("保存为PDF文件"));

    // "第" page "／" pages "页".
    static QString Status(int page, int pages);
    // The zoom that shows a whole page in a window of this size.
    static int FitZoom(const QSize& window, const QSize& page);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QByteArray> m_pages;
    TReportRunTime::TPaper m_paper;
    int m_index = 0;
    int m_zoom = 75;
    bool m_fitted = false;
    QLabel* m_status;
    QScrollArea* m_scroll;
    TPreviewPage* m_view;
    QPushButton* m_first;
    QPushButton* m_prior;
    QPushButton* m_next;
    QPushButton* m_last;
};
