/*
 * Turns a table's rows into display text: figures in the C locale with fixed decimals, the first
 * text column indented by level, every cell of every row for the list report, and the rows the
 * chart draws. A cell out of range or a NaN figure gives empty text.
 */
#include "data/statistics/StatisticsTable.h"

#include <cmath>

#include <QLocale>

QString TStatisticsTable::ValueText(int row, int valueColumn) const {
    if (row < 0 || row >= rows.size() || valueColumn < 0 || valueColumn >= rows[row].values.size()) {
        return {};
    }
    const double value = rows[row].values[valueColumn];
    if (std::isnan(value)) {
        return {};
    }
    // A line's own decimals win over its column's, and a column with no entry in `decimals` gets
    // 0. E.g. line decimals -1 and column decimals {0, 2}: figure column 1 shows 3.14159 as 3.14.
    const int places = rows[row].decimals >= 0 ? rows[row].decimals : decimals.value(valueColumn, 0);
    return QLocale::c().toString(value, 'f', places);
}

QString TStatisticsTable::RowText(int row, int column) const {
    if (row < 0 || row >= rows.size()) {
        return {};
    }
    const QString text = rows[row].texts.value(column);
    // Two full-width blanks a level: the way the type list is indented.
    return column == 0 ? QString(2 * rows[row].level, QChar(0x3000)) + text : text;
}

QList<QStringList> TStatisticsTable::TextRows() const {
    QList<QStringList> lines;
    for (int r = 0; r < rows.size(); ++r) {
        QStringList line;
        for (int c = 0; c < textColumns; ++c) {
            line.append(RowText(r, c));
        }
        for (int v = 0; v < ValueColumns(); ++v) {
            line.append(ValueText(r, v));
        }
        lines.append(line);
    }
    return lines;
}

QList<int> TStatisticsTable::ChartedRows() const {
    QList<int> charted;
    for (int r = 0; r < rows.size(); ++r) {
        if (rows[r].charted) {
            charted.append(r);
        }
    }
    return charted;
}
