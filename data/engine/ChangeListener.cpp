/*
 * Keeps a PostgreSQL connection listening on the channel of TChangeTriggers and turns each
 * notification's JSON payload into a Noticed signal. Connect issues LISTEN and attaches a socket
 * notifier that runs Drain, while a heartbeat timer probes the connection with a query. When
 * either finds the connection broken, ConnectionFailed reconnects at once or else signals Lost and
 * starts the retry timer, whose success signals Restored. Missed follows every reconnection,
 * because the new connection hears only notifications sent after its LISTEN.
 */
#include "data/engine/ChangeListener.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtSql/QSqlDriver>
#include <QtSql/QSqlQuery>
#include <libpq-fe.h>

#include "data/engine/ChangeTriggers.h"

namespace {
// Null when the connection is gone or its driver gives no client-library handle; callers treat
// that as a broken connection.
PGconn* ClientConnection(const QString& name) {
    if (!QSqlDatabase::contains(name)) {
        return nullptr;
    }
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver hands the client library's connection under its struct's name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)) {
        return nullptr;
    }
    // The variant stores the PGconn pointer itself, and data() points at that stored pointer,
    // hence the extra dereference.
    return *static_cast<PGconn* const*>(handle.data());
}

int Counter() {
    static int counter = 0;
    return ++counter;
}
}  // namespace

TChangeNotice TChangeNotice::Parse(const QString& payload) {
    TChangeNotice notice;
    // Invalid JSON or a non-object gives an empty object, so table comes back empty and Drain
    // drops the notice. Example: {"t":"docs","k":[["1","A"]]} gives table "DOCS" and keys
    // [["1","A"]].
    const QJsonObject object = QJsonDocument::fromJson(payload.toUtf8()).object();
    notice.table = object.value(QLatin1String("t")).toString().toUpper();
    const QJsonArray keys = object.value(QLatin1String("k")).toArray();
    for (const QJsonValue& key : keys) {
        QStringList columns;
        for (const QJsonValue& column : key.toArray()) {
            columns.append(column.toString());
        }
        notice.keys.append(columns);
    }
    return notice;
}

TChangeListener::TChangeListener(QObject* parent)
    : QObject(parent), m_connectionName(QStringLiteral("QDArchivesChanges%1").arg(Counter())) {
    // Both timers are children of this object; their intervals are RetryMs and HeartbeatMs.
    m_retry = new QTimer(this);
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, &TChangeListener::Retry);
    m_heartbeat = new QTimer(this);
    m_heartbeat->setInterval(HeartbeatMs);
    connect(m_heartbeat, &QTimer::timeout, this, &TChangeListener::Beat);
}

TChangeListener::~TChangeListener() {
    Stop();
}

bool TChangeListener::Start(const TServerAddress& address, QString* error) {
    // Stopping first lets a second Start drop the old connection and timers.
    Stop();
    m_address = address;
    if (!Connect(error)) {
        return false;
    }
    // Set only after the first connect succeeds, so a failed Start neither retries nor signals
    // Lost.
    m_wanted = true;
    m_heartbeat->start();
    return true;
}

void TChangeListener::Stop() {
    m_wanted = false;
    // Reset so a later Start cannot report Restored for a loss it never announced.
    m_lostAnnounced = false;
    m_retry->stop();
    m_heartbeat->stop();
    Disconnect();
}

int TChangeListener::BackendPid() const {
    PGconn* connection = ClientConnection(m_connectionName);
    // Zero unless listening; m_notifier exists only from a successful Connect until Disconnect.
    return connection && m_notifier ? PQbackendPID(connection) : 0;
}

bool TChangeListener::Connect(QString* error) {
    if (!TServerConnection::Open(m_connectionName, m_address, error)) {
        return false;
    }
    PGconn* connection = ClientConnection(m_connectionName);
    bool listening = false;
    {
        QSqlQuery listen(QSqlDatabase::database(m_connectionName, false));
        // LISTEN runs only when the client connection was found; otherwise the opened connection
        // is closed again below.
        listening =
            connection && listen.exec(QStringLiteral("LISTEN ") + QLatin1String(TChangeTriggers::Channel));
    }
    if (!listening) {
        Disconnect();
        return false;
    }
    // The server's word that it ended this connection is expected here and
    // acted on; it is nothing to print.
    PQsetNoticeProcessor(
        connection, [](void*, const char*) {}, nullptr);
    // The notifier only signals readable data on the client library's socket; the data is read in
    // Drain.
    m_notifier = new QSocketNotifier(PQsocket(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TChangeListener::Drain);
    return true;
}

void TChangeListener::Disconnect() {
    // The notifier goes first so it never watches a closed socket.
    delete m_notifier;
    m_notifier = nullptr;
    if (QSqlDatabase::contains(m_connectionName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void TChangeListener::Drain() {
    PGconn* connection = ClientConnection(m_connectionName);
    // PQconsumeInput reads whatever has arrived; a read error or a status other than OK counts as
    // a lost connection.
    if (!connection || !PQconsumeInput(connection) || PQstatus(connection) != CONNECTION_OK) {
        ConnectionFailed();
        return;
    }
    // Fields are copied before PQfreemem. Notices on other channels, and those without a table,
    // are dropped.
    while (PGnotify* notify = PQnotifies(connection)) {
        const QString payload = QString::fromUtf8(notify->extra);
        const bool ours = qstrcmp(notify->relname, TChangeTriggers::Channel) == 0;
        PQfreemem(notify);
        if (ours) {
            const TChangeNotice notice = TChangeNotice::Parse(payload);
            if (!notice.table.isEmpty()) {
                emit Noticed(notice);
            }
        }
    }
}

void TChangeListener::Beat() {
    if (!m_notifier) {
        return;
    }
    bool alive = false;
    {
        QSqlQuery probe(QSqlDatabase::database(m_connectionName, false));
        // A round trip turns a silently dropped connection into a failed query even when no
        // notifications arrive.
        alive = probe.exec(QStringLiteral("SELECT 1")) && probe.next();
    }
    PGconn* connection = ClientConnection(m_connectionName);
    if (!alive || !connection || PQstatus(connection) != CONNECTION_OK) {
        ConnectionFailed();
        return;
    }
    // Notices that came while the statement ran wait in the client library.
    Drain();
}

void TChangeListener::ConnectionFailed() {
    Disconnect();
    // After Stop a failure only cleans up.
    if (!m_wanted) {
        return;
    }
    // The heartbeat stays off while retries run and restarts only once connected.
    m_heartbeat->stop();
    // The listening connection alone may have gone (the server ended it):
    // made again at once, nobody needs to hear of it but the lists.
    if (Connect(nullptr)) {
        m_heartbeat->start();
        // An immediate reconnect signals Missed without Lost.
        emit Missed();
        return;
    }
    m_lostAnnounced = true;
    emit Lost();
    // The timer repeats every RetryMs until Retry connects or Stop is called.
    m_retry->start();
}

void TChangeListener::Retry() {
    // A failed attempt leaves the timer running for the next one.
    if (!m_wanted || !Connect(nullptr)) {
        return;
    }
    m_retry->stop();
    m_heartbeat->start();
    // Restored follows only a Lost that was signalled, never an immediate reconnect.
    if (m_lostAnnounced) {
        m_lostAnnounced = false;
        emit Restored();
    }
    emit Missed();
}
