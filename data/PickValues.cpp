/*
 * Works with the pick-list tables that keep the values offered for a column. TableOf maps a column
 * to its table, and Matching reads the values that contain typed text. Configure and ListStatement
 * set up a TQDQuery that edits one table: Configure gives its write statements, a duplicate check
 * and its fields, and ListStatement gives the select it runs.
 */
#include "data/PickValues.h"

#include <QRegularExpression>
#include <QtSql/QSqlQuery>

#include "data/AuditStamps.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"

namespace PickValues {

QString TableOf(const QString& column) {
    // Only ARCHIVE_NAME, DETAIL_ARCHIVE_NAME and TEXT_FIELD1 to TEXT_FIELD12, with or without
    // DETAIL_, have a table, in any letter case. For example, detail_text_field7 gives
    // QD_DETAIL_TEXT_FIELD7_TABLE, and TEXT_FIELD13 gives an empty name.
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
        // A column without a table is not a failure: it simply offers no values.
        return QStringList();
    }
    // The column and table come from the list above, never from what was typed.
    const QString name = column.toUpper();
    TRead<QSqlQuery> rows = ReadQuery(
        QStringLiteral("SELECT ") + name + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
            TDialect::Like(MainEdition(), name, QStringLiteral("?")) + OrderClause(name),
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

void Configure(TQDQuery& list, const QString& column, const QString& displayName, const QString& table) {
    list.SqlType = MainEdition();
    list.SetTableName(table, false);
    // The value and the stamps are written; the dataset fills the stamps.
    QStringList written{column};
    const QStringList stamps = TAuditStamps::Columns();
    // One list, the value first and then the stamp columns in this order, gives the SET
    // assignments, the INSERT columns and their bound names, so the three stay aligned.
    written += {stamps[2], stamps[3], stamps[0], stamps[1]};
    QStringList assigned, bound;
    for (const QString& name : written) {
        assigned.append(name + QStringLiteral(" = :") + name);
        bound.append(QLatin1Char(':') + name);
    }
    list.UpdateObject.ModifySQL = QStringLiteral("UPDATE ") + table + QStringLiteral("\nSET\n  ") +
                                  assigned.join(QStringLiteral(",\n  ")) + QStringLiteral("\nWHERE\n  ") +
                                  column + QStringLiteral(" = :OLD_") + column;
    list.UpdateObject.InsertSQL = QStringLiteral("INSERT INTO ") + table + QStringLiteral("\n  (") +
                                  written.join(QStringLiteral(", ")) + QStringLiteral(")\nVALUES\n  (") +
                                  bound.join(QStringLiteral(", ")) + QLatin1Char(')');
    list.UpdateObject.DeleteSQL = QStringLiteral("DELETE FROM ") + table + QStringLiteral("\nWHERE\n  ") +
                                  column + QStringLiteral(" = :OLD_") + column;
    TCheckData duplicate;
    duplicate.Fields[0] = {column, column, {}, {}, TValueKind::Text};
    duplicate.Message = displayName + QStringLiteral("重复");
    duplicate.TriggerField = column;
    duplicate.SelectPrefix =
        QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ");
    duplicate.MustBeAbsent = true;
    duplicate.NoRegenerate = true;
    list.CheckData = {duplicate};
    list.Stamped = true;
    TFieldsData value;
    value.FieldName = column;
    value.DisplayLabel = displayName;
    value.DisplayWidth = 60;
    value.Required = true;
    list.FieldsData = {value};
    // Each stamp is taken by value, so changing Kind touches only this list's copy.
    for (TFieldsData stamp : TAuditStamps::ListColumns()) {
        stamp.Kind = TValueKind::Text;  // this list shows the stored text as it is
        list.FieldsData.append(stamp);
    }
}

QString ListStatement(const QString& table, const QString& column, const QString& typed) {
    QString statement = QStringLiteral("SELECT * FROM ") + table;
    if (!typed.isEmpty()) {
        statement +=
            QStringLiteral(" WHERE ") +
            TDialect::Like(MainEdition(), column, QuotedStr(QLatin1Char('%') + typed + QLatin1Char('%')));
    }
    return statement + OrderClause(column);
}

}  // namespace PickValues
