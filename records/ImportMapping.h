#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "data/dataset/QueryResult.h"
#include "data/engine/ReadResult.h"

// Which register a spreadsheet feeds: the intake staging of volumes or the
// items of one volume.
enum class TImportTarget { Volumes, Items };

// One imported column: the spreadsheet's column name and the table column it
// fills.
struct TImportPair {
    QString ExcelName;
    QString FieldName;
    bool operator==(const TImportPair&) const = default;
};

// The stored pairing of spreadsheet columns to table columns, one list per
// target, shared by every import of that kind.
class TImportMapping {
public:
    explicit TImportMapping(TImportTarget target) : m_target(target) {}

    // The stored pairs in their order, those naming a column that is no
    // longer defined left out; or why they cannot be read.
    TRead<QList<TImportPair>> Load() const;
    // Replaces the stored pairs. Done, or refused with the message to show;
    // a refused save keeps the pairs stored before.
    TQueryResult Save(const QList<TImportPair>& pairs) const;

    // The defined columns offered for importing, display name and column in
    // definition order (the looked-up type name is never imported); or why
    // they cannot be read.
    TRead<QList<QPair<QString, QString>>> Candidates() const;

    // The spreadsheet column feeding each table column: for every sheet
    // column, the first pair whose name matches it once both are trimmed.
    // Entry i is the table column for sheet column i, or empty.
    static QStringList ColumnTargets(const QList<TImportPair>& pairs, const QStringList& sheetColumns);

    QString MappingTable() const;
    QString DefinitionTable() const;

private:
    TImportTarget m_target;
};
