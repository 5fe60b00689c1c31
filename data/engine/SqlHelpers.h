#pragma once

#include <functional>

#include <QString>
#include <QVariant>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/QDFun.h"
#include "data/StoreNames.h"
#include "data/engine/ReadResult.h"
#include "data/engine/SqlType.h"

// Statement helpers over the program's one connection. Values that a user typed
// are bound (the values lists); values placed into statement text go through
// QuotedStr, never in raw.

// How long a statement waits for another connection's write to end.
inline constexpr int BusyTimeoutMs = 5000;

struct sqlite3;

QSqlDatabase MainDatabase();
// The edition of the main connection: the server's when its driver is the
// server's, else the database file's (also when no connection is open).
TSqlType MainEdition();
// The engine's own handle behind a connection; nullptr when it has none.
sqlite3* EngineHandle(const QSqlDatabase& db);
// True while the main connection is inside a transaction. The server's
// driver does not tell: there, the transactions begun and ended through
// Execute are counted (every transaction of the program is).
bool InTransaction();
// Work done inside the main connection's transaction just before its COMMIT
// (what a batch kept in memory while it held the rows): a step that fails
// makes the commit fail. Dropped when the transaction ends any other way.
void BeforeCommit(const std::function<bool()>& step);
// Changes whenever a transaction begins or ends on the main connection: what
// is kept for one transaction is known by it.
quint64 TransactionSerial();

// The single quoting function: the text between single quotes, inner quotes doubled.
QString QuotedStr(const QString& text);

// Runs a statement that returns no rows; false on any error, which is kept
// for LastStatementError and otherwise swallowed.
bool Execute(const QString& statement, const QVariantList& values = {});
// A statement without values on another connection (installing, upgrading);
// the engine's message in *error when it fails.
bool ExecuteOn(QSqlDatabase& db, const QString& statement, QString* error = nullptr);
// Why the last Execute that failed did.
QSqlError LastStatementError();

// QString::arg-style pattern (%1, %2 …) filled in order, then Execute.
template <typename... Args>
bool ExecuteFormat(const QString& pattern, const Args&... arguments) {
    return Execute(pattern.arg(arguments...));
}

// Reads report a failure in their result; nothing here throws.
// An opened, read-only query: forward-only on the database file. The
// server's driver ends a forward-only read silently when another statement
// runs on the connection meanwhile, so there the whole result is fetched
// at once; a long list reads its pages by key conditions instead.
TRead<QSqlQuery> ReadQuery(const QString& statement, const QVariantList& values = {});
// First column of the first row as text; empty when there is no row.
TRead<QString> ReadText(const QString& statement, const QVariantList& values = {});
// First column of the first row parsed by ParseNumber; 0 when there is no row.
TRead<double> ReadNumber(const QString& statement, const QVariantList& values = {});
// No row: an invalid variant; one column: its value; several: a QVariantList of
// the first row's values.
TRead<QVariant> ReadRow(const QString& statement, const QVariantList& values = {});

// A savepoint on the main connection that rolls back unless released. Outside
// a transaction it is an immediate transaction: the write lock is taken as the
// write begins, so a short lock held by another connection is waited out under
// the busy timeout instead of failing the first write after a read. A failed
// release is a failure: nothing was kept.
class TSavepoint {
public:
    explicit TSavepoint(const QString& name);
    ~TSavepoint();
    TSavepoint(const TSavepoint&) = delete;
    TSavepoint& operator=(const TSavepoint&) = delete;
    bool IsActive() const { return m_active; }
    bool Release();
    void Rollback();

private:
    QString m_name;
    bool m_active = false;
    bool m_outermost = false;
};

// An immediate transaction on the main connection that rolls back unless committed.
class TTransaction {
public:
    TTransaction();
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    bool IsActive() const { return m_active; }
    bool Commit();
    void Rollback();

private:
    bool m_active = false;
};
