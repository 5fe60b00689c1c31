#pragma once

#include <QString>
#include <QStringList>

#include "data/engine/ReadResult.h"

// The pick-list values kept for a column (names and the twelve text fields
// of volumes and items each have a table of their own).
namespace PickValues {
// The table that keeps a column's values, empty when the column has none.
QString TableOf(const QString& column);
// The values containing what was typed, in order.
TRead<QStringList> Matching(const QString& column, const QString& typed);
}  // namespace PickValues
