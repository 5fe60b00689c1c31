#include "data/dataset/PinnedKeys.h"

#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"

namespace {

int NextTableId() {
    static int id = 0;
    return ++id;
}

}  // namespace

TPinnedKeys::TPinnedKeys(TStatementCache& statements) : m_statements(statements) {}

TPinnedKeys::~TPinnedKeys() {
    Drop();
}

QString TPinnedKeys::Table() const {
    return (m_server ? QStringLiteral("pg_temp.") : QStringLiteral("temp.")) + m_table;
}

QStringList TPinnedKeys::Columns() const {
    QStringList columns;
    for (int i = 0; i < m_columns; ++i) {
        columns.append(QStringLiteral("K%1").arg(i));
    }
    return columns;
}

bool TPinnedKeys::Add(const QStringList& keyColumns, const QVariantList& key) {
    if (keyColumns.isEmpty()) {
        return false;
    }
    if (m_table.isEmpty()) {
        m_table = QStringLiteral("QD_PINNED_%1").arg(NextTableId());
        m_columns = static_cast<int>(keyColumns.size());
        m_server = MainEdition() == TSqlType::urPostgreSQL;
        const QString columns = Columns().join(QLatin1Char(','));
        const QStringList marks(m_columns, QStringLiteral("?"));
        // The server's columns need a type: the keys are kept as their text,
        // compared with the text of the list's key columns, and the order
        // they came in is a column of its own (the file's rowid).
        const QString made =
            m_server ? Columns().join(QStringLiteral(" TEXT,")) + QStringLiteral(" TEXT, QD_ORDER BIGSERIAL")
                     : columns;
        if (!Execute(QStringLiteral("CREATE TEMP TABLE ") + m_table + QStringLiteral(" (") + made +
                     QStringLiteral(", PRIMARY KEY (") + columns + QStringLiteral("))"))) {
            m_table.clear();
            return false;
        }
        m_insert = m_server
                       ? QStringLiteral("INSERT INTO ") + Table() + QStringLiteral(" (") + columns +
                             QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                             QStringLiteral(") ON CONFLICT DO NOTHING")
                       : QStringLiteral("INSERT OR IGNORE INTO temp.") + m_table +
                             QStringLiteral(" VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return m_statements.Write(m_insert, key);
}

void TPinnedKeys::Remove(const QVariantList& key) {
    if (m_table.isEmpty()) {
        return;
    }
    m_statements.Write(
        QStringLiteral("DELETE FROM ") + Table() + QStringLiteral(" WHERE ") + KeyCondition(Columns()), key);
}

void TPinnedKeys::Drop() {
    if (m_table.isEmpty()) {
        return;
    }
    if (MainDatabase().isOpen()) {
        Execute(QStringLiteral("DROP TABLE IF EXISTS ") + Table());
    }
    m_table.clear();
}

QList<QVariantList> TPinnedKeys::Keys() const {
    QList<QVariantList> keys;
    if (m_table.isEmpty()) {
        return keys;
    }
    QSqlQuery* read = m_statements.Run(
        QStringLiteral("SELECT ") + Columns().join(QLatin1Char(',')) + QStringLiteral(" FROM ") + Table() +
            (m_server ? QStringLiteral(" ORDER BY QD_ORDER") : QStringLiteral(" ORDER BY rowid")),
        {});
    if (!read) {
        return keys;
    }
    while (read->next()) {
        QVariantList key;
        key.reserve(m_columns);
        for (int i = 0; i < m_columns; ++i) {
            key.append(read->value(i));
        }
        keys.append(key);
    }
    read->finish();
    return keys;
}

QString TPinnedKeys::Without(const QString& statement, const QStringList& keyColumns) const {
    if (m_table.isEmpty()) {
        return statement;
    }
    QStringList terms;
    for (int i = 0; i < keyColumns.size(); ++i) {
        terms.append(
            (m_server ? QStringLiteral("P.K%1 = CAST(QDQ.%2 AS TEXT)") : QStringLiteral("P.K%1 = QDQ.%2"))
                .arg(i)
                .arg(keyColumns[i]));
    }
    return QStringLiteral("SELECT * FROM (") + statement +
           QStringLiteral(") QDQ WHERE NOT EXISTS (SELECT 1 FROM ") + Table() + QStringLiteral(" P WHERE ") +
           terms.join(QStringLiteral(" AND ")) + QLatin1Char(')');
}
