#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "reports/ReportRunTime.h"

// Rows held in memory, every value text: the data of the fixed list reports.
class TRowsDataSet : public TReportDataSet {
public:
    TRowsDataSet(QStringList fields, QList<QStringList> rows)
        : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
    int RowCount() override { return static_cast<int>(m_rows.size()); }
    bool MoveTo(int row) override;
    bool HasField(const QString& field) override { return m_fields.contains(field, Qt::CaseInsensitive); }
    bool IsNumeric(const QString&) override { return false; }
    QVariant Value(const QString& field) override { return DisplayText(field); }
    QString DisplayText(const QString& field) override;

private:
    QStringList m_fields;
    QList<QStringList> m_rows;
    int m_row = 0;
};

// The fixed list reports (the type list, the user list): an A4 page with
// the title, the organisation, the print date, the column captions, one
// line per row and "第 n/m 页" under every page.
class TListReport {
public:
    struct TColumn {
        QString field;
        QString caption;
        int width = 0;  // pixels; 0 for the last column: what is left
    };
    static QByteArray Template(const QString& title, const QList<TColumn>& columns);
    // Forms the report; the message to show when there is nothing to print.
    static TReportRunTime::TResult Form(TReportRunTime& runtime, const QString& title,
                                        const QList<TColumn>& columns, TReportDataSet& rows,
                                        const QString& organisation);
};
