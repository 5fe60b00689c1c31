#pragma once

#include <QString>

// The name under which a generic column is shown, read from its definition
// table (SYS_ARCHIVE_FIELD_TABLE or SYS_ARCHIVE_DETAIL_FIELD_TABLE) each time,
// so a column renamed in the definitions is seen at once; the fallback when
// the column has no definition.
QString ColumnDisplayName(const QString& definitionTable, const QString& field, const QString& fallback);
// The width in characters a generic column is shown with, read the same way;
// the fallback when the column has no definition or no width.
int ColumnDisplayWidth(const QString& definitionTable, const QString& field, int fallback);
