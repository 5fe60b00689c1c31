#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include "data/dataset/QueryRules.h"
#include "data/engine/SqlType.h"

// Statements and arithmetic of automatic values: running numbers (plain, per
// year, month or day, with a prefix and a scope) and time stamps.
class TAutoNumber {
public:
    // The characters of the date part for a kind: none for a plain counter,
    // the year, the period or the day. period is "YYYYMM", day "YYYYMMDD".
    static QString DatePart(TInsertKind kind, const QString& period, const QString& day);
    // Width of the running part: the length less the date part's width.
    static int SequenceWidth(TInsertKind kind, int length);

    // The statement reading the largest existing value, as every edition writes it.
    static QString MaximumStatement(TSqlType type, const TInsertData& rule, const QString& table,
                                    const QString& datePart);

    // The same answer read from an index: the largest value of the column
    // among the rows that start with prefix + date part, cut to the running
    // part. Empty when this form does not apply (then use MaximumStatement):
    // the local engine and the server have it, as both compare text by code
    // point and so keep the values of one prefix together in the index.
    static QString IndexedMaximumStatement(TSqlType type, const TInsertData& rule, const QString& table,
                                           const QString& datePart, QVariantList* values);

    // Next number after the largest value: its first w characters (zero-filled
    // on the right) plus one, zero-padded to w; width 0 the plain number plus one.
    static QString NextNumber(const QString& maximum, int width);

    static QString TimeStamp(const QDateTime& moment);
};
