#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include "data/formats/QDExcel.h"
#include "data/statistics/StatisticsTable.h"
#include "reports/ListReport.h"

// A statistics table as the list report prints it and as a workbook keeps
// it: its columns named C0, C1 …, the text columns as text and the figures
// as numbers.
class TStatisticsExport {
public:
    static QStringList Fields(const TStatisticsTable& table);
    static QStringList NumberFields(const TStatisticsTable& table);
    static QList<std::pair<QString, QString>> Columns(const TStatisticsTable& table);
    // The list report's columns: the first text column takes what the
    // others leave.
    static QList<TListReport::TColumn> ReportColumns(const TStatisticsTable& table);
    // Writes the table with its title over it into a new workbook.
    static TQDExcel::TResult Save(const TStatisticsTable& table, const QString& file);
};
