#pragma once

#include <QObject>
#include <QString>

#include "data/engine/ServerConnection.h"

class QSocketNotifier;
class QTimer;

// One notice of the server: a table and, when the writer named them, the
// keys of the rows written (each key its columns' values as text). Nothing
// else travels: what changed is read again by whoever shows it.
struct TChangeNotice {
    QString table;  // as the program spells it, in capitals
    QList<QStringList> keys;
    // The payload as the server's triggers write it; a notice that is not
    // one of theirs gives an empty table.
    static TChangeNotice Parse(const QString& payload);
};

// The connection of its own on which this workstation listens to the server's
// notices of written rows. A connection that listens must never be busy with
// a long read, and must notice at once when the server has gone: the socket
// is watched directly, and a short statement now and then finds a server that
// vanished without closing it. A lost connection is made again at once, then
// every few seconds; notices sent in between are lost, so once it is back the
// listener says everything may have changed.
class TChangeListener : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryMs = 2000;
    static constexpr int HeartbeatMs = 5000;

    explicit TChangeListener(QObject* parent = nullptr);
    ~TChangeListener() override;

    // Listens on a connection to the address; false (and nothing listening)
    // when the server cannot be reached now.
    bool Start(const TServerAddress& address, QString* error = nullptr);
    void Stop();
    bool IsListening() const { return m_notifier != nullptr; }
    // The server's process behind the listening connection, 0 when none.
    int BackendPid() const;
    QString ConnectionName() const { return m_connectionName; }

signals:
    void Noticed(const TChangeNotice& notice);
    // Notices may have been missed: whatever is shown should be read again.
    void Missed();
    // The server cannot be reached; then, once it can, Restored before Missed.
    void Lost();
    void Restored();

private:
    bool Connect(QString* error);
    void Disconnect();
    void Drain();
    void ConnectionFailed();
    void Retry();
    void Beat();

    QString m_connectionName;
    TServerAddress m_address;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_retry = nullptr;
    QTimer* m_heartbeat = nullptr;
    bool m_wanted = false;
    bool m_lostAnnounced = false;
};
