#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include "data/engine/ServerConnection.h"

class QTimer;
class TChangeListener;
struct TChangeNotice;

// What the open lists of this workstation hear of rows written elsewhere (at
// other workstations, or in this program's other windows: the server tells
// them alike), and whether the server can be reached.
//
// Notices come in bursts (a batch, an import): the tables named within a
// short while are handed on together, so each open list reads itself again
// once per burst, not once per row.
//
// Only the server edition listens; the file edition has nobody else writing.
class TChangeNotices : public QObject {
    Q_OBJECT
public:
    static constexpr int GatherMs = 150;

    // The program's one set of notices; it listens only once Follow was called.
    static TChangeNotices& Hub();

    // Listens to the server of the address (the program's own connection's).
    bool Follow(const TServerAddress& address, QString* error = nullptr);
    void Stop();
    bool IsFollowing() const;
    // False from the moment the server could not be reached until it is back.
    bool IsReachable() const { return m_reachable; }
    TChangeListener* Listener() const { return m_listener; }

    // What a write attempted while the server cannot be reached is told.
    static QString LostMessage();
    // What the status bar says while the server cannot be reached, and once
    // it is back.
    static QString LostStatusText();
    static QString RestoredStatusText();

signals:
    // The tables written (in capitals), gathered over a short while.
    void TablesChanged(const QSet<QString>& tables);
    // Notices may have been missed, and the program's connection may be a
    // new one: every list should be read again, whole.
    void EverythingChanged();
    void ConnectionLost();
    void ConnectionRestored();

private:
    explicit TChangeNotices(QObject* parent = nullptr);
    void Gather(const TChangeNotice& notice);
    void HandOn();
    void ServerBack();
    void RenewOwnConnection();

    TChangeListener* m_listener = nullptr;
    QTimer* m_gather = nullptr;
    QSet<QString> m_tables;
    bool m_reachable = true;
};
