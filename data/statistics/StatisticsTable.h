#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One line of a statistics table: its text columns (a type, a year, a
// volume's number and title), its figures, and where it stands.
struct TStatisticsRow {
    QStringList texts;
    QList<double> values;
    // What the line stands for: a type's id, a year, a month as yyyy-MM, a
    // volume's record id; empty for a total or a line without one.
    QString key;
    // Depth in the type tree (0 for the first level shown): the indentation.
    int level = 0;
    bool total = false;
    // Drawn in the view's chart (the types of one level, not their subtotals).
    bool charted = false;
    // Decimal places of this line's figures where they differ from their
    // columns' (an average among counts); -1 for the columns'.
    int decimals = -1;
};

// A table as the statistics window shows, exports and prints it: text
// columns first, then the figures.
struct TStatisticsTable {
    QString title;
    QStringList captions;
    int textColumns = 1;
    // Decimal places of each figure column.
    QList<int> decimals;
    QList<TStatisticsRow> rows;

    int ValueColumns() const { return static_cast<int>(captions.size()) - textColumns; }
    // A figure as the table shows it: with its column's decimals.
    QString ValueText(int row, int valueColumn) const;
    // The text columns of a line; the first indented by its level.
    QString RowText(int row, int column) const;
    // Every cell as text, the first text column indented: for the list report.
    QList<QStringList> TextRows() const;
    // The rows of a figure column that the chart draws.
    QList<int> ChartedRows() const;
};
