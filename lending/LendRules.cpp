#include "lending/LendRules.h"

#include "data/AuditStamps.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "records/DefinedColumns.h"

namespace {

const QString kTable = QStringLiteral("QD_ARCHIVE_LEND_TABLE");

TFieldsData Searchable(const QString& field, const QString& label, TValueKind kind, const QString& search,
                       int width = 0) {
    TFieldsData column = FixedColumn(field, label, kind, width);
    column.SearchKind = search;
    return column;
}

}  // namespace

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
    if (autoNumbering) {
        TInsertData number;
        number.FieldName = QStringLiteral("LEND_ID");
        number.FieldCaption = QStringLiteral("借阅编号");
        number.Kind = TInsertKind::YearCounter;
        number.Length = 12;
        rules.InsertData.append(number);
    }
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
                                        TValueKind::Text, QStringLiteral("T"), 14),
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
    columns.append(TAuditStamps::ListColumns());
    columns.append(FixedColumn(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("ARCHIVE_RECORD_ID"),
                               TValueKind::Text, -2));
    return columns;
}

void TLendRules::Configure(TQDQuery& list, bool autoNumbering) {
    list.SetTableName(kTable, false);
    list.SqlType = ProgramSqlType;
    list.UpdateObject = TQDUpdateSql::ForTable(kTable);
    list.SetRules(Rules(autoNumbering));
}

QString TLendRules::ListStatement(const QString& volumeId) {
    return QStringLiteral("SELECT * FROM QD_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = ") +
           QuotedStr(volumeId) + QStringLiteral("  ORDER BY LEND_ID");
}

QString TLendRules::OverdueCondition(const QDate& today) {
    return QStringLiteral("(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < ") +
           TDialect::DateLiteral(ProgramSqlType, today) + QLatin1Char(')');
}

TRead<int> TLendRules::OverdueCount(const QDate& today) {
    const TRead<double> count = ReadNumber(
        QStringLiteral(
            "SELECT COUNT(A.ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_LEND_TABLE A,QD_ARCHIVE_MASTER_TABLE B "
            "WHERE (A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID) AND ") +
        OverdueCondition(today));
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
