#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

class TQDQuery;

// Copies a list's rows into a spreadsheet workbook (.xlsx). Opening the
// written file is the windows' part (framework/ExcelExport).
class TQDExcel {
public:
    struct TEntry {
        QString value;
        QString caption;
    };
    struct TResult {
        bool ok = false;
        QString
            message;  // the refusal or failure to show; on success, where the file is when nothing opened it
        QString file;
    };

    TQDQuery* DataSet = nullptr;
    // Rows held in memory, written when there is no data set: `RowFields`
    // names their values.
    QStringList RowFields;
    QList<QStringList> Rows;
    // Fields of the rows held in memory whose values are figures: written as
    // numbers a spreadsheet can add up (an empty value stays an empty cell).
    QStringList NumberFields;
    QString ReportName;
    bool ID = false;  // number the rows in a first column "序号"

    // columns: (field name, title). Writes a new workbook named after the
    // report in the temporary folder; `file` says where.
    TResult WriteTemporary(const QList<std::pair<QString, QString>>& columns,
                           const QList<TEntry>& header = {}, const QList<TEntry>& footer = {});
    TResult Write(const QString& file, const QList<std::pair<QString, QString>>& columns,
                  const QList<TEntry>& header = {}, const QList<TEntry>& footer = {});

    // Whether a text keeps its digits as text (long codes, numbers with leading zeros).
    static bool KeepsAsText(const QString& text);
};
