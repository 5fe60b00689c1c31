#include "data/AutoNumber.h"

#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"

QString TAutoNumber::DatePart(TInsertKind kind, const QString& period, const QString& day) {
    switch (kind) {
        case TInsertKind::YearCounter:
            return period.left(4);
        case TInsertKind::MonthCounter:
            return period;
        case TInsertKind::DayCounter:
            return day;
        default:
            return {};
    }
}

int TAutoNumber::SequenceWidth(TInsertKind kind, int length) {
    switch (kind) {
        case TInsertKind::YearCounter:
            return length - 4;
        case TInsertKind::MonthCounter:
            return length - 6;
        case TInsertKind::DayCounter:
            return length - 8;
        default:
            return length;
    }
}

QString TAutoNumber::MaximumStatement(TSqlType type, const TInsertData& rule, const QString& table,
                                      const QString& datePart) {
    const QString& column = rule.FieldName;
    const int p = static_cast<int>(rule.Prefix.size());
    const int d = static_cast<int>(datePart.size());
    QString statement;
    if (rule.Kind == TInsertKind::Counter && rule.Length == 0) {
        statement = QStringLiteral("SELECT MAX(") + column + QStringLiteral(") From ") + table;
    } else {
        statement = QStringLiteral("SELECT MAX(") +
                    TDialect::SubString(type, column, p + d + 1, rule.Length) + QStringLiteral(") From ") +
                    table;
        if (d == 0 && p > 0) {
            statement += QStringLiteral(" WHERE ") + TDialect::SubString(type, column, 1, p) +
                         QStringLiteral(" = ") + QuotedStr(rule.Prefix);
        } else if (d > 0) {
            statement += QStringLiteral(" WHERE ") + TDialect::SubString(type, column, p + 1, d) +
                         QStringLiteral("= ") + QuotedStr(datePart);
            if (p > 0) {
                statement += QStringLiteral(" AND  ") + TDialect::SubString(type, column, 1, p) +
                             QStringLiteral(" = ") + QuotedStr(rule.Prefix);
            }
        }
    }
    if (!rule.Condition.isEmpty()) {
        statement +=
            (statement.contains(QLatin1String("WHERE"), Qt::CaseInsensitive) ? QStringLiteral(" AND ")
                                                                             : QStringLiteral(" WHERE ")) +
            rule.Condition;
    }
    return statement;
}

QString TAutoNumber::IndexedMaximumStatement(TSqlType type, const TInsertData& rule, const QString& table,
                                             const QString& datePart, QVariantList* values) {
    if (type != TSqlType::urStandard && type != TSqlType::urPostgreSQL) {
        return {};
    }
    if (rule.Kind == TInsertKind::Counter && rule.Length == 0) {
        return {};
    }
    const QString& column = rule.FieldName;
    const QString start = rule.Prefix + datePart;
    const int from = static_cast<int>(start.size()) + 1;
    // Asked for every new row: put together without the slower arg() (both
    // editions write the cut as SUBSTR).
    QString statement = QStringLiteral("SELECT SUBSTR(") + column + QLatin1Char(',') + QString::number(from) +
                        QLatin1Char(',') + QString::number(rule.Length) + QStringLiteral(") FROM ") + table +
                        QStringLiteral(" WHERE ");
    if (start.isEmpty()) {
        statement += column + QStringLiteral(" IS NOT NULL");
    } else {
        // Every value that starts with the prefix and date lies in [start, upper).
        const QChar last = start.back();
        if (last.unicode() >= 0x7E) {
            return {};
        }
        QString upper = start;
        upper.back() = QChar(last.unicode() + 1);
        statement += column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" < ?");
        values->append(start);
        values->append(upper);
    }
    if (!rule.Condition.isEmpty()) {
        statement += QStringLiteral(" AND (") + rule.Condition + QLatin1Char(')');
    }
    // The running part sits at a fixed place after a common start, so the
    // largest cut-off value is the cut-off of the largest value.
    // (Empty values are left out above; saying where they would go lets the
    // server read its index, which keeps them first, backwards.)
    statement += QStringLiteral(" ORDER BY ") + column +
                 (type == TSqlType::urPostgreSQL ? QStringLiteral(" DESC NULLS LAST LIMIT 1")
                                                 : QStringLiteral(" DESC LIMIT 1"));
    return statement;
}

namespace {

// The number a run of digits reads as; a number is made for every new row,
// and nearly always from plain digits.
double DigitsNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 15) {
        return ParseNumber(text);
    }
    qlonglong value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return ParseNumber(text);
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return static_cast<double>(value);
}

}  // namespace

QString TAutoNumber::NextNumber(const QString& maximum, int width) {
    const QString zeros = QStringLiteral("000000000");
    if (width <= 0) {
        return QString::number(static_cast<qlonglong>(DigitsNumber(maximum)) + 1);
    }
    const qlonglong next = static_cast<qlonglong>(DigitsNumber((maximum + zeros).left(width))) + 1;
    return (zeros + QString::number(next)).right(width);
}

QString TAutoNumber::TimeStamp(const QDateTime& moment) {
    // yyMMddHHmmss, written digit by digit: a stamp is made for every new row.
    const QDate date = moment.date();
    const QTime time = moment.time();
    const int parts[] = {date.year() % 100, date.month(),  date.day(),
                         time.hour(),       time.minute(), time.second()};
    QString stamp(12, QLatin1Char('0'));
    for (int i = 0; i < 6; ++i) {
        stamp[2 * i] = QLatin1Char(static_cast<char>('0' + parts[i] / 10));
        stamp[2 * i + 1] = QLatin1Char(static_cast<char>('0' + parts[i] % 10));
    }
    return stamp;
}
