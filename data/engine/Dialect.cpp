/*
 * Builds the pieces of statement text that differ between the editions named by TSqlType: the
 * local file engine, the server, and two further editions. Each function picks its spelling with a
 * switch on the edition and returns text that the caller splices into a statement. Some return
 * empty text for an edition, which tells the caller to work another way, such as reading the local
 * clock. Nothing is kept between calls. The two archive-type conditions share the prefix-length
 * rule, and the range form falls back to the substring form whenever the range would not select
 * the same rows.
 */
#include "data/engine/Dialect.h"

#include <cmath>

#include <QStringList>

#include "data/engine/SqlHelpers.h"

// The column text is inserted as given and the numbers are formatted, so SubString(urStandard,
// "A", 1, 6) gives "SUBSTR(A,1,6)".
QString TDialect::SubString(TSqlType type, const QString& column, int start, int length) {
    switch (type) {
        case TSqlType::urStandard:
        case TSqlType::urPostgreSQL:
            return QStringLiteral("SUBSTR(%1,%2,%3)").arg(column).arg(start).arg(length);
        case TSqlType::urSql_Server:
            return QStringLiteral("SubString(%1,%2,%3)").arg(column).arg(start).arg(length);
        case TSqlType::urAccess:
            return QStringLiteral("MID(%1,%2,%3)").arg(column).arg(start).arg(length);
    }
    // Reached only when the type holds a value outside the four listed editions.
    return {};
}

// The first bound value is the series and the second is the least number. With no row yet, the
// insert creates one at that least number and returns it. Otherwise the row becomes the larger of
// its last number plus one and the proposed least number, read through excluded. Example: a row at
// 41 with least 40 gives 42, and with least 50 gives 50.
QString TDialect::TakeCounterStatement(TSqlType type) {
    // The larger of two values: the engine's two-argument MAX, the server's GREATEST.
    const QString larger =
        type == TSqlType::urPostgreSQL ? QStringLiteral("GREATEST") : QStringLiteral("MAX");
    return QStringLiteral(
               "INSERT INTO QD_NUMBER_COUNTER_TABLE (COUNTER_SCOPE, LAST_NUMBER) VALUES (?, ?) "
               "ON CONFLICT (COUNTER_SCOPE) DO UPDATE SET LAST_NUMBER = ") +
           larger +
           QStringLiteral(
               "(QD_NUMBER_COUNTER_TABLE.LAST_NUMBER + 1, excluded.LAST_NUMBER) RETURNING LAST_NUMBER");
}

// Only the server and the other server edition read a clock here; the local engine and the
// remaining edition return empty text.
QString TDialect::TimeStampClockStatement(TSqlType type) {
    switch (type) {
        case TSqlType::urSql_Server:
            return QStringLiteral("SELECT getdate() As GDATE ");
        case TSqlType::urPostgreSQL:
            // The wall-clock reading in the session's zone (the workstation's),
            // as ISO text. clock_timestamp(), not now(): now() stands still for
            // the whole transaction, and stamps taken in one would repeat.
            return QStringLiteral("SELECT to_char(clock_timestamp(),'YYYY-MM-DD\"T\"HH24:MI:SS') AS GDATE");
        case TSqlType::urStandard:
        case TSqlType::urAccess:
            break;
    }
    return {};
}

// On the file, strftime with '%s' gives whole seconds since 1970 as text, so it is cast to an
// integer.
QString TDialect::ClockSeconds(TSqlType type) {
    if (type == TSqlType::urPostgreSQL) {
        // clock_timestamp(): now() stands still for a whole transaction.
        return QStringLiteral("CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS bigint)");
    }
    return QStringLiteral("CAST(strftime('%s','now') AS INTEGER)");
}

// On the file, 'localtime' moves the UTC reading of 'now' into the workstation's zone.
QString TDialect::ClockText(TSqlType type) {
    if (type == TSqlType::urPostgreSQL) {
        return QStringLiteral("to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS')");
    }
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
}

// Both branches that return a statement give yyyy/MM/dd text, since convert's style 111 is that
// form.
QString TDialect::TodayStatement(TSqlType type) {
    switch (type) {
        case TSqlType::urSql_Server:
            return QStringLiteral("SELECT convert(char(10),getdate(),111) As GDATE ");
        case TSqlType::urPostgreSQL:
            return QStringLiteral("SELECT to_char(clock_timestamp(),'YYYY/MM/DD') AS GDATE");
        case TSqlType::urStandard:
        case TSqlType::urAccess:
            break;
    }
    return {};
}

// The local engine and the server take yyyy-MM-dd; the remaining two editions fall through to
// MM/dd/yyyy in quotes.
QString TDialect::DateLiteral(TSqlType type, const QDate& date) {
    switch (type) {
        case TSqlType::urStandard:
            // The local engine keeps dates as yyyy-MM-dd text and compares them
            // as text, so only that form orders correctly there.
            return QuotedStr(date.toString(QStringLiteral("yyyy-MM-dd")));
        case TSqlType::urPostgreSQL:
            // A typed literal: read the same whatever the session's date style.
            return QStringLiteral("DATE ") + QuotedStr(date.toString(QStringLiteral("yyyy-MM-dd")));
        case TSqlType::urSql_Server:
        case TSqlType::urAccess:
            break;
    }
    return QuotedStr(date.toString(QStringLiteral("MM/dd/yyyy")));
}

namespace {
// Chooses one of three spellings of a date field. The server reuses the access spelling (YEAR,
// MONTH, DAY) as EXTRACT's field name. On the file, strftime gives zero-padded text, so '%m'
// yields "03", which the cast turns into 3.
QString DatePart(TSqlType type, const QString& column, const char* local, const char* server,
                 const char* access) {
    switch (type) {
        case TSqlType::urStandard:
            return QStringLiteral("CAST(strftime('%1',%2) AS INTEGER)").arg(QLatin1String(local), column);
        case TSqlType::urSql_Server:
            return QStringLiteral("Datepart(%1,%2)").arg(QLatin1String(server), column);
        case TSqlType::urAccess:
            return QStringLiteral("%1(%2)").arg(QLatin1String(access), column);
        case TSqlType::urPostgreSQL:
            return QStringLiteral("CAST(EXTRACT(%1 FROM %2) AS INTEGER)").arg(QLatin1String(access), column);
    }
    return {};
}
}  // namespace

QString TDialect::YearOf(TSqlType type, const QString& column) {
    return DatePart(type, column, "%Y", "yy", "YEAR");
}

QString TDialect::MonthOf(TSqlType type, const QString& column) {
    return DatePart(type, column, "%m", "mm", "MONTH");
}

QString TDialect::DayOf(TSqlType type, const QString& column) {
    return DatePart(type, column, "%d", "dd", "DAY");
}

// The placeholders are reversed, so every edition computes to minus from. julianday gives a
// fraction when the values carry a time of day.
QString TDialect::DaysBetween(TSqlType type, const QString& from, const QString& to) {
    switch (type) {
        case TSqlType::urStandard:
            return QStringLiteral("(julianday(%2) - julianday(%1))").arg(from, to);
        case TSqlType::urPostgreSQL:
            // Subtracting dates gives whole days there.
            return QStringLiteral("(%2 - %1)").arg(from, to);
        case TSqlType::urSql_Server:
            return QStringLiteral("DATEDIFF(day,%1,%2)").arg(from, to);
        case TSqlType::urAccess:
            return QStringLiteral("DateDiff('d',%1,%2)").arg(from, to);
    }
    return {};
}

// Only the SQL Server edition wraps the column; every other edition gets the column text back
// unchanged.
QString TDialect::NullAsZero(TSqlType type, const QString& column) {
    switch (type) {
        case TSqlType::urSql_Server:
            return QStringLiteral("ISNULL(%1,0)").arg(column);
        case TSqlType::urStandard:
        case TSqlType::urAccess:
        case TSqlType::urPostgreSQL:
            break;
    }
    return column;
}

// SUM over no rows or only empty values gives NULL. COALESCE turns that into 0.0, as the local
// engine's TOTAL gives.
QString TDialect::Total(TSqlType type, const QString& column) {
    switch (type) {
        case TSqlType::urStandard:
            return QStringLiteral("TOTAL(") + column + QLatin1Char(')');
        case TSqlType::urSql_Server:
        case TSqlType::urAccess:
        case TSqlType::urPostgreSQL:
            break;
    }
    return QStringLiteral("COALESCE(SUM(") + column + QStringLiteral("),0.0)");
}

// The server sorts empty values as larger than any other, so by default they would come last
// ascending. The explicit NULLS FIRST and NULLS LAST make the server sort empty values as the
// local engine does.
QString TDialect::OrderTerm(TSqlType type, const QString& column, bool descending) {
    const QString term = descending ? column + QStringLiteral(" DESC") : column;
    switch (type) {
        case TSqlType::urPostgreSQL:
            return term + (descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
        case TSqlType::urStandard:
        case TSqlType::urSql_Server:
        case TSqlType::urAccess:
            break;
    }
    return term;
}

// Every edition except the server gives "column keyword pattern", with single blanks between the
// parts.
QString TDialect::Like(TSqlType type, const QString& column, const QString& pattern, const QString& keyword) {
    switch (type) {
        case TSqlType::urPostgreSQL:
            // ILIKE folds case by the column's collation; under "C", which every
            // text column of the server has, only ASCII letters are folded. The
            // server's LIKE would take a backslash as an escape: none is wanted.
            return QStringLiteral("(%1) COLLATE \"C\" ILIKE %2 ESCAPE ''").arg(column, pattern);
        case TSqlType::urStandard:
        case TSqlType::urSql_Server:
        case TSqlType::urAccess:
            break;
    }
    return column + QLatin1Char(' ') + keyword + QLatin1Char(' ') + pattern;
}

// Example: a column C with the values 3 and 17 gives "C @> ARRAY[3,17]::bigint[]".
QString TDialect::ArrayContainsAll(TSqlType type, const QString& column, const QList<qint64>& values) {
    switch (type) {
        case TSqlType::urPostgreSQL: {
            QStringList numbers;
            numbers.reserve(values.size());
            for (const qint64 value : values) {
                numbers.append(QString::number(value));
            }
            // Typed, so that a list of small numbers is not taken for integer[].
            return QStringLiteral("%1 @> ARRAY[%2]::bigint[]").arg(column, numbers.join(QLatin1Char(',')));
        }
        case TSqlType::urStandard:
        case TSqlType::urSql_Server:
        case TSqlType::urAccess:
            break;
    }
    return {};
}

// Rounds the prefix length to the nearest multiple of 3. A length divided by 3 never ends in .5,
// so the rounding never has to break a tie. Example: 4 characters give 1.33, so 3 are compared; 5
// give 1.67, so 6 are compared; 6 stay 6.
int TDialect::ArchiveTypePrefixLength(const QString& prefix) {
    return 3 * static_cast<int>(std::lround(prefix.length() / 3.0));
}

// An empty prefix gives no condition at all. Otherwise the column's first ArchiveTypePrefixLength
// characters are compared with the quoted prefix.
QString TDialect::ArchiveTypeConditionBySubString(TSqlType type, const QString& prefix,
                                                  const QString& alias) {
    if (prefix.isEmpty()) {
        return {};
    }
    const QString column =
        alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID") : alias + QStringLiteral(".ARCHIVE_TYPE_ID");
    const int length = ArchiveTypePrefixLength(prefix);
    switch (type) {
        case TSqlType::urStandard:
        case TSqlType::urPostgreSQL:
            return QStringLiteral(" %1 = %2").arg(SubString(type, column, 1, length), QuotedStr(prefix));
        case TSqlType::urSql_Server:
        case TSqlType::urAccess:
            break;
    }
    return QStringLiteral(" SUBSTRING(%1  FROM 1  FOR  %2) = %3")
        .arg(column)
        .arg(length)
        .arg(QuotedStr(prefix));
}

// The range is built only for the file and the server. The other editions, and an empty prefix, go
// straight to the substring form.
QString TDialect::ArchiveTypeCondition(TSqlType type, const QString& prefix, const QString& alias) {
    const bool ranged = type == TSqlType::urStandard || type == TSqlType::urPostgreSQL;
    if (!ranged || prefix.isEmpty()) {
        return ArchiveTypeConditionBySubString(type, prefix, alias);
    }
    // "Starts with the prefix" as a range on the column, which the engine answers
    // from the type index. Only exact when the whole prefix is compared and its
    // last character has a successor in the same byte class.
    const QChar last = prefix.back();
    // The substring form is used when the prefix length is not already a multiple of 3, or when
    // its last character is '~' (0x7E) or above.
    if (ArchiveTypePrefixLength(prefix) != prefix.length() || last.unicode() >= 0x7E) {
        return ArchiveTypeConditionBySubString(type, prefix, alias);
    }
    const QString column =
        alias.isEmpty() ? QStringLiteral("ARCHIVE_TYPE_ID") : alias + QStringLiteral(".ARCHIVE_TYPE_ID");
    QString upper = prefix;
    // The upper bound is the prefix with its last code point raised by one. Example: "A01" gives
    // the range from 'A01' up to but not including 'A02', which under code-point comparison holds
    // exactly the values that start with "A01".
    upper.back() = QChar(last.unicode() + 1);
    return QStringLiteral(" (%1 >= %2 AND %1 < %3)").arg(column, QuotedStr(prefix), QuotedStr(upper));
}
