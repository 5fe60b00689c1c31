#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringEncoder>
#include <QStringList>
#include <QVariant>
#include <QtSql/QSqlError>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

// Prepared statements of one dataset, kept by their text so a list that
// writes row after row prepares each statement once.
class TStatementCache {
public:
    static constexpr int Limit = 64;

    TStatementCache();
    ~TStatementCache();
    TStatementCache(const TStatementCache&) = delete;
    TStatementCache& operator=(const TStatementCache&) = delete;

    // The prepared statement, executed with the values bound in order; the
    // caller reads it and calls finish(). nullptr when it failed (then
    // LastError() says why).
    QSqlQuery* Run(const QString& statement, const QVariantList& values);
    // Whether the statement returns a row; nothing when it failed.
    std::optional<bool> Exists(const QString& statement, const QVariantList& values);
    // The values of the first row the statement returns (an empty list for
    // none); nothing when it failed.
    std::optional<QVariantList> FirstRow(const QString& statement, const QVariantList& values);
    // Runs a statement that returns no rows; false when it failed. changed
    // gets the number of rows it inserted, changed or deleted.
    bool Write(const QString& statement, const QVariantList& values, int* changed = nullptr);
    const QSqlError& LastError() const { return m_lastError; }
    // Whether the statements go through the local engine's own interface
    // (the program's connection is a database file's); known without a
    // look-up once a statement ran.
    bool OnEngine();
    void Clear();

    // The engine's own statements of every cache are released; the
    // connection cannot close while any is left.
    static void ReleaseAll();

private:
    // Rows written one after another spend most of their time in the
    // generic binding of the SQL module; the engine's own statements skip it.
    sqlite3_stmt* Engine(const QString& statement);
    bool Bind(sqlite3_stmt* prepared, const QVariantList& values);
    void Failed(sqlite3* engine, int code);
    void ReleaseEngineStatements();

    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    // The last statement that the server's driver could not prepare.
    std::shared_ptr<QSqlQuery> m_direct;
    QHash<QString, sqlite3_stmt*> m_engineStatements;
    sqlite3* m_engine = nullptr;
    struct TRecent {
        QString text;
        sqlite3_stmt* prepared = nullptr;
    };
    void Remember(const QString& statement, sqlite3_stmt* prepared);
    TRecent m_recent[16];
    int m_nextRecent = 0;
    QSqlError m_lastError;
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    std::vector<char> m_textBytes;
};

// "A = ? AND B = ?" over the columns, each with an optional prefix.
QString KeyCondition(const QStringList& columns, const QString& prefix = {});

// The values of an update statement's parameters in order: :NAME takes the
// row's new value, :OLD_NAME the value it had when editing began; value()
// answers for (column, old).
QVariantList ParameterValues(const QStringList& names,
                             const std::function<QVariant(const QString& column, bool old)>& value);
