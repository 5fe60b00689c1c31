#include "data/dataset/DisplayNames.h"

#include "data/engine/SqlHelpers.h"

QString ColumnDisplayName(const QString& definitionTable, const QString& field, const QString& fallback) {
    // The table name is the program's own, never what a user typed.
    const QString name = ValueText(QStringLiteral("SELECT FIELD_DISPLAY_NAME FROM ") + definitionTable +
                                       QStringLiteral(" WHERE FIELD_NAME = ?"),
                                   {field});
    return name.isEmpty() ? fallback : name;
}

int ColumnDisplayWidth(const QString& definitionTable, const QString& field, int fallback) {
    const int width =
        static_cast<int>(ValueNumber(QStringLiteral("SELECT FIELD_DISPLAY_WIDTH FROM ") + definitionTable +
                                         QStringLiteral(" WHERE FIELD_NAME = ?"),
                                     {field}));
    return width > 0 ? width : fallback;
}
