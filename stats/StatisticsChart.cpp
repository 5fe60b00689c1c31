#include "stats/StatisticsChart.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QLineSeries>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QSaveFile>
#include <QValueAxis>

#include "data/FileSync.h"

namespace {

// A pie with more slices than this has no labels beside them: they would
// run over each other; the legend names them.
constexpr int LabelledSlices = 10;
// More bars than this have no figures beside them.
constexpr int LevelCategories = 12;
// The most names under a line.
constexpr int LineLabels = 8;

QFont Sized(const QFont& font, double points, bool bold = false) {
    QFont sized(font);
    sized.setPointSizeF(points);
    sized.setBold(bold);
    return sized;
}

}  // namespace

QChart* TStatisticsChart::Build(const TStatisticsTable& table, int valueColumn, TKind kind,
                                const QString& title, const QFont& font) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setTitleFont(Sized(font, 13, true));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setFont(Sized(font, 9));
    chart->setMargins(QMargins(6, 6, 6, 6));
    const QList<int> rows = table.ChartedRows();
    if (rows.isEmpty() || valueColumn < 0 || valueColumn >= table.ValueColumns()) {
        chart->legend()->hide();
        return chart;
    }
    const QString series = table.captions.value(table.textColumns + valueColumn);
    QStringList categories;
    QList<double> values;
    for (const int row : rows) {
        // The most lent volumes are named by their titles.
        categories.append(table.rows[row].texts.value(table.textColumns > 1 ? 1 : 0));
        const double value = table.rows[row].values.value(valueColumn);
        values.append(std::isnan(value) ? 0.0 : value);
    }
    if (kind == TKind::Pie) {
        auto* pie = new QPieSeries;
        const bool labelled = rows.size() <= LabelledSlices;
        double sum = 0;
        for (const double value : values) {
            sum += value;
        }
        for (int i = 0; i < categories.size(); ++i) {
            if (values[i] <= 0) {
                continue;
            }
            // Named beside the slice with its share when there is room for
            // it; otherwise by name in the legend.
            QPieSlice* slice = pie->append(categories[i], values[i]);
            if (labelled) {
                slice->setLabel(QStringLiteral("%1 %2%")
                                    .arg(categories[i])
                                    .arg(sum > 0 ? 100.0 * values[i] / sum : 0.0, 0, 'f', 1));
            }
            slice->setLabelFont(Sized(font, 9));
            slice->setLabelVisible(labelled);
            slice->setLabelArmLengthFactor(0.1);
        }
        pie->setPieSize(0.6);
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignBottom);
        chart->legend()->setVisible(!labelled);
        return chart;
    }
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->setLabelsFont(Sized(font, 9));
    auto* valueAxis = new QValueAxis;
    valueAxis->setLabelsFont(Sized(font, 9));
    const bool whole = table.decimals.value(valueColumn, 0) == 0;
    valueAxis->setLabelFormat(whole ? QStringLiteral("%.0f") : QStringLiteral("%.2f"));
    double top = 0;
    for (const double value : values) {
        top = std::max(top, value);
    }
    valueAxis->setRange(0, top > 0 ? top * 1.15 : 1);
    if (whole) {
        valueAxis->applyNiceNumbers();
    }
    if (kind == TKind::Line) {
        // Months of many years would crowd the axis: a name at every so
        // many points, at most LineLabels of them.
        auto* pointAxis = new QCategoryAxis;
        pointAxis->setLabelsFont(Sized(font, 9));
        pointAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        const auto count = static_cast<int>(categories.size());
        const int step = std::max(1, (count + LineLabels - 1) / LineLabels);
        for (int i = 0; i < count; i += step) {
            pointAxis->append(categories[i], i);
        }
        // Half a point of room at either end, so that the first and last
        // names show in full.
        pointAxis->setRange(-0.5, count - 0.5);
        delete categoryAxis;
        chart->addAxis(pointAxis, Qt::AlignBottom);
        chart->addAxis(valueAxis, Qt::AlignLeft);
        auto* line = new QLineSeries;
        line->setName(series);
        line->setPointsVisible(count <= 60);
        for (int i = 0; i < values.size(); ++i) {
            line->append(i, values[i]);
        }
        chart->addSeries(line);
        line->attachAxis(pointAxis);
        line->attachAxis(valueAxis);
    } else {
        // Bars lie across, so that the names of types and values read in
        // full beside them; the first line of the table at the top.
        QStringList reversed;
        auto* set = new QBarSet(series);
        for (qsizetype i = categories.size() - 1; i >= 0; --i) {
            reversed.append(categories[i]);
            set->append(values[i]);
        }
        categoryAxis->append(reversed);
        set->setLabelFont(Sized(font, 8));
        set->setLabelColor(Qt::black);
        auto* bars = new QHorizontalBarSeries;
        bars->append(set);
        bars->setLabelsVisible(categories.size() <= 3 * LevelCategories);
        bars->setLabelsFormat(QStringLiteral("@value"));
        // Counts in the millions in full, not as 1e+06.
        bars->setLabelsPrecision(12);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        chart->addAxis(categoryAxis, Qt::AlignLeft);
        chart->addAxis(valueAxis, Qt::AlignBottom);
        chart->addSeries(bars);
        bars->attachAxis(categoryAxis);
        bars->attachAxis(valueAxis);
    }
    chart->legend()->setAlignment(Qt::AlignTop);
    return chart;
}

QString TStatisticsChart::SavePng(QChartView& view, const QString& file) {
    const QPixmap picture = view.grab();
    QSaveFile out(file);
    if (picture.isNull() || !out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit()) {
        return QStringLiteral("图表不能保存到：") + file;
    }
    QDFun::SyncFolder(QFileInfo(file).absolutePath());
    return {};
}

QString TStatisticsChart::Paint(QChartView& view, QPagedPaintDevice& device, const QString& organisation) {
    QPainter painter;
    if (!painter.begin(&device)) {
        return QStringLiteral("打印机不能打印");
    }
    const QRect page = painter.viewport();
    const int margin = page.width() / 20;
    QRect area = page.adjusted(margin, margin, -margin, -margin);
    QFont font = view.chart()->titleFont();
    font.setPointSizeF(10);
    painter.setFont(font);
    const QString stamp = organisation + QStringLiteral("    打印日期：") +
                          QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QRect line = painter.boundingRect(area, Qt::AlignLeft | Qt::AlignTop, stamp);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, stamp);
    area.setTop(line.bottom() + margin / 2);
    // The chart keeps the shape it has on the screen, as large as the page allows.
    const QSizeF shown = view.size();
    const double scale = std::min(area.width() / shown.width(), area.height() / shown.height());
    const QRectF target(area.topLeft(), shown * scale);
    view.render(&painter, target, view.rect());
    painter.end();
    return {};
}
