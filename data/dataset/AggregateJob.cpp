#include "data/dataset/AggregateJob.h"

#include <atomic>
#include <mutex>
#include <sqlite3.h>

#include <QAtomicInteger>
#include <QMetaObject>
#include <QUrl>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementText.h"
#include "data/engine/TextIndex.h"

struct TAggregateJob::TShared {
    std::mutex mutex;
    sqlite3* handle = nullptr;
    // The server process of the job's connection, cancelled from the main one.
    QString serverProcess;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{true};
};

namespace {

QString NextConnectionName() {
    static QAtomicInteger<int> next = 0;
    return QStringLiteral("QDAggregate%1").arg(++next);
}

QString AggregateStatement(const TAggregateRequest& request, bool pinned) {
    const TSqlType edition = request.onServer ? TSqlType::urPostgreSQL : TSqlType::urStandard;
    QStringList parts{QStringLiteral("COUNT(*)")};
    for (const QString& column : request.sumColumns) {
        parts.append(TDialect::Total(edition, column));
    }
    QString source =
        QStringLiteral("(") + TStatementText::ForCount(request.statement) + QStringLiteral(") QDQ");
    if (pinned) {
        QStringList terms;
        for (int i = 0; i < request.keyColumns.size(); ++i) {
            terms.append((request.onServer ? QStringLiteral("P.K%1 = CAST(QDQ.%2 AS TEXT)")
                                           : QStringLiteral("P.K%1 = QDQ.%2"))
                             .arg(i)
                             .arg(request.keyColumns[i]));
        }
        source +=
            (request.onServer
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
                    columns.join(request.onServer ? QStringLiteral(" TEXT,") : QStringLiteral(",")) +
                    (request.onServer ? QStringLiteral(" TEXT)") : QStringLiteral(")")))) {
        return false;
    }
    const QStringList marks(columns.size(), QStringLiteral("?"));
    query.prepare(QStringLiteral("INSERT INTO QD_PINNED_AGGREGATE VALUES (") + marks.join(QLatin1Char(',')) +
                  QLatin1Char(')'));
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
    const bool pinned = !request.pinnedKeys.isEmpty() && !request.keyColumns.isEmpty();
    if (pinned && !PinKeys(db, request)) {
        return result;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (query.exec(AggregateStatement(request, pinned)) && query.next()) {
        result.ok = true;
        result.count = query.value(0).toInt();
        for (int i = 0; i < request.sumColumns.size(); ++i) {
            result.sums.insert(request.sumColumns[i], query.value(i + 1).toDouble());
        }
    }
    return result;
}

// A connection of its own to the same file: under WAL it reads the
// committed rows while the window's connection goes on working.
// On the server, a connection of its own too; it is cancelled through the
// main connection by its server process.
TAggregateResult RunOnServer(const TAggregateRequest& request,
                             const std::function<void(const QString&)>& opened) {
    TAggregateResult result;
    const QString name = NextConnectionName();
    QString error;
    if (TServerConnection::Open(name, request.server, &error)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery process(db);
            if (opened && process.exec(QStringLiteral("SELECT pg_backend_pid()")) && process.next()) {
                opened(process.value(0).toString());
            }
            process.finish();
            result = RunOn(db, request);
            if (opened) {
                opened(QString());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return result;
}

TAggregateResult RunOnOwnConnection(const TAggregateRequest& request,
                                    const std::function<void(sqlite3*)>& opened) {
    TAggregateResult result;
    const QString name = NextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Not read-only: the rows the list keeps apart go into a temporary
        // table of this connection; nothing else is written. Never created:
        // a database file that vanished stays vanished.
        const QString& file = request.databaseFile;
        db.setDatabaseName(file.startsWith(QLatin1String("file:"))
                               ? file
                               : QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
                                     QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            // Searches of the list may read the text index.
            TTextIndex::Register(db);
            if (opened) {
                opened(EngineHandle(db));
            }
            result = RunOn(db, request);
            if (opened) {
                opened(nullptr);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

}  // namespace

TAggregateRequest TAggregateRequest::OfMainConnection(const QString& statement,
                                                      const QStringList& sumColumns) {
    const QSqlDatabase db = MainDatabase();
    TAggregateRequest request;
    request.databaseFile = db.databaseName();
    request.statement = statement;
    request.sumColumns = sumColumns;
    request.onServer = MainEdition() == TSqlType::urPostgreSQL;
    if (request.onServer) {
        // With the program's password file: the server may ask for a password.
        request.server = TServerConnection::AddressOf(db);
    }
    return request;
}

TAggregateJob::~TAggregateJob() {
    Cancel();
}

bool TAggregateJob::IsRunning() const {
    return m_shared && m_shared->running;
}

void TAggregateJob::Cancel() {
    if (m_shared) {
        m_shared->cancelled = true;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->handle) {
            sqlite3_interrupt(m_shared->handle);
        }
        if (!m_shared->serverProcess.isEmpty()) {
            // The job's statement ends with an error, and its thread with it.
            Execute(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(m_shared->serverProcess.toLongLong()));
        }
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_shared.reset();
}

void TAggregateJob::Start(const TAggregateRequest& request, QObject* receiver, TDone done) {
    Cancel();
    auto shared = std::make_shared<TShared>();
    m_shared = shared;
    QPointer<QObject> target(receiver);
    m_thread = std::thread([shared, request, target, done = std::move(done)] {
        const TAggregateResult result = request.onServer
                                            ? RunOnServer(request,
                                                          [&shared](const QString& process) {
                                                              std::lock_guard<std::mutex> lock(shared->mutex);
                                                              shared->serverProcess = process;
                                                          })
                                            : RunOnOwnConnection(request, [&shared](sqlite3* handle) {
                                                  std::lock_guard<std::mutex> lock(shared->mutex);
                                                  shared->handle = handle;
                                                  if (handle && shared->cancelled) {
                                                      sqlite3_interrupt(handle);
                                                  }
                                              });
        shared->running = false;
        if (shared->cancelled || !target) {
            return;
        }
        QMetaObject::invokeMethod(
            target.data(),
            [shared, result, done] {
                if (!shared->cancelled) {
                    done(result);
                }
            },
            Qt::QueuedConnection);
    });
}

TAggregateResult TAggregateJob::Run(const TAggregateRequest& request) {
    return request.onServer ? RunOnServer(request, {}) : RunOnOwnConnection(request, {});
}
