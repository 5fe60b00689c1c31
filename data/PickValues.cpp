#include "data/PickValues.h"

#include <QRegularExpression>
#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"

namespace PickValues {

QString TableOf(const QString& column) {
    static const QRegularExpression text(QStringLiteral("^(DETAIL_)?TEXT_FIELD([1-9]|1[0-2])$"));
    const QString upper = column.toUpper();
    if (upper == QLatin1String("ARCHIVE_NAME") || upper == QLatin1String("DETAIL_ARCHIVE_NAME") ||
        text.match(upper).hasMatch()) {
        return QStringLiteral("QD_") + upper + QStringLiteral("_TABLE");
    }
    return {};
}

TRead<QStringList> Matching(const QString& column, const QString& typed) {
    const QString table = TableOf(column);
    if (table.isEmpty()) {
        return QStringList();
    }
    // The column and table come from the list above, never from what was typed.
    const QString name = column.toUpper();
    TRead<QSqlQuery> rows =
        ReadQuery(QStringLiteral("SELECT ") + name + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE ") + name + QStringLiteral(" LIKE ? ORDER BY ") + name,
                  {QLatin1Char('%') + typed + QLatin1Char('%')});
    if (!rows) {
        return TRead<QStringList>::Failed(rows.Failure());
    }
    QStringList values;
    while (rows->next()) {
        values.append(rows->value(0).toString());
    }
    return values;
}

}  // namespace PickValues
