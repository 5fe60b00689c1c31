/*
 * Keeps one prepared QSqlQuery per statement text on the main database and runs it with positional
 * bindings; Exists is a one-row probe built on Run. KeyCondition and ParameterValues build the
 * WHERE text and the value list that such statements take, in matching order.
 */
#include "data/StatementCache.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/SqlHelpers.h"

QSqlQuery* TStatementCache::Run(const QString& statement, const QVariantList& values) {
    auto it = m_statements.find(statement);
    if (it == m_statements.end()) {
        // The whole cache is dropped instead of removing one entry. The test is strict, so
        // clearing happens when a new statement arrives while 65 are already held.
        if (m_statements.size() > Limit) {
            m_statements.clear();
        }
        auto query = std::make_shared<QSqlQuery>(MainDatabase());
        query->prepare(statement);
        it = m_statements.insert(statement, query);
    }
    QSqlQuery* query = it.value().get();
    for (int i = 0; i < values.size(); ++i) {
        query->bindValue(i, values.at(i));
    }
    // On failure the error is kept for LastError, and the query is finished so it holds no open
    // result.
    if (!query->exec()) {
        m_lastError = query->lastError();
        query->finish();
        return nullptr;
    }
    return query;
}

std::optional<bool> TStatementCache::Exists(const QString& statement, const QVariantList& values) {
    QSqlQuery* query = Run(statement, values);
    if (!query) {
        return std::nullopt;
    }
    const bool any = query->next();
    query->finish();
    return any;
}

QString KeyCondition(const QStringList& columns, const QString& prefix) {
    QStringList terms;
    for (const QString& column : columns) {
        terms.append(prefix + column + QStringLiteral(" = ?"));
    }
    return terms.join(QStringLiteral(" AND "));
}

QVariantList ParameterValues(const QStringList& names,
                             const std::function<QVariant(const QString& column, bool old)>& value) {
    QVariantList values;
    for (const QString& name : names) {
        // The OLD_ prefix is matched in any case and cut off, so OLD_NAME asks value("NAME", true)
        // and NAME asks value("NAME", false).
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        values.append(value(old ? name.mid(4) : name, old));
    }
    return values;
}
