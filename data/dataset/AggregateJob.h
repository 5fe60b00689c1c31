#pragma once

#include <functional>

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include "data/engine/BackgroundRead.h"

// What the count and sums of a list are taken over.
struct TAggregateRequest {
    TReadSource source;
    QString statement;  // the list's statement as the window set it
    QStringList sumColumns;
    // Rows the list keeps apart (written since it was opened) are left out
    // by their keys; the list adds them itself.
    QStringList keyColumns;
    QList<QVariantList> pinnedKeys;

    // A request over the database of the program's connection.
    static TAggregateRequest OfMainConnection(const QString& statement, const QStringList& sumColumns = {});
};

struct TAggregateResult {
    bool ok = false;
    int count = 0;
    QHash<QString, double> sums;
};

// Counts and sums a list's rows in a background read, so a window stays
// usable while a million rows are added up. A newer request or Cancel
// interrupts the statement still running, and its result never arrives.
class TAggregateJob {
public:
    using TDone = std::function<void(const TAggregateResult&)>;

    // done runs on the receiver's thread once the figures are known.
    void Start(const TAggregateRequest& request, QObject* receiver, TDone done);
    void Cancel();
    bool IsRunning() const;

    // The same work on the calling thread (for batch work and benchmarks).
    static TAggregateResult Run(const TAggregateRequest& request);

private:
    TBackgroundRead m_read;
};
