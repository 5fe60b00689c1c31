#pragma once

#include <optional>

#include <QDate>
#include <QString>
#include <QVariant>

#include "data/engine/SchemaCatalogue.h"

// Values as users type them and as lists show them: the one place that reads
// a typed date or number and the one place that writes a number for display.
namespace TFieldValues {

bool IsEmpty(const QVariant& value);

// 2015-3-5, 2015/03/05, 2015.3.5, 20150305 and 15-3-5 (two-digit years from 70
// are 19xx, below 70 20xx); invalid otherwise.
QDate ParseDate(const QString& input);

// The stored form of a date, yyyy-MM-dd; empty for an invalid date.
QString DateText(const QDate& date);

// A plain decimal number, surrounding blanks ignored; nothing for anything else.
std::optional<double> ParseNumber(const QString& input);

// A number as lists, fields and footers show it: up to eight decimals, no
// trailing zeros, never "-0".
QString NumberText(double value);

// The text of a column's value for display: numbers of number columns through
// NumberText, everything else as it is.
QString DisplayText(TFieldKind kind, const QVariant& value);

// The value in the form the column stores: dates as yyyy-MM-dd, numbers as
// numbers, flags as "是"/"否", empty as a typed null. A value that cannot be
// converted is returned as it came, for the width and kind checks to refuse.
QVariant StorageValue(TFieldKind kind, const QVariant& value);

// Statement text of a value: empty for null.
QString LiteralText(const QVariant& value);

}  // namespace TFieldValues
