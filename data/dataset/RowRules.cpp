/*
 * Applies a dataset's rules to the row being inserted or edited: it validates values, runs checks
 * against other tables through the statement cache, and fills automatic values. Automatic time
 * stamps and running numbers are only proposed when a new row begins (ApplyInsertRules).
 * TakeNumbers later takes them for good from a counter row inside the saving transaction, and
 * UndoTakenNumbers puts the proposals back if that save fails. Two process-wide maps are shared by
 * every TRowRules: the stamps already issued per series, and the counter rows a batch transaction
 * holds in memory. The latter are written back once through a before-commit action.
 */
#include "data/dataset/RowRules.h"

#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/AuditStamps.h"
#include "data/AutoNumber.h"
#include "data/Clock.h"
#include "data/dataset/FieldValues.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"

namespace {

// A function-local static, built on first use and shared by every TRowRules in the process; it
// maps a series key to the last moment stamped.
QHash<QString, QDateTime>& IssuedStamps() {
    static QHash<QString, QDateTime> stamps;
    return stamps;
}

}  // namespace

// Table and field are upper-cased but the prefix keeps its case; e.g. ("orders", "no", "A") gives
// "ORDERS.NO|A".
QString TIssuedStamps::Series(const QString& table, const QString& field, const QString& prefix) {
    return table.toUpper() + QLatin1Char('.') + field.toUpper() + QLatin1Char('|') + prefix;
}
// An unknown series yields an invalid QDateTime, which TimeStampValue reads as nothing issued yet.
QDateTime TIssuedStamps::Last(const QString& series) {
    return IssuedStamps().value(series);
}
// Overwrites any earlier moment; TimeStampValue only passes a moment later than the one stored.
void TIssuedStamps::Remember(const QString& series, const QDateTime& moment) {
    IssuedStamps().insert(series, moment);
}
// After a reset a stamp is kept apart from earlier ones only by the table probe, and only when the
// column is in the catalogue.
void TIssuedStamps::Reset() {
    IssuedStamps().clear();
}

// Only references are held, so the query and the statement cache must outlive these rules.
TRowRules::TRowRules(TQDQuery& query, TStatementCache& statements)
    : m_query(query), m_statements(statements) {}

// The first checked column the window describes takes the focus (the
// others, like a parent key, have no control to type into).
QString TRowRules::FocusFieldOf(const TCheckData& check) const {
    // Checked fields are tried in their listed order against the query's descriptors; a descriptor
    // counts as shown only when visible and its DisplayWidth is not -2. Names match
    // case-insensitively, and the check's own spelling is returned.
    for (const TCheckFieldsData& field : check.Fields) {
        for (const TFieldsData& data : m_query.FieldsData) {
            const bool shown = data.Visible && data.DisplayWidth != -2;
            if (shown && !field.FieldName.isEmpty() &&
                data.FieldName.compare(field.FieldName, Qt::CaseInsensitive) == 0) {
                return field.FieldName;
            }
        }
    }
    // When no checked field is shown: the trigger field, else the first listed field, even if it
    // is hidden.
    return check.TriggerField.isEmpty() ? check.Fields[0].FieldName : check.TriggerField;
}

// ---------------------------------------------------------------- validation

TQueryResult TRowRules::Validate() {
    // Walks the descriptors, not the fields; a descriptor without a matching field is skipped. The
    // first failure returns, carrying the field name for focus. Values are trimmed, so text of
    // spaces alone counts as empty.
    for (const TFieldsData& data : m_query.FieldsData) {
        const int index = m_query.FieldIndex(data.FieldName);
        if (index < 0) {
            continue;
        }
        const QVariant value = m_query.m_edit.Value(index);
        const QString text = TFieldValues::LiteralText(value).trimmed();
        const QString& field = m_query.m_fields[index].name;
        const auto wrong = [&] { return data.DisplayLabel + QStringLiteral("是错误的数据"); };
        if (data.Required && text.isEmpty()) {
            return TQueryResult::Refused(data.DisplayLabel + QStringLiteral("必须有一个值"), field);
        }
        if (text.isEmpty()) {
            continue;
        }
        // Only a value held as a string is parsed; a value already numeric passes untouched.
        if (data.Kind == TValueKind::Number && value.typeId() == QMetaType::QString &&
            !TFieldValues::ParseNumber(text)) {
            return TQueryResult::Refused(wrong(), field);
        }
        // A valid date is written back into the edit buffer as date text, so Validate changes the
        // row as well as checking it.
        if (data.Kind == TValueKind::Date) {
            const QDate date =
                value.typeId() == QMetaType::QDate ? value.toDate() : TFieldValues::ParseDate(text);
            if (!date.isValid()) {
                return TQueryResult::Refused(wrong(), field);
            }
            m_query.m_edit.SetValue(index, TFieldValues::DateText(date));
        }
    }
    return TQueryResult::Done();
}

// ---------------------------------------------------------------- checks

void TRowRules::RememberCheckedValues(bool inserting) {
    // A new row clears every saved value. An edited row keeps the literal text of each named
    // field, but only for checks whose trigger field is empty or present. BuildCheck later
    // compares against these values to tell whether a repeat check must run.
    for (TCheckData& check : m_query.CheckData) {
        const bool applies = check.TriggerField.isEmpty() || m_query.HasField(check.TriggerField);
        for (TCheckFieldsData& field : check.Fields) {
            if (inserting) {
                field.SavedValue.clear();
            } else if (applies && !field.FieldName.isEmpty()) {
                field.SavedValue =
                    TFieldValues::LiteralText(m_query.m_edit.Value(m_query.FieldIndex(field.FieldName)));
            }
        }
    }
}

// One cached statement per place; the list grows to place + 1. The text is reused only if the
// prefix, the extra condition and the ordered columns of the named fields all match what it was
// built from.
const QString& TRowRules::CheckText(int place, const TCheckData& check) {
    if (m_checkTexts.size() <= place) {
        m_checkTexts.resize(place + 1);
    }
    TCheckText& text = m_checkTexts[place];
    bool same = text.prefix == check.SelectPrefix && text.extra == check.ExtraCondition;
    int column = 0;
    for (const TCheckFieldsData& field : check.Fields) {
        if (!same) {
            break;
        }
        if (!field.FieldName.isEmpty()) {
            // column counts named fields only. Example: stored [A, B] while the check now names
            // only A leaves column at 1, so the test below fails and the text is rebuilt.
            same = column < text.columns.size() && text.columns.at(column) == field.CheckColumn;
            ++column;
        }
    }
    if (same && column == text.columns.size()) {
        return text.statement;
    }
    text.prefix = check.SelectPrefix;
    text.extra = check.ExtraCondition;
    text.columns.clear();
    QStringList terms;
    for (const TCheckFieldsData& field : check.Fields) {
        if (!field.FieldName.isEmpty()) {
            text.columns.append(field.CheckColumn);
            terms.append(field.CheckColumn + QStringLiteral(" = ?"));
        }
    }
    // E.g. prefix "select 1 from T where ", columns CODE and NAME, extra " and X=0" gives "select
    // 1 from T where CODE = ? and NAME = ? and X=0". The placeholders follow the order in which
    // BuildCheck appends values.
    text.statement = check.SelectPrefix + terms.join(QStringLiteral(" and ")) + check.ExtraCondition;
    return text.statement;
}

std::optional<TRowRules::TCheckStatement> TRowRules::BuildCheck(int place, const TCheckData& check,
                                                                bool withShown) {
    TCheckStatement built;
    QStringList shownTerms;
    // An inserted row always counts as changed; an edited row only when a row-supplied value
    // differs from its saved value.
    built.changed = m_query.State() == TDataSetState::Insert;
    for (const TCheckFieldsData& field : check.Fields) {
        if (field.FieldName.isEmpty()) {
            continue;
        }
        const int index = m_query.FieldIndex(field.FieldName);
        // The edit value is converted to the storage form of its field kind before taking its
        // text; a field missing from the query reads as empty.
        const QString rowValue = index >= 0 ? TFieldValues::LiteralText(TFieldValues::StorageValue(
                                                  m_query.m_fields[index].kind, m_query.m_edit.Value(index)))
                                            : QString();
        // With SkipIfEmpty, an empty row-supplied value skips the whole check (nullopt); a fixed
        // value never does, and it never marks the row changed.
        if (field.FixedValue.isEmpty() && check.SkipIfEmpty && rowValue.isEmpty()) {
            return std::nullopt;
        }
        const QString literal = field.FixedValue.isEmpty() ? rowValue : field.FixedValue;
        if (field.FixedValue.isEmpty() && rowValue != field.SavedValue) {
            built.changed = true;
        }
        const bool number = field.ValueKind == TValueKind::Number;
        // Number columns are bound as parsed numbers and all others as text, so the types match
        // the placeholders of CheckText.
        built.values.append(number ? QVariant(::ParseNumber(literal)) : QVariant(literal));
        if (withShown) {
            // The shown text inlines values, bare for numbers and quoted by QuotedStr otherwise,
            // so it differs for each set of values.
            shownTerms.append(field.CheckColumn + QLatin1Char('=') + (number ? literal : QuotedStr(literal)));
        }
    }
    built.statement = CheckText(place, check);
    if (withShown) {
        built.shown = check.SelectPrefix + shownTerms.join(QStringLiteral(" and ")) + check.ExtraCondition;
    }
    return built;
}

// A check is passed over when its trigger field is absent, it has no statement prefix, or the
// query is in batch mode without CheckInBatch.
TQueryResult TRowRules::RunCheck(int place, const TCheckData& check) {
    if ((!check.TriggerField.isEmpty() && !m_query.HasField(check.TriggerField)) ||
        check.SelectPrefix.isEmpty() || (m_query.BatchMode && !check.CheckInBatch)) {
        return TQueryResult::Done();
    }
    std::optional<TCheckStatement> built = BuildCheck(place, check);
    if (!built || (check.MustBeAbsent && !built->changed)) {
        return TQueryResult::Done();  // an empty checked column, or an unchanged value
    }
    // Only a check that fills columns needs the row it finds.
    const bool fills = !check.MustBeAbsent && !check.FillFields.isEmpty();
    // An empty found row means no match. A failed statement leaves any unset, which refuses the
    // save with a database error.
    QVariantList foundRow;
    std::optional<bool> any;
    if (fills) {
        const std::optional<QVariantList> found = m_statements.FirstRow(built->statement, built->values);
        if (found) {
            foundRow = *found;
            any = !found->isEmpty();
        }
    } else {
        any = m_statements.Exists(built->statement, built->values);
    }
    if (!any) {
        return TQueryResult::Refused(QStringLiteral("数据库操作过程发生错误"));
    }
    // A must-be-absent check fails when a row exists; any other check fails when none exists.
    bool failing = check.MustBeAbsent ? *any : !*any;
    // A repeat on an automatic value: the trigger field gets a new value and existence is tested
    // once more. A failed statement counts as failing again. If the rebuilt check is skipped, the
    // first result stands.
    if (failing && check.MustBeAbsent && !check.NoRegenerate && !check.TriggerField.isEmpty()) {
        Regenerate(check.TriggerField);
        built = BuildCheck(place, check);
        if (built) {
            any = m_statements.Exists(built->statement, built->values);
            failing = !any || *any;
        }
    }
    // A hard check refuses and focuses a field. An ask-only check asks instead, keyed by the shown
    // statement, or by the message when nothing could be built; after Confirm with that key the
    // same values pass.
    if (failing) {
        if (!check.AskOnly) {
            return TQueryResult::Refused(check.Message, FocusFieldOf(check));
        }
        const std::optional<TCheckStatement> described =
            built ? BuildCheck(place, check, true) : std::nullopt;
        const QString shown = described ? described->shown : check.Message;
        if (!m_confirmed.contains(shown)) {
            return TQueryResult::Question(check.Message, shown);
        }
        return TQueryResult::Done();
    }
    // FillFields lists names separated by commas, set in order from the found row's columns;
    // surplus names or columns are ignored. E.g. "NAME, PRICE" with row (x, 5) sets NAME to x and
    // PRICE to 5.
    if (!check.MustBeAbsent && !check.FillFields.isEmpty()) {
        const QStringList fills = check.FillFields.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (int i = 0; i < fills.size() && i < foundRow.size(); ++i) {
            m_query.SetValue(fills[i].trimmed(), foundRow[i]);
        }
    }
    return TQueryResult::Done();
}

// The place passed on is the check's index, which is what CheckText caches by.
TQueryResult TRowRules::RunChecks() {
    for (int place = 0; place < m_query.CheckData.size(); ++place) {
        const TQueryResult result = RunCheck(place, m_query.CheckData.at(place));
        if (!result.Ok()) {
            return result;
        }
    }
    return TQueryResult::Done();
}

// ---------------------------------------------------------------- automatic values

TQueryResult TRowRules::ApplyInsertRules() {
    // A new row drops the previous row's proposals and takings. Rules run in order and the first
    // refusal stops them, leaving earlier values set. Audit stamps come after every rule.
    m_proposals.clear();
    m_taken.clear();
    for (const TInsertData& rule : m_query.InsertData) {
        const TQueryResult result = ApplyRule(rule, false);
        if (!result.Ok()) {
            return result;
        }
    }
    if (m_query.Stamped) {
        TAuditStamps::StampInsert(m_query);
    }
    return TQueryResult::Done();
}

// The first rule for the field, matched case-insensitively; a field with no rule is left as it is.
TQueryResult TRowRules::Regenerate(const QString& field) {
    for (const TInsertData& rule : m_query.InsertData) {
        if (rule.FieldName.compare(field, Qt::CaseInsensitive) == 0) {
            return ApplyRule(rule, true);
        }
    }
    return TQueryResult::Done();
}

// Value, Flag and FromDataSet are fixed by their rule, so regenerating leaves them. A Flag is true
// only when Value equals the literal compared below. FromDataSet reads the column named by Value
// from its source, or sets a null variant without one.
TQueryResult TRowRules::ApplyRule(const TInsertData& rule, bool regenerating) {
    switch (rule.Kind) {
        case TInsertKind::Value:
        case TInsertKind::Flag:
        case TInsertKind::FromDataSet:
            if (regenerating) {
                return TQueryResult::Done();
            }
            if (rule.Kind != TInsertKind::FromDataSet && rule.Value.isEmpty()) {
                return TQueryResult::Refused(rule.FieldCaption + QStringLiteral("字段需插入的值是空的"));
            }
            if (rule.Kind == TInsertKind::Value) {
                m_query.SetValue(rule.FieldName, rule.Value);
            } else if (rule.Kind == TInsertKind::Flag) {
                m_query.SetValue(rule.FieldName, rule.Value == QStringLiteral("是"));
            } else {
                m_query.SetValue(rule.FieldName,
                                 rule.SourceDataSet ? rule.SourceDataSet->Value(rule.Value) : QVariant());
            }
            return TQueryResult::Done();
        case TInsertKind::TimeStamp:
            return TimeStampValue(rule);
        case TInsertKind::Counter:
        case TInsertKind::YearCounter:
        case TInsertKind::MonthCounter:
        case TInsertKind::DayCounter:
            return RunningNumber(rule);
        case TInsertKind::None:
            break;
    }
    return TQueryResult::Done();
}

// The moment comes from the local clock unless the dialect has a clock statement whose answer
// parses as an ISO date.
TQueryResult TRowRules::TimeStampValue(const TInsertData& rule) {
    if (!m_query.HasField(rule.FieldName)) {
        return TQueryResult::Done();
    }
    const QString table = m_query.TableName();
    QDateTime moment = TClock::Now();
    const QString clock = TDialect::TimeStampClockStatement(m_query.SqlType);
    if (!clock.isEmpty()) {
        // The server's clock when it answers, else this machine's.
        const QDateTime server = QDateTime::fromString(ReadText(clock)->trimmed(), Qt::ISODate);
        if (server.isValid()) {
            moment = server;
        }
    }
    // The stamp is the wall-clock reading; counting on in UTC keeps the
    // arithmetic away from time-zone lookups.
    moment = QDateTime(moment.date(),
                       QTime(moment.time().hour(), moment.time().minute(), moment.time().second()), Qt::UTC);
    // Two rows within one second would get the same stamp; a stamp already
    // given out (here or in the table) moves on to the next free second.
    if (m_stampSeries.isEmpty() || m_stampTable != table || m_stampField != rule.FieldName ||
        m_stampPrefix != rule.Prefix) {
        // The series key, the probe statement and the catalogue lookup are cached until table,
        // field or prefix change. A column the catalogue lacks is never probed in the table.
        m_stampTable = table;
        m_stampField = rule.FieldName;
        m_stampPrefix = rule.Prefix;
        m_stampSeries = TIssuedStamps::Series(table, rule.FieldName, rule.Prefix);
        m_stampTaken = QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + rule.FieldName +
                       QStringLiteral(" = ? LIMIT 1");
        m_stampInCatalogue = TSchemaCatalogue::Column(table, rule.FieldName) != nullptr;
    }
    const QString& series = m_stampSeries;
    const QDateTime last = TIssuedStamps::Last(series);
    // E.g. last issued 10:15:30 with now 10:15:30 gives 10:15:31; with now 10:15:40 the moment
    // stays 10:15:40.
    if (last.isValid() && moment <= last) {
        moment = last.addSecs(1);
    }
    QString value = rule.Prefix + TAutoNumber::TimeStamp(moment);
    if (m_stampInCatalogue) {
        const QString& taken = m_stampTaken;
        // Moves on a second at a time while the table holds the value; a failed probe ends the
        // loop and keeps the current value.
        for (std::optional<bool> any = m_statements.Exists(taken, {value}); any && *any;
             any = m_statements.Exists(taken, {value})) {
            moment = moment.addSecs(1);
            value = rule.Prefix + TAutoNumber::TimeStamp(moment);
        }
    }
    // Remembers the final moment so the next row in this process starts after it.
    TIssuedStamps::Remember(series, moment);
    m_query.SetValue(rule.FieldName, value);
    TProposal proposal;
    proposal.index = m_query.FieldIndex(rule.FieldName);
    proposal.value = value;
    // "T|" keeps stamp series apart from the "N|" series of running numbers in the counter table;
    // the moment lets TakeNumbers count in seconds.
    proposal.series = QStringLiteral("T|") + series;
    proposal.start = rule.Prefix;
    proposal.stamp = true;
    proposal.moment = moment;
    Propose(proposal);
    return TQueryResult::Done();
}

// Refuses without a table name, or for a day counter without DayText; the date part comes from the
// kind and the query's period and day texts.
TQueryResult TRowRules::RunningNumber(const TInsertData& rule) {
    if (!m_query.HasField(rule.FieldName)) {
        return TQueryResult::Done();
    }
    const QString table = m_query.TableName();
    if (table.isEmpty()) {
        return TQueryResult::Refused(m_query.objectName() + QStringLiteral("必须有一个表名"));
    }
    if (rule.Kind == TInsertKind::DayCounter && m_query.DayText.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("没有Day值"));
    }
    const QString datePart = TAutoNumber::DatePart(rule.Kind, m_query.PeriodText, m_query.DayText);
    TNumberStatements& made = m_numberStatements;
    // The statements stay the same from row to row: made again only when
    // what they are made of changed.
    if (!(made.field == rule.FieldName && made.table == table && made.datePart == datePart &&
          made.prefix == rule.Prefix && made.condition == rule.Condition && made.length == rule.Length &&
          made.kind == rule.Kind && made.alsoCountedIn == rule.AlsoCountedIn)) {
        // This brace order must follow the members of TNumberStatements: field, table, datePart,
        // prefix, condition, alsoCountedIn, length, kind, counted, column.
        made = {rule.FieldName,
                table,
                datePart,
                rule.Prefix,
                rule.Condition,
                rule.AlsoCountedIn,
                rule.Length,
                rule.Kind,
                {},
                TSchemaCatalogue::Column(table, rule.FieldName)};
        const TColumnDef* column = made.column;
        // One entry per table: the query's own table first, then each AlsoCountedIn. A text column
        // first tries the dialect's indexed maximum with its bound values, and falls back to the
        // plain maximum without values when none is given. The probe repeats the rule's condition.
        for (const QString& counted : QStringList{table} + rule.AlsoCountedIn) {
            TNumberStatements::TCounted statements;
            if (column && column->kind == TFieldKind::Text) {
                statements.maximum = TAutoNumber::IndexedMaximumStatement(m_query.SqlType, rule, counted,
                                                                          datePart, &statements.values);
            }
            if (statements.maximum.isEmpty()) {
                statements.values.clear();
                statements.maximum = TAutoNumber::MaximumStatement(m_query.SqlType, rule, counted, datePart);
            }
            statements.taken =
                QStringLiteral("SELECT 1 FROM ") + counted + QStringLiteral(" WHERE ") + rule.FieldName +
                QStringLiteral(" = ?") +
                (rule.Condition.isEmpty() ? QString()
                                          : QStringLiteral(" AND (") + rule.Condition + QLatin1Char(')')) +
                QStringLiteral(" LIMIT 1");
            made.counted.append(statements);
        }
    }
    const TColumnDef* column = made.column;
    // A plain counter of length 0 is not padded; every other kind gets its width from kind and
    // length.
    const bool plain = rule.Kind == TInsertKind::Counter && rule.Length == 0;
    const int width = plain ? 0 : TAutoNumber::SequenceWidth(rule.Kind, rule.Length);
    // The next number after the largest of every table counted.
    QString sequence;
    // Each table's maximum is advanced, and the numerically largest result wins; e.g. "0042"
    // against "0107" keeps "0107". Any failed read refuses the row.
    for (const TNumberStatements::TCounted& counted : made.counted) {
        const std::optional<QVariantList> largest = m_statements.FirstRow(counted.maximum, counted.values);
        if (!largest) {
            return TQueryResult::Refused(QStringLiteral("数据插入错误"), {}, TMessageKind::Error);
        }
        const QString next = TAutoNumber::NextNumber(largest->value(0).toString(), width);
        if (sequence.isEmpty() || ::ParseNumber(next) > ::ParseNumber(sequence)) {
            sequence = next;
        }
    }
    // The largest value need not be a number (a typed "X-100"): the number
    // it gives may be taken already, so it moves on to the first free one.
    if (column && column->kind == TFieldKind::Text) {
        // Text columns only: up to 10000 steps past values present in any counted table. A failed
        // probe counts as free, and after the last step the current sequence is used.
        for (int tries = 0; tries < 10000; ++tries) {
            bool taken = false;
            for (const TNumberStatements::TCounted& counted : made.counted) {
                const std::optional<bool> exists =
                    m_statements.Exists(counted.taken, {rule.Prefix + datePart + sequence});
                taken = taken || (exists && *exists);
            }
            if (!taken) {
                break;
            }
            sequence = TAutoNumber::NextNumber(sequence, width);
        }
    }
    const QString value = rule.Prefix + datePart + sequence;
    // Empty only when prefix, date part and sequence are all empty.
    if (value.isEmpty()) {
        return TQueryResult::Refused(rule.FieldCaption + QStringLiteral("字段需插入的值是空的"));
    }
    m_query.SetValue(rule.FieldName, value);
    TProposal proposal;
    proposal.index = m_query.FieldIndex(rule.FieldName);
    proposal.value = value;
    // Each prefix, date part and condition counts separately; e.g. table orders, field no, prefix
    // "A", empty date part and condition give "N|ORDERS.NO|A|".
    proposal.series = QStringLiteral("N|") + table.toUpper() + QLatin1Char('.') + rule.FieldName.toUpper() +
                      QLatin1Char('|') + rule.Prefix + datePart + QLatin1Char('|') + rule.Condition;
    proposal.start = rule.Prefix + datePart;
    proposal.width = width;
    // The caption falls back to the field's display label; TakeNumbers uses it in its notice.
    proposal.caption = rule.FieldCaption.isEmpty() ? m_query.DisplayLabel(rule.FieldName) : rule.FieldCaption;
    // Only text columns hand their probes on, so for other columns TakeNumbers keeps the counter's
    // first number.
    if (column && column->kind == TFieldKind::Text) {
        for (const TNumberStatements::TCounted& counted : made.counted)
            proposal.taken.append(counted.taken);
    }
    Propose(proposal);
    return TQueryResult::Done();
}

// A field missing from the query is not proposed; each field index keeps at most one proposal.
void TRowRules::Propose(const TProposal& proposal) {
    if (proposal.index < 0) {
        return;
    }
    // A value proposed again (a repeat found while checking) replaces the first.
    m_proposals.removeIf([&proposal](const TProposal& made) { return made.index == proposal.index; });
    m_proposals.append(proposal);
}

namespace {

// The counter rows the running transaction holds, with their counts so far.
struct THeldCounter {
    // Serial of the transaction that holds the counter row.
    quint64 transaction = 0;
    // The last number handed out from the held row.
    qlonglong last = 0;
};
// Process-wide, keyed by series; an entry lives from a batch's first take until its before-commit
// action or an undo.
QHash<QString, THeldCounter>& HeldCounters() {
    static QHash<QString, THeldCounter> held;
    return held;
}

}  // namespace

// Gives the next number of a series that is at least least. Inside the holding transaction it
// counts in memory, recording the previous last for undo. E.g. a held last of 41 gives 42 when
// least is 30, and 50 when least is 50.
std::optional<qlonglong> TRowRules::TakeFromCounter(const QString& series, qlonglong least, bool batch) {
    // A batch that took a counter row holds it until it ends: nobody else
    // counts meanwhile, and its next numbers need no statement. (The
    // server would otherwise keep a new version of the row for every
    // number of the batch, each update slower than the one before.)
    const quint64 transaction = TransactionSerial();
    if (batch) {
        const auto held = HeldCounters().find(series);
        if (held != HeldCounters().end() && held->transaction == transaction) {
            m_countedInBatch.append({series, held->last});
            held->last = std::max(held->last + 1, least);
            return held->last;
        }
    }
    // Otherwise the dialect's take-counter statement runs with series and least; a failed or empty
    // result, or a non-integer first column, yields nullopt.
    const std::optional<QVariantList> row =
        m_statements.FirstRow(TDialect::TakeCounterStatement(m_query.SqlType), {series, least});
    if (!row || row->isEmpty()) {
        return std::nullopt;
    }
    bool numeric = false;
    const qlonglong taken = row->at(0).toLongLong(&numeric);
    if (!numeric) {
        return std::nullopt;
    }
    // On the first take in a batch, -1 marks the hold for removal on undo. The before-commit
    // action writes the in-memory last back to the counter table and drops the hold. If the hold
    // is gone or belongs to another transaction, it does nothing and reports success.
    if (batch) {
        m_countedInBatch.append({series, -1});
        HeldCounters().insert(series, {transaction, taken});
        BeforeCommit([series, transaction] {
            const auto held = HeldCounters().find(series);
            if (held == HeldCounters().end() || held->transaction != transaction) {
                return true;
            }
            const qlonglong last = held->last;
            HeldCounters().erase(held);
            return Execute(
                QStringLiteral("UPDATE QD_NUMBER_COUNTER_TABLE SET LAST_NUMBER = ? WHERE COUNTER_SCOPE = ?"),
                {last, series});
        });
    }
    return taken;
}

// Both lists start empty, so an earlier failed save leaves nothing behind. Only proposals still
// equal to the edit value are taken.
TQueryResult TRowRules::TakeNumbers(QString* notice, bool batch) {
    m_taken.clear();
    m_countedInBatch.clear();
    for (const TProposal& proposal : std::as_const(m_proposals)) {
        const QString current = TFieldValues::LiteralText(m_query.m_edit.Value(proposal.index));
        if (current != proposal.value) {
            continue;  // typed over: the user's value is checked as any other
        }
        QString value;
        if (proposal.stamp) {
            // Seconds of the stamp's wall-clock reading, counted on in UTC as
            // the stamp is made: the counter gives the proposed second or,
            // when another desk took it, the one after the last taken.
            const std::optional<qlonglong> second =
                TakeFromCounter(proposal.series, proposal.moment.toSecsSinceEpoch(), batch);
            if (!second) {
                return TQueryResult::Refused(QStringLiteral("数据插入错误"), {}, TMessageKind::Error);
            }
            // Counter seconds become a stamp again as UTC, the same relabelling TimeStampValue
            // used, so the wall-clock figures are kept.
            const QDateTime moment = QDateTime::fromSecsSinceEpoch(*second, Qt::UTC);
            value = proposal.start + TAutoNumber::TimeStamp(moment);
        } else {
            // The proposal read the largest number on file as the form opened:
            // the counter gives it, or the one after the last taken since.
            qlonglong least = proposal.value.mid(proposal.start.size()).toLongLong();
            // Up to 10000 takes while a counted table already holds the value; a failed probe
            // refuses here, whereas RunningNumber counts it as free.
            for (int tries = 0; tries < 10000; ++tries) {
                const std::optional<qlonglong> number = TakeFromCounter(proposal.series, least, batch);
                if (!number) {
                    return TQueryResult::Refused(QStringLiteral("数据插入错误"), {}, TMessageKind::Error);
                }
                const QString digits = QString::number(*number);
                value =
                    proposal.start +
                    (proposal.width > 0 ? digits.rightJustified(proposal.width, QLatin1Char('0')) : digits);
                bool taken = false;
                for (const QString& statement : proposal.taken) {
                    const std::optional<bool> exists = m_statements.Exists(statement, {value});
                    if (!exists) {
                        return TQueryResult::Refused(QStringLiteral("数据插入错误"), {}, TMessageKind::Error);
                    }
                    taken = taken || *exists;
                }
                if (!taken) {
                    break;
                }
                // Typed by hand into the series: the counter moves past it.
                least = *number + 1;
            }
        }
        // m_taken records the proposal, so an undo knows which fields to restore. Notices cover
        // only running numbers that changed, one line each: caption, shown value, saved value.
        m_taken.append(proposal);
        m_query.m_edit.SetValue(proposal.index, value);
        if (value != proposal.value && !proposal.stamp && notice) {
            if (!notice->isEmpty())
                notice->append(QLatin1Char('\n'));
            notice->append(QStringLiteral("%1 %2 已被其它用户或其它窗口使用,本记录保存为 %3")
                               .arg(proposal.caption, proposal.value, value));
        }
    }
    return TQueryResult::Done();
}

// Restores from the current proposals, not from the copies in m_taken.
void TRowRules::UndoTakenNumbers() {
    // The proposal as it stands now: a repeat found after the taking may
    // have proposed another value in the meantime.
    for (const TProposal& taken : std::as_const(m_taken)) {
        for (const TProposal& proposal : std::as_const(m_proposals)) {
            if (proposal.index == taken.index)
                m_query.m_edit.SetValue(proposal.index, proposal.value);
        }
    }
    m_taken.clear();
    // The counts kept in memory go back as the rows' statements did.
    for (auto counted = m_countedInBatch.crbegin(); counted != m_countedInBatch.crend(); ++counted) {
        if (counted->second < 0) {
            HeldCounters().remove(counted->first);
        } else if (const auto held = HeldCounters().find(counted->first); held != HeldCounters().end()) {
            held->last = counted->second;
        }
    }
    m_countedInBatch.clear();
}
