#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtSql/QSqlError>

class QSqlQuery;

// Prepared statements of one dataset, kept by their text so a list that
// writes row after row prepares each statement once.
class TStatementCache {
public:
    static constexpr int Limit = 64;

    // The prepared statement, executed with the values bound in order; the
    // caller reads it and calls finish(). nullptr when it failed (then
    // LastError() says why).
    QSqlQuery* Run(const QString& statement, const QVariantList& values);
    // Whether the statement returns a row; nothing when it failed.
    std::optional<bool> Exists(const QString& statement, const QVariantList& values);
    const QSqlError& LastError() const { return m_lastError; }
    void Clear() { m_statements.clear(); }

private:
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    QSqlError m_lastError;
};

// "A = ? AND B = ?" over the columns, each with an optional prefix.
QString KeyCondition(const QStringList& columns, const QString& prefix = {});

// The values of an update statement's parameters in order: :NAME takes the
// row's new value, :OLD_NAME the value it had when editing began; value()
// answers for (column, old).
QVariantList ParameterValues(const QStringList& names,
                             const std::function<QVariant(const QString& column, bool old)>& value);
