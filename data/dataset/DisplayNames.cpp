#include "data/dataset/DisplayNames.h"

#include "data/engine/SqlHelpers.h"

QString ColumnDisplayName(const QString& definitionTable, const QString& field, const QString& fallback) {
    // The table name is the program's own, never what a user typed.
    // Only a heading: a definition that cannot be read shows the fallback.
    const QString name = ReadText(QStringLiteral("SELECT FIELD_DISPLAY_NAME FROM ") + definitionTable +
                                      QStringLiteral(" WHERE FIELD_NAME = ?"),
                                  {field})
                             .Value();
    return name.isEmpty() ? fallback : name;
}

int ColumnDisplayWidth(const QString& definitionTable, const QString& field, int fallback) {
    // Only a width: a definition that cannot be read shows the fallback.
    const int width =
        static_cast<int>(ReadNumber(QStringLiteral("SELECT FIELD_DISPLAY_WIDTH FROM ") + definitionTable +
                                        QStringLiteral(" WHERE FIELD_NAME = ?"),
                                    {field})
                             .Value());
    return width > 0 ? width : fallback;
}
