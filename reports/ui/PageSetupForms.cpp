/*
 * Implements the page-setup dialogs of the report module: a paper size of the user's own, margins
 * and paper for a template file being previewed, and margins and paper for the page being
 * designed. Both margin dialogs build the same group with MarginGroup, read it back with
 * ReadMargins, and share PaperDialog, which pushes the typed margins into a QPrinter, runs the
 * platform's page setup dialog and writes the chosen margins back into the boxes in whole
 * millimetres. TMarginForm loads its template in the constructor and records any failure in
 * m_problem, so Edit must check LoadProblem before showing it; its accept writes the file.
 * TMarginkForm works only on a copy of the page's settings, and its accept changes nothing outside
 * the dialog.
 */
#include "reports/ui/PageSetupForms.h"

#include <cmath>

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/QDFun.h"
#include "framework/ModalSeam.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "reports/ReportStream.h"
#include "reports/ui/ReportPrinter.h"

namespace {

// The validator is parented to the box, so it is freed with it; maxLength caps how many characters
// can be typed, e.g. 9 for a margin and 7 for a paper side.
QLineEdit* NumberBox(QWidget* parent, const char* name, int maxLength) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setMaxLength(maxLength);
    box->setValidator(new QIntValidator(box));
    box->setAlignment(Qt::AlignRight);
    return box;
}

// The trimmed text is rounded to the nearest whole number, halves away from zero, so text set to
// "12.5" reads as 13.
int Whole(const QLineEdit* box) {
    return static_cast<int>(std::lround(ParseNumber(box->text().trimmed())));
}

// The group both margin dialogs show: the four margin boxes, "单位:毫米",
// "打印纸:" with the paper's description, and "Setup"; "确定" and "取消" below.
QGroupBox* MarginGroup(QDialog* dialog, const QString& title, QLineEdit* (&margins)[4], QLabel*& paper,
                       QPushButton*& setup) {
    // Must be called once per dialog, before any other layout is set on it, because the
    // QVBoxLayout below is installed on the dialog itself.
    auto* group = new QGroupBox(title, dialog);
    auto* grid = new QGridLayout(group);
    const char* names[] = {"LeftEdit", "TopEdit", "RightEdit", "BottomEdit"};
    const QString labels[] = {QStringLiteral("左边距:"), QStringLiteral("上边距:"), QStringLiteral("右边距:"),
                              QStringLiteral("下边距:")};
    for (int i = 0; i < 4; ++i) {
        margins[i] = NumberBox(group, names[i], 9);
        // The label without its colon becomes the accessible name, which ReadMargins puts after
        // "必须输入" when the box is left blank.
        margins[i]->setAccessibleName(QString(labels[i]).remove(QLatin1Char(':')));
        auto* label = new QLabel(labels[i], group);
        label->setBuddy(margins[i]);
        // Two margins per row, each taking a label column and a box column: left at row 0 columns
        // 0–1, top at row 0 columns 2–3, right at row 1 columns 0–1, bottom at row 1 columns 2–3.
        grid->addWidget(label, i / 2, (i % 2) * 2);
        grid->addWidget(margins[i], i / 2, (i % 2) * 2 + 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("单位:毫米"), group), 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("打印纸:"), group), 3, 0);
    paper = new QLabel(group);
    paper->setObjectName(QStringLiteral("PaperLabel"));
    grid->addWidget(paper, 3, 1, 1, 2);
    setup = new QPushButton(QStringLiteral("Setup"), group);
    setup->setObjectName(QStringLiteral("SetupButton"));
    // Not auto-default, so Enter in a margin box does not open the paper dialog.
    setup->setAutoDefault(false);
    grid->addWidget(setup, 3, 3);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(group);
    layout->addLayout(OkCancelRow(dialog));
    dialog->setMinimumWidth(360);
    return group;
}

// The margins typed; a blank box is refused with the keyboard in it.
bool ReadMargins(QLineEdit* const (&boxes)[4], int (&values)[4], QWidget* owner) {
    // Boxes are checked in the order left, top, right, bottom and the first blank one stops the
    // check; earlier values may already be written, so values are meaningful only when true is
    // returned.
    for (int i = 0; i < 4; ++i) {
        if (boxes[i]->text().trimmed().isEmpty()) {
            Information(QStringLiteral("必须输入") + boxes[i]->accessibleName(), owner);
            boxes[i]->setFocus();
            return false;
        }
        values[i] = Whole(boxes[i]);
    }
    return true;
}

// The printer's paper dialog, opened with the boxes' margins; the margins
// chosen there come back into the boxes. Whether the user confirmed.
bool PaperDialog(QPrinter& printer, QLineEdit* const (&boxes)[4], QWidget* owner) {
    // The printer is given the margins from the boxes first, so the page setup dialog opens
    // showing them.
    printer.setPageMargins(QMarginsF(Whole(boxes[0]), Whole(boxes[1]), Whole(boxes[2]), Whole(boxes[3])),
                           QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, owner);
    // On cancel the boxes are left untouched.
    if (TModalSeam::Exec(dialog) != QDialog::Accepted) {
        return false;
    }
    const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    const qreal values[] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
    for (int i = 0; i < 4; ++i) {
        // Margins come back rounded to whole millimetres, e.g. 12.7 is shown as "13".
        boxes[i]->setText(QString::number(std::lround(values[i])));
    }
    return true;
}

}  // namespace

TSetPrintPaperForm::TSetPrintPaperForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SetPrintPaperForm"));
    setWindowTitle(QStringLiteral("自定义纸张大小设置窗口"));
    m_width = NumberBox(this, "WidthEdit", 7);
    m_height = NumberBox(this, "HeightEdit", 7);
    // The filter sends Enter to eventFilter, which steps the focus instead of letting the dialog
    // accept.
    m_width->installEventFilter(this);
    m_height->installEventFilter(this);
    m_width->setAccessibleName(QStringLiteral("纸张宽度"));
    m_height->setAccessibleName(QStringLiteral("纸张高度"));
    auto* grid = new QGridLayout;
    auto* widthLabel = new QLabel(QStringLiteral("纸张宽度"), this);
    auto* heightLabel = new QLabel(QStringLiteral("纸张高度"), this);
    widthLabel->setBuddy(m_width);
    heightLabel->setBuddy(m_height);
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(m_width, 0, 1);
    grid->addWidget(heightLabel, 1, 0);
    grid->addWidget(m_height, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("单位:毫米"), this), 2, 1);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TSetPrintPaperForm::accept);
    connect(close, &QPushButton::clicked, this, &TSetPrintPaperForm::reject);
    // The size is fixed at the layout's hint, widened to at least 280 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
}

bool TSetPrintPaperForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter in a box moves on to the next box, then to "确定".
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_width) {
                m_height->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (watched == m_height) {
                m_ok->setFocus(Qt::TabFocusReason);
                return true;
            }
        }
    }
    // Every other key and event goes on to the dialog as usual.
    return QDialog::eventFilter(watched, event);
}

void TSetPrintPaperForm::SetMillimetres(int width, int height) {
    m_width->setText(QString::number(width));
    m_height->setText(QString::number(height));
}

int TSetPrintPaperForm::WidthMm() const {
    return Whole(m_width);
}

int TSetPrintPaperForm::HeightMm() const {
    return Whole(m_height);
}

void TSetPrintPaperForm::accept() {
    if (m_width->text().trimmed().isEmpty()) {
        Information(QStringLiteral("必须输入纸张宽度"), this);
        m_width->setFocus();
        return;
    }
    if (m_height->text().trimmed().isEmpty()) {
        Information(QStringLiteral("必须输入纸张高度"), this);
        m_height->setFocus();
        return;
    }
    // A box holding "0" or a negative number passes the blank checks but stops here; the width box
    // gets the focus when it is the bad one, otherwise the height box.
    if (WidthMm() <= 0 || HeightMm() <= 0) {
        // A sheet without area would leave the template no room at all.
        Information(QStringLiteral("纸张宽度和高度必须大于0"), this);
        (WidthMm() <= 0 ? m_width : m_height)->setFocus();
        return;
    }
    QDialog::accept();
}

// A default printer is asked for only when some printer exists; otherwise an empty QPrinterInfo is
// used and the output becomes PDF, so the dialog still works without any printer.
TMarginForm::TMarginForm(const QString& file, QWidget* parent)
    : QDialog(parent)
    , m_file(file)
    , m_printer(QPrinterInfo::availablePrinters().isEmpty() ? QPrinterInfo()
                                                            : QPrinterInfo::defaultPrinter()) {
    setObjectName(QStringLiteral("MarginForm"));
    setWindowTitle(QStringLiteral("报表属性设置"));
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
    }
    MarginGroup(this, QStringLiteral("输入参数"), m_margins, m_paperLabel, m_setup);
    connect(m_setup, &QPushButton::clicked, this, &TMarginForm::Setup);

    // A read failure does not stop construction: the message is kept for LoadProblem, and the
    // boxes are still filled from m_page.
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("报表模版文件:") + file + QLatin1Char('\n') +
                    QStringLiteral("不能打开：") + source.errorString();
    } else if (TReportStream::Load(source, m_page) != TReportStream::TError::None) {
        m_problem =
            QStringLiteral("报表模版文件:") + file + QLatin1Char('\n') + QStringLiteral("打开报表错误");
    }
    m_margins[0]->setText(QString::number(m_page.LeftMarginMm));
    m_margins[1]->setText(QString::number(m_page.TopMarginMm));
    m_margins[2]->setText(QString::number(m_page.RightMarginMm));
    m_margins[3]->setText(QString::number(m_page.BottomMarginMm));
    // The printer starts on the template's paper.
    TReportRunTime::TPaper paper{m_page.PaperSize, m_page.Orientation, m_page.PaperLength, m_page.PaperWidth,
                                 false};
    // 256 is the paper size UseOwnPaper stores for a size of the user's own; then the sheet is
    // derived from the page size and stored at ten times its millimetres, e.g. a 210×297 mm sheet
    // gives length 2970 and width 2100.
    if (paper.size == 256) {
        paper.orientation = 1;
        const QSize sheet = TReportPage::PaperOfPage(m_page.PageWidth, m_page.PageHeight);
        paper.length = sheet.height() * 10;
        paper.width = sheet.width() * 10;
    }
    TReportPrinter::SetPaper(m_printer, paper);
    ShowPaper();
}

// The size follows the orientation, since it is taken from the layout's full rectangle; a custom
// 100×150 mm portrait sheet reads "自定义 100×150毫米 纵向", and a named size shows the page size's own
// name first.
QString TMarginForm::PaperText(const QPrinter& printer) {
    const QPageLayout layout = printer.pageLayout();
    const QSizeF size = layout.fullRect(QPageLayout::Millimeter).size();
    // A paper of the user's own is named by its size, which follows anyway.
    const bool own = layout.pageSize().id() == QPageSize::Custom;
    return QStringLiteral("%1 %2×%3毫米 %4")
        .arg(own ? QStringLiteral("自定义") : layout.pageSize().name())
        .arg(std::lround(size.width()))
        .arg(std::lround(size.height()))
        .arg(layout.orientation() == QPageLayout::Landscape ? QStringLiteral("横向")
                                                            : QStringLiteral("纵向"));
}

void TMarginForm::ShowPaper() {
    m_paperLabel->setText(PaperText(m_printer));
}

// The label is refreshed whether or not the paper dialog was confirmed; the margin boxes change
// only when it was.
void TMarginForm::Setup() {
    PaperDialog(m_printer, m_margins, this);
    ShowPaper();
}

void TMarginForm::accept() {
    int margins[4];
    if (!ReadMargins(m_margins, margins, this)) {
        return;
    }
    // The paper first: the margins must leave room on the sheet chosen.
    const TReportPrinter::TPrinterPaper paper = TReportPrinter::PaperOf(m_printer);
    // The old page size is kept so that a refused margin set leaves m_page exactly as it was.
    const qint32 was[] = {m_page.PageWidth, m_page.PageHeight};
    m_page.PageWidth = paper.page.width();
    m_page.PageHeight = paper.page.height();
    if (const QString problem = m_page.MarginsProblem(margins[0], margins[1], margins[2], margins[3]);
        !problem.isEmpty()) {
        m_page.PageWidth = was[0];
        m_page.PageHeight = was[1];
        Information(problem, this);
        m_margins[0]->setFocus();
        return;
    }
    // The paper fields are copied only after the margins have been found to fit it.
    m_page.PaperSize = paper.size;
    m_page.Orientation = paper.orientation;
    m_page.PaperLength = paper.length;
    m_page.PaperWidth = paper.width;
    if (!m_page.SetMargins(margins[0], margins[1], margins[2], margins[3])) {
        m_page.Layout();
    }
    // A table wider than the room between the margins is narrowed to it,
    // so nothing is printed off the paper.
    m_page.FitWidth();
    // Written whole or not at all, even when nothing was changed.
    QString text;
    TReportStream::TError error = TReportStream::TError::None;
    // Save reports failure through error and describes it in text; nothing is written to disk when
    // it fails.
    const QByteArray bytes = TReportStream::Save(m_page, &error, &text);
    if (error != TReportStream::TError::None) {
        Information(QStringLiteral("报表模版不能保存：") + text, this);
        return;
    }
    QSaveFile target(m_file);
    // A short write counts as a failure; commit is then skipped, so the QSaveFile discards its
    // temporary file and the old template stays as it was.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit()) {
        Information(QStringLiteral("报表模版文件:") + m_file + QLatin1Char('\n') +
                        QStringLiteral("不能写入：") + target.errorString(),
                    this);
        return;
    }
    // The dialog closes only once the file has been replaced.
    QDialog::accept();
}

bool TMarginForm::Edit(const QString& file, QWidget* owner) {
    // An empty name is refused before any dialog is built, with a message naming why.
    if (file.isEmpty()) {
        Information(QStringLiteral("这个报表模版保存在数据库中,没有报表模版文件,不能设置打印纸和边距"),
                    owner);
        return false;
    }
    TMarginForm form(file, owner);
    // The constructor has already tried to load the file, so a template that cannot be read is
    // reported without ever showing the form.
    if (!form.LoadProblem().isEmpty()) {
        Information(form.LoadProblem(), owner);
        return false;
    }
    return TModalSeam::Exec(form) == QDialog::Accepted;
}

TMarginkForm::TMarginkForm(const TReportPage& page, QWidget* parent)
    : QDialog(parent)
    , m_settings(TPageSettings::Of(page))
    , m_pageWidth(page.PageWidth)
    , m_pageHeight(page.PageHeight) {
    setObjectName(QStringLiteral("MarginkForm"));
    setWindowTitle(QStringLiteral("报表属性设置"));
    QPushButton* setup = nullptr;
    // The Setup button is needed only for this connection, so it is kept in a local rather than a
    // member.
    MarginGroup(this, QStringLiteral("报表属性设置"), m_margins, m_paperLabel, setup);
    for (int i = 0; i < 4; ++i) {
        m_margins[i]->setText(QString::number(m_settings.margins[i]));
    }
    connect(setup, &QPushButton::clicked, this, &TMarginkForm::Setup);
    ShowPaper();
}

void TMarginkForm::ShowPaper() {
    // The sheet is derived from the settings' page size; only a paper of the user's own (256) is
    // named, e.g. "自定义 210×297毫米", while any other shows just "210×297毫米".
    const QSize sheet = TReportPage::PaperOfPage(m_settings.width, m_settings.height);
    m_paperLabel->setText(QStringLiteral("%1%2×%3毫米")
                              .arg(m_settings.paperSize == 256 ? QStringLiteral("自定义 ") : QString())
                              .arg(sheet.width())
                              .arg(sheet.height()));
}

// Example: 100×150 mm stores paperSize 256, paperLength 1500 and paperWidth 1000, and the page
// size comes from PageOfPaper.
void TMarginkForm::UseOwnPaper(int widthMm, int heightMm) {
    const QSize page = TReportPage::PageOfPaper(widthMm, heightMm);
    m_settings.width = page.width();
    m_settings.height = page.height();
    m_settings.paperSize = 256;
    m_settings.orientation = 1;
    m_settings.paperLength = heightMm * 10;
    m_settings.paperWidth = widthMm * 10;
    ShowPaper();
}

void TMarginkForm::UsePrinterPaper(const QPrinter& printer) {
    const TReportPrinter::TPrinterPaper paper = TReportPrinter::PaperOf(printer);
    m_settings.width = paper.page.width();
    m_settings.height = paper.page.height();
    m_settings.paperSize = paper.size;
    m_settings.orientation = paper.orientation;
    m_settings.paperLength = paper.length;
    m_settings.paperWidth = paper.width;
    ShowPaper();
}

// Selected() of 0 is taken as nothing chosen and 1 as the first option, the user's own size, which
// is preselected; any other value opens the printer's paper dialog.
void TMarginkForm::Setup() {
    TSelectOptionForm choice(QStringLiteral("设置选择窗口"),
                             {QStringLiteral("设置自定义纸张大小"), QStringLiteral("设置标准纸张大小")},
                             this);
    choice.SetSelected(1);
    if (TModalSeam::Exec(choice) != QDialog::Accepted || choice.Selected() == 0) {
        return;
    }
    if (choice.Selected() == 1) {
        TSetPrintPaperForm size(this);
        // The size dialog opens with the current sheet in millimetres.
        const QSize sheet = TReportPage::PaperOfPage(m_settings.width, m_settings.height);
        size.SetMillimetres(sheet.width(), sheet.height());
        if (TModalSeam::Exec(size) == QDialog::Accepted) {
            UseOwnPaper(size.WidthMm(), size.HeightMm());
        }
        return;
    }
    // A fresh printer starts on the settings' paper; when confirmed, PaperDialog also rewrites the
    // margin boxes, although m_settings.margins change only in accept.
    QPrinter printer;
    TReportPrinter::SetPaper(printer, {m_settings.paperSize, m_settings.orientation, m_settings.paperLength,
                                       m_settings.paperWidth, false});
    if (PaperDialog(printer, m_margins, this)) {
        UsePrinterPaper(printer);
    }
}

void TMarginkForm::accept() {
    int margins[4];
    if (!ReadMargins(m_margins, margins, this)) {
        return;
    }
    // The probe carries only the page size, which is all the room check needs here.
    TReportPage probe;
    probe.PageWidth = m_settings.width;
    probe.PageHeight = m_settings.height;
    if (const QString problem = probe.MarginsProblem(margins[0], margins[1], margins[2], margins[3]);
        !problem.isEmpty()) {
        Information(problem, this);
        m_margins[0]->setFocus();
        return;
    }
    // The margins are stored only after the check, so a refused set leaves m_settings as it was.
    std::copy(std::begin(margins), std::end(margins), std::begin(m_settings.margins));
    QDialog::accept();
}
