#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class TQDQuery;

// The rule records a window hands to its query: column descriptors, checks
// against other tables, and automatic values. Plain data; members in the order
// the windows fill them.

// How a column's values are compared, searched and shown.
enum class TValueKind { Text, Number, Date };
// "N" number, "D" date, anything else text; any case.
TValueKind ParseValueKind(const QString& code);

struct TFieldsData {
    QString FieldName;
    QString DisplayLabel;
    int DisplayWidth = 0;  // > 0 sets the width; -1 shown with width 0; -2 hidden
    bool DigitCells = false;
    int DigitCellCount = 0;
    QString FooterField;
    QString FooterKind;  // "@Sum", "@Count", a fixed text, or empty
    QString FooterFormat;
    QString Decimals;
    QString RoundMode;
    TValueKind Kind = TValueKind::Text;
    QString SearchText;
    QString TablePrefix;
    QString SearchKind;
    QString LookupTable;
    QString LookupColumn;
    QString LookupKey;
    bool Required = false;
    bool Visible = true;
    // The table whose rows the column belongs to, when the window knows it:
    // contains searches over it may then use the table's text index.
    QString SourceTable;
};
using TFieldsDataArray = QList<TFieldsData>;

// One descriptor of a fixed column.
TFieldsData FixedColumn(const QString& field, const QString& label, TValueKind kind, int width = 0);

// The descriptors with the given table prefix (none for a one-table list)
// marked as read from `table`.
TFieldsDataArray WithSourceTable(TFieldsDataArray fields, const QString& table, const QString& prefix = {});

struct TCheckFieldsData {
    QString FieldName;    // column of the query
    QString CheckColumn;  // column of the checked table
    QString SavedValue;   // value when editing began
    QString FixedValue;   // used instead of the row's value when set
    TValueKind ValueKind = TValueKind::Text;
};

struct TCheckData {
    static constexpr int FieldCount = 11;
    TCheckFieldsData Fields[FieldCount];
    QString Message;
    QString FillFields;      // comma-separated columns filled from the found row
    QString TriggerField;    // the check applies only when the query has this column
    QString ExtraCondition;  // appended to the condition (program text, values quoted)
    bool CheckInBatch = false;
    QString SelectPrefix;  // "SELECT … WHERE "
    bool MustBeAbsent = false;
    bool SkipIfEmpty = false;
    bool AskOnly = false;
    // A repeated value of the trigger column is refused as it is instead of
    // being given the column's next automatic value.
    bool NoRegenerate = false;
};
using TCheckDataArray = QList<TCheckData>;

// Where an automatic value comes from.
enum class TInsertKind {
    Value,         // "A": the rule's text
    Flag,          // "L": "是" is true
    FromDataSet,   // "B": a column of another dataset's current row
    TimeStamp,     // "T": prefix + yymmddhhnnss, unique per table and column
    Counter,       // "C": a running number
    YearCounter,   // "Y": year + running number
    MonthCounter,  // "M": year and month + running number
    DayCounter,    // "D": the day + running number
    None,          // an unknown code: no value
};
// The one-letter codes "A", "L", "B", "T", "C", "Y", "M", "D" in any case.
TInsertKind ParseInsertKind(const QString& code);
bool IsCounter(TInsertKind kind);

struct TInsertData {
    QString FieldName;
    QString FieldCaption;
    QString Condition;
    int Length = 0;
    QString Value;
    QPointer<TQDQuery> SourceDataSet;
    TInsertKind Kind = TInsertKind::None;
    QString Prefix;
    // Further tables whose rows hold numbers of the same series (staged
    // volumes move into the register): a running number is counted over
    // them too, so it is free in every one.
    QStringList AlsoCountedIn;
};
using TInsertDataArray = QList<TInsertData>;

struct TEditData {
    QString FieldName;
    QString Caption;
    QString Value;
};
using TEditDataArray = QList<TEditData>;

// Everything a window hands its query about how rows are filled and checked.
struct TRuleSet {
    TFieldsDataArray FieldsData;
    TCheckDataArray CheckData;
    TInsertDataArray InsertData;
    TEditDataArray EditData;
    // The rows carry the audit stamps, which the dataset fills (TAuditStamps).
    bool Stamped = false;
};
