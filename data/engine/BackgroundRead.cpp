/*
 * Runs a read on a database connection opened just for it, on a SQLite file or a PostgreSQL
 * server, either on a worker thread or on the caller's thread. Start gives the worker a TShared
 * block that both sides hold. Under its mutex the worker publishes its connection's cancel handle:
 * the SQLite handle or the server process id. Cancel uses that handle to interrupt the running
 * statement, then joins the thread. Each connection gets a fresh name and is removed after use.
 * The done callback is queued to the receiver's thread only when the read was not cancelled and
 * the receiver still exists.
 */
#include "data/engine/BackgroundRead.h"

#include <atomic>
#include <mutex>
#include <sqlite3.h>

#include <QAtomicInteger>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

// The mutex guards handle and serverProcess; the two flags are atomic so either thread can read
// them without it.
struct TBackgroundRead::TShared {
    std::mutex mutex;
    sqlite3* handle = nullptr;
    QString serverProcess;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{true};
};

namespace {

QString NextConnectionName() {
    // The counter makes every connection name distinct, since Qt keeps connections in a
    // process-wide registry keyed by name.
    static QAtomicInteger<int> next = 0;
    return QStringLiteral("QDBackgroundRead%1").arg(++next);
}

// Tells the caller the connection's cancel handle once it is open and again
// (empty) before it closes.
struct THandles {
    std::function<void(sqlite3*)> file;
    std::function<void(const QString&)> server;
};

bool RunOnServer(const TReadSource& source, const TBackgroundRead::TWork& work,
                 const std::function<bool()>& cancelled, const THandles& handles) {
    const QString name = NextConnectionName();
    QString error;
    // On failure the work never runs and the error text is dropped.
    if (!TServerConnection::Open(name, source.server, &error)) {
        return false;
    }
    {
        // The handle lives in its own scope so it is gone before removeDatabase, which expects no
        // copies of the connection to remain.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (handles.server) {
            QSqlQuery process(db);
            // This backend id is what Cancel hands to pg_cancel_backend through the main
            // connection.
            if (process.exec(QStringLiteral("SELECT pg_backend_pid()")) && process.next()) {
                handles.server(process.value(0).toString());
            }
        }
        if (!cancelled()) {
            work(db, cancelled);
        }
        // Cleared before closing so a later Cancel aims at no process that no longer serves this
        // read.
        if (handles.server) {
            handles.server(QString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return true;
}

bool RunOnFile(const TReadSource& source, const TBackgroundRead::TWork& work,
               const std::function<bool()>& cancelled, const THandles& handles) {
    const QString name = NextConnectionName();
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Never created: a database file that vanished stays vanished. Opened
        // for writing as the program's own connection is, so that it shares the
        // file's WAL index; nothing is written through it.
        const QString& file = source.databaseFile;
        // A "file:" name passes as is; a plain path becomes a URI so "?mode=rw" can be appended.
        db.setDatabaseName(file.startsWith(QLatin1String("file:"))
                               ? file
                               : QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
                                     QStringLiteral("?mode=rw"));
        // URI mode must be on for the "file:" form and its query to be understood; the busy
        // timeout waits up to 5000 ms on locks.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            opened = true;
            TTextIndex::Register(db);
            if (handles.file) {
                handles.file(EngineHandle(db));
            }
            if (!cancelled()) {
                work(db, cancelled);
            }
            if (handles.file) {
                handles.file(nullptr);
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // False only when the file could not be opened; the work's own outcome is not reported.
    return opened;
}

}  // namespace

TReadSource TReadSource::OfMainConnection() {
    const QSqlDatabase db = MainDatabase();
    TReadSource source;
    source.databaseFile = db.databaseName();
    source.onServer = MainEdition() == TSqlType::urPostgreSQL;
    if (source.onServer) {
        source.server = TServerConnection::AddressOf(db);
    }
    return source;
}

// Cancelling and joining here means the thread never outlives the object.
TBackgroundRead::~TBackgroundRead() {
    Cancel();
}

bool TBackgroundRead::IsRunning() const {
    return m_shared && m_shared->running;
}

void TBackgroundRead::Cancel() {
    if (m_shared) {
        // The flag is set before the lock is taken. If the worker publishes its handle after this,
        // its callback sees the flag under the lock and interrupts the statement itself.
        m_shared->cancelled = true;
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->handle) {
            sqlite3_interrupt(m_shared->handle);
        }
        if (!m_shared->serverProcess.isEmpty()) {
            // The id goes through toLongLong, so only a number reaches the statement.
            Execute(QStringLiteral("SELECT pg_cancel_backend(%1)").arg(m_shared->serverProcess.toLongLong()));
        }
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Dropping the block makes IsRunning false until the next Start.
    m_shared.reset();
}

void TBackgroundRead::Start(const TReadSource& source, TWork work, QObject* receiver,
                            std::function<void(bool opened)> done) {
    // Cancelling first means a previous read's done never runs and at most one thread exists.
    Cancel();
    auto shared = std::make_shared<TShared>();
    m_shared = shared;
    QPointer<QObject> target(receiver);
    // The block is captured by value, so it lives as long as the thread; the inner callbacks take
    // it by reference, which holds because they run only inside this body.
    m_thread = std::thread([shared, source, target, work = std::move(work), done = std::move(done)] {
        const auto cancelled = [&shared] { return shared->cancelled.load(); };
        THandles handles;
        handles.file = [&shared](sqlite3* handle) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->handle = handle;
            // A Cancel that came before the handle existed found nothing to interrupt, so the
            // interrupt happens here.
            if (handle && shared->cancelled) {
                sqlite3_interrupt(handle);
            }
        };
        handles.server = [&shared](const QString& process) {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->serverProcess = process;
        };
        const bool opened = source.onServer ? RunOnServer(source, work, cancelled, handles)
                                            : RunOnFile(source, work, cancelled, handles);
        // Cleared before done is queued, so IsRunning is already false inside done.
        shared->running = false;
        if (shared->cancelled || !target) {
            return;
        }
        QMetaObject::invokeMethod(
            target.data(),
            [shared, opened, done] {
                // Checked again on the receiver's thread, so a Cancel between queueing and
                // delivery still keeps done from running.
                if (!shared->cancelled) {
                    done(opened);
                }
            },
            Qt::QueuedConnection);
    });
}

bool TBackgroundRead::Run(const TReadSource& source, const TWork& work) {
    // Run never cancels and publishes no handles, so no TBackgroundRead object can interrupt it.
    const auto never = [] { return false; };
    return source.onServer ? RunOnServer(source, work, never, {}) : RunOnFile(source, work, never, {});
}
