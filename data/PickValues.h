#pragma once

#include <QString>
#include <QStringList>

#include "data/engine/ReadResult.h"

class TQDQuery;

// The pick-list values kept for a column (names and the twelve text fields
// of volumes and items each have a table of their own).
namespace PickValues {
// The table that keeps a column's values, empty when the column has none.
QString TableOf(const QString& column);
// The values containing what was typed, in order.
TRead<QStringList> Matching(const QString& column, const QString& typed);

// The value list kept in a table: the value and its stamps written, a value
// entered twice refused with "<name>重复".
void Configure(TQDQuery& list, const QString& column, const QString& displayName, const QString& table);
// The statement listing a table's values in order: every value, or those
// containing what was typed.
QString ListStatement(const QString& table, const QString& column, const QString& typed = {});
}  // namespace PickValues
