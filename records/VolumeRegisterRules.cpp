/*
 * Builds what the volume register's list and editor need: the key and number fills, the duplicate
 * checks (partly read from the volume field definitions) and the columns. Rules puts Columns,
 * CheckData and InsertData together, then narrows the number's sequence and checks to the top type
 * or the own type according to the numbering scope. StagingRules starts from Rules and changes the
 * key prefix and the counting tables. Configure points a list at the volume table with the rules
 * for no type and a new row.
 */
#include "records/VolumeRegisterRules.h"

#include <QtSql/QSqlQuery>

#include "data/AuditStamps.h"
#include "data/QDGlobal.h"
#include "data/dataset/DisplayNames.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "records/DefinedColumns.h"

namespace {

// The volume table; StagingRules also names it as a second place where numbers are counted.
const QString kTable = QStringLiteral("QD_ARCHIVE_MASTER_TABLE");

// A check that a value of field is absent from the volume table; selected is the column the lookup
// returns, and the prefix ends in WHERE, so a condition must follow it. askOnly makes it a
// question the user may overrule rather than a refusal.
TCheckData Duplicate(const QString& selected, const QString& field, const QString& message, bool askOnly) {
    TCheckData check;
    check.Fields[0].FieldName = field;
    check.Fields[0].CheckColumn = field;
    check.Fields[0].ValueKind = TValueKind::Text;
    check.Message = message;
    check.TriggerField = field;
    check.SelectPrefix =
        QStringLiteral("SELECT ") + selected + QStringLiteral(" FROM QD_ARCHIVE_MASTER_TABLE WHERE ");
    check.MustBeAbsent = true;
    check.AskOnly = askOnly;
    return check;
}

QString DisplayName(const QString& field, const QString& fallback) {
    return ColumnDisplayName(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), field, fallback);
}

TFieldsData Column(const QString& field, const QString& label, TValueKind kind, int width = 0) {
    return FixedColumn(field, label, kind, width);
}

}  // namespace

// The key fill always comes first: a time stamp with prefix "A" and length 12, which StagingRules
// finds by field name to swap the prefix. The per-year number fill of length 10 is added only when
// the system numbers volumes.
TInsertDataArray TVolumeRegisterRules::InsertData(bool autoNumbering) {
    TInsertData key;
    key.FieldName = QStringLiteral("ARCHIVE_RECORD_ID");
    key.Kind = TInsertKind::TimeStamp;
    key.Prefix = QStringLiteral("A");
    key.Length = 12;
    TInsertDataArray rules{key};
    if (autoNumbering) {
        TInsertData number;
        number.FieldName = QStringLiteral("ARCHIVE_ID");
        number.FieldCaption = DisplayName(number.FieldName, QStringLiteral("档案编号"));
        number.Kind = TInsertKind::YearCounter;
        number.Length = 10;
        rules.append(number);
    }
    return rules;
}

// The checks come in order: the strict number check, the ask-only repeat checks, the key check
// last.
TCheckDataArray TVolumeRegisterRules::CheckData(bool autoNumbering, TNumberingScope scope) {
    TCheckDataArray checks;
    const QString id = QStringLiteral("ARCHIVE_ID");
    // Under Unchecked there is no strict number check, though ARCHIVE_ID still gets an ask-only
    // check if it is defined as not repeatable.
    if (scope != TNumberingScope::Unchecked) {
        TCheckData number =
            Duplicate(id, id, DisplayName(id, QStringLiteral("档案编号")) + QStringLiteral("重复"), false);
        number.CheckInBatch = autoNumbering;
        checks.append(number);
    }
    // These checks only ask before a repeated value is kept; definitions that
    // cannot be read ask nothing, and the number's own check stays above.
    TRead<QSqlQuery> repeatable =
        ReadQuery(QStringLiteral("SELECT FIELD_NAME,FIELD_DISPLAY_NAME FROM SYS_ARCHIVE_FIELD_TABLE "
                                 "WHERE FIELD_TYPE = 'String' AND FIELD_ITERATION = 1") +
                  OrderClause(QStringLiteral("FIELD_ORDER")));
    while (repeatable && repeatable->next()) {
        const QString field = repeatable->value(0).toString();
        // The number has its own check above, unless numbers go unchecked.
        if (field == id && scope != TNumberingScope::Unchecked)
            continue;
        // Each repeat check tests its own field but still selects ARCHIVE_ID.
        checks.append(
            Duplicate(id, field, repeatable->value(1).toString() + QStringLiteral("重复,是否保存"), true));
    }
    checks.append(Duplicate(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"),
                            QStringLiteral("纪录编号重复"), false));
    return checks;
}

// The first column carries the "合计" footer; among the defined columns, ARCHIVE_ID is counted and
// every numeric column is summed.
TFieldsDataArray TVolumeRegisterRules::Columns() {
    TFieldsData type =
        Column(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("档案类别"), TValueKind::Text, 20);
    type.FooterKind = QStringLiteral("合计");
    TFieldsDataArray columns{type};
    for (TFieldsData column : DefinedColumns(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"))) {
        if (column.FieldName == QLatin1String("ARCHIVE_ID")) {
            column.FooterKind = QStringLiteral("@Count");
        } else if (column.Kind == TValueKind::Number) {
            column.FooterKind = QStringLiteral("@Sum");
        }
        columns.append(column);
    }
    columns.append(TAuditStamps::ListColumns());
    columns.append(
        Column(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("记录编号"), TValueKind::Text, -2));
    columns.append(
        Column(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("档案类别编号"), TValueKind::Text, -2));
    return columns;
}

// text is asked for each needed column in turn, and a value of spaces only counts as empty. With a
// number of "  " and no name, the message names the number and field receives ARCHIVE_ID, because
// the number comes first.
QString TVolumeRegisterRules::MissingValue(const std::function<QString(const QString&)>& text,
                                           QString* field) {
    const std::pair<QString, QString> needed[] = {
        {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号")},
        {QStringLiteral("ARCHIVE_NAME"), QStringLiteral("档案名称")}};
    for (const auto& [column, fallback] : needed) {
        if (text(column).trimmed().isEmpty()) {
            if (field)
                *field = column;
            return QStringLiteral("必须输入") + DisplayName(column, fallback);
        }
    }
    return {};
}

QList<QPair<QString, QString>> TVolumeRegisterRules::SortCandidates() {
    return SortCandidatesOf(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"));
}

// Each scoped condition starts with " AND " so that it can follow a check's own condition;
// sequence has no such prefix because it is the number fill's whole condition.
TRuleSet TVolumeRegisterRules::Rules(TNumberingScope scope, const QString& typeId, bool autoNumbering,
                                     bool newRow) {
    TRuleSet rules{Columns(), CheckData(autoNumbering, scope), InsertData(autoNumbering), {}, true};
    QString numberCondition, sequence, repeatCondition;
    // An empty type id leaves all three conditions empty, so numbering and checks cover the whole
    // table.
    if (!typeId.isEmpty()) {
        // The top-type condition comes from the first three characters of the type id, so types
        // sharing those characters share one scope.
        const QString top =
            TDialect::ArchiveTypeConditionBySubString(ProgramSqlType(), typeId.left(3)).trimmed();
        const QString own = QStringLiteral("ARCHIVE_TYPE_ID = ") + QuotedStr(typeId);
        // Whole scopes nothing; TopType and OwnType scope the sequence, the number check and the
        // repeat checks alike; Unchecked narrows only the repeat checks to the top type.
        switch (scope) {
            case TNumberingScope::Whole:
                break;
            case TNumberingScope::TopType:
                sequence = top;
                numberCondition = repeatCondition = QStringLiteral(" AND ") + top;
                break;
            case TNumberingScope::OwnType:
                sequence = own;
                numberCondition = repeatCondition = QStringLiteral(" AND ") + own;
                break;
            case TNumberingScope::Unchecked:
                repeatCondition = QStringLiteral(" AND ") + top;
                break;
        }
    }
    // The key check keeps no extra condition and so stays table-wide; ask-only checks on
    // ARCHIVE_ID take the repeat condition.
    for (TCheckData& check : rules.CheckData) {
        const QString field = check.Fields[0].FieldName;
        // The number's own check; an ask-only entry on the number column is
        // one of the repeat checks.
        if (field == QLatin1String("ARCHIVE_ID") && !check.AskOnly) {
            check.ExtraCondition = numberCondition;
        } else if (field != QLatin1String("ARCHIVE_RECORD_ID")) {
            check.ExtraCondition = repeatCondition;
        }
        if (field == QLatin1String("ARCHIVE_ID")) {
            // Only a new row whose number the system makes may have a repeated number regenerated;
            // with newRow false or autoNumbering false, NoRegenerate is true.
            check.NoRegenerate = !(newRow && autoNumbering);
        }
    }
    // Under Unchecked the number fill keeps no condition, even though the repeat checks are
    // narrowed.
    if (autoNumbering && scope != TNumberingScope::Unchecked) {
        for (TInsertData& rule : rules.InsertData) {
            if (rule.FieldName == QLatin1String("ARCHIVE_ID")) {
                rule.Condition = sequence;
            }
        }
    }
    return rules;
}

TRuleSet TVolumeRegisterRules::StagingRules(TNumberingScope scope, const QString& typeId, bool autoNumbering,
                                            bool newRow) {
    TRuleSet rules = Rules(scope, typeId, autoNumbering, newRow);
    // Rules has already scoped everything; only the key prefix and the tables the number is
    // counted in change here.
    for (TInsertData& rule : rules.InsertData) {
        if (rule.FieldName == QLatin1String("ARCHIVE_RECORD_ID")) {
            rule.Prefix = QStringLiteral("B");
        } else if (rule.FieldName == QLatin1String("ARCHIVE_ID")) {
            rule.AlsoCountedIn = QStringList{kTable};
        }
    }
    return rules;
}

// Uses the unscoped rules; a caller that knows the type must set Rules with it itself.
void TVolumeRegisterRules::Configure(TQDQuery& list, bool autoNumbering, TNumberingScope scope) {
    list.SetTableName(kTable, false);
    list.SqlType = ProgramSqlType();
    list.UpdateObject = TQDUpdateSql::ForTable(kTable);
    // For a start date shaped YYYY-MM-DD, this yields YYYYMM, and DayText yields YYYYMMDD.
    list.PeriodText = QDGlobal::StartDateText.left(4) + QDGlobal::StartDateText.mid(5, 2);
    list.DayText = QString(QDGlobal::StartDateText).remove(QLatin1Char('-'));
    list.SetRules(Rules(scope, {}, autoNumbering, true));
}
