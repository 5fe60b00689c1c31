/*
 * Shows a report's pre-rendered page streams one at a time in a scrolling TPreviewPage, with a
 * toolbar for paging, zoom, page setup, printing and saving as PDF. Every page or zoom change ends
 * in ShowPage, which clamps the index and refreshes the view, the status line and the paging
 * buttons. Printing and PDF saving both run through Job, which keeps the window responsive but
 * locks out everything except abort until the job ends. Subclasses reach the protected buttons and
 * layout, and they change the status text and react to page turns through two virtual hooks.
 */
#include "reports/ui/PreviewForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "framework/FileDialogs.h"
#include "reports/ReportModel.h"
#include "reports/ReportStream.h"
#include "reports/ui/PageSetupForms.h"
#include "reports/ui/PreviewPage.h"
#include "reports/ui/ReportPrinter.h"

TPreviewForm::TPreviewForm(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper,
                           QWidget* parent)
    : QDialog(parent), m_pages(pages), m_paper(paper) {
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("打印预览"));
    resize(715, 550);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_view = new TPreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    // Paging keys page, wherever the keyboard is in the window.
    m_scroll->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, a focused button does not become the dialog's default for Enter.
        b->setAutoDefault(false);
        return b;
    };
    m_first = button(QStringLiteral("第一页"), "FirstButton");
    m_prior = button(QStringLiteral("上一页"), "PriorButton");
    m_next = button(QStringLiteral("下一页"), "NextButton");
    m_last = button(QStringLiteral("最后一页"), "LastButton");
    m_zoomIn = button(QStringLiteral("放大"), "ZoomInButton");
    m_zoomOut = button(QStringLiteral("缩小"), "ZoomOutButton");
    m_setup = button(QStringLiteral("打印设置"), "SetupButton");
    m_abort = button(QStringLiteral("中止打印"), "AbortButton");
    // Only Job enables it, and only for the length of a print job.
    m_abort->setEnabled(false);
    m_print = button(QStringLiteral("打印"), "PrintButton");
    m_pdf = button(QStringLiteral("存为PDF"), "PdfButton");
    m_close = button(QStringLiteral("关闭"), "CloseButton");
    m_tools = new QHBoxLayout;
    for (QPushButton* b :
         {m_first, m_prior, m_next, m_last, m_zoomIn, m_zoomOut, m_setup, m_abort, m_print, m_pdf, m_close}) {
        m_tools->addWidget(b);
    }
    // The stretch keeps the buttons at the left; subclasses insert theirs by index before it.
    m_tools->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_tools);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);
    connect(m_first, &QPushButton::clicked, this, [this] { Turn(0); });
    // At the first or last page these ask for an index out of range, which ShowPage clamps.
    connect(m_prior, &QPushButton::clicked, this, [this] { Turn(m_index - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { Turn(m_index + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { Turn(PageCount() - 1); });
    // The zoom buttons step by ten percent, clamped by SetZoom.
    connect(m_zoomIn, &QPushButton::clicked, this, [this] { SetZoom(m_zoom + 10); });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] { SetZoom(m_zoom - 10); });
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (const QString problem = PrintAll(); !problem.isEmpty()) {
            Information(problem, this);
        }
    });
    connect(m_pdf, &QPushButton::clicked, this, [this] {
        if (const QString problem = SavePdf(); !problem.isEmpty()) {
            Information(problem, this);
        }
    });
    connect(m_setup, &QPushButton::clicked, this, &TPreviewForm::PageSetup);
    // Only sets the flag; the running job sees it through the callback Job hands it.
    connect(m_abort, &QPushButton::clicked, this, [this] { m_stop = true; });
    connect(m_close, &QPushButton::clicked, this, &TPreviewForm::reject);
    ShowPage(0);
}

TPreviewForm::~TPreviewForm() = default;

bool TPreviewForm::Formed(const TReportRunTime::TResult& result, QWidget* owner) {
    // Every sum message is shown even when forming failed, and before the failure message; the
    // result is result.ok.
    for (const QString& message : result.sumMessages) {
        Information(message, owner);
    }
    if (!result.ok) {
        Information(result.message, owner);
        return false;
    }
    return true;
}

QString TPreviewForm::Status(int page, int pages) {
    return QStringLiteral("第%1／%2页").arg(page).arg(pages);
}

// Example: the initial 715 by 550 window and a 794 by 1123 page give byHeight = 440*100/1123 = 39
// and byWidth = 545*100/794 = 68, so 39. The result is never above 100, so a small page is not
// enlarged, and never below 10; a page without a size gives 100.
int TPreviewForm::FitZoom(const QSize& window, const QSize& page) {
    if (page.width() <= 0 || page.height() <= 0) {
        return 100;
    }
    const int byHeight = (window.height() - 110) * 100 / page.height();
    const int byWidth = (window.width() - 170) * 100 / page.width();
    return std::max(10, std::min({100, byHeight, byWidth}));
}

QString TPreviewForm::StatusFor(int page, int pages) const {
    return Status(page, pages);
}

QString TPreviewForm::StatusText() const {
    return m_status->text();
}

void TPreviewForm::ShowPage(int index) {
    // With no pages only the status changes, to StatusFor(0, 0), and the paging buttons keep their
    // state.
    if (m_pages.isEmpty()) {
        m_status->setText(StatusFor(0, 0));
        return;
    }
    // The clamp makes out-of-range requests from the buttons and keys land on the first or last
    // page.
    m_index = std::clamp(index, 0, PageCount() - 1);
    m_view->SetPage(m_pages[m_index], m_zoom);
    m_status->setText(StatusFor(m_index + 1, PageCount()));
    m_first->setEnabled(m_index > 0);
    m_prior->setEnabled(m_index > 0);
    m_next->setEnabled(m_index + 1 < PageCount());
    m_last->setEnabled(m_index + 1 < PageCount());
}

void TPreviewForm::Turn(int index) {
    // Turned runs first so that the status line ShowPage builds already reflects it.
    Turned();
    ShowPage(index);
}

void TPreviewForm::SetZoom(int percent) {
    // Every zoom change redraws the current page at its new size.
    m_zoom = std::clamp(percent, 10, 400);
    ShowPage(m_index);
}

void TPreviewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Checked on every show, so a Reform set after construction but before showing still shows the
    // button.
    m_setup->setVisible(static_cast<bool>(Reform));
    // The fit happens once, on the first show when the real size is known; later shows keep the
    // user's zoom.
    if (!m_fitted) {
        m_fitted = true;
        SetZoom(FitZoom(size(), m_view->PageSize()));
    }
}

bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp || key == Qt::Key_Home || key == Qt::Key_End) {
            // keyPressEvent is virtual, so a subclass override sees these keys first; returning
            // true keeps them from the scroll area.
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPreviewForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_PageDown:
            Turn(m_index + 1);
            return;
        case Qt::Key_PageUp:
            Turn(m_index - 1);
            return;
        case Qt::Key_Home:
            Turn(0);
            return;
        case Qt::Key_End:
            Turn(PageCount() - 1);
            return;
        default:
            // Other keys, such as Escape, get QDialog's handling, which calls reject.
            QDialog::keyPressEvent(event);
    }
}

QString TPreviewForm::PrintAll() {
    // With no printer installed, printing becomes saving a PDF, with its own caption for the file
    // dialog.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // Without a print service the PDF writer is the printer.
        return SavePdf(QStringLiteral("没有安装打印机，打印到PDF文件"));
    }
    QPrinter printer(QPrinterInfo::defaultPrinter());
    TReportPrinter::SetPaper(printer, m_paper);
    // An empty or blank Title gives the job a fixed fallback name.
    printer.setDocName(Title.trimmed().isEmpty() ? QStringLiteral("未命名报表") : Title.trimmed());
    return Job([&](const std::function<bool()>& stopped) {
        const QString problem = TReportPrinter::Print(m_pages, printer, stopped);
        if (!problem.isEmpty()) {
            // On a reported problem the print run is aborted rather than finished.
            printer.abort();
        }
        return problem;
    });
}

QString TPreviewForm::Job(const std::function<QString(const std::function<bool()>&)>& job) {
    // A second call while a job runs does nothing and returns an empty message, which callers
    // treat as no problem.
    if (m_printing) {
        return {};
    }
    m_printing = true;
    m_stop = false;
    QList<QWidget*> waiting;
    // findChildren also reaches subclass buttons. Only buttons enabled now are recorded, so those
    // disabled before, such as paging at the first page, stay disabled afterwards.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b != m_abort && b->isEnabled()) {
            b->setEnabled(false);
            waiting.append(b);
        }
    }
    m_abort->setEnabled(true);
    // Between pages the window answers, so that "中止打印" can be pressed.
    const QString problem = job([this] {
        // Processing events each time the job asks lets the abort click reach m_stop; the other
        // buttons are disabled and reject refuses, so no other action can start meanwhile.
        QCoreApplication::processEvents();
        return m_stop;
    });
    m_abort->setEnabled(false);
    for (QWidget* b : waiting) {
        b->setEnabled(true);
    }
    m_printing = false;
    // Shows the current page again, which also refreshes the paging buttons for the index.
    ShowPage(m_index);
    return problem;
}

void TPreviewForm::reject() {
    // The window stays while a print job runs; "中止打印" ends the job.
    if (!m_printing) {
        QDialog::reject();
    }
}

void TPreviewForm::SetPages(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper) {
    m_pages = pages;
    m_paper = paper;
    // Always starts from the first page, even when the old index would still fit.
    ShowPage(0);
}

void TPreviewForm::PageSetup() {
    // Without Reform, or when the margin form returns false, nothing changes.
    if (!Reform || !TMarginForm::Edit(TemplateFile, this)) {
        return;
    }
    QList<QByteArray> pages;
    TReportRunTime::TPaper paper;
    // When Reform returns false the old pages and paper stay shown.
    if (Reform(pages, paper)) {
        SetPages(pages, paper);
        // The new paper may have another size, so the zoom is fitted again to the whole dialog.
        SetZoom(FitZoom(size(), m_view->PageSize()));
    }
}

QString TPreviewForm::SavePdf(const QString& caption) {
    const QString name = Title.trimmed().isEmpty() ? QStringLiteral("报表") : Title.trimmed();
    QString file = TFileDialogs::SaveFileName(this, caption, QStringLiteral("PDF文件 (*.pdf)"),
                                              name + QStringLiteral(".pdf"));
    // A cancelled file dialog returns an empty message, as success does, so the caller shows
    // nothing.
    if (file.isEmpty()) {
        return {};
    }
    // The check ignores case: "a.PDF" stays as it is, and "a" becomes "a.pdf".
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        file += QStringLiteral(".pdf");
    }
    const QString problem = Job([&](const std::function<bool()>& stopped) {
        return TReportPrinter::SavePdf(m_pages, m_paper, file, stopped);
    });
    if (!problem.isEmpty()) {
        return problem;
    }
    // Success is reported here, so the empty return leaves the caller nothing more to show.
    Information(QStringLiteral("报表已保存到：") + file, this);
    return {};
}
