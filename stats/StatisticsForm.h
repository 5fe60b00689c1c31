#pragma once

#include <array>

#include "data/statistics/StatisticsJob.h"
#include "framework/QDBaseForm.h"
#include "stats/StatisticsChart.h"

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidgetItem;
class TQDTreeView;

// "档案统计分析": the holdings and their use at a glance, and the yearly
// return. Each page shows its figures as a table and a chart, worked out off
// the window's thread for the type chosen in the tree and the range of dates;
// every table is saved as a workbook or printed through the list report,
// every chart saved as a picture or printed.
class TStatisticsForm : public TQDBaseForm {
    Q_OBJECT
public:
    enum TPage { HoldingsPage = 0, GrowthPage, AttachmentsPage, UsePage, YearlyPage, PageCount };

    explicit TStatisticsForm(QWidget* parent = nullptr);
    ~TStatisticsForm() override;

    QTabWidget* Pages() const { return m_pages; }
    TQDTreeView* Tree() const { return m_tree; }
    QDateEdit* FromDate() const { return m_from; }
    QDateEdit* ToDate() const { return m_to; }
    QComboBox* DateColumn() const { return m_dateColumn; }
    QComboBox* Grouping() const { return m_grouping; }
    QComboBox* ChartKind() const { return m_chartKind; }
    QComboBox* GrowthPeriod() const { return m_period; }
    QComboBox* Figure(TPage page) const { return m_figure[page]; }
    QSpinBox* Year() const { return m_year; }
    QTableWidget* Table(TPage page) const { return m_table[page]; }
    QTableWidget* UseSummary() const { return m_useSummary; }
    QTableWidget* MostLent() const { return m_mostLent; }
    QChartView* Chart(TPage page) const { return m_chart[page]; }
    QPushButton* OverdueButton() const { return m_overdue; }
    QPushButton* StopButton() const { return m_stop; }
    QLabel* Status() const { return m_status; }
    const TStatisticsResult& Result(TPage page) const { return m_results[page]; }
    bool Busy() const { return m_job.IsRunning() || m_running >= 0; }

    // Wide enough for a table beside its chart, as far as the screen allows.
    QSize sizeHint() const override;

    // Works out the current page's figures again.
    void Refresh();
    void Stop();
    // The table the export and print buttons take on the current page.
    const TStatisticsTable* CurrentTable() const;
    // "导出Excel": the table into a workbook the user names. The message
    // when it was not written.
    QString ExportTable();
    void PrintTable();
    QString SaveChart();
    QString PrintChart();
    // The lending query on the overdue lendings counted.
    void ShowOverdue();

signals:
    // The lendings the lending query should list, with its condition line.
    void LendingsRequested(const QString& condition, const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* BuildHoldings();
    QWidget* BuildGrowth();
    QWidget* BuildAttachments();
    QWidget* BuildUse();
    QWidget* BuildYearly();
    QWidget* TableAndChart(TPage page, QWidget* controls);
    void ReadColumns();
    TStatisticsRequest RequestFor(TPage page) const;
    void FiltersChanged();
    void PageChanged();
    void Arrived(TPage page, const TStatisticsResult& result);
    void ShowPage(TPage page);
    void DrawChart(TPage page);
    void UpdateButtons();
    QString FilterText() const;

    TQDTreeView* m_tree;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_dateColumn;
    QTabWidget* m_pages;
    QComboBox* m_grouping = nullptr;
    QComboBox* m_chartKind = nullptr;
    QComboBox* m_period = nullptr;
    QSpinBox* m_year = nullptr;
    std::array<QComboBox*, PageCount> m_figure{};
    std::array<QTableWidget*, PageCount> m_table{};
    std::array<QChartView*, PageCount> m_chart{};
    QTableWidget* m_useSummary = nullptr;
    QTableWidget* m_mostLent = nullptr;
    QTableWidget* m_useTable = nullptr;  // of the use page's, the one last clicked
    QPushButton* m_overdue = nullptr;
    QPushButton* m_refresh;
    QPushButton* m_stop;
    QPushButton* m_export;
    QPushButton* m_printTable;
    QPushButton* m_saveChart;
    QPushButton* m_printChart;
    QLabel* m_status;

    TStatisticsJob m_job;
    std::array<TStatisticsResult, PageCount> m_results;
    std::array<bool, PageCount> m_stale{};
    int m_running = -1;
    bool m_opened = false;
    QString m_attachmentFolder;
};
