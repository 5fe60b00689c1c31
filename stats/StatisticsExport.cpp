/*
 * Turns a statistics table into the column lists that the list report and the workbook writer
 * take. Every caption gets a field named C followed by its position, so Fields, Columns and
 * ReportColumns line up column for column. NumberFields starts at the first figure column, so the
 * workbook keeps those as numbers and the rest as text. Save hands all of these, with the table's
 * text rows, to the workbook writer, with the title as the heading.
 */
#include "stats/StatisticsExport.h"

#include <algorithm>

namespace {

// Position 0 gives "C0" and position 3 gives "C3"; the report's rows and the workbook both look up
// their cells by these names.
QString Field(int column) {
    return QStringLiteral("C%1").arg(column);
}

}  // namespace

QStringList TStatisticsExport::Fields(const TStatisticsTable& table) {
    QStringList fields;
    for (int c = 0; c < table.captions.size(); ++c) {
        fields.append(Field(c));
    }
    return fields;
}

QStringList TStatisticsExport::NumberFields(const TStatisticsTable& table) {
    QStringList fields;
    // The text columns come first, so the figures run from textColumns to the end; with two text
    // columns and three figures this gives C2, C3 and C4.
    for (int c = table.textColumns; c < table.captions.size(); ++c) {
        fields.append(Field(c));
    }
    return fields;
}

QList<std::pair<QString, QString>> TStatisticsExport::Columns(const TStatisticsTable& table) {
    QList<std::pair<QString, QString>> columns;
    for (int c = 0; c < table.captions.size(); ++c) {
        columns.append({Field(c), table.captions[c]});
    }
    return columns;
}

QList<TListReport::TColumn> TStatisticsExport::ReportColumns(const TStatisticsTable& table) {
    // About the width of an A4 page between its margins, in report pixels.
    constexpr int Span = 650;
    const int figures = table.ValueColumns();
    const int figureWidth = figures >= 3 ? 110 : 150;
    // A type or a figure's name, or a volume's title after its number,
    // takes what the others leave; the yearly return's unit and line number
    // are short.
    const int titled = table.textColumns == 2 ? 1 : 0;
    QList<int> widths;
    for (int c = 0; c < table.textColumns; ++c) {
        // The titled column starts at 0 and is sized below. With three text columns, column 1 is
        // 80 and column 2 is 60. Any other count of text columns gives each untitled one 120.
        widths.append(c == titled ? 0 : (table.textColumns == 3 ? (c == 1 ? 80 : 60) : 120));
    }
    for (int v = 0; v < figures; ++v) {
        widths.append(figureWidth);
    }
    int used = 0;
    for (const int width : widths) {
        used += width;
    }
    // With two text columns and two figures, 120 + 0 + 150 + 150 = 420 is used, so the title
    // column gets 650 - 420 = 230; it never drops below 120, even when the other columns already
    // pass the span.
    widths[titled] = std::max(120, Span - used);
    QList<TListReport::TColumn> columns;
    for (int c = 0; c < table.captions.size(); ++c) {
        // The last column is always given 0, whatever was worked out for it; widths.value also
        // gives 0 for any caption beyond the text and figure columns counted above.
        columns.append({Field(c), table.captions[c], c + 1 == table.captions.size() ? 0 : widths.value(c)});
    }
    return columns;
}

TQDExcel::TResult TStatisticsExport::Save(const TStatisticsTable& table, const QString& file) {
    TQDExcel excel;
    excel.ReportName = table.title;
    excel.RowFields = Fields(table);
    excel.NumberFields = NumberFields(table);
    excel.Rows = table.TextRows();
    return excel.Write(file, Columns(table), {{table.title, QString()}});
}
