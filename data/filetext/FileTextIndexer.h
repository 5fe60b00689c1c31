#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <QObject>
#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/BackgroundRead.h"

class TFileTextExtractor;

// Reads the text of queued attachments in the background: one worker a core,
// each at the lowest priority with a connection of its own, so the windows
// and other programs on the machine come first. A file that cannot be read is
// recorded with the reason and the queue goes on. The queue is the
// database's, so what was left at a stop is read after the next start.
class TFileTextIndexer : public QObject {
    Q_OBJECT

public:
    enum class TStep { Indexed, Empty, Failed };

    explicit TFileTextIndexer(QObject* parent = nullptr);
    ~TFileTextIndexer() override;

    // Starts the workers (0: one per core) on the database the source names,
    // with the attachments' copies under programFolder.
    void Start(const TReadSource& source, const QString& programFolder, int workers = 0);
    // The same on the database the program's connection is open on; false
    // (nothing started) while it is closed.
    bool StartOnMainConnection(const QString& programFolder);
    // Lets the workers finish the file each is reading, then ends them.
    void Stop();
    bool IsRunning() const { return !m_threads.empty(); }
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused; }
    // Something was queued: idle workers look now rather than at their next round.
    void Wake();

    // Reads the first queued file that `skip` does not refuse (a file another
    // worker reads), on the calling thread; `taken` hears which file that is
    // before it is read. Empty when nothing is waiting.
    static TStep IndexNext(QSqlDatabase& db, TFileTextExtractor& extractor, const QString& programFolder,
                           const std::function<bool(const QString&)>& take = {}, QString* error = nullptr);

signals:
    // From a worker's thread: files read since the queue was last empty, and
    // that number with the files still waiting.
    void Progress(qint64 done, qint64 total);

private:
    void Work(QSqlDatabase& db);
    bool Claim(const QString& recordId);
    void Release(const QString& recordId);

    std::vector<std::thread> m_threads;
    TReadSource m_source;
    QString m_programFolder;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::set<QString> m_claimed;
    // Counts the Wake calls, so every idle worker hears each one.
    quint64 m_wakes = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_paused{false};
    // Files read since the queue was last empty; guarded by m_mutex.
    qint64 m_done = 0;
};
