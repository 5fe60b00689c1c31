/*
 * Builds the SQL text and the field lists for searching items together with their volumes. A
 * statement is the fixed join in Base, followed by an optional search condition and type condition
 * joined with AND, followed by the order clause. TypeCondition turns a tree selection into that
 * type condition. ItemFields and VolumeFields give the search dialog its fields on aliases A and
 * B, each with the audit stamps and hidden keys appended.
 */
#include "query/ItemQuery.h"

#include "catalogue/TypeTree.h"
#include "data/AuditStamps.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlType.h"
#include "records/DefinedColumns.h"

// Base ends after the join condition with a trailing space, so every condition appended after it
// must begin with AND.
const QString TItemQuery::Base = QStringLiteral(
    "SELECT A.*,B.ARCHIVE_TYPE_ID FROM QD_ARCHIVE_DETAIL_TABLE A,QD_ARCHIVE_MASTER_TABLE B WHERE "
    "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
const QString TItemQuery::NoRows = QStringLiteral("A.DETAIL_RECORD_ID = 'DETAIL_RECORD_ID'");

// For example, with a node selected and the root key this returns nothing, so all types are
// listed. The dialect builds the condition for a real type on alias B and trims it.
QString TItemQuery::TypeCondition(bool nodeSelected, const QString& typeId) {
    if (!nodeSelected) {
        return QStringLiteral("B.ARCHIVE_TYPE_ID = 'A'");
    }
    if (typeId.isEmpty() || typeId == TypeTree::RootKey) {
        return {};
    }
    return TDialect::ArchiveTypeCondition(ProgramSqlType(), typeId, QStringLiteral("B")).trimmed();
}

// For example, search X with no type gives Base + " AND X" + order, and both together give " AND X
// AND T". The order is appended exactly as given, so it must carry its own leading separator.
QString TItemQuery::Statement(const QString& searchCondition, const QString& typeCondition,
                              const QString& order) {
    QString statement = Base;
    if (!searchCondition.isEmpty() && !typeCondition.isEmpty()) {
        statement += QStringLiteral(" AND ") + searchCondition + QStringLiteral(" AND ") + typeCondition;
    } else if (!searchCondition.isEmpty() || !typeCondition.isEmpty()) {
        statement += QStringLiteral(" AND ") + searchCondition + typeCondition;
    }
    return statement + order;
}

namespace {

// Each audit column is copied and given search kind D if it is a date or T otherwise, plus the
// alias, then appended after the defined columns.
void AppendAudit(TFieldsDataArray& fields, const QString& alias) {
    for (TFieldsData field : TAuditStamps::ListColumns()) {
        field.SearchKind = field.Kind == TValueKind::Date ? QStringLiteral("D") : QStringLiteral("T");
        field.TablePrefix = alias;
        fields.append(field);
    }
}

// A text column that is never shown but still carries its alias, used for keys the windows read by
// name.
TFieldsData Hidden(const QString& field, const QString& label, const QString& alias) {
    TFieldsData column = FixedColumn(field, label, TValueKind::Text, -2);
    column.Visible = false;
    column.TablePrefix = alias;
    return column;
}

}  // namespace

TFieldsDataArray TItemQuery::ItemFields() {
    const QString alias = QStringLiteral("A");
    TFieldsDataArray fields;
    // Footers: DETAIL_ARCHIVE_ID shows the "合计" label, DETAIL_ARCHIVE_NAME shows a row count, and
    // every other numeric column shows a sum.
    for (TFieldsData field : DefinedColumns(QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE"), alias)) {
        if (field.FieldName == QLatin1String("DETAIL_ARCHIVE_ID")) {
            field.FooterKind = QStringLiteral("合计");
        } else if (field.FieldName == QLatin1String("DETAIL_ARCHIVE_NAME")) {
            field.FooterKind = QStringLiteral("@Count");
        } else if (field.Kind == TValueKind::Number) {
            field.FooterKind = QStringLiteral("@Sum");
        }
        fields.append(field);
    }
    AppendAudit(fields, alias);
    fields.append(Hidden(QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("记录编号"), alias));
    fields.append(Hidden(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"), alias));
    fields.append(Hidden(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"), alias));
    return fields;
}

TFieldsDataArray TItemQuery::VolumeFields() {
    const QString alias = QStringLiteral("B");
    TFieldsDataArray fields = DefinedColumns(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), alias);
    AppendAudit(fields, alias);
    fields.append(Hidden(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("记录编号"), alias));
    fields.append(Hidden(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"), alias));
    return fields;
}
