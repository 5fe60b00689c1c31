/*
 * Turns the one-letter codes that windows write into rules into value and insert kinds, and builds
 * or adjusts column descriptors; WithSourceTable changes a copy and returns it.
 */
#include "data/dataset/QueryRules.h"

TValueKind ParseValueKind(const QString& code) {
    if (code.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) {
        return TValueKind::Number;
    }
    if (code.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0) {
        return TValueKind::Date;
    }
    // Any other code falls back to text, including an empty one or a longer word such as "NUM",
    // since the whole string is compared.
    return TValueKind::Text;
}

TInsertKind ParseInsertKind(const QString& code) {
    // An empty or multi-letter code is unknown, so "CC" gives None rather than Counter.
    if (code.size() != 1) {
        return TInsertKind::None;
    }
    // The letter is upper-cased first, so "y" and "Y" both give YearCounter.
    switch (code.at(0).toUpper().unicode()) {
        case 'A':
            return TInsertKind::Value;
        case 'L':
            return TInsertKind::Flag;
        case 'B':
            return TInsertKind::FromDataSet;
        case 'T':
            return TInsertKind::TimeStamp;
        case 'C':
            return TInsertKind::Counter;
        case 'Y':
            return TInsertKind::YearCounter;
        case 'M':
            return TInsertKind::MonthCounter;
        case 'D':
            return TInsertKind::DayCounter;
        default:
            return TInsertKind::None;
    }
}

bool IsCounter(TInsertKind kind) {
    return kind == TInsertKind::Counter || kind == TInsertKind::YearCounter ||
           kind == TInsertKind::MonthCounter || kind == TInsertKind::DayCounter;
}

TFieldsData FixedColumn(const QString& field, const QString& label, TValueKind kind, int width) {
    TFieldsData column;
    column.FieldName = field;
    column.DisplayLabel = label;
    column.Kind = kind;
    column.DisplayWidth = width;
    return column;
}

TFieldsDataArray WithSourceTable(TFieldsDataArray fields, const QString& table, const QString& prefix) {
    for (TFieldsData& field : fields) {
        // With the default empty prefix, only descriptors whose TablePrefix is also empty are
        // marked.
        if (field.TablePrefix.compare(prefix, Qt::CaseInsensitive) == 0) {
            field.SourceTable = table;
        }
    }
    return fields;
}
