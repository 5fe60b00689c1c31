/*
 * Builds and fills the fixed list reports. Template lays out a page in code and serializes it: a
 * title line, an organisation and print-date line, a ruled caption line, a ruled data line of
 * field references and a page-number footer. Form loads that template into a run-time, binds the
 * rows as the default data set and the organisation as a variable, then forms the pages.
 * TRowsDataSet serves those rows as text, by row number and by case-insensitive field name.
 */
#include "reports/ListReport.h"

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"

// The row is stored even when it is out of range; the result only says whether the row exists, and
// DisplayText then answers empty text.
bool TRowsDataSet::MoveTo(int row) {
    m_row = row;
    return row >= 0 && row < m_rows.size();
}

QString TRowsDataSet::DisplayText(const QString& field) {
    qsizetype column = -1;
    // The first field that matches, ignoring case, wins; the loop stops once column is set.
    for (qsizetype i = 0; i < m_fields.size() && column < 0; ++i) {
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0) {
            column = i;
        }
    }
    // A row shorter than the field list also yields empty text, since QList::value returns a
    // default value past the end.
    return m_row >= 0 && m_row < m_rows.size() && column >= 0 ? m_rows[m_row].value(column) : QString();
}

QByteArray TListReport::Template(const QString& title, const QList<TColumn>& columns) {
    TReportPage page;
    const QString keyword(TReportRunTime::Keyword);
    // Every line spans the printable width between the left and right margins.
    const int span = page.PageWidth - page.LeftMargin - page.RightMargin;
    const auto addLine = [&](const QList<int>& widths, const QStringList& texts, bool ruled, bool bold) {
        TReportLine* line = page.AddLine(static_cast<int>(widths.size()));
        int used = 0;
        for (int i = 0; i < line->CellCount(); ++i) {
            TReportCell* cell = line->Cell(i);
            // Every cell but the last takes its given width unless that width is zero, and the
            // last cell always takes what is left of the span; for the stamp line {380, 90, 0} the
            // third cell gets span - 470.
            cell->Width = i + 1 < line->CellCount() && widths[i] > 0 ? widths[i] : span - used;
            used += cell->Width;
            cell->Text = texts.value(i);
            cell->LeftLine = cell->TopLine = cell->RightLine = cell->BottomLine = ruled;
            cell->Font.weight = bold ? 700 : 400;
        }
        return line;
    };
    TReportLine* heading = addLine({0}, {title}, false, true);
    heading->Cell(0)->HorzAlign = 1;
    heading->Cell(0)->Font.height = -26;
    heading->Cell(0)->Font.SetFaceName(QStringLiteral("黑体"));
    heading->DragHeight = 50;
    // The keyword prefix marks values the run-time fills in: the organisation variable, which Form
    // sets under this same name, and the print date.
    TReportLine* stamp = addLine(
        {380, 90, 0},
        {keyword + QStringLiteral("单位名称"), QStringLiteral("打印日期:"), keyword + QStringLiteral("DATE")},
        false, false);
    stamp->Cell(1)->HorzAlign = 2;
    QList<int> widths;
    QStringList captions, fields;
    for (const TColumn& column : columns) {
        widths << column.width;
        captions << column.caption;
        // Each data cell names its column's field with the "#." prefix, and the data line uses the
        // same widths as the caption line.
        fields << QStringLiteral("#.") + column.field;
    }
    TReportLine* header = addLine(widths, captions, true, true);
    for (int i = 0; i < header->CellCount(); ++i) {
        header->Cell(i)->HorzAlign = 1;
        header->Cell(i)->BackColor = 0x00F0F0F0;
    }
    addLine(widths, fields, true, false);
    TReportLine* footer = addLine({0}, {keyword + QStringLiteral("PAGENUM/")}, false, false);
    footer->Cell(0)->HorzAlign = 1;
    page.PaperSize = 9;
    page.Orientation = 1;
    page.Layout();
    // Captions come from the field definitions and may hold any character.
    return TReportStream::SaveFilled(page);
}

TReportRunTime::TResult TListReport::Form(TReportRunTime& runtime, const QString& title,
                                          const QList<TColumn>& columns, TReportDataSet& rows,
                                          const QString& organisation) {
    // With no rows nothing is loaded into the run-time, and only the message comes back.
    if (rows.RowCount() == 0) {
        TReportRunTime::TResult empty;
        empty.message = QStringLiteral("没有数据");
        return empty;
    }
    // The template is loaded first, then the data set and the variable are bound, and Form runs
    // last over all of them.
    runtime.LoadTemplate(Template(title, columns));
    runtime.SetDefaultDataSet(&rows);
    runtime.SetVariable(QStringLiteral("单位名称"), organisation);
    return runtime.Form();
}
