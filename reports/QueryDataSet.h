#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QString>

#include "reports/ReportRunTime.h"

class TQDQuery;

// A list's query as a data set of the report run-time. Rows are read
// through the query's own paging; the current row of the list is left where
// it was.
class TQueryDataSet : public TReportDataSet {
public:
    // Starts on the list's current row: a master read for single values
    // shows the row the user is on.
    explicit TQueryDataSet(TQDQuery& query);
    int RowCount() override;
    bool MoveTo(int row) override;
    bool HasField(const QString& field) override;
    bool IsNumeric(const QString& field) override;
    QVariant Value(const QString& field) override;
    QString DisplayText(const QString& field) override;

private:
    TQDQuery& m_query;
    int m_row = 0;
};

// Binds a caller's lists to a loaded run-time (the default data set and the
// named ones, read by row number so that the lists stay where they are) and
// forms the report. `keep` holds the data sets as long as the pages are read.
TReportRunTime::TResult FormFromLists(TReportRunTime& runtime, TQDQuery* list,
                                      const QList<std::pair<QString, TQDQuery*>>& named,
                                      std::vector<std::unique_ptr<TQueryDataSet>>& keep);
