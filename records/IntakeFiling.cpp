/*
 * Moves staged volumes from the staging table into the register, one at a time or in batches. A
 * private register list takes the copied values under the register's rules. Each row is saved
 * there and its staged row deleted inside one savepoint. Prepare must run before filing, because
 * it sets the rules and opens the list. Append and SaveAndRemove share the cached column list.
 * FileAll wraps many FileOne calls in transactions committed every few hundred rows and reports
 * counts and distinct reasons. The static helpers build, list and delete the staged rows a staging
 * list shows.
 */
#include "records/IntakeFiling.h"

#include <optional>

#include <QtSql/QSqlQuery>

#include "catalogue/TypeTree.h"
#include "data/QDGlobal.h"
#include "data/dataset/SearchCondition.h"
#include "data/dataset/UpdateSql.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/Dialect.h"
#include "data/engine/HistoryBatch.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"
#include "records/VolumeRegisterRules.h"

namespace {

const QString kStaging = QStringLiteral("QD_TARCHIVE_MASTER_TABLE");

// Filed rows after which a new pass begins.
constexpr int kPassLength = 301;
// Rows attempted, filed or not, between two commits of a batch.
constexpr int kCommitEvery = 300;

const QString kFailed = QStringLiteral("数据保存过程发生错误");

}  // namespace

TIntakeFiling::TIntakeFiling(const QString& typeId, bool autoNumbering, TNumberingScope scope)
    : m_typeId(typeId), m_autoNumbering(autoNumbering), m_scope(scope) {
    // The list is silent and append only, and carries the register's configuration.
    m_into.setObjectName(QStringLiteral("QyInto"));
    m_into.Silent = true;
    m_into.AppendOnly = true;
    TVolumeRegisterRules::Configure(m_into, autoNumbering, scope);
    m_into.SetSql(QStringLiteral("SELECT  *  FROM  QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'"));
}

TIntakeFiling::~TIntakeFiling() = default;

QString TIntakeFiling::FailedMessage() {
    return kFailed;
}

TQueryResult TIntakeFiling::Prepare(bool batch) {
    // The own-type scope cannot check a volume without a type, so filing is refused before any
    // rule is set.
    if (m_scope == TNumberingScope::OwnType && m_typeId.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("错误的档案类别"));
    }
    // One filed by hand keeps the unscoped repeat checks when numbers go
    // unchecked; a batch keeps every repeat within the top-level type.
    const bool scoped = batch || m_scope != TNumberingScope::Unchecked;
    TRuleSet rules =
        TVolumeRegisterRules::Rules(m_scope, scoped ? m_typeId : QString(), m_autoNumbering, true);
    for (TInsertData& rule : rules.InsertData) {
        // Filed volumes get their own prefix on the key rule, which sets them apart from those
        // added by hand.
        if (rule.FieldName == QLatin1String("ARCHIVE_RECORD_ID"))
            rule.Prefix = QStringLiteral("B");
    }
    m_into.SetRules(rules);
    // Opening happens only once. Later calls change the rules of the open list.
    if (!m_into.Active()) {
        return m_into.Open();
    }
    return TQueryResult::Done();
}

TQueryResult TIntakeFiling::Append(const QString& stagedKey) {
    // The copied columns are worked out on the first call and cached. They are the list's columns
    // the staging table also has, with their positions kept for SetValueAt.
    if (m_copied.isEmpty()) {
        // The staged table has the register's columns, the looked-up type
        // name aside: every one of them goes over.
        for (int i = 0; i < m_into.FieldCount(); ++i) {
            if (TSchemaCatalogue::Column(kStaging, m_into.Field(i).name)) {
                m_copied.append(m_into.Field(i).name);
                m_copiedAt.append(i);
            }
        }
        m_readStaged = QStringLiteral("SELECT ") + m_copied.join(QLatin1Char(',')) +
                       QStringLiteral(" FROM QD_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?");
    }
    const std::optional<QVariantList> staged = m_statements.FirstRow(m_readStaged, {stagedKey});
    // A missing staged row, or one with a different number of columns, refuses the filing before
    // any insert begins.
    if (!staged || staged->size() != m_copied.size()) {
        return TQueryResult::Refused(kFailed, {}, TMessageKind::Error);
    }
    // Every staged value goes over, the key, number and creator included,
    // so what the fill would give the new row is not worked out at all.
    if (TQueryResult inserted = m_into.Insert(TInsertFill::Skip); !inserted) {
        return inserted;
    }
    for (qsizetype i = 0; i < m_copied.size(); ++i)
        m_into.SetValueAt(m_copiedAt.at(i), staged->at(i));
    // Filed as if typed: a volume without its number or name stays staged.
    QString field;
    const QString missing = TVolumeRegisterRules::MissingValue(
        [this](const QString& column) { return m_into.Text(column); }, &field);
    if (!missing.isEmpty()) {
        // The open insert is cancelled so the list is left browsing and the next row can be
        // appended.
        m_into.Cancel();
        return TQueryResult::Refused(missing, field);
    }
    return TQueryResult::Done();
}

TQueryResult TIntakeFiling::SaveAndRemove(const QString& stagedKey) {
    // The save and the delete share one savepoint, so a volume is never left both filed and
    // staged, nor removed without being filed.
    TSavepoint both(QStringLiteral("QDFILE"));
    if (!both.IsActive()) {
        // Another program holding the database is worth naming.
        return TQueryResult::Refused(SaveFailureMessage(LastStatementError(), kFailed), {},
                                     TMessageKind::Error);
    }
    TQueryResult saved = m_into.Save();
    if (!saved) {
        both.Rollback();
        return saved;
    }
    int removed = 0;
    const bool unstaged =
        m_statements.Write(QStringLiteral("DELETE FROM QD_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                           {stagedKey}, &removed);
    // Exactly one staged row must be removed. Zero (already gone) or more rolls back the save too.
    if (!unstaged || removed != 1 || !both.Release()) {
        both.Rollback();
        // The list still shows the row it wrote; read it afresh.
        m_into.Close();
        m_into.Open();
        return TQueryResult::Refused(kFailed, {}, TMessageKind::Error);
    }
    return TQueryResult::Done();
}

TQueryResult TIntakeFiling::FileOne(const QString& stagedKey, const TSettle& settle) {
    // A failed append cancels any insert it left open, so the list is back to browsing for the
    // next key.
    if (TQueryResult appended = Append(stagedKey); !appended) {
        if (m_into.IsEditing())
            m_into.Cancel();
        return appended;
    }
    const auto save = [&] { return SaveAndRemove(stagedKey); };
    // settle may wrap the save, for example to ask and retry. Without one the save runs directly.
    TQueryResult result = settle ? settle(save) : save();
    if (result.Outcome == TQueryOutcome::Question) {
        // A question that is still unanswered after settle counts as a refusal, so nothing waits
        // on the user.
        result = TQueryResult::Refused(result.Message);
    }
    if (!result.Ok() && m_into.IsEditing())
        m_into.Cancel();
    return result;
}

TFilingReport TIntakeFiling::FileAll(const QStringList& stagedKeys, const TStep& step) {
    TFilingReport report;
    // A non-empty list starts in pass 1, and each 301 filed rows with keys still left start
    // another. With 700 successes, pass 2 begins after row 301 and pass 3 after row 602, giving 3.
    report.Passes = stagedKeys.isEmpty() ? 0 : 1;
    THistoryBatch history(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("批量归档"));
    std::optional<TTransaction> batch(std::in_place);
    int sinceCommit = 0;
    int inPass = 0;
    int pending = 0;
    bool committed = batch->IsActive();
    for (int i = 0; i < stagedKeys.size() && committed; ++i) {
        // step gets the index and total before each row. Returning false stops the loop, and the
        // rows already filed are still committed below.
        if (step && !step(i, static_cast<int>(stagedKeys.size()))) {
            report.Cancelled = true;
            break;
        }
        // Rows filed since the last commit are held as pending, because a failed commit would undo
        // them.
        const TQueryResult result = FileOne(stagedKeys.at(i));
        if (result) {
            ++pending;
            if (++inPass == kPassLength && i + 1 < stagedKeys.size()) {
                ++report.Passes;
                inPass = 0;
            }
        } else {
            ++report.Failed;
            const QString reason = result.Message.isEmpty() ? kFailed : result.Message;
            // Each distinct reason is kept once, in the order it first appeared.
            if (!report.Reasons.contains(reason))
                report.Reasons.append(reason);
        }
        // Every 300 attempted rows the batch is committed and a new transaction opened. With 700
        // successes, commits come after rows 300 and 600 and the end commits the last 100.
        if (++sinceCommit >= kCommitEvery) {
            // A failed commit or a new transaction that does not start ends the loop.
            committed = batch->Commit();
            if (committed) {
                report.Filed += pending;
                pending = 0;
                batch.emplace();
                committed = batch->IsActive();
            }
            sinceCommit = 0;
        }
    }
    // Rows still pending when the final commit does not happen are counted as failed, and the
    // result carries the database's message.
    if (committed && batch->IsActive() && batch->Commit()) {
        report.Filed += pending;
    } else {
        report.Failed += pending;
        report.Result =
            TQueryResult::Refused(SaveFailureMessage(LastStatementError(), kFailed), {}, TMessageKind::Error);
    }
    // A last step call with index equal to the total marks the end, even after a cancel.
    if (step)
        step(static_cast<int>(stagedKeys.size()), static_cast<int>(stagedKeys.size()));
    return report;
}

// The staging list gets the register's columns and rules, but reads and writes the staging table.
void TIntakeFiling::ConfigureList(TQDQuery& list, bool autoNumbering, TNumberingScope scope) {
    const QString staging = QStringLiteral("QD_TARCHIVE_MASTER_TABLE");
    TVolumeRegisterRules::Configure(list, autoNumbering, scope);
    list.SetTableName(staging, false);
    list.UpdateObject = TQDUpdateSql::ForTable(staging);
}

TQueryResult TIntakeFiling::DeleteListed(const QString& listStatement) {
    QString statement = listStatement;
    // The order clause is cut off, since it is not needed to pick the rows to delete.
    const qsizetype order = statement.indexOf(QStringLiteral(" ORDER BY "), 0, Qt::CaseInsensitive);
    if (order >= 0)
        statement.truncate(order);
    // The rows the list shows, whatever its condition names (the looked-up
    // type name included).
    QString deletion = QStringLiteral("DELETE FROM QD_TARCHIVE_MASTER_TABLE ");
    // With a condition, only the rows that statement selects are deleted, through their keys.
    // Without " WHERE " in the statement, every staged row is deleted.
    if (statement.contains(QStringLiteral(" WHERE "), Qt::CaseInsensitive)) {
        deletion += QStringLiteral("WHERE ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM (") +
                    statement + QStringLiteral(") AS LISTED)");
    }
    if (!Execute(deletion)) {
        return TQueryResult::Refused(QStringLiteral("数据删除过程发生错误"), {}, TMessageKind::Error);
    }
    return TQueryResult::Done();
}

QString TIntakeFiling::ListStatement(const QString& typeId, bool typeSelected, const QString& searchCondition,
                                     const QString& orderClause) {
    QString statement = QStringLiteral(
        "SELECT QD_TARCHIVE_MASTER_TABLE.*,(SELECT T.ARCHIVE_TYPE_NAME FROM QD_ARCHIVE_TYPE_TABLE T "
        "WHERE T.ARCHIVE_TYPE_ID = QD_TARCHIVE_MASTER_TABLE.ARCHIVE_TYPE_ID) AS ARCHIVE_TYPE_NAME "
        "FROM QD_TARCHIVE_MASTER_TABLE ");
    // Staged rows are looked at type by type: the root shows nothing.
    if (!typeSelected || typeId.isEmpty() || typeId == TypeTree::RootKey) {
        statement += QStringLiteral(" WHERE ") + QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
    } else {
        const QString type = TDialect::ArchiveTypeCondition(ProgramSqlType(), typeId).trimmed();
        // The search condition is ANDed before the type condition, which the dialect builds from
        // the type id.
        statement += QStringLiteral(" WHERE ") +
                     (searchCondition.isEmpty() ? type : searchCondition + QStringLiteral(" AND ") + type);
    }
    // With no order clause given, rows are ordered by ARCHIVE_ID.
    return statement + (orderClause.isEmpty() ? OrderClause(QStringLiteral("ARCHIVE_ID")) : orderClause);
}

TRead<QStringList> TIntakeFiling::ListedKeys(const QString& listStatement) {
    QStringList keys;
    // The list statement runs as a derived table, and only its keys are collected, in the order
    // the database returns them.
    TRead<QSqlQuery> listed = ReadQuery(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM (") + listStatement +
                                        QStringLiteral(") AS LISTED"));
    if (!listed) {
        return TRead<QStringList>::Failed(listed.Failure());
    }
    while (listed->next())
        keys.append(listed->value(0).toString());
    return keys;
}
