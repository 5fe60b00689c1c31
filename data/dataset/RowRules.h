#pragma once

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include "data/dataset/QueryResult.h"
#include "data/dataset/QueryRules.h"

struct TColumnDef;

class TQDQuery;
class TStatementCache;

// The rules a dataset applies to the row being inserted or edited: the
// values a save refuses (required, not a number, not a date), the checks
// against other tables (repeats, lookups that fill columns), and the
// automatic values of a new row. They say what they found as a result; the
// window decides how to show it.
class TRowRules {
public:
    TRowRules(TQDQuery& query, TStatementCache& statements);

    // Required values, numbers and dates of the descriptors; dates are
    // written back as yyyy-MM-dd.
    TQueryResult Validate();
    // Every check in order; the first that fails or must be asked ends it.
    TQueryResult RunChecks();
    // The values the checked columns have as editing begins (an unchanged
    // value is not checked again for repeats); cleared for a new row.
    void RememberCheckedValues(bool inserting);

    // Every automatic value of a new row, in order.
    TQueryResult ApplyInsertRules();
    // A repeated automatic value gets the next free one; other kinds are left.
    TQueryResult Regenerate(const QString& field);

    // Inside the saving transaction: every running number and time stamp
    // the new row still has as it was proposed is taken for good from its
    // series' counter row (a value typed over is kept as typed). notice gets
    // what the user is told of a number that differs from the one shown.
    // In a batch's transaction (batch), the counter rows it holds are
    // counted on in memory and written once as the batch commits.
    TQueryResult TakeNumbers(QString* notice, bool batch);
    // The save did not go through: the proposed values are put back, so the
    // next save takes them again from the counters.
    void UndoTakenNumbers();

    // A question answered yes: the same question is not asked again.
    void Confirm(const QString& confirmation) { m_confirmed.insert(confirmation); }
    // Takes back a one-time confirmation; whether it had been given.
    bool TakeConfirmation(const QString& confirmation) { return m_confirmed.remove(confirmation); }

private:
    struct TCheckStatement {
        QString statement;
        QString shown;  // the statement as its values read; what a yes is remembered by
        QVariantList values;
        bool changed = false;
    };
    // `shown` is made only when asked for: a check that passes never needs it.
    std::optional<TCheckStatement> BuildCheck(int place, const TCheckData& check, bool withShown = false);
    TQueryResult RunCheck(int place, const TCheckData& check);
    // The statement of the check at a place in the list. Its text depends on
    // the check alone, not on the row: it is made once and handed out as the
    // same text, which the statement cache then finds without hashing it.
    const QString& CheckText(int place, const TCheckData& check);
    struct TCheckText {
        QString prefix, extra;
        QStringList columns;
        QString statement;
    };
    QList<TCheckText> m_checkTexts;
    QString FocusFieldOf(const TCheckData& check) const;
    TQueryResult ApplyRule(const TInsertData& rule, bool regenerating);
    TQueryResult TimeStampValue(const TInsertData& rule);
    TQueryResult RunningNumber(const TInsertData& rule);

    TQDQuery& m_query;
    TStatementCache& m_statements;
    QSet<QString> m_confirmed;
    // The statements of the running number and the time stamp last made.
    struct TNumberStatements {
        QString field, table, datePart, prefix, condition;
        QStringList alsoCountedIn;
        int length = -1;
        TInsertKind kind = TInsertKind::None;
        // One reading of the largest value and one "is it taken" per table counted.
        struct TCounted {
            QString maximum;
            QVariantList values;
            QString taken;
        };
        QList<TCounted> counted;
        // The column as the catalogue knows it; nullptr for a column it does not.
        const TColumnDef* column = nullptr;
    };
    TNumberStatements m_numberStatements;
    // A value proposed as the new row began, taken for good at its save.
    struct TProposal {
        int index = -1;
        QString value;
        // The counter row of the series, and what comes before the running part.
        QString series;
        QString start;
        int width = 0;
        QString caption;
        // Time stamps count seconds; running numbers count on.
        bool stamp = false;
        QDateTime moment;
        // "Is it taken" in each table counted (a number typed by hand may be).
        QStringList taken;
    };
    QList<TProposal> m_proposals;
    // The values a save took, to be put back when it fails.
    QList<TProposal> m_taken;
    void Propose(const TProposal& proposal);
    std::optional<qlonglong> TakeFromCounter(const QString& series, qlonglong least, bool batch);
    // Numbers this save counted on in memory: the series and its count
    // before (-1: the save took the row itself).
    QList<QPair<QString, qlonglong>> m_countedInBatch;
    QString m_stampTable, m_stampField, m_stampPrefix;
    QString m_stampSeries;
    QString m_stampTaken;
    bool m_stampInCatalogue = false;
};

// The time stamps already given out in this run, per table, column and
// prefix, so two rows added within one second still get different ones.
class TIssuedStamps {
public:
    // The series of one table's column and prefix.
    static QString Series(const QString& table, const QString& field, const QString& prefix);
    static QDateTime Last(const QString& series);
    static void Remember(const QString& series, const QDateTime& moment);
    static void Reset();
};
