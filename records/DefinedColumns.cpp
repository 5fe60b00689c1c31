#include "records/DefinedColumns.h"

#include <QPair>
#include <QtSql/QSqlQuery>

#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"

TValueKind KindOfFieldType(const QString& fieldType) {
    if (fieldType == QLatin1String("Integer") || fieldType == QLatin1String("Float")) {
        return TValueKind::Number;
    }
    return fieldType == QLatin1String("Date") ? TValueKind::Date : TValueKind::Text;
}

TFieldsDataArray DefinedColumns(const QString& definitionTable, const QString& alias) {
    TFieldsDataArray columns;
    // The table name is the program's own. Definitions that cannot be read
    // give no defined columns: the list then shows its fixed ones, and the
    // list's own read of the same database says what is wrong.
    TRead<QSqlQuery> definitions =
        ReadQuery(QStringLiteral("SELECT FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE,FIELD_DISPLAY_WIDTH,"
                                 "FIELD_FIND_TYPE FROM ") +
                  definitionTable + OrderClause(QStringLiteral("FIELD_ORDER")));
    while (definitions && definitions->next()) {
        TFieldsData column =
            FixedColumn(definitions->value(0).toString(), definitions->value(1).toString(),
                        KindOfFieldType(definitions->value(2).toString()), definitions->value(3).toInt());
        column.SearchKind = definitions->value(4).toString();
        column.TablePrefix = alias;
        columns.append(column);
    }
    return columns;
}

QList<QPair<QString, QString>> SortCandidatesOf(const QString& definitionTable) {
    QList<QPair<QString, QString>> candidates;
    // Only offered for choosing an order: none when they cannot be read.
    TRead<QSqlQuery> definitions = ReadQuery(
        QStringLiteral("SELECT FIELD_DISPLAY_NAME,FIELD_NAME FROM ") + definitionTable +
        QStringLiteral(" WHERE FIELD_ORDER_TYPE = '是'") + OrderClause(QStringLiteral("FIELD_ORDER")));
    while (definitions && definitions->next()) {
        candidates.append({definitions->value(0).toString(), definitions->value(1).toString()});
    }
    return candidates;
}
