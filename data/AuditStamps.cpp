/*
 * Produces the four stamp columns and their values and applies them to a TQDQuery. ForInsert and
 * ForUpdate pair the creator or editor column with QDGlobal::CurrentUserName and the date column
 * with today's date as yyyy-MM-dd text. StampInsert and StampUpdate write these values into the
 * dataset's fields that exist, while RefreshValueRules puts them into its matching insert and edit
 * rules.
 */
#include "data/AuditStamps.h"

#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"

namespace {
// The day of the moment: on the server the server's, as every workstation
// then stamps the same day; with the database file this machine's.
QString TodayText() {
    if (MainEdition() == TSqlType::urPostgreSQL) {
        // TDM::Today is called before WorkingDate is read; its return value is not used here.
        TDM::Today();
        return TDM::WorkingDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return TClock::Today().toString(QStringLiteral("yyyy-MM-dd"));
}

void Stamp(TQDQuery& query, const TAuditStamps::TValues& values) {
    for (const auto& [column, value] : values) {
        // Columns the dataset lacks are skipped, so a table with only some of the stamps is still
        // filled for those it has.
        if (query.HasField(column)) {
            query.SetValue(column, value);
        }
    }
}
}  // namespace

QStringList TAuditStamps::Columns() {
    return {CreatorColumn(), CreatedColumn(), EditorColumn(), EditedColumn()};
}

TAuditStamps::TValues TAuditStamps::ForInsert() {
    return {{CreatorColumn(), QDGlobal::CurrentUserName}, {CreatedColumn(), TodayText()}};
}

TAuditStamps::TValues TAuditStamps::ForUpdate() {
    return {{EditorColumn(), QDGlobal::CurrentUserName}, {EditedColumn(), TodayText()}};
}

TFieldsDataArray TAuditStamps::ListColumns() {
    const std::pair<QString, TValueKind> kinds[] = {{QStringLiteral("建档人员"), TValueKind::Text},
                                                    {QStringLiteral("建档日期"), TValueKind::Date},
                                                    {QStringLiteral("修改人员"), TValueKind::Text},
                                                    {QStringLiteral("修改日期"), TValueKind::Date}};
    const QStringList names = Columns();
    TFieldsDataArray columns;
    // kinds[i] labels Columns()[i]; the two lists must stay in the same order.
    for (int i = 0; i < names.size(); ++i) {
        TFieldsData column;
        column.FieldName = names[i];
        column.DisplayLabel = kinds[i].first;
        column.Kind = kinds[i].second;
        columns.append(column);
    }
    return columns;
}

void TAuditStamps::StampInsert(TQDQuery& query) {
    Stamp(query, ForInsert());
}

void TAuditStamps::StampUpdate(TQDQuery& query) {
    Stamp(query, ForUpdate());
}

void TAuditStamps::RefreshValueRules(TQDQuery& query) {
    const TValues inserted = ForInsert();
    for (TInsertData& rule : query.InsertData) {
        for (const auto& [column, value] : inserted) {
            // Only insert rules of the Value kind take the new value; the edit rules below are
            // matched on column name alone.
            if (rule.Kind == TInsertKind::Value && rule.FieldName == column)
                rule.Value = value.toString();
        }
    }
    const TValues edited = ForUpdate();
    for (TEditData& rule : query.EditData) {
        for (const auto& [column, value] : edited) {
            if (rule.FieldName == column)
                rule.Value = value.toString();
        }
    }
}
