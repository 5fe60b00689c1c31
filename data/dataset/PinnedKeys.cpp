/*
 * Keeps the keys of rows written through a list in a temporary table and rewrites the list's
 * statement so those rows are left out. The first Add creates the table and sizes it to that
 * call's key columns. It also builds the insert text once; later Add calls reuse that text. Remove
 * deletes one key, Keys reads them back in insertion order, and Without wraps a statement in a NOT
 * EXISTS against the table. An empty m_table means no table; Drop returns to that state, and the
 * other methods then do nothing or return the input unchanged.
 */
#include "data/dataset/PinnedKeys.h"

#include <optional>

#include <QRegularExpression>
#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"
#include "data/engine/StatementText.h"

namespace {

// A process-wide counter, so each table made gets its own name: QD_PINNED_1, QD_PINNED_2, and so
// on.
int NextTableId() {
    static int id = 0;
    return ++id;
}

}  // namespace

TPinnedKeys::TPinnedKeys(TStatementCache& statements) : m_statements(statements) {}

// Drop does nothing when no table was ever made.
TPinnedKeys::~TPinnedKeys() {
    Drop();
}

QString TPinnedKeys::Table() const {
    // Qualified with the temporary schema of the edition, so the name resolves to the temporary
    // table.
    return (m_server ? QStringLiteral("pg_temp.") : QStringLiteral("temp.")) + m_table;
}

QStringList TPinnedKeys::Columns() const {
    // One name per kept key column, K0 to K(n-1); a two-column key gives K0,K1.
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
    // On the first key, the name, the width and the edition are fixed. m_columns comes from this
    // call only.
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
        // The primary key over all the K columns keeps each key once, and both insert forms skip a
        // repeat instead of failing. If the create fails, m_table is cleared so that the next Add
        // tries again.
        if (!Execute(QStringLiteral("CREATE TEMP TABLE ") + m_table + QStringLiteral(" (") + made +
                     QStringLiteral(", PRIMARY KEY (") + columns + QStringLiteral("))"))) {
            m_table.clear();
            return false;
        }
        // The server form names its columns because QD_ORDER fills itself. The other form gives a
        // value for every column, because that table holds only the K columns.
        m_insert = m_server
                       ? QStringLiteral("INSERT INTO ") + Table() + QStringLiteral(" (") + columns +
                             QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                             QStringLiteral(") ON CONFLICT DO NOTHING")
                       : QStringLiteral("INSERT OR IGNORE INTO temp.") + m_table +
                             QStringLiteral(" VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // The values are bound by position: `key` must hold one value per key column, in the order of
    // keyColumns.
    return m_statements.Write(m_insert, key);
}

void TPinnedKeys::Remove(const QVariantList& key) {
    if (m_table.isEmpty()) {
        return;
    }
    // Once its key is deleted, the row is no longer left out of the list's statement.
    m_statements.Write(
        QStringLiteral("DELETE FROM ") + Table() + QStringLiteral(" WHERE ") + KeyCondition(Columns()), key);
}

void TPinnedKeys::Drop() {
    if (m_table.isEmpty()) {
        return;
    }
    // The DROP is sent only while the main connection is open. The name is cleared either way, so
    // a later Add makes a new table.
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
    // Ordered by the column that follows insertion, QD_ORDER on the server or rowid otherwise.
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
    // Releases the cached statement's result, because a statement left open on the table would
    // keep it from being dropped.
    read->finish();
    return keys;
}

namespace {

// The order terms over the wrapped rows: each term a column the rows carry
// under one name, with its direction and where empty values go.
std::optional<QStringList> OuterOrder(const QStringList& terms, const QStringList& columns) {
    // Accepts only a column name, optionally qualified, with optional ASC/DESC and NULLS
    // FIRST/LAST. "t.PRICE DESC NULLS LAST" becomes "QDQ.PRICE DESC NULLS LAST". Any term that is
    // an expression makes the whole order unusable.
    static const QRegularExpression plain(
        QStringLiteral("^(?:[A-Za-z_][A-Za-z0-9_]*\\.)?([A-Za-z_][A-Za-z0-9_]*)((?:\\s+(?:ASC|DESC))?(?:\\s+"
                       "NULLS\\s+(?:FIRST|LAST))?)$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList outer;
    for (const QString& term : terms) {
        const QRegularExpressionMatch match = plain.match(term);
        if (!match.hasMatch()) {
            return std::nullopt;
        }
        const QString name = match.captured(1);
        qsizetype found = 0;
        for (const QString& column : columns) {
            found += column.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        }
        // The name must match exactly one output column, ignoring case. No match, or two matches
        // that would be ambiguous, gives up the outer order.
        if (found != 1) {
            return std::nullopt;
        }
        outer.append(QStringLiteral("QDQ.") + name + match.captured(2));
    }
    return outer;
}

}  // namespace

QString TPinnedKeys::Without(const QString& statement, const QStringList& keyColumns,
                             const QStringList& columns) const {
    if (m_table.isEmpty()) {
        return statement;
    }
    QString body = statement;
    QString order;
    // The ORDER BY moves outside only when every term maps. Otherwise the statement is wrapped
    // whole, with its own ORDER BY still inside.
    if (const auto split = TStatementText::ClosingOrder(statement)) {
        if (const auto outer = OuterOrder(split->terms, columns)) {
            body = split->body;
            order = QStringLiteral(" ORDER BY ") + outer->join(QStringLiteral(", "));
        }
    }
    QStringList terms;
    for (int i = 0; i < keyColumns.size(); ++i) {
        // On the server the kept keys are TEXT, so the row's value is cast before comparing: an ID
        // of 42 matches K0 = '42'.
        terms.append(
            (m_server ? QStringLiteral("P.K%1 = CAST(QDQ.%2 AS TEXT)") : QStringLiteral("P.K%1 = QDQ.%2"))
                .arg(i)
                .arg(keyColumns[i]));
    }
    // Gives SELECT * FROM (body) QDQ WHERE NOT EXISTS (SELECT 1 FROM table P WHERE P.K0 = QDQ.ID
    // AND ...), followed by the outer ORDER BY when there is one.
    return QStringLiteral("SELECT * FROM (") + body +
           QStringLiteral(") QDQ WHERE NOT EXISTS (SELECT 1 FROM ") + Table() + QStringLiteral(" P WHERE ") +
           terms.join(QStringLiteral(" AND ")) + QLatin1Char(')') + order;
}
