#pragma once

#include <functional>
#include <memory>
#include <thread>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "data/engine/ServerConnection.h"

// What the count and sums of a list are taken over.
struct TAggregateRequest {
    QString databaseFile;  // a path, or the connection's own "file:" name
    QString statement;     // the list's statement as the window set it
    QStringList sumColumns;
    // Rows the list keeps apart (written since it was opened) are left out
    // by their keys; the list adds them itself.
    QStringList keyColumns;
    QList<QVariantList> pinnedKeys;
    // The server edition's database, when the list is on the server.
    bool onServer = false;
    TServerAddress server;

    // A request over the database of the program's connection.
    static TAggregateRequest OfMainConnection(const QString& statement, const QStringList& sumColumns = {});
};

struct TAggregateResult {
    bool ok = false;
    int count = 0;
    QHash<QString, double> sums;
};

// Counts and sums a list's rows on a second connection (reading only) in a
// thread of its own, so a window stays usable while a million rows are added
// up. A newer request or Cancel interrupts the statement still running, and
// its result never arrives.
class TAggregateJob {
public:
    using TDone = std::function<void(const TAggregateResult&)>;

    TAggregateJob() = default;
    ~TAggregateJob();
    TAggregateJob(const TAggregateJob&) = delete;
    TAggregateJob& operator=(const TAggregateJob&) = delete;

    // done runs on the receiver's thread once the figures are known.
    void Start(const TAggregateRequest& request, QObject* receiver, TDone done);
    void Cancel();
    bool IsRunning() const;

    // The same work on the calling thread (for batch work and benchmarks).
    static TAggregateResult Run(const TAggregateRequest& request);

private:
    struct TShared;
    std::shared_ptr<TShared> m_shared;
    std::thread m_thread;
};
