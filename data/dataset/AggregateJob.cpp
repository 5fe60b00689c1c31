/*
 * Builds one SELECT that gives COUNT(*) and each requested total over the list's statement used as
 * a subquery, and runs it on a connection supplied by TBackgroundRead. When pinned keys are given,
 * PinKeys first writes them into a temporary table on that same connection. The aggregate then
 * leaves matching rows out with NOT EXISTS, so both steps must use one db. Start runs the work in
 * the background and hands a shared result to done; Run does it on the calling thread.
 */
#include "data/dataset/AggregateJob.h"

#include <memory>

#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include "data/engine/Dialect.h"
#include "data/engine/StatementText.h"

namespace {

QString AggregateStatement(const TAggregateRequest& request, bool pinned) {
    const bool onServer = request.source.onServer;
    const TSqlType edition = request.source.Edition();
    // Result column 0 is the count and column i+1 is the total of sumColumns[i]; RunOn reads them
    // back by the same positions.
    QStringList parts{QStringLiteral("COUNT(*)")};
    for (const QString& column : request.sumColumns) {
        parts.append(TDialect::Total(edition, column));
    }
    QString source =
        QStringLiteral("(") + TStatementText::ForCount(request.statement) + QStringLiteral(") QDQ");
    if (pinned) {
        QStringList terms;
        for (int i = 0; i < request.keyColumns.size(); ++i) {
            // On the server the pinned keys are stored as text, so each list column is cast to
            // TEXT before comparing. K0 pairs with keyColumns[0], K1 with keyColumns[1], and so
            // on.
            terms.append(
                (onServer ? QStringLiteral("P.K%1 = CAST(QDQ.%2 AS TEXT)") : QStringLiteral("P.K%1 = QDQ.%2"))
                    .arg(i)
                    .arg(request.keyColumns[i]));
        }
        // With key columns A and B, this appends NOT EXISTS (SELECT 1 FROM ... P WHERE P.K0 =
        // QDQ.A AND P.K1 = QDQ.B). Locally the table is looked up in SQLite's temp schema.
        source +=
            (onServer
                 ? QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM QD_PINNED_AGGREGATE P WHERE ")
                 : QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM temp.QD_PINNED_AGGREGATE P WHERE ")) +
            terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    return QStringLiteral("SELECT ") + parts.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + source;
}

// The pinned keys in a temporary table of the job's own connection.
bool PinKeys(QSqlDatabase& db, const TAggregateRequest& request) {
    QStringList columns;
    for (int i = 0; i < request.keyColumns.size(); ++i) {
        columns.append(QStringLiteral("K%1").arg(i));
    }
    QSqlQuery query(db);
    // The server's columns need a type: the keys are kept as their text.
    if (!query.exec(QStringLiteral("CREATE TEMP TABLE QD_PINNED_AGGREGATE (") +
                    columns.join(request.source.onServer ? QStringLiteral(" TEXT,") : QStringLiteral(",")) +
                    (request.source.onServer ? QStringLiteral(" TEXT)") : QStringLiteral(")")))) {
        return false;
    }
    const QStringList marks(columns.size(), QStringLiteral("?"));
    query.prepare(QStringLiteral("INSERT INTO QD_PINNED_AGGREGATE VALUES (") + marks.join(QLatin1Char(',')) +
                  QLatin1Char(')'));
    // The prepared insert runs once per pinned key. Any failure abandons the whole count.
    for (const QVariantList& key : request.pinnedKeys) {
        for (int i = 0; i < key.size(); ++i) {
            query.bindValue(i, key.at(i));
        }
        if (!query.exec()) {
            return false;
        }
    }
    return true;
}

TAggregateResult RunOn(QSqlDatabase& db, const TAggregateRequest& request) {
    TAggregateResult result;
    // Pinning needs both pinned keys and key columns. If either is empty, the plain count runs.
    const bool pinned = !request.pinnedKeys.isEmpty() && !request.keyColumns.isEmpty();
    if (pinned && !PinKeys(db, request)) {
        // The result returns with ok false, not as a count that would include the pinned rows.
        return result;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A failed statement or an empty result leaves ok false and count 0.
    if (query.exec(AggregateStatement(request, pinned)) && query.next()) {
        result.ok = true;
        result.count = query.value(0).toInt();
        for (int i = 0; i < request.sumColumns.size(); ++i) {
            result.sums.insert(request.sumColumns[i], query.value(i + 1).toDouble());
        }
    }
    return result;
}

}  // namespace

TAggregateRequest TAggregateRequest::OfMainConnection(const QString& statement,
                                                      const QStringList& sumColumns) {
    TAggregateRequest request;
    request.source = TReadSource::OfMainConnection();
    request.statement = statement;
    request.sumColumns = sumColumns;
    return request;
}

bool TAggregateJob::IsRunning() const {
    return m_read.IsRunning();
}

void TAggregateJob::Cancel() {
    m_read.Cancel();
}

void TAggregateJob::Start(const TAggregateRequest& request, QObject* receiver, TDone done) {
    // The result sits in a shared_ptr so that the worker lambda fills it and the done lambda later
    // reads the same object.
    auto result = std::make_shared<TAggregateResult>();
    m_read.Start(
        request.source,
        [request, result](QSqlDatabase& db, const std::function<bool()>&) { *result = RunOn(db, request); },
        receiver, [result, done = std::move(done)](bool) { done(*result); });
}

TAggregateResult TAggregateJob::Run(const TAggregateRequest& request) {
    TAggregateResult result;
    TBackgroundRead::Run(
        request.source, [&](QSqlDatabase& db, const std::function<bool()>&) { result = RunOn(db, request); });
    return result;
}
