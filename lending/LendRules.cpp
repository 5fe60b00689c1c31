/*
 * Holds the lending register's rules and SQL. It covers the status of a lending from its dates and
 * the colours shown for it, and the columns, insert values and uniqueness check that a lending
 * query is configured with. It also covers the statements, search columns, sort choices and
 * overdue texts used when lendings are listed for one volume or searched across all volumes.
 * Search statements join the lending table (alias A) with the volume master table (alias B) on
 * ARCHIVE_RECORD_ID.
 */
#include "lending/LendRules.h"

#include "data/AuditStamps.h"
#include "data/QDGlobal.h"
#include "data/dataset/DisplayNames.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "records/DefinedColumns.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTable = QStringLiteral("QD_ARCHIVE_LEND_TABLE");

// Builds a fixed column and sets its search kind; when no width is given, 0 is passed through.
TFieldsData Searchable(const QString& field, const QString& label, TValueKind kind, const QString& search,
                       int width = 0) {
    TFieldsData column = FixedColumn(field, label, kind, width);
    column.SearchKind = search;
    return column;
}

}  // namespace

// A lending is Returned whenever its trimmed return date is non-blank, whatever the limit.
// Otherwise a blank limit means out with no due date, and a parseable limit makes it overdue from
// the due day itself onward; an unparseable limit counts as out and due. Example: a due day equal
// to today gives Overdue.
TLendRules::TState TLendRules::StateOf(const QString& returnDate, const QString& limitDate,
                                       const QDate& today) {
    if (!returnDate.trimmed().isEmpty()) {
        return TState::Returned;
    }
    if (limitDate.trimmed().isEmpty()) {
        return TState::OutNoDueDate;
    }
    const QDate due = QDate::fromString(limitDate.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return due.isValid() && today >= due ? TState::Overdue : TState::OutDue;
}

// Only overdue and no-due-date lendings are tinted. Unselected rows get a tinted background with
// black text; selected rows get an invalid background colour and the tint as text colour. Other
// states get invalid colours for both.
void TLendRules::Colours(TState state, bool selected, QColor& background, QColor& text) {
    switch (state) {
        case TState::Overdue:
            background = selected ? QColor() : QColor(0xFF, 0xCB, 0xCA);
            text = selected ? QColor(0xFF, 0xCB, 0xCA) : QColor(Qt::black);
            break;
        case TState::OutNoDueDate:
            background = selected ? QColor() : QColor(0xFF, 0xD2, 0xFF);
            text = selected ? QColor(0xFF, 0xAC, 0xFF) : QColor(Qt::black);
            break;
        case TState::Returned:
        case TState::OutDue:
            background = QColor();
            text = QColor();
            break;
    }
}

TRuleSet TLendRules::Rules(bool autoNumbering) {
    TRuleSet rules;
    rules.FieldsData = Columns();
    TInsertData lent;
    lent.FieldName = QStringLiteral("LEND_DATE");
    lent.FieldCaption = QStringLiteral("借阅日期");
    lent.Value = QDGlobal::StartDateText;
    lent.Kind = TInsertKind::Value;
    rules.InsertData = {lent};
    rules.Stamped = true;
    // With auto numbering, LEND_ID also gets a YearCounter insert value of length 12.
    if (autoNumbering) {
        TInsertData number;
        number.FieldName = QStringLiteral("LEND_ID");
        number.FieldCaption = QStringLiteral("借阅编号");
        number.Kind = TInsertKind::YearCounter;
        number.Length = 12;
        rules.InsertData.append(number);
    }
    // The uniqueness check is tied to LEND_ID and requires the typed number to be absent from the
    // lending table.
    TCheckData number;
    number.Fields[0] = {QStringLiteral("LEND_ID"), QStringLiteral("LEND_ID"), {}, {}, {}};
    number.Message = QStringLiteral("借阅编号重复");
    number.TriggerField = QStringLiteral("LEND_ID");
    number.SelectPrefix = QStringLiteral("SELECT LEND_ID FROM QD_ARCHIVE_LEND_TABLE WHERE ");
    number.MustBeAbsent = true;
    // A typed number that exists is refused as it is, never renumbered.
    number.NoRegenerate = true;
    rules.CheckData = {number};
    return rules;
}

TFieldsDataArray TLendRules::Columns() {
    TFieldsDataArray columns{Searchable(QStringLiteral("LEND_ID"), QStringLiteral("借阅编号"),
                                        TValueKind::Text, QStringLiteral("T"), 18),
                             Searchable(QStringLiteral("LEND_DATE"), QStringLiteral("借阅日期"),
                                        TValueKind::Date, QStringLiteral("D")),
                             Searchable(QStringLiteral("LEND_NAME"), QStringLiteral("借阅人员"),
                                        TValueKind::Text, QStringLiteral("DT")),
                             Searchable(QStringLiteral("RETURN_LIMIT_DATE"), QStringLiteral("归还期限"),
                                        TValueKind::Date, QStringLiteral("D")),
                             Searchable(QStringLiteral("RETURN_DATE"), QStringLiteral("归还日期"),
                                        TValueKind::Date, QStringLiteral("D")),
                             Searchable(QStringLiteral("NOTE"), QStringLiteral("备注"), TValueKind::Text,
                                        QStringLiteral("T"), 40)};
    // The audit stamp columns follow the six lending columns, and the volume link column comes
    // last.
    columns.append(TAuditStamps::ListColumns());
    columns.append(FixedColumn(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"),
                               TValueKind::Text, -2));
    return columns;
}

// Points the query at the lending table, uses the program's SQL dialect and update object, and
// installs the rules; autoNumbering decides whether LEND_ID gets a counter on insert.
void TLendRules::Configure(TQDQuery& list, bool autoNumbering) {
    list.SetTableName(kTable, false);
    list.SqlType = ProgramSqlType();
    list.UpdateObject = TQDUpdateSql::ForTable(kTable);
    list.SetRules(Rules(autoNumbering));
}

// Lists one volume's lendings, with the id quoted as a string literal and the rows ordered by
// LEND_ID.
QString TLendRules::ListStatement(const QString& volumeId) {
    return QStringLiteral("SELECT * FROM QD_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = ") +
           QuotedStr(volumeId) + OrderClause(QStringLiteral("LEND_ID"));
}

QString TLendRules::QueryStatement(const QString& searchCondition, const QString& typeCondition,
                                   const QString& order) {
    QString statement = QStringLiteral(
        "SELECT A.*,B.ARCHIVE_ID,B.ARCHIVE_NAME,B.ARCHIVE_TYPE_ID FROM QD_ARCHIVE_LEND_TABLE A,"
        "QD_ARCHIVE_MASTER_TABLE B WHERE A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID ");
    // The base statement ends with a space, so conditions append cleanly. With both conditions it
    // gains " AND s AND t"; with one, " AND " plus that one; with none, only the join remains.
    if (!searchCondition.isEmpty() && !typeCondition.isEmpty()) {
        statement += QStringLiteral(" AND ") + searchCondition + QStringLiteral(" AND ") + typeCondition;
    } else if (!searchCondition.isEmpty() || !typeCondition.isEmpty()) {
        statement += QStringLiteral(" AND ") + searchCondition + typeCondition;
    }
    return statement + order;
}

// Choices 1 to 4 match the four entries of QueryOrderCaptions in order; any other number gives no
// ordering clause.
QString TLendRules::QueryOrder(int choice) {
    switch (choice) {
        case 1:
            return OrderClause(QStringLiteral("A.LEND_ID,A.LEND_DATE,B.ARCHIVE_ID"));
        case 2:
            return OrderClause(QStringLiteral("A.LEND_DATE,A.LEND_ID,B.ARCHIVE_ID"));
        case 3:
            return OrderClause(QStringLiteral("B.ARCHIVE_ID,A.LEND_ID,A.LEND_DATE"));
        case 4:
            return OrderClause(QStringLiteral("B.ARCHIVE_NAME,A.LEND_ID,A.LEND_DATE"));
        default:
            return {};
    }
}

namespace {

// Looks the column up in the volume register's field table and passes the fallback caption along.
QString VolumeCaption(const QString& column, const QString& fallback) {
    return ColumnDisplayName(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), column, fallback);
}

}  // namespace

const QString TLendRules::Returned = QStringLiteral("已归还");
const QString TLendRules::Out = QStringLiteral("未归还");
const QString TLendRules::NoLendingCondition = QStringLiteral("A.LEND_ID = 'LEND_ID'");

QStringList TLendRules::QueryOrderCaptions() {
    // Captions 3 and 4 use the volume columns' names as taken from the register's field table.
    return {QStringLiteral("按借阅编号排序"), QStringLiteral("按借阅日期排序"),
            QStringLiteral("按") + VolumeCaption(u"ARCHIVE_ID"_s, QStringLiteral("档案编号")) +
                QStringLiteral("排序"),
            QStringLiteral("按") + VolumeCaption(u"ARCHIVE_NAME"_s, QStringLiteral("档案名称")) +
                QStringLiteral("排序")};
}

// Returned means any return date is present; the leading space lets the condition follow other
// text directly.
QString TLendRules::StatusCondition(bool returned) {
    return returned ? QStringLiteral(" (NOT(A.RETURN_DATE IS NULL))")
                    : QStringLiteral(" (A.RETURN_DATE IS NULL)");
}

TFieldsDataArray TLendRules::QueryColumns() {
    // Each column built here carries a table alias, A for lending fields and B for volume fields,
    // tying it to one table of the join.
    const auto field = [](const char* name, const QString& label, TValueKind kind, const char* search,
                          const char* alias) {
        TFieldsData column = FixedColumn(QLatin1String(name), label, kind);
        column.SearchKind = QLatin1String(search);
        column.TablePrefix = QLatin1String(alias);
        return column;
    };
    TFieldsDataArray stamps = TAuditStamps::ListColumns();
    for (TFieldsData& stamp : stamps) {
        // Stamp columns get date search when they are dates and text search otherwise, and they
        // belong to the lending table.
        stamp.SearchKind = stamp.Kind == TValueKind::Date ? QStringLiteral("D") : QStringLiteral("T");
        stamp.TablePrefix = QStringLiteral("A");
    }
    TFieldsData status = field("STATUS", QStringLiteral("状态"), TValueKind::Text, "BF", "");
    // The status search offers 已归还 and 未归还, joined with ';'.
    status.SearchText = Returned + QLatin1Char(';') + Out;
    // A search choice only: no column of the list carries it.
    status.Visible = false;
    status.DisplayWidth = -2;
    TFieldsData record = FixedColumn(QStringLiteral("ARCHIVE_RECORD_ID"), {}, TValueKind::Text, -2);
    TFieldsData type = FixedColumn(QStringLiteral("ARCHIVE_TYPE_ID"), {}, TValueKind::Text, -2);
    TFieldsData number = field("LEND_ID", QStringLiteral("借阅编号"), TValueKind::Text, "T", "A");
    number.DisplayWidth = 18;
    TFieldsData note = field("NOTE", QStringLiteral("备注"), TValueKind::Text, "T", "A");
    note.DisplayWidth = 40;
    // The volume's number and name are as wide as the volume register shows them.
    TFieldsData volumeNumber = field("ARCHIVE_ID", VolumeCaption(u"ARCHIVE_ID"_s, QStringLiteral("档案编号")),
                                     TValueKind::Text, "T", "B");
    // The width comes from the register's field table, with 20 here and 60 for the name passed as
    // defaults.
    volumeNumber.DisplayWidth =
        ColumnDisplayWidth(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), QStringLiteral("ARCHIVE_ID"), 20);
    TFieldsData volumeName =
        field("ARCHIVE_NAME", VolumeCaption(u"ARCHIVE_NAME"_s, QStringLiteral("档案名称")), TValueKind::Text,
              "T", "B");
    volumeName.DisplayWidth =
        ColumnDisplayWidth(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"), QStringLiteral("ARCHIVE_NAME"), 60);
    // Four stamp columns are taken by index, so TAuditStamps::ListColumns must supply at least
    // four.
    return {status,
            number,
            field("LEND_DATE", QStringLiteral("借阅日期"), TValueKind::Date, "D", "A"),
            field("LEND_NAME", QStringLiteral("借阅人员"), TValueKind::Text, "DT", "A"),
            volumeNumber,
            volumeName,
            field("RETURN_LIMIT_DATE", QStringLiteral("归还期限"), TValueKind::Date, "D", "A"),
            field("RETURN_DATE", QStringLiteral("归还日期"), TValueKind::Date, "D", "A"),
            note,
            stamps[0],
            stamps[1],
            stamps[2],
            stamps[3],
            record,
            type};
}

QString TLendRules::OverdueCondition(const QDate& today) {
    // Matches unreturned lendings whose limit date is strictly before today, with today written as
    // a date literal of the program's SQL dialect.
    return QStringLiteral("(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < ") +
           TDialect::DateLiteral(ProgramSqlType(), today) + QLatin1Char(')');
}

TRead<int> TLendRules::OverdueCount(const QDate& today) {
    // Counting through the join leaves out lendings whose volume is absent from the master table.
    const TRead<double> count = ReadNumber(
        QStringLiteral(
            "SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_LEND_TABLE A,QD_ARCHIVE_MASTER_TABLE B "
            "WHERE (A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND ") +
        OverdueCondition(today));
    // The count is truncated to int; a failed read passes its failure on, with 0 as the value.
    return count ? TRead<int>(static_cast<int>(*count)) : TRead<int>::Failed(count.Failure(), 0);
}

QString TLendRules::OverdueQuestion(const QDate& today, int count) {
    return QStringLiteral("今天日期：") + today.toString(QStringLiteral("yyyy年MM月dd日")) +
           QLatin1Char('\n') + QStringLiteral("有 ") + QString::number(count) +
           QStringLiteral(" 个借阅档案过借阅期限未归还,是否显示这些借阅档案资料");
}

QString TLendRules::OverdueCaption(const QDate& today) {
    return QStringLiteral("查找条件：归还期限 小于 ") + today.toString(QStringLiteral("yyyy年MM月dd日"));
}
