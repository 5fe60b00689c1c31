#pragma once

#include <functional>

#include <QByteArray>
#include <QDialog>
#include <QList>

#include "reports/ReportRunTime.h"

class QHBoxLayout;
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
    // The template's file, whose paper and margins "打印设置" changes; empty
    // for a template kept in the database.
    QString TemplateFile;
    // Forms the report again after "打印设置": the new pages and paper, or
    // false when it could not (having said why). Without it the button is
    // hidden.
    std::function<bool(QList<QByteArray>&, TReportRunTime::TPaper&)> Reform;

    int PageIndex() const { return m_index; }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    const QList<QByteArray>& Pages() const { return m_pages; }
    int Zoom() const { return m_zoom; }
    QString StatusText() const;
    void ShowPage(int index);
    // A page chosen by the user (buttons, keys).
    void Turn(int index);
    void SetZoom(int percent);
    // Prints on the system's printer, or, where there is none, into a PDF
    // file the user names. The message when it could not.
    QString PrintAll();
    QString SavePdf(const QString& caption = QStringLiteral("保存为PDF文件"));
    // "打印设置": the template's margins and paper, then the report formed
    // again and shown from its first page.
    void PageSetup();
    // Shows other pages (the report formed again).
    void SetPages(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper);
    bool Printing() const { return m_printing; }
    const TReportRunTime::TPaper& Paper() const { return m_paper; }
    void SetPaper(const TReportRunTime::TPaper& paper) { m_paper = paper; }

    // Shows what forming a report said (sum messages, a failure); whether
    // there are pages to show.
    static bool Formed(const TReportRunTime::TResult& result, QWidget* owner);

    // "第" page "／" pages "页".
    static QString Status(int page, int pages);
    // The zoom that shows a whole page in a window of this size.
    static int FitZoom(const QSize& window, const QSize& page);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;
    // The status line of a page.
    virtual QString StatusFor(int page, int pages) const;
    // The user turned the page.
    virtual void Turned() {}

    QHBoxLayout* m_tools;
    QPushButton* m_first;
    QPushButton* m_prior;
    QPushButton* m_next;
    QPushButton* m_last;
    QPushButton* m_zoomIn;
    QPushButton* m_zoomOut;
    QPushButton* m_setup;
    QPushButton* m_abort;
    QPushButton* m_print;
    QPushButton* m_pdf;
    QPushButton* m_close;
    TPreviewPage* m_view;
    QScrollArea* m_scroll;

private:
    // Runs a print job with "中止打印" enabled and everything else waiting.
    QString Job(const std::function<QString(const std::function<bool()>&)>& job);

private:
    QList<QByteArray> m_pages;
    TReportRunTime::TPaper m_paper;
    int m_index = 0;
    int m_zoom = 75;
    bool m_fitted = false;
    QLabel* m_status;
    bool m_printing = false;
    bool m_stop = false;
};
