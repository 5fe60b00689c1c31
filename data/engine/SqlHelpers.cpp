#include "data/engine/SqlHelpers.h"

#include <cmath>
#include <sqlite3.h>
#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlError>
#include <QtSql/QSqlRecord>
#include <libpq-fe.h>

#include "data/engine/History.h"
#include "data/engine/StatementCache.h"

QSqlDatabase MainDatabase() {
    return QSqlDatabase::database(QLatin1String(DatabaseConnectionName), false);
}

sqlite3* EngineHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.data());
}

TSqlType MainEdition() {
    const QSqlDriver* driver = MainDatabase().driver();
    return driver && driver->dbmsType() == QSqlDriver::PostgreSQL ? TSqlType::urPostgreSQL
                                                                  : TSqlType::urStandard;
}

TSqlType ProgramSqlType() {
    return MainEdition();
}

namespace {
// The server connection (its driver) whose transaction is open, if any. A
// connection closed and opened again has another driver, and no transaction.
const QSqlDriver*& ServerTransaction() {
    static const QSqlDriver* driver = nullptr;
    return driver;
}
}  // namespace

bool InTransaction() {
    const QSqlDatabase db = MainDatabase();
    if (sqlite3* handle = EngineHandle(db)) {
        return sqlite3_get_autocommit(handle) == 0;
    }
    return ServerTransaction() && ServerTransaction() == db.driver() && db.isOpen();
}

QString QuotedStr(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

namespace {
bool Run(QSqlQuery& query, const QString& statement, const QVariantList& values) {
    if (values.isEmpty()) {
        return query.exec(statement);
    }
    if (!query.prepare(statement)) {
        return false;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    return query.exec();
}
}  // namespace

bool ExecuteOn(QSqlDatabase& db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

namespace {
QSqlError& LastError() {
    static QSqlError error;
    return error;
}
}  // namespace

namespace {
// Transactions and savepoints open and close around every written row of a
// batch: their statements are kept prepared.
bool IsTransactionControl(const QString& statement) {
    return statement == QLatin1String("BEGIN IMMEDIATE") || statement == QLatin1String("COMMIT") ||
           statement.startsWith(QLatin1String("SAVEPOINT ")) ||
           statement.startsWith(QLatin1String("RELEASE ")) || statement.startsWith(QLatin1String("ROLLBACK"));
}

TStatementCache& TransactionControl() {
    static TStatementCache statements;
    return statements;
}

bool IsBusy(const QSqlError& error) {
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    return numeric && (code & 0xFF) == SQLITE_BUSY;
}

// Waiting for another program's write to end must not freeze the windows:
// on the program's own thread the write lock is tried without the engine's
// wait, and between tries the windows are painted. No input is taken
// meanwhile, and no statement of this connection is running while they paint.
bool BeginWriting(TStatementCache& statements, const QString& begin) {
    sqlite3* handle = EngineHandle(MainDatabase());
    const QCoreApplication* application = QCoreApplication::instance();
    if (!handle || !application || QThread::currentThread() != application->thread()) {
        return statements.Write(begin, {});
    }
    sqlite3_busy_timeout(handle, 0);
    QElapsedTimer waited;
    waited.start();
    bool begun = statements.Write(begin, {});
    while (!begun && IsBusy(statements.LastError()) && waited.elapsed() < BusyTimeoutMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(20);
        begun = statements.Write(begin, {});
    }
    sqlite3_busy_timeout(handle, BusyTimeoutMs);
    return begun;
}
}  // namespace

namespace {
// Whether the server connection's transaction has a failed statement in it
// (outside a savepoint rolled back since).
bool TransactionFailed(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver hands the client library's connection under its struct's name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
        return false;
    }
    PGconn* connection = *static_cast<PGconn* const*>(handle.data());
    return connection && PQtransactionStatus(connection) == PQTRANS_INERROR;
}

// The server's driver prepares statements with the statement PREPARE, which
// takes no transaction control: those run as they are. A transaction takes
// the write locks as it writes; what another connection holds is waited for
// under the session's lock timeout. A failed COMMIT ends the transaction
// too, as a ROLLBACK does.
bool ExecuteServerControl(QSqlDatabase db, const QString& statement) {
    const bool begin = statement == QLatin1String("BEGIN IMMEDIATE");
    if (statement == QLatin1String("COMMIT") && TransactionFailed(db)) {
        // The server takes COMMIT of a transaction in which a statement failed
        // as ROLLBACK, without an error: nothing of it is kept, and the commit
        // must not say otherwise.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        ServerTransaction() = nullptr;
        LastError() =
            QSqlError(QStringLiteral("a statement of the transaction failed: nothing of it was kept"), {},
                      QSqlError::TransactionError, QStringLiteral("25P02"));
        return false;
    }
    if (statement.startsWith(QLatin1String("ROLLBACK"))) {
        THistory::Forget();
    }
    QSqlQuery query(db);
    bool ok = query.exec(begin ? QStringLiteral("BEGIN") : statement);
    if (!ok) {
        LastError() = query.lastError();
    }
    if (begin && ok) {
        // A database that can only be read (so made by its administrator, or
        // a standby) refuses the write at its start, as the file does, and
        // not row by row once the writing has begun.
        QSqlQuery readOnly(db);
        if (!readOnly.exec(QStringLiteral("SHOW transaction_read_only")) || !readOnly.next() ||
            readOnly.value(0).toString() != QLatin1String("off")) {
            LastError() = readOnly.lastError().isValid()
                              ? readOnly.lastError()
                              : QSqlError(QStringLiteral("cannot write in a read-only transaction"), {},
                                          QSqlError::TransactionError, QStringLiteral("25006"));
            readOnly.finish();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            ok = false;
        }
    }
    if (begin) {
        ServerTransaction() = ok ? db.driver() : ServerTransaction();
        // The history notes who writes: the session hears it as the
        // transaction begins.
        ok = ok && THistory::Apply(db);
    } else if (statement == QLatin1String("COMMIT") || statement == QLatin1String("ROLLBACK")) {
        ServerTransaction() = nullptr;
    }
    return ok;
}
}  // namespace

namespace {
QList<std::function<bool()>>& CommitSteps() {
    static QList<std::function<bool()>> steps;
    return steps;
}
quint64& Serial() {
    static quint64 serial = 0;
    return serial;
}
}  // namespace

void BeforeCommit(const std::function<bool()>& step) {
    CommitSteps().append(step);
}

quint64 TransactionSerial() {
    return Serial();
}

bool Execute(const QString& statement, const QVariantList& values) {
    if (values.isEmpty() && IsTransactionControl(statement)) {
        const bool ends = statement == QLatin1String("COMMIT") || statement == QLatin1String("ROLLBACK");
        if (statement == QLatin1String("COMMIT")) {
            const QList<std::function<bool()>> steps = std::exchange(CommitSteps(), {});
            for (const std::function<bool()>& step : steps) {
                if (!step()) {
                    const QSqlError error = LastError();
                    ++Serial();
                    Execute(QStringLiteral("ROLLBACK"));
                    LastError() = error;
                    return false;
                }
            }
        }
        if (ends || statement == QLatin1String("BEGIN IMMEDIATE")) {
            ++Serial();
            CommitSteps().clear();
        }
        TStatementCache& statements = TransactionControl();
        if (!statements.OnEngine()) {
            if (QSqlDatabase db = MainDatabase(); db.isOpen()) {
                return ExecuteServerControl(db, statement);
            }
        }
        if (statement == QLatin1String("BEGIN IMMEDIATE") ? BeginWriting(statements, statement)
                                                          : statements.Write(statement, {})) {
            return true;
        }
        LastError() = statements.LastError();
        return false;
    }
    QSqlDatabase db = MainDatabase();
    THistory::Apply(db);
    QSqlQuery query(db);
    const bool ok = Run(query, statement, values);
    if (!ok) {
        LastError() = query.lastError();
    }
    query.finish();
    return ok;
}

QSqlError LastStatementError() {
    return LastError();
}

TRead<QSqlQuery> ReadQuery(const QString& statement, const QVariantList& values) {
    QSqlDatabase db = MainDatabase();
    if (!db.isOpen()) {
        return TRead<QSqlQuery>::Failed(
            {QSqlError(QStringLiteral("database connection is not open"), {}, QSqlError::ConnectionError),
             statement},
            QSqlQuery(db));
    }
    QSqlQuery query(db);
    query.setForwardOnly(!db.driver() || db.driver()->dbmsType() != QSqlDriver::PostgreSQL);
    if (!Run(query, statement, values)) {
        const QSqlError error = query.lastError();
        query.finish();
        return TRead<QSqlQuery>::Failed({error, statement}, std::move(query));
    }
    return query;
}

TRead<QString> ReadText(const QString& statement, const QVariantList& values) {
    TRead<QSqlQuery> query = ReadQuery(statement, values);
    if (!query) {
        return TRead<QString>::Failed(query.Failure());
    }
    return query->next() ? query->value(0).toString() : QString();
}

TRead<double> ReadNumber(const QString& statement, const QVariantList& values) {
    TRead<QSqlQuery> query = ReadQuery(statement, values);
    if (!query) {
        return TRead<double>::Failed(query.Failure(), 0.0);
    }
    return query->next() ? ParseNumber(query->value(0).toString()) : 0.0;
}

namespace {
QVariant FirstRow(QSqlQuery& query) {
    if (!query.next()) {
        return {};
    }
    const int columns = query.record().count();
    if (columns == 1) {
        return query.value(0);
    }
    QVariantList row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) {
        row.append(query.value(i));
    }
    return row;
}
}  // namespace

TRead<QVariant> ReadRow(const QString& statement, const QVariantList& values) {
    TRead<QSqlQuery> query = ReadQuery(statement, values);
    if (!query) {
        return TRead<QVariant>::Failed(query.Failure());
    }
    return FirstRow(*query);
}

TTransaction::TTransaction() {
    m_active = Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

TTransaction::~TTransaction() {
    Rollback();
}

bool TTransaction::Commit() {
    if (!m_active) {
        return false;
    }
    m_active = false;
    if (Execute(QStringLiteral("COMMIT"))) {
        return true;
    }
    // A refused commit may leave the transaction open; nothing of it is kept.
    if (InTransaction())
        Execute(QStringLiteral("ROLLBACK"));
    return false;
}

void TTransaction::Rollback() {
    if (m_active) {
        m_active = false;
        Execute(QStringLiteral("ROLLBACK"));
    }
}

TSavepoint::TSavepoint(const QString& name) : m_name(name), m_outermost(!InTransaction()) {
    m_active =
        Execute(m_outermost ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT ") + m_name);
}

TSavepoint::~TSavepoint() {
    Rollback();
}

bool TSavepoint::Release() {
    if (!m_active) {
        return false;
    }
    m_active = false;
    if (!m_outermost) {
        return Execute(QStringLiteral("RELEASE ") + m_name);
    }
    if (Execute(QStringLiteral("COMMIT"))) {
        return true;
    }
    if (InTransaction())
        Execute(QStringLiteral("ROLLBACK"));
    return false;
}

void TSavepoint::Rollback() {
    if (m_active) {
        m_active = false;
        if (m_outermost) {
            Execute(QStringLiteral("ROLLBACK"));
        } else {
            Execute(QStringLiteral("ROLLBACK TO ") + m_name);
            Execute(QStringLiteral("RELEASE ") + m_name);
        }
    }
}
