#pragma once

#include <functional>

#include <QStringList>

#include "data/NumberingScope.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/ReadResult.h"
#include "data/engine/StatementCache.h"

// What a batch of filings did.
struct TFilingReport {
    int Filed = 0;
    int Failed = 0;
    // How often the list would have been read afresh (after every 301 filed rows).
    int Passes = 0;
    bool Cancelled = false;
    // Each distinct reason a row stayed in staging, once.
    QStringList Reasons;
    // Refused: the batch could not go on (the database refused a commit).
    TQueryResult Result;
};

// Moves staged volumes into the register: each staged row is appended to the
// official volumes with its own key and values, under the register's checks
// scoped by the numbering setting of the window's type, and leaves staging
// only together with that append.
class TIntakeFiling {
public:
    TIntakeFiling(const QString& typeId, bool autoNumbering, TNumberingScope scope);
    ~TIntakeFiling();

    // Refused when the numbering setting needs a type and there is none.
    TQueryResult Prepare(bool batch);

    // Runs an action that may need a question answered first (the window
    // asks through Settle); without one, a question counts as a refusal.
    using TSettle = std::function<TQueryResult(const std::function<TQueryResult()>&)>;
    // Files one staged row.
    TQueryResult FileOne(const QString& stagedKey, const TSettle& settle = {});

    // Told before each row how many are done; false stops the batch there.
    using TStep = std::function<bool(int done, int total)>;
    // Files the staged rows in the given order. A row that fails stays
    // staged and is not tried again in this batch.
    TFilingReport FileAll(const QStringList& stagedKeys, const TStep& step = {});

    // The staging list as the register's list of volumes, but reading and
    // writing the staging table: staged rows are checked against the
    // register's volumes already while they are corrected.
    static void ConfigureList(TQDQuery& list, bool autoNumbering, TNumberingScope scope);
    // Deletes the staged rows of a list statement (its WHERE part, the whole
    // table without one).
    static TQueryResult DeleteListed(const QString& listStatement);
    // The staging list of a type and its sub-types (nothing for the root or
    // no type), with the search condition and order.
    static QString ListStatement(const QString& typeId, bool typeSelected, const QString& searchCondition,
                                 const QString& orderClause);
    // The keys of a list statement's rows in its order.
    static TRead<QStringList> ListedKeys(const QString& listStatement);

    TQDQuery& Into() { return m_into; }
    // What the user is told when a row could not be filed.
    static QString FailedMessage();

private:
    TQueryResult Append(const QString& stagedKey);
    TQueryResult SaveAndRemove(const QString& stagedKey);

    TQDQuery m_into;
    // Staged rows are read and removed one by one, with statements kept prepared.
    TStatementCache m_statements;
    QStringList m_copied;
    QList<int> m_copiedAt;
    QString m_readStaged;
    QString m_typeId;
    bool m_autoNumbering;
    TNumberingScope m_scope;
};
