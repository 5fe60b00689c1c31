/*
 * Builds what an attachment list's dataset needs for one kind and owner: the rule set, the column
 * descriptors and the list statement. Configure points the query at the kind's table and hands it
 * Rules, which takes its columns from Columns. ListStatement is not applied by Configure, so a
 * caller sets the SQL afterwards. The owner id goes into both the order counter's condition and
 * the statement's WHERE clause, so the rules and the list cover the same owner's rows.
 */
#include "attachments/AttachmentRules.h"

#include "data/AuditStamps.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"
#include "records/DefinedColumns.h"

// The owner id reaches the rules only through the order counter's condition, so rules made for one
// owner must be rebuilt when the list moves to another owner.
TRuleSet TAttachmentRules::Rules(const TAttachmentKind& kind, const QString& ownerId) {
    TRuleSet rules;
    rules.FieldsData = Columns(kind);
    TInsertData key;
    key.FieldName = kind.idColumn;
    key.Kind = TInsertKind::TimeStamp;
    key.Prefix = kind.prefix;
    key.Length = 12;
    TInsertData order;
    order.FieldName = kind.orderColumn;
    order.FieldCaption = QStringLiteral("序号");
    order.Kind = TInsertKind::Counter;
    // The counter is limited to this owner's rows, so each owner's attachments are numbered on
    // their own.
    order.Condition = kind.ownerKey + QStringLiteral(" = ") + QuotedStr(ownerId);
    rules.InsertData = {key, order};
    rules.Stamped = true;
    TCheckData record;
    record.Fields[0] = {kind.idColumn, kind.idColumn, {}, {}, {}};
    record.Message = QStringLiteral("纪录编号重复");
    record.TriggerField = kind.idColumn;
    // The statement stops at WHERE. With MustBeAbsent set, a row found for the record id is a
    // duplicate and is reported with Message.
    record.SelectPrefix = QStringLiteral("SELECT ") + kind.idColumn + QStringLiteral(" FROM ") + kind.table +
                          QStringLiteral(" WHERE ");
    record.MustBeAbsent = true;
    rules.CheckData = {record};
    return rules;
}

TFieldsDataArray TAttachmentRules::Columns(const TAttachmentKind& kind) {
    TFieldsData title =
        FixedColumn(kind.titleColumn, kind.picture ? QStringLiteral("图片名称") : QStringLiteral("文件名称"),
                    TValueKind::Text, 40);
    TFieldsData note = FixedColumn(QStringLiteral("NOTE"), QStringLiteral("备注"), TValueKind::Text, 40);
    note.SearchKind = QStringLiteral("T");
    TFieldsData order = FixedColumn(kind.orderColumn, QStringLiteral("序号"), TValueKind::Number);
    // Pictures show the order column first; files show title, note, then order.
    TFieldsDataArray columns =
        kind.picture ? TFieldsDataArray{order, title, note} : TFieldsDataArray{title, note, order};
    columns.append(TAuditStamps::ListColumns());
    // The owner key and the record id come last, after the audit stamp columns.
    columns.append(FixedColumn(kind.ownerKey, kind.ownerKey, TValueKind::Text, -2));
    columns.append(FixedColumn(kind.idColumn, QStringLiteral("纪录编号"), TValueKind::Text, -2));
    return columns;
}

void TAttachmentRules::Configure(TQDQuery& list, const TAttachmentKind& kind, const QString& ownerId) {
    list.SetTableName(kind.table, false);
    list.SqlType = ProgramSqlType();
    list.UpdateObject = TQDUpdateSql::ForTable(kind.table);
    list.SetRules(Rules(kind, ownerId));
}

QString TAttachmentRules::ListStatement(const TAttachmentKind& kind, const QString& ownerId) {
    // Only this owner's rows, sorted by the kind's order column through OrderClause.
    return QStringLiteral("SELECT * FROM ") + kind.table + QStringLiteral(" WHERE ") + kind.ownerKey +
           QStringLiteral(" = ") + QuotedStr(ownerId) + OrderClause(kind.orderColumn);
}
