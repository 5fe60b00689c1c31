#include "stats/StatisticsChart.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QFileInfo>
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
constexpr int LabelledSlices = 12;
// More categories than this are written up the axis.
constexpr int LevelCategories = 12;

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
        double sum = 0;
        for (const double value : values) {
            sum += value;
        }
        for (int i = 0; i < categories.size(); ++i) {
            if (values[i] <= 0) {
                continue;
            }
            QPieSlice* slice = pie->append(categories[i], values[i]);
            slice->setLabel(QStringLiteral("%1 %2（%3%）")
                                .arg(categories[i], table.ValueText(rows[i], valueColumn))
                                .arg(sum > 0 ? 100.0 * values[i] / sum : 0.0, 0, 'f', 1));
            slice->setLabelFont(Sized(font, 9));
            slice->setLabelVisible(rows.size() <= LabelledSlices);
        }
        pie->setPieSize(0.62);
        chart->addSeries(pie);
        chart->legend()->setAlignment(Qt::AlignRight);
        return chart;
    }
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    axisX->setLabelsFont(Sized(font, 9));
    if (categories.size() > LevelCategories) {
        axisX->setLabelsAngle(-90);
    }
    auto* axisY = new QValueAxis;
    axisY->setLabelsFont(Sized(font, 9));
    axisY->setLabelFormat(table.decimals.value(valueColumn, 0) > 0 ? QStringLiteral("%.2f")
                                                                   : QStringLiteral("%.0f"));
    double top = 0;
    for (const double value : values) {
        top = std::max(top, value);
    }
    axisY->setRange(0, top > 0 ? top * 1.1 : 1);
    if (table.decimals.value(valueColumn, 0) == 0) {
        axisY->applyNiceNumbers();
    }
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    if (kind == TKind::Line) {
        auto* line = new QLineSeries;
        line->setName(series);
        line->setPointsVisible(categories.size() <= 60);
        for (int i = 0; i < values.size(); ++i) {
            line->append(i, values[i]);
        }
        chart->addSeries(line);
        line->attachAxis(axisX);
        line->attachAxis(axisY);
    } else {
        auto* set = new QBarSet(series);
        for (const double value : values) {
            set->append(value);
        }
        set->setLabelFont(Sized(font, 8));
        auto* bars = new QBarSeries;
        bars->append(set);
        bars->setLabelsVisible(categories.size() <= LevelCategories);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        chart->addSeries(bars);
        bars->attachAxis(axisX);
        bars->attachAxis(axisY);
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
