/*
 * Specialises the generic preview dialog for the fixed list reports. The constructor relabels and
 * hides some base buttons, adds 1:1, whole-page and export buttons, and builds a context menu
 * whose actions also work as window-wide shortcuts. Zoom steps of one percent and the paper choice
 * go through the base's SetZoom and SetPaper, so paging, drawing and printing stay in the base
 * class. The export button stays hidden until an OfferExport overload stores what ExportRows later
 * hands to the spreadsheet writer. The StatusFor and Turned overrides change only the status
 * wording.
 */
#include "reports/ui/PrevForm.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include "data/MessageBoxes.h"
#include "framework/ExcelExport.h"
#include "framework/ModalSeam.h"
#include "framework/UiHelpers.h"
#include "reports/ui/PreviewPage.h"

TPrevForm::TPrevForm(const QList<QByteArray>& pages, const TReportRunTime::TPaper& paper, QWidget* parent)
    : TPreviewForm(pages, paper, parent) {
    setObjectName(QStringLiteral("PrevForm"));
    setWindowTitle(QStringLiteral("打印预览窗口"));
    // The whole screen, also where no window manager maximises windows.
    if (QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        setGeometry(shown->availableGeometry());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* actual = button(QStringLiteral("按1:1显示"), "ActualButton");
    QPushButton* whole = button(QStringLiteral("整页显示"), "WholeButton");
    m_export = button(QStringLiteral("导到Excel"), "ExportButton");
    m_export->hide();
    m_prior->setText(QStringLiteral("前一页"));
    m_last->setText(QStringLiteral("末一页"));
    m_print->setText(QStringLiteral("F11 打印"));
    m_close->setText(QStringLiteral("F4 关闭"));
    // Zoom goes by single percents here, from the menu and its keys.
    m_zoomIn->hide();
    m_zoomOut->hide();
    m_tools->insertWidget(0, actual);
    m_tools->insertWidget(1, whole);
    // The export button goes just before the close button, wherever the earlier inserts have moved
    // it.
    m_tools->insertWidget(m_tools->indexOf(m_close), m_export);
    // 1:1 is a fixed zoom of 100, not the fitted zoom the base picks on first show.
    connect(actual, &QPushButton::clicked, this, [this] { SetZoom(100); });
    connect(whole, &QPushButton::clicked, this, &TPrevForm::WholePage);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (const QString message = ExportRows(); !message.isEmpty()) {
            Information(message, this);
        }
    });

    m_menu = new QMenu(this);
    QAction* setup = m_menu->addAction(QStringLiteral("打印机设定"), this, &TPrevForm::PrinterSetup);
    setup->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    // SetZoom clamps to 10..400, so Ctrl+Up at 400 or Ctrl+Down at 10 changes nothing.
    QAction* larger = m_menu->addAction(QStringLiteral("放大"), this, [this] { SetZoom(Zoom() + 1); });
    larger->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    QAction* smaller = m_menu->addAction(QStringLiteral("缩小"), this, [this] { SetZoom(Zoom() - 1); });
    smaller->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    // The keys work wherever the keyboard is in the window.
    for (QAction* action : m_menu->actions()) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    // The viewport, the page and the print button all open the same menu at the click, mapped to
    // screen coordinates.
    for (QWidget* area : {static_cast<QWidget*>(m_scroll->viewport()), static_cast<QWidget*>(m_view),
                          static_cast<QWidget*>(m_print)}) {
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(area, &QWidget::customContextMenuRequested, this,
                [this, area](const QPoint& at) { m_menu->popup(area->mapToGlobal(at)); });
    }
    // Shown again because the base constructor's ShowPage ran before this class's StatusFor
    // override took effect, so the first status line used the base wording.
    ShowPage(0);
}

// Only the base Turn calls this, so zoom changes, which call ShowPage directly, leave the flag
// alone; once set it stays for the life of the window.
void TPrevForm::Turned() {
    m_turned = true;
}

// Example: page 2 of 5 reads "总共5页,第2页" before any turn and "总共5页, 第2页" after one.
QString TPrevForm::StatusFor(int page, int pages) const {
    // After paging by the tool buttons the status has a blank after the comma.
    return QStringLiteral("总共%1页,%2第%3页")
        .arg(pages)
        .arg(m_turned ? QStringLiteral(" ") : QString())
        .arg(page);
}

void TPrevForm::OfferExport(const QString& reportName, const QStringList& fields,
                            const QList<QStringList>& rows, const QList<std::pair<QString, QString>>& columns,
                            bool numbered, const QStringList& numberFields) {
    m_reportName = reportName;
    m_fields = fields;
    m_numberFields = numberFields;
    m_rows = rows;
    m_columns = columns;
    m_numbered = numbered;
    m_export->show();
}

// The rows and fields are set empty here and the query is taken instead; the button is shown by
// the other overload.
void TPrevForm::OfferExport(const QString& reportName, TQDQuery* list,
                            const QList<std::pair<QString, QString>>& columns, bool numbered) {
    OfferExport(reportName, {}, {}, columns, numbered);
    m_list = list;
}

// Every stored member goes to the exporter in one go, with ID carrying the numbered flag; the wait
// cursor lasts until ExportAndOpen returns.
QString TPrevForm::ExportRows() {
    TQDExcel excel;
    excel.DataSet = m_list;
    excel.ReportName = m_reportName;
    excel.RowFields = m_fields;
    excel.NumberFields = m_numberFields;
    excel.Rows = m_rows;
    excel.ID = m_numbered;
    const TWaitCursor waiting;
    return ExportAndOpen(excel, m_columns).message;
}

void TPrevForm::WholePage() {
    // FitZoom takes 170 by 110 off the size it gets, so adding them back fits the page to the
    // scroll area itself. Example: an 800 by 600 area and a 794 by 1123 page give min(100, 53,
    // 100) = 53 percent.
    SetZoom(FitZoom(m_scroll->size() + QSize(170, 110), m_view->PageSize()));
}

void TPrevForm::PrinterSetup() {
    // The dialog starts from the current paper. Only accepting it changes the paper that printing
    // then uses, and the pages shown are not formed again.
    QPrinter printer;
    TReportPrinter::SetPaper(printer, Paper());
    QPageSetupDialog dialog(&printer, this);
    if (TModalSeam::Exec(dialog) == QDialog::Accepted) {
        const TReportPrinter::TPrinterPaper chosen = TReportPrinter::PaperOf(printer);
        SetPaper({chosen.size, chosen.orientation, chosen.length, chosen.width, false});
    }
    m_view->update();
}

void TPrevForm::keyPressEvent(QKeyEvent* event) {
    // F11 and plain F4 press the buttons, and click() does nothing on a disabled button, so these
    // keys are idle during a print job.
    switch (event->key()) {
        case Qt::Key_F11:
            m_print->click();
            return;
        case Qt::Key_F4:
            // F4 with any modifier, such as Alt+F4, goes on to the base handler.
            if (event->modifiers() == Qt::NoModifier) {
                m_close->click();
                return;
            }
            break;
        default:
            break;
    }
    TPreviewForm::keyPressEvent(event);
}
