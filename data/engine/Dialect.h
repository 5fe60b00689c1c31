#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "data/engine/SqlType.h"

// Every piece of statement text that differs between database editions comes
// from here. A further edition is one more branch in each function.
class TDialect {
public:
    // Part of a text column, 1-based start.
    static QString SubString(TSqlType type, const QString& column, int start, int length);
    // Statement that reads the server clock for time-stamp identifiers; empty
    // when the local clock is used.
    static QString TimeStampClockStatement(TSqlType type);
    // Takes the next number of a counter row (parameters: the series, and the
    // least number it may give), creating the row at that number when the
    // series has none yet; returns the number. The row stays locked until
    // the transaction ends, so the next taker waits for this one's outcome.
    static QString TakeCounterStatement(TSqlType type);
    // Statement that reads today's date from the server; empty for the local clock.
    static QString TodayStatement(TSqlType type);
    // The database's clock as whole seconds since 1970, an expression: on the
    // server its own clock, which every workstation shares.
    static QString ClockSeconds(TSqlType type);
    // The database's clock as 'yyyy-MM-dd HH:mm:ss' text in the
    // workstation's zone, as an expression inside a statement.
    static QString ClockText(TSqlType type);
    // A date as a literal of statement text, quotes included.
    static QString DateLiteral(TSqlType type, const QDate& date);
    static QString YearOf(TSqlType type, const QString& column);
    static QString MonthOf(TSqlType type, const QString& column);
    static QString DayOf(TSqlType type, const QString& column);
    // The days from one date column to another, as a number; empty when
    // either is empty.
    static QString DaysBetween(TSqlType type, const QString& from, const QString& to);
    // A number column whose empty values count as 0 (only the server needs it).
    // The server edition answers as the database file does, where an empty
    // number is no number: it keeps the column as it is.
    static QString NullAsZero(TSqlType type, const QString& column);
    // The sum of a column that is 0.0 over no rows or only empty values, as
    // the local engine's TOTAL is.
    static QString Total(TSqlType type, const QString& column);
    // One term of ORDER BY. Empty values come first ascending and last
    // descending in every edition, as they do on the local engine.
    static QString OrderTerm(TSqlType type, const QString& column, bool descending = false);
    // "column LIKE pattern", pattern being statement text (a quoted literal
    // or a parameter). Every edition matches as the local engine does: ASCII
    // letters in either case, every other character only as itself, and no
    // escape character. keyword is the spelling the other editions keep.
    static QString Like(TSqlType type, const QString& column, const QString& pattern,
                        const QString& keyword = QStringLiteral("LIKE"));
    // "the array column holds every one of values": how the server's text
    // index is asked for the rows that have every piece of a term. Empty for
    // the editions that have no array columns.
    static QString ArrayContainsAll(TSqlType type, const QString& column, const QList<qint64>& values);
    // Condition selecting an archive type and all types below it; empty for an
    // empty prefix. Starts with a blank, as callers append it to "WHERE"/"AND".
    // The local engine and the server read it as a range of the type index
    // (the server's text columns compare by code point, as the file does).
    static QString ArchiveTypeCondition(TSqlType type, const QString& prefix, const QString& alias = {});
    // The text-comparison form of the type condition, as the other editions
    // write it; the local engine's form above must select the same rows.
    static QString ArchiveTypeConditionBySubString(TSqlType type, const QString& prefix,
                                                   const QString& alias = {});
    // Length of the type id prefix compared by the type condition.
    static int ArchiveTypePrefixLength(const QString& prefix);
};
