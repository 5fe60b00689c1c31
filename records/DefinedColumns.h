#pragma once

#include "data/dataset/QueryRules.h"

// The column descriptors of a definition table (SYS_ARCHIVE_FIELD_TABLE or
// SYS_ARCHIVE_DETAIL_FIELD_TABLE) in definition order: name, label, display
// width, kind from the field type and search kind, with the table alias the
// search conditions put before the column. No footers.
TFieldsDataArray DefinedColumns(const QString& definitionTable, const QString& alias = {});

// The captions and columns of the definitions offered for sorting, in
// definition order.
QList<QPair<QString, QString>> SortCandidatesOf(const QString& definitionTable);

// "String" → text, "Integer" and "Float" → number, "Date" → date.
TValueKind KindOfFieldType(const QString& fieldType);
