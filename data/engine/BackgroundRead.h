#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <QObject>
#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/ServerConnection.h"
#include "data/engine/SqlType.h"

// The database a read of its own connects to: the file or the server the
// program's connection is open on.
struct TReadSource {
    QString databaseFile;  // a path, or the connection's own "file:" name
    bool onServer = false;
    TServerAddress server;

    TSqlType Edition() const { return onServer ? TSqlType::urPostgreSQL : TSqlType::urStandard; }
    static TReadSource OfMainConnection();
};

// Reads on a connection of its own in a thread of its own, so that a window
// stays usable while figures over a million rows are worked out. Under WAL the
// file's second connection reads the committed rows while the window's goes on
// working; on the server the read is cancelled through the main connection by
// its server process. Cancel, or a newer Start, interrupts the statement that
// is running, and the interrupted work's end never arrives.
class TBackgroundRead {
public:
    // Runs on the read's thread with its open connection; `cancelled` says
    // when to stop between statements.
    using TWork = std::function<void(QSqlDatabase& db, const std::function<bool()>& cancelled)>;

    TBackgroundRead() = default;
    ~TBackgroundRead();
    TBackgroundRead(const TBackgroundRead&) = delete;
    TBackgroundRead& operator=(const TBackgroundRead&) = delete;

    // done runs on the receiver's thread after the work, unless cancelled;
    // opened is false when the connection could not be made.
    void Start(const TReadSource& source, TWork work, QObject* receiver,
               std::function<void(bool opened)> done);
    void Cancel();
    bool IsRunning() const;

    // The same work on the calling thread (benchmarks, batch work); false when
    // the connection could not be made.
    static bool Run(const TReadSource& source, const TWork& work);

private:
    struct TShared;
    std::shared_ptr<TShared> m_shared;
    std::thread m_thread;
};
