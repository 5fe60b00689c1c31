#pragma once

#include <QFont>
#include <QString>

#include "data/statistics/StatisticsTable.h"

class QChart;
class QChartView;
class QPagedPaintDevice;

// The charts of the statistics window, drawn with Qt Charts in the
// program's Chinese font: the lines of a table that it marks as charted,
// with one of its figure columns.
class TStatisticsChart {
public:
    enum class TKind { Bar, Pie, Line };

    // A new chart (the caller owns it); an empty chart with the title when
    // the table has nothing to draw.
    static QChart* Build(const TStatisticsTable& table, int valueColumn, TKind kind, const QString& title,
                         const QFont& font);
    // The chart as a picture file; the message when it could not be written.
    static QString SavePng(QChartView& view, const QString& file);
    // The chart on a page of its own under its title, the organisation and
    // the date; the message when it could not be drawn.
    static QString Paint(QChartView& view, QPagedPaintDevice& device, const QString& organisation);
};
