/*
 * Builds the rules, columns and statements for the list of items under one volume in
 * QD_ARCHIVE_DETAIL_TABLE. Rules gives each new item a time-stamped record key and, with automatic
 * numbering, a counter number scoped to its volume. It also adds checks that neither the number
 * within the volume nor the record key already exists. Columns takes the defined item columns with
 * their footers and appends the audit and fixed key columns; Configure puts the table, update
 * object and rules onto a query.
 */
#include "records/ItemRules.h"

#include "data/AuditStamps.h"
#include "data/dataset/DisplayNames.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "records/DefinedColumns.h"

namespace {

const QString kItems = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
const QString kDefinitions = QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE");

// A uniqueness check: the prefix selects the given column from the items table, and MustBeAbsent
// makes any match an error shown with the message.
TCheckData KeyCheck(const QString& selected, const QString& message) {
    TCheckData check;
    check.Message = message;
    check.SelectPrefix =
        QStringLiteral("SELECT ") + selected + QStringLiteral(" FROM QD_ARCHIVE_DETAIL_TABLE WHERE ");
    check.MustBeAbsent = true;
    return check;
}

}  // namespace

TRuleSet TItemRules::Rules(const QString& volumeId, bool autoNumbering, bool newRow) {
    TRuleSet rules;
    rules.FieldsData = Columns();

    TInsertData key;
    key.FieldName = QStringLiteral("DETAIL_RECORD_ID");
    key.Kind = TInsertKind::TimeStamp;
    key.Prefix = QStringLiteral("C");
    key.Length = 12;
    rules.InsertData = {key};
    rules.Stamped = true;
    // The quoted volume id is shared by the counter and the number check, so numbering and
    // duplicates are both counted within one volume.
    const QString scope = QStringLiteral("ARCHIVE_RECORD_ID = ") + QuotedStr(volumeId);
    if (autoNumbering) {
        TInsertData number;
        number.FieldName = QStringLiteral("DETAIL_ARCHIVE_ID");
        number.FieldCaption = ColumnDisplayName(kDefinitions, number.FieldName, QStringLiteral("资料编号"));
        number.Kind = TInsertKind::Counter;
        number.Length = 4;
        // The counter runs only over rows of this volume, so each volume numbers its items on its
        // own.
        number.Condition = scope;
        rules.InsertData.append(number);
    }

    TCheckData number = KeyCheck(
        QStringLiteral("DETAIL_ARCHIVE_ID"),
        ColumnDisplayName(kDefinitions, QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("资料编号")) +
            QStringLiteral("重复"));
    // The number is matched together with the volume id, so the same number under another volume
    // does not count as a duplicate.
    number.Fields[0] = {QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"), {}, {}, {}};
    number.Fields[1] = {QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("DETAIL_ARCHIVE_ID"), {}, {}, {}};
    number.TriggerField = QStringLiteral("DETAIL_ARCHIVE_ID");
    number.ExtraCondition = QStringLiteral(" AND ") + scope;
    // The number is checked within a batch only under automatic numbering, and NoRegenerate is
    // false only for a new row under automatic numbering.
    number.CheckInBatch = autoNumbering;
    number.NoRegenerate = !(newRow && autoNumbering);
    TCheckData record = KeyCheck(QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("纪录编号重复"));
    record.Fields[0] = {QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("DETAIL_RECORD_ID"), {}, {}, {}};
    record.TriggerField = QStringLiteral("DETAIL_RECORD_ID");
    // The record key check is always marked NoRegenerate.
    record.NoRegenerate = true;
    rules.CheckData = {number, record};
    return rules;
}

TFieldsDataArray TItemRules::Columns() {
    TFieldsDataArray columns;
    // The number column gets a footer caption, the name column a count, and every other numeric
    // column a sum; the rest get no footer.
    for (TFieldsData column : DefinedColumns(kDefinitions)) {
        if (column.FieldName == QLatin1String("DETAIL_ARCHIVE_ID")) {
            column.FooterKind = QStringLiteral("合计");
        } else if (column.FieldName == QLatin1String("DETAIL_ARCHIVE_NAME")) {
            column.FooterKind = QStringLiteral("@Count");
        } else if (column.Kind == TValueKind::Number) {
            column.FooterKind = QStringLiteral("@Sum");
        }
        columns.append(column);
    }
    // Audit and key columns follow all the defined ones, so they come after them in the list.
    columns.append(TAuditStamps::ListColumns());
    columns.append(FixedColumn(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"),
                               TValueKind::Text, -2));
    columns.append(
        FixedColumn(QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("记录编号"), TValueKind::Text, -2));
    return columns;
}

QList<QPair<QString, QString>> TItemRules::SortCandidates() {
    return SortCandidatesOf(kDefinitions);
}

void TItemRules::Configure(TQDQuery& list, const QString& volumeId, bool autoNumbering) {
    list.SetTableName(kItems, false);
    list.SqlType = ProgramSqlType();
    list.UpdateObject = TQDUpdateSql::ForTable(kItems);
    // Configure always passes newRow as true, whatever the row is.
    list.SetRules(Rules(volumeId, autoNumbering, true));
}

QString TItemRules::ListStatement(const QString& volumeId, const QString& order) {
    // The order is appended after a space as given, so it must be a whole clause or empty.
    return QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = ") +
           QuotedStr(volumeId) + QLatin1Char(' ') + order;
}

QString TItemRules::TitleLine(const QString& archiveId, const QString& archiveName) {
    const QString volumes = QStringLiteral("SYS_ARCHIVE_FIELD_TABLE");
    QString line = ColumnDisplayName(volumes, QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号")) +
                   QStringLiteral(": ") + archiveId;
    const QString nameLabel = ColumnDisplayName(volumes, QStringLiteral("ARCHIVE_NAME"), {});
    // The name part appears only when the volume definitions give ARCHIVE_NAME a label, since its
    // fallback is empty.
    if (!nameLabel.isEmpty()) {
        line += QStringLiteral("  ") + nameLabel + QStringLiteral(": ") + archiveName;
    }
    return line;
}
