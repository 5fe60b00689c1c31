/*
 * The statistics window: the type tree and the date range filter five pages (holdings, growth,
 * attachments, use and the yearly return), each a table beside a chart except the yearly return,
 * which is a table alone. A change of filter marks the pages stale, but only the shown page is
 * counted again, through m_job; its result comes back in Arrived, is kept per page in m_results,
 * and ShowPage and DrawChart then lay it into the table and the chart. m_running holds the page
 * being counted, or -1. UpdateButtons enables the buttons from it, from the current table and from
 * the print right. Export, table printing, chart saving and chart printing all work on the table
 * that CurrentTable picks.
 */
#include "stats/StatisticsForm.h"

#include <algorithm>

#include <QApplication>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>

#include "attachments/AttachmentStore.h"
#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/FieldDefinitions.h"
#include "catalogue/TypeTree.h"
#include "data/Clock.h"
#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDTreeView.h"
#include "framework/UiHelpers.h"
#include "lending/LendRules.h"
#include "reports/ReportRunTime.h"
#include "reports/ui/PrevForm.h"
#include "stats/StatisticsExport.h"

namespace {

// The earliest day the date boxes offer stands for "no limit".
const QDate Unlimited(1900, 1, 1);
// The registration date is always the first choice in the date column box and the first year
// grouping; the defined date fields follow it.
const QString RegisteredColumn = QStringLiteral("CREATE_DATE");
const QString RegisteredLabel = QStringLiteral("建档日期");

// The box starts on the earliest day, which it shows as "不限", so a new window has no bound until
// the user picks a day.
QDateEdit* DateBox(QWidget* parent, const QString& name) {
    auto* box = new QDateEdit(parent);
    box->setObjectName(name);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    box->setMinimumDate(Unlimited);
    box->setSpecialValueText(QStringLiteral("不限"));
    box->setDate(Unlimited);
    return box;
}

QDate Chosen(const QDateEdit* box) {
    // The earliest day maps to a null date, which the request takes as no bound; a box left on
    // 1900-01-01 gives QDate().
    return box->date() == Unlimited ? QDate() : box->date();
}

// Read only, with one whole row selectable at a time and no row numbers down the side.
QTableWidget* NewTable(QWidget* parent, const QString& name) {
    auto* table = new QTableWidget(parent);
    table->setObjectName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->setAlternatingRowColors(true);
    return table;
}

// A table beside a chart takes the width of its columns; one alone (the
// yearly return, the use page's upper tables) gives the rest to its names.
void Fill(QTableWidget* table, const TStatisticsTable& figures, bool alone = false) {
    // The table is rebuilt from nothing on each call; clear also drops the old headers. Total rows
    // are drawn in bold.
    table->clear();
    table->setColumnCount(static_cast<int>(figures.captions.size()));
    table->setRowCount(static_cast<int>(figures.rows.size()));
    table->setHorizontalHeaderLabels(figures.captions);
    for (int r = 0; r < figures.rows.size(); ++r) {
        QFont font = table->font();
        font.setBold(figures.rows[r].total);
        for (int c = 0; c < figures.captions.size(); ++c) {
            const bool figure = c >= figures.textColumns;
            // Columns before textColumns take the row's texts, and the rest take its figures with
            // the index shifted back; with two text columns, column 3 shows figure 1.
            auto* cell = new QTableWidgetItem(figure ? figures.ValueText(r, c - figures.textColumns)
                                                     : figures.RowText(r, c));
            cell->setTextAlignment(figure ? Qt::AlignRight | Qt::AlignVCenter
                                          : Qt::AlignLeft | Qt::AlignVCenter);
            // Each cell carries its row's key; the use summary's double click reads it to find the
            // overdue row.
            cell->setData(Qt::UserRole, figures.rows[r].key);
            cell->setFont(font);
            table->setItem(r, c, cell);
        }
    }
    table->resizeColumnsToContents();
    // The named column is the second when there are two text columns (a title after a number),
    // otherwise the first; it stretches only when the table stands alone.
    const int named = figures.textColumns == 2 ? 1 : 0;
    for (int c = 0; c < table->columnCount(); ++c) {
        table->horizontalHeader()->setSectionResizeMode(
            c, alone && c == named ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
}

// The width the table needs to show every column without scrolling.
int NeededWidth(const QTableWidget* table) {
    // Both frame edges, room for a vertical scroll bar and 4 pixels spare, then every column's
    // present width.
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width() + 4;
    for (int c = 0; c < table->columnCount(); ++c) {
        width += table->columnWidth(c);
    }
    return width;
}

// A table's height for all its lines, up to a limit.
void FitHeight(QTableWidget* table, int limit) {
    // The header, both frame edges and 2 pixels spare, then each row; the limit makes a long table
    // scroll instead of pushing the table below it off the page.
    int height = 2 * table->frameWidth() + table->horizontalHeader()->height() + 2;
    for (int r = 0; r < table->rowCount(); ++r) {
        height += table->rowHeight(r);
    }
    table->setFixedHeight(std::min(height, limit));
}

QChartView* NewChartView(QWidget* parent, const QString& name) {
    auto* view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(360, 260);
    return view;
}

}  // namespace

TStatisticsForm::TStatisticsForm(QWidget* parent) : TQDBaseForm(parent) {
    setObjectName(QStringLiteral("StatisticsForm"));
    setWindowTitle(ProgramNames::Statistics);
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = ProgramNames::Statistics;
    // Every page starts stale, so each one is counted the first time it is shown.
    m_stale.fill(true);

    m_tree = new TQDTreeView(this);
    m_tree->setObjectName(QStringLiteral("QDTreeView1"));
    m_tree->setMinimumWidth(180);
    m_tree->setMaximumWidth(260);

    auto* filters = new QHBoxLayout;
    m_dateColumn = new QComboBox(this);
    m_dateColumn->setObjectName(QStringLiteral("DateColumnBox"));
    m_from = DateBox(this, QStringLiteral("FromDateEdit"));
    m_to = DateBox(this, QStringLiteral("ToDateEdit"));
    auto* dateLabel = new QLabel(QStringLiteral("日期范围"), this);
    dateLabel->setBuddy(m_dateColumn);
    auto* fromLabel = new QLabel(QStringLiteral("从"), this);
    fromLabel->setBuddy(m_from);
    auto* toLabel = new QLabel(QStringLiteral("到"), this);
    toLabel->setBuddy(m_to);
    filters->addWidget(dateLabel);
    filters->addWidget(m_dateColumn);
    filters->addWidget(fromLabel);
    filters->addWidget(m_from);
    filters->addWidget(toLabel);
    filters->addWidget(m_to);
    filters->addStretch();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(BuildHoldings(), QStringLiteral("馆藏统计"));
    m_pages->addTab(BuildGrowth(), QStringLiteral("增长情况"));
    m_pages->addTab(BuildAttachments(), QStringLiteral("电子文档和图片"));
    m_pages->addTab(BuildUse(), QStringLiteral("借阅利用"));
    m_pages->addTab(BuildYearly(), QStringLiteral("年度统计报表"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    // Each button gets an object name so that it can be found by name.
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_refresh = button("RefreshButton", QStringLiteral("重新统计[F5]"));
    m_stop = button("StopButton", QStringLiteral("停止统计"));
    m_export = button("ExportButton", QStringLiteral("导出Excel"));
    m_printTable = button("PrintTableButton", QStringLiteral("打印表格[F11]"));
    m_saveChart = button("SaveChartButton", QStringLiteral("保存图表"));
    m_printChart = button("PrintChartButton", QStringLiteral("打印图表"));
    QPushButton* close = button("CloseButton", QStringLiteral("关闭[F12]"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_refresh, m_stop, m_export, m_printTable, m_saveChart, m_printChart, close}) {
        buttons->addWidget(b);
    }

    auto* right = new QVBoxLayout;
    right->addLayout(filters);
    right->addWidget(m_pages, 1);
    right->addWidget(m_status);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(right, 1);

    TArchiveTypeForm::PrepareTree(*m_tree);
    // The tree and both dates concern every page, so they go to FiltersChanged, which marks all
    // pages stale.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &TStatisticsForm::FiltersChanged);
    connect(m_from, &QDateEdit::dateChanged, this, &TStatisticsForm::FiltersChanged);
    connect(m_to, &QDateEdit::dateChanged, this, &TStatisticsForm::FiltersChanged);
    // The date column matters only to the holdings, so only that page is marked stale, and it is
    // counted again only while it is the one shown.
    connect(m_dateColumn, &QComboBox::currentIndexChanged, this, [this] {
        m_stale[HoldingsPage] = true;
        if (m_pages->currentIndex() == HoldingsPage) {
            Refresh();
        }
    });
    connect(m_pages, &QTabWidget::currentChanged, this, &TStatisticsForm::PageChanged);
    connect(m_refresh, &QPushButton::clicked, this, &TStatisticsForm::Refresh);
    connect(m_stop, &QPushButton::clicked, this, &TStatisticsForm::Stop);
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (const QString message = ExportTable(); !message.isEmpty()) {
            Information(message, this);
        }
    });
    connect(m_printTable, &QPushButton::clicked, this, &TStatisticsForm::PrintTable);
    connect(m_saveChart, &QPushButton::clicked, this, [this] {
        if (const QString message = SaveChart(); !message.isEmpty()) {
            Information(message, this);
        }
    });
    connect(m_printChart, &QPushButton::clicked, this, [this] {
        if (const QString message = PrintChart(); !message.isEmpty()) {
            Information(message, this);
        }
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // Called last because it touches every button and box built above.
    UpdateButtons();
}

QSize TStatisticsForm::sizeHint() const {
    // At most 1240 by 820, leaving 40 pixels of the screen across and 200 down; 1280 by 1024 is
    // assumed when there is no screen.
    const QSize room = screen() ? screen()->availableSize() : QSize(1280, 1024);
    return {std::min(1240, room.width() - 40), std::min(820, room.height() - 200)};
}

TStatisticsForm::~TStatisticsForm() {
    // A count still running is cancelled before the window goes.
    m_job.Cancel();
}

// Builds one page: the optional controls and the figure box in a row, then a splitter with the
// table (stretch 2) and the chart (stretch 3). The entries for the page in m_figure, m_table and
// m_chart are set here; the yearly page never comes through here, so it has no figure box or chart
// view of its own.
QWidget* TStatisticsForm::TableAndChart(TPage page, QWidget* controls) {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    if (controls) {
        row->addWidget(controls);
    }
    m_figure[page] = new QComboBox(box);
    m_figure[page]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_figure[page]->setObjectName(QStringLiteral("FigureBox%1").arg(page));
    auto* figureLabel = new QLabel(QStringLiteral("图表数据"), box);
    figureLabel->setBuddy(m_figure[page]);
    row->addWidget(figureLabel);
    row->addWidget(m_figure[page]);
    row->addStretch();
    layout->addLayout(row);
    auto* split = new QSplitter(Qt::Horizontal, box);
    split->setObjectName(QStringLiteral("Splitter%1").arg(page));
    split->setChildrenCollapsible(false);
    m_table[page] = NewTable(split, QStringLiteral("Table%1").arg(page));
    m_chart[page] = NewChartView(split, QStringLiteral("Chart%1").arg(page));
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);
    // The figure box picks which figure column the chart draws; changing it redraws the chart
    // only, with no new count.
    connect(m_figure[page], &QComboBox::currentIndexChanged, this, [this, page] { DrawChart(page); });
    return box;
}

QWidget* TStatisticsForm::BuildHoldings() {
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    m_grouping = new QComboBox(controls);
    m_grouping->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_grouping->setObjectName(QStringLiteral("GroupingBox"));
    m_chartKind = new QComboBox(controls);
    m_chartKind->setObjectName(QStringLiteral("ChartKindBox"));
    // The kind is stored as its number and read back in DrawChart.
    m_chartKind->addItem(QStringLiteral("柱形图"), int(TStatisticsChart::TKind::Bar));
    m_chartKind->addItem(QStringLiteral("饼图"), int(TStatisticsChart::TKind::Pie));
    auto* groupingLabel = new QLabel(QStringLiteral("统计方式"), controls);
    groupingLabel->setBuddy(m_grouping);
    auto* kindLabel = new QLabel(QStringLiteral("图表类型"), controls);
    kindLabel->setBuddy(m_chartKind);
    row->addWidget(groupingLabel);
    row->addWidget(m_grouping);
    row->addWidget(kindLabel);
    row->addWidget(m_chartKind);
    QWidget* page = TableAndChart(HoldingsPage, controls);
    // The grouping changes what is counted, so the page is marked stale; it is counted at once
    // only when the window is open and this page is shown, otherwise PageChanged counts it on the
    // next visit.
    connect(m_grouping, &QComboBox::currentIndexChanged, this, [this] {
        m_stale[HoldingsPage] = true;
        if (m_opened && m_pages->currentIndex() == HoldingsPage) {
            Refresh();
        }
    });
    // The chart kind changes only the drawing, so the kept figures are drawn again without a
    // count.
    connect(m_chartKind, &QComboBox::currentIndexChanged, this, [this] { DrawChart(HoldingsPage); });
    return page;
}

QWidget* TStatisticsForm::BuildGrowth() {
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    m_period = new QComboBox(controls);
    m_period->setObjectName(QStringLiteral("PeriodBox"));
    m_period->addItems({QStringLiteral("按月"), QStringLiteral("按年")});
    auto* label = new QLabel(QStringLiteral("统计期间"), controls);
    label->setBuddy(m_period);
    row->addWidget(label);
    row->addWidget(m_period);
    QWidget* page = TableAndChart(GrowthPage, controls);
    // The monthly and the yearly tables come in the same result (tables 0 and 1, by the period's
    // index), so a change of period only shows the other one.
    connect(m_period, &QComboBox::currentIndexChanged, this, [this] { ShowPage(GrowthPage); });
    return page;
}

QWidget* TStatisticsForm::BuildAttachments() {
    return TableAndChart(AttachmentsPage, nullptr);
}

QWidget* TStatisticsForm::BuildUse() {
    auto* controls = new QWidget(this);
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    m_overdue = new QPushButton(QStringLiteral("查看过期未还的借阅"), controls);
    m_overdue->setObjectName(QStringLiteral("OverdueButton"));
    row->addWidget(m_overdue);
    // The page's splitter is reused: its table and chart move into two new columns, with the
    // summary above the monthly table and the most lent volumes below the chart. Because the
    // monthly table's parent is then the left column and not the splitter, ShowPage skips fitting
    // the splitter for this page.
    QWidget* page = TableAndChart(UsePage, controls);
    // The summary over the months, the chart of the months over the most
    // lent volumes.
    auto* split = page->findChild<QSplitter*>();
    auto* left = new QWidget(split);
    auto* right = new QWidget(split);
    m_useSummary = NewTable(left, QStringLiteral("UseSummaryTable"));
    m_mostLent = NewTable(right, QStringLiteral("MostLentTable"));
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->addWidget(m_useSummary);
    leftColumn->addWidget(m_table[UsePage], 1);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(m_chart[UsePage], 1);
    rightColumn->addWidget(m_mostLent);
    split->insertWidget(0, left);
    split->insertWidget(1, right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    // m_useTable follows whichever of the three tables last had its current cell moved, starting
    // with the monthly one; CurrentTable reads it to choose what is exported and printed.
    m_useTable = m_table[UsePage];
    for (QTableWidget* table : {m_useSummary, m_mostLent, m_table[UsePage]}) {
        connect(table, &QTableWidget::currentCellChanged, this, [this, table] { m_useTable = table; });
    }
    connect(m_overdue, &QPushButton::clicked, this, &TStatisticsForm::ShowOverdue);
    // Only the summary row whose key is the overdue key opens the overdue lendings; the keys were
    // stored on the cells by Fill.
    connect(m_useSummary, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (m_useSummary->item(row, 0) && m_useSummary->item(row, 0)->data(Qt::UserRole).toString() ==
                                              QLatin1String(TStatistics::OverdueKey)) {
            ShowOverdue();
        }
    });
    return page;
}

// A table alone, with no figure box and no chart; the year starts at last year by the program's
// clock.
QWidget* TStatisticsForm::BuildYearly() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    m_year = new QSpinBox(page);
    m_year->setObjectName(QStringLiteral("YearBox"));
    m_year->setRange(1900, 2999);
    m_year->setValue(TClock::Today().year() - 1);
    auto* label = new QLabel(QStringLiteral("统计年度"), page);
    label->setBuddy(m_year);
    row->addWidget(label);
    row->addWidget(m_year);
    row->addStretch();
    layout->addLayout(row);
    m_table[YearlyPage] = NewTable(page, QStringLiteral("Table%1").arg(int(YearlyPage)));
    layout->addWidget(m_table[YearlyPage], 1);
    // As with the grouping, a new year marks the page stale and counts it only when the window is
    // open and this page is shown.
    connect(m_year, &QSpinBox::valueChanged, this, [this] {
        m_stale[YearlyPage] = true;
        if (m_opened && m_pages->currentIndex() == YearlyPage) {
            Refresh();
        }
    });
    return page;
}

void TStatisticsForm::showEvent(QShowEvent* event) {
    // Everything below runs on the first show only.
    TQDBaseForm::showEvent(event);
    if (m_opened) {
        return;
    }
    LookUpRights();
    m_attachmentFolder = TAttachmentStore::Folder();
    ReadColumns();
    // Until the window is open the tree's moves only mark the figures stale.
    m_tree->BuildTree();
    if (m_tree->Root()) {
        m_tree->setCurrentItem(m_tree->Root());
        m_tree->Root()->setExpanded(true);
    }
    // Set only after the tree's current item is chosen, so the change signal from setCurrentItem
    // only marks the pages stale; this one Refresh then counts the shown page.
    m_opened = true;
    Refresh();
}

// Fills the date column and grouping boxes. A grouping's data is an empty list for the archive
// type, ["Y", column, label] for a date's year, or ["T", column, label] for a text field;
// RequestFor reads it back. The blockers keep the clearing and refilling from starting counts.
void TStatisticsForm::ReadColumns() {
    const QSignalBlocker quietColumns(m_dateColumn);
    const QSignalBlocker quietGrouping(m_grouping);
    TFieldDefinitions().SeedIfEmpty();
    const TRead<QList<TFieldDefinitions::TDefined>> dates = TFieldDefinitions().DateFields();
    const TRead<QList<TFieldDefinitions::TDefined>> texts = TFieldDefinitions().ValueListFields();
    if (!dates || !texts) {
        // When both reads fail, the dates' failure is the one shown.
        ShowReadFailure(dates ? texts.Failure() : dates.Failure(), this);
    }
    m_dateColumn->clear();
    m_grouping->clear();
    m_dateColumn->addItem(RegisteredLabel, RegisteredColumn);
    m_grouping->addItem(QStringLiteral("按档案类别"), QStringList{});
    m_grouping->addItem(QStringLiteral("按%1年度").arg(RegisteredLabel),
                        QStringList{QStringLiteral("Y"), RegisteredColumn, RegisteredLabel});
    // Only the columns that TStatistics accepts as date columns, or below as text columns, are
    // offered; each date gives both a range choice and a year grouping.
    for (const TFieldDefinitions::TDefined& date : *dates) {
        if (TStatistics::IsDateColumn(date.column)) {
            m_dateColumn->addItem(date.displayName, date.column);
            m_grouping->addItem(QStringLiteral("按%1年度").arg(date.displayName),
                                QStringList{QStringLiteral("Y"), date.column, date.displayName});
        }
    }
    for (const TFieldDefinitions::TDefined& text : *texts) {
        if (TStatistics::IsTextColumn(text.column)) {
            m_grouping->addItem(QStringLiteral("按") + text.displayName,
                                QStringList{QStringLiteral("T"), text.column, text.displayName});
        }
    }
}

// Builds the request for one page from the tree, the dates, the date column and the page's own
// controls. For the holdings, a grouping of ["T", column, label] gives HoldingsByText with that
// column and label; an empty list gives HoldingsByType with no column.
TStatisticsRequest TStatisticsForm::RequestFor(TPage page) const {
    TStatisticsRequest request;
    request.filter.typeKey = TQDTreeView::KeyOf(m_tree->currentItem());
    request.filter.from = Chosen(m_from);
    request.filter.to = Chosen(m_to);
    request.filter.dateColumn = m_dateColumn->currentData().toString();
    request.today = TClock::Today();
    request.attachmentFolder = m_attachmentFolder;
    switch (page) {
        case HoldingsPage: {
            const QStringList grouping = m_grouping->currentData().toStringList();
            request.view = grouping.isEmpty()                  ? TStatisticsView::HoldingsByType
                           : grouping[0] == QLatin1String("Y") ? TStatisticsView::HoldingsByYear
                                                               : TStatisticsView::HoldingsByText;
            request.column = grouping.value(1);
            request.columnLabel = grouping.value(2);
            break;
        }
        case GrowthPage:
            request.view = TStatisticsView::Growth;
            break;
        case AttachmentsPage:
            request.view = TStatisticsView::Attachments;
            break;
        case UsePage:
            request.view = TStatisticsView::Use;
            break;
        case YearlyPage:
        // PageCount is no page; it is handled with the yearly return so that the switch covers
        // every value.
        case PageCount:
            request.view = TStatisticsView::YearlyReturn;
            request.year = m_year->value();
            // The return is the whole office's, whatever the tree and the dates say.
            request.filter = {};
            break;
    }
    return request;
}

// Counts the shown page. m_running is set before the start so that UpdateButtons disables refresh
// and enables stop; the page is captured so the result goes to the page that asked for it, even
// after the user moves to another.
void TStatisticsForm::Refresh() {
    const TPage page = static_cast<TPage>(m_pages->currentIndex());
    m_running = page;
    m_status->setText(QStringLiteral("正在统计，请稍候……"));
    UpdateButtons();
    m_job.Start(TReadSource::OfMainConnection(), RequestFor(page), this,
                [this, page](const TStatisticsResult& result) { Arrived(page, result); });
}

void TStatisticsForm::Stop() {
    m_job.Cancel();
    // The page's stale mark is not cleared, so it is counted again when it is next shown.
    m_running = -1;
    m_status->setText(QStringLiteral("统计已停止"));
    UpdateButtons();
}

// The result is kept and the page marked fresh even when the count failed, so a failure is not
// counted again by merely returning to the page; ShowPage then shows empty tables and the message
// appears in the status line and a box.
void TStatisticsForm::Arrived(TPage page, const TStatisticsResult& result) {
    m_running = -1;
    m_results[page] = result;
    m_stale[page] = false;
    if (!result.ok) {
        m_status->setText(result.message);
        ShowPage(page);
        UpdateButtons();
        Information(result.message, this);
        return;
    }
    m_status->setText(FilterText());
    ShowPage(page);
    UpdateButtons();
}

// For the other pages, a line such as "档案类别：<type>  日期：<from> 至 不限"; the date part appears only
// when at least one bound is set.
QString TStatisticsForm::FilterText() const {
    if (m_pages->currentIndex() == YearlyPage) {
        // The return is the whole office's: its title says what it is.
        const TStatisticsTable* table = CurrentTable();
        return table ? table->title : QString();
    }
    QString text = QStringLiteral("档案类别：") + TQDTreeView::TextOf(m_tree->currentItem());
    const QDate from = Chosen(m_from);
    const QDate to = Chosen(m_to);
    if (from.isValid() || to.isValid()) {
        text +=
            QStringLiteral("  日期：%1 至 %2")
                .arg(from.isValid() ? from.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("不限"),
                     to.isValid() ? to.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("不限"));
    }
    return text;
}

void TStatisticsForm::FiltersChanged() {
    // Every page is stale, but only the shown one is counted now; the others wait until they are
    // visited.
    m_stale.fill(true);
    if (m_opened) {
        Refresh();
    }
}

void TStatisticsForm::PageChanged() {
    const TPage page = static_cast<TPage>(m_pages->currentIndex());
    // A stale page is counted on arrival. Otherwise a count for another page is cancelled, which
    // leaves that page stale, since Arrived never runs for it.
    if (m_stale[page] && m_opened) {
        Refresh();
    } else {
        if (m_running >= 0 && m_running != page) {
            // The other page's figures are not wanted any more.
            m_job.Cancel();
            m_running = -1;
        }
        // A page whose last count failed shows its failure again.
        m_status->setText(m_results[page].ok ? FilterText() : m_results[page].message);
    }
    UpdateButtons();
}

// Lays a page's kept result into its table or tables, fits the splitter and refills the figure
// box, then draws the chart. The use page fills three tables, the growth page the table of the
// chosen period, and the others their first table, alone only on the yearly page.
void TStatisticsForm::ShowPage(TPage page) {
    const TStatisticsResult& result = m_results[page];
    const QList<TStatisticsTable>& tables = result.tables;
    if (page == UsePage) {
        Fill(m_useSummary, tables.value(0), true);
        Fill(m_table[UsePage], tables.value(1));
        Fill(m_mostLent, tables.value(2), true);
        FitHeight(m_useSummary, 260);
        FitHeight(m_mostLent, 300);
        m_overdue->setEnabled(result.ok && result.overdue > 0);
    } else if (page == GrowthPage) {
        Fill(m_table[page], tables.value(m_period->currentIndex()));
    } else {
        Fill(m_table[page], tables.value(0), page == YearlyPage);
    }
    // Only a table that sits straight in a two-part splitter is fitted; the use page's table lies
    // inside a column widget, and the yearly page has no splitter.
    if (auto* split = qobject_cast<QSplitter*>(m_table[page]->parentWidget()); split && split->count() == 2) {
        // The table as wide as its columns, up to half the page; the chart the rest.
        const int total = split->width();
        // With a splitter 1000 pixels wide and a table needing 620, the table gets 500 and the
        // chart 500.
        const int table = std::min(NeededWidth(m_table[page]), total / 2);
        split->setSizes({table, total - table});
    }
    // The box is refilled with the names of the shown table's figure columns, keeping the old
    // choice by position and capping it at the last; the blocker keeps each change from drawing,
    // so the chart is drawn once at the end. With no figures the index becomes -1.
    if (m_figure[page]) {
        const QSignalBlocker quiet(m_figure[page]);
        const int chosen = std::max(0, m_figure[page]->currentIndex());
        m_figure[page]->clear();
        // The use page charts its monthly table, and the growth page the table of the chosen
        // period.
        const TStatisticsTable* shown = page == UsePage ? (tables.size() > 1 ? &tables[1] : nullptr)
                                                        : (tables.isEmpty() ? nullptr : &tables[0]);
        if (page == GrowthPage && tables.size() > 1) {
            shown = &tables[m_period->currentIndex()];
        }
        if (shown) {
            m_figure[page]->addItems(shown->captions.mid(shown->textColumns));
            m_figure[page]->setCurrentIndex(std::min(chosen, m_figure[page]->count() - 1));
        }
        DrawChart(page);
    }
}

// Draws the chart of a page from its kept result and its figure box. The yearly page has no chart
// and returns; a title that is empty leaves the chart untitled, otherwise it reads
// "title（figure）".
void TStatisticsForm::DrawChart(TPage page) {
    QChartView* view = m_chart[page];
    if (!view) {
        return;
    }
    const QList<TStatisticsTable>& tables = m_results[page].tables;
    TStatisticsTable table;
    TStatisticsChart::TKind kind = TStatisticsChart::TKind::Bar;
    QString title;
    switch (page) {
        case HoldingsPage:
            table = tables.value(0);
            kind = static_cast<TStatisticsChart::TKind>(m_chartKind->currentData().toInt());
            break;
        case GrowthPage:
            table = tables.value(m_period->currentIndex());
            kind = TStatisticsChart::TKind::Line;
            break;
        case AttachmentsPage:
            table = tables.value(0);
            break;
        case UsePage:
            table = tables.value(1);
            kind = TStatisticsChart::TKind::Line;
            break;
        case YearlyPage:
        case PageCount:
            return;
    }
    title = table.title.isEmpty()
                ? QString()
                : table.title + QStringLiteral("（") + m_figure[page]->currentText() + QStringLiteral("）");
    // The view does not delete the chart it replaces, so the old one is deleted here, after the
    // new one is in place.
    QChart* old = view->chart();
    view->setChart(
        TStatisticsChart::Build(table, m_figure[page]->currentIndex(), kind, title, QApplication::font()));
    delete old;
}

// The table the buttons act on, or null when the page's count failed or gave no tables; tables is
// never empty past the first check.
const TStatisticsTable* TStatisticsForm::CurrentTable() const {
    const TPage page = static_cast<TPage>(m_pages->currentIndex());
    const QList<TStatisticsTable>& tables = m_results[page].tables;
    if (!m_results[page].ok || tables.isEmpty()) {
        return nullptr;
    }
    if (page == GrowthPage) {
        // The period's index is kept within the tables there are.
        return &tables[std::clamp(m_period->currentIndex(), 0, int(tables.size()) - 1)];
    }
    if (page == UsePage) {
        // Summary is 0, the most lent volumes 2, and the monthly table 1; a result with fewer
        // tables gives null.
        const int index = m_useTable == m_useSummary ? 0 : m_useTable == m_mostLent ? 2 : 1;
        return index < tables.size() ? &tables[index] : nullptr;
    }
    return &tables[0];
}

// Returns the message to show; an empty one means the user gave no file name and nothing is said.
QString TStatisticsForm::ExportTable() {
    const TStatisticsTable* table = CurrentTable();
    if (!table) {
        return QStringLiteral("没有统计数据");
    }
    QString file = TFileDialogs::SaveFileName(this, QStringLiteral("导出Excel文件"),
                                              QStringLiteral("Excel文件 (*.xlsx)"),
                                              table->title + QStringLiteral(".xlsx"));
    if (file.isEmpty()) {
        return {};
    }
    // A name typed without the suffix gets ".xlsx" added; a name that already has it, in any case,
    // is kept.
    if (!file.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        file += QStringLiteral(".xlsx");
    }
    const TWaitCursor waiting;
    const TQDExcel::TResult written = TStatisticsExport::Save(*table, file);
    return written.ok ? QStringLiteral("统计表已导出到：") + file : written.message;
}

void TStatisticsForm::PrintTable() {
    const TStatisticsTable* table = CurrentTable();
    if (!table) {
        Information(QStringLiteral("没有统计数据"), this);
        return;
    }
    // The rows are read by the same C0, C1 … names that the report's columns use.
    const QStringList fields = TStatisticsExport::Fields(*table);
    TRowsDataSet rows(fields, table->TextRows());
    TReportRunTime runtime;
    TReportRunTime::TResult formed;
    {
        // The wait cursor lasts only while the pages are formed, not while the preview is open.
        const TWaitCursor waiting;
        formed = TListReport::Form(runtime, table->title, TStatisticsExport::ReportColumns(*table), rows,
                                   QDGlobal::CurrentCompanyName);
    }
    if (!formed.ok) {
        Information(formed.message, this);
        return;
    }
    // The preview also offers the same table for export, with the figure columns as numbers.
    TPrevForm preview(runtime.Pages(), runtime.Paper(), this);
    preview.Title = table->title;
    preview.OfferExport(table->title, fields, table->TextRows(), TStatisticsExport::Columns(*table), false,
                        TStatisticsExport::NumberFields(*table));
    TModalSeam::Exec(preview);
}

QString TStatisticsForm::SaveChart() {
    const TPage page = static_cast<TPage>(m_pages->currentIndex());
    const TStatisticsTable* table = CurrentTable();
    // A page with no chart, or with no figures to chart, has nothing to save.
    if (!m_chart[page] || !table) {
        return QStringLiteral("没有统计图表");
    }
    QString file =
        TFileDialogs::SaveFileName(this, QStringLiteral("保存统计图表"), QStringLiteral("PNG图片 (*.png)"),
                                   m_pages->tabText(page) + QStringLiteral(".png"));
    if (file.isEmpty()) {
        return {};
    }
    // As with the export, ".png" is added when it is missing.
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        file += QStringLiteral(".png");
    }
    const QString problem = TStatisticsChart::SavePng(*m_chart[page], file);
    return problem.isEmpty() ? QStringLiteral("统计图表已保存到：") + file : problem;
}

QString TStatisticsForm::PrintChart() {
    const TPage page = static_cast<TPage>(m_pages->currentIndex());
    if (!m_chart[page] || !CurrentTable()) {
        return QStringLiteral("没有统计图表");
    }
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        // Without a print service the PDF writer is the printer.
        QString file = TFileDialogs::SaveFileName(this, QStringLiteral("没有安装打印机，打印到PDF文件"),
                                                  QStringLiteral("PDF文件 (*.pdf)"),
                                                  m_pages->tabText(page) + QStringLiteral(".pdf"));
        if (file.isEmpty()) {
            return {};
        }
        if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            file += QStringLiteral(".pdf");
        }
        // Landscape to suit the chart's wide shape; the message names the file only when the
        // painting succeeds.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageOrientation(QPageLayout::Landscape);
        const QString problem =
            TStatisticsChart::Paint(*m_chart[page], printer, QDGlobal::CurrentCompanyName);
        return problem.isEmpty() ? QStringLiteral("统计图表已打印到：") + file : problem;
    }
    // With a printer, the chart goes to the default printer in landscape, named after the page.
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(m_pages->tabText(page));
    printer.setPageOrientation(QPageLayout::Landscape);
    return TStatisticsChart::Paint(*m_chart[page], printer, QDGlobal::CurrentCompanyName);
}

// Asks for the lendings still out past their date, through LendingsRequested with the condition
// the use count gave; nothing is asked when the use page has no result or no overdue lendings.
void TStatisticsForm::ShowOverdue() {
    const TStatisticsResult& use = m_results[UsePage];
    if (!use.ok || use.overdue <= 0) {
        Information(QStringLiteral("没有过期未还的借阅档案"), this);
        return;
    }
    QString caption = TLendRules::OverdueCaption(TClock::Today());
    // The type is named in the caption only when one below the root is chosen.
    if (const QString key = TQDTreeView::KeyOf(m_tree->currentItem());
        !key.isEmpty() && key != TypeTree::RootKey) {
        caption += QStringLiteral("  档案类别：") + TQDTreeView::TextOf(m_tree->currentItem());
    }
    emit LendingsRequested(use.overdueCondition, caption);
}

// Sets every control from the shown page, the running count and the print right. No figures count
// while a count runs, so export and print wait for it to end.
void TStatisticsForm::UpdateButtons() {
    const TPage page = static_cast<TPage>(m_pages->currentIndex());
    const bool running = m_running >= 0;
    const bool figures = !running && CurrentTable() != nullptr;
    // The date a range applies to is chosen for the holdings only; the
    // yearly return takes no range.
    m_dateColumn->setEnabled(page == HoldingsPage);
    m_from->setEnabled(page != YearlyPage);
    m_to->setEnabled(page != YearlyPage);
    m_stop->setEnabled(running);
    m_refresh->setEnabled(!running);
    m_export->setEnabled(figures && Rights[PrintRight]);
    m_printTable->setEnabled(figures && Rights[PrintRight]);
    m_saveChart->setEnabled(figures && m_chart[page] != nullptr);
    m_printChart->setEnabled(figures && m_chart[page] != nullptr && Rights[PrintRight]);
}

void TStatisticsForm::keyPressEvent(QKeyEvent* event) {
    // F5 and F11 act only when their buttons are enabled, so the keys keep the same rules as the
    // buttons; F12 always closes the window.
    if (event->key() == Qt::Key_F5 && m_refresh->isEnabled()) {
        Refresh();
    } else if (event->key() == Qt::Key_F11 && m_printTable->isEnabled()) {
        PrintTable();
    } else if (event->key() == Qt::Key_F12) {
        close();
    } else {
        TQDBaseForm::keyPressEvent(event);
    }
}
