/*
 * Adapts a list query to the report run-time's data-set interface. Each value is read by a stored
 * row number, so the query's own position is never moved. FormFromLists binds such adapters to a
 * run-time and then forms the report.
 */
#include "reports/QueryDataSet.h"

#include <algorithm>

#include "data/dataset/QDQuery.h"

// RecNo may be negative when there is no current row; the start is clamped to row 0.
TQueryDataSet::TQueryDataSet(TQDQuery& query) : m_query(query), m_row(std::max(0, query.RecNo())) {}

int TQueryDataSet::RowCount() {
    return m_query.RecordCount();
}

bool TQueryDataSet::MoveTo(int row) {
    // The row is kept even when the query has none there; later reads go to RowValue and RowText
    // with that number.
    m_row = row;
    return m_query.HasRow(row);
}

bool TQueryDataSet::HasField(const QString& field) {
    return m_query.HasField(field);
}

bool TQueryDataSet::IsNumeric(const QString& field) {
    const int index = m_query.FieldIndex(field);
    if (index < 0) {
        return false;
    }
    const TFieldKind kind = m_query.Field(index).kind;
    // Only float and integer fields count as numeric.
    return kind == TFieldKind::Float || kind == TFieldKind::Integer;
}

QVariant TQueryDataSet::Value(const QString& field) {
    const int index = m_query.FieldIndex(field);
    return index < 0 ? QVariant() : m_query.RowValue(m_row, index);
}

QString TQueryDataSet::DisplayText(const QString& field) {
    const int index = m_query.FieldIndex(field);
    return index < 0 ? QString() : m_query.RowText(m_row, index);
}

TReportRunTime::TResult FormFromLists(TReportRunTime& runtime, TQDQuery* list,
                                      const QList<std::pair<QString, TQDQuery*>>& named,
                                      std::vector<std::unique_ptr<TQueryDataSet>>& keep) {
    if (list) {
        // The data sets live in keep and the run-time holds raw pointers to them. Each one sits on
        // the heap, so growing keep leaves earlier pointers valid. Null queries are skipped.
        keep.push_back(std::make_unique<TQueryDataSet>(*list));
        runtime.SetDefaultDataSet(keep.back().get());
    }
    for (const auto& [name, query] : named) {
        if (query) {
            keep.push_back(std::make_unique<TQueryDataSet>(*query));
            runtime.SetDataSet(name, keep.back().get());
        }
    }
    return runtime.Form();
}
