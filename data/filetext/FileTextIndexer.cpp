#include "data/filetext/FileTextIndexer.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "data/StoreNames.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/DatabaseFileStorage.h"
#include "data/filetext/FileTextExtractor.h"
#include "data/filetext/FileTextStore.h"
#include "data/filetext/OcrEngine.h"

namespace {

// How long an idle worker waits before it looks at the queue again: other
// workstations queue files too, and only this program's queueing wakes it.
constexpr auto IdleRound = std::chrono::seconds(3);

void LowerOwnPriority() {
    // A thread's own nice value on Linux: the program's windows and the other
    // programs of the machine come before the reading of files.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
}

}  // namespace

TFileTextIndexer::TFileTextIndexer(QObject* parent) : QObject(parent) {}

TFileTextIndexer::~TFileTextIndexer() {
    Stop();
}

void TFileTextIndexer::Start(const TReadSource& source, const QString& programFolder, int workers) {
    Stop();
    m_source = source;
    m_programFolder = programFolder;
    m_stopping = false;
    m_done = 0;
    const int count =
        workers > 0 ? workers : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    for (int i = 0; i < count; ++i) {
        m_threads.emplace_back([this] {
            LowerOwnPriority();
            TBackgroundRead::Run(m_source,
                                 [this](QSqlDatabase& db, const std::function<bool()>&) { Work(db); });
        });
    }
}

bool TFileTextIndexer::StartOnMainConnection(const QString& programFolder) {
    if (!MainDatabase().isOpen()) {
        return false;
    }
    Start(TReadSource::OfMainConnection(), programFolder);
    return true;
}

void TFileTextIndexer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
    m_claimed.clear();
}

void TFileTextIndexer::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

void TFileTextIndexer::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_wakes;
    }
    m_wake.notify_all();
}

bool TFileTextIndexer::Claim(const QString& recordId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_claimed.insert(recordId).second;
}

void TFileTextIndexer::Release(const QString& recordId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_claimed.erase(recordId);
}

namespace {

// The text of a stored file: read where it lies in the single-user
// edition's folder; on the server copied out of the database first (checked
// against its SHA-256 on the way), read, and the copy removed.
TExtractedText ReadStoredText(QSqlDatabase& db, TFileTextExtractor& extractor, const QString& programFolder,
                              const TFileTextStore::TWaiting& file) {
    if (db.driverName() != QLatin1String("QPSQL")) {
        return extractor.Extract(AttachmentFolderOf(programFolder) + QLatin1Char('/') + file.recordId,
                                 file.title);
    }
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy"));
    TExtractedText text;
    switch (TDatabaseFileStorage::CopyOutOn(db, file.recordId, copy)) {
        case TFileStorage::TReadOutcome::Done:
            return extractor.Extract(copy, file.title);
        case TFileStorage::TReadOutcome::Missing:
            text.reason = QStringLiteral("附件的文件不存在");
            break;
        case TFileStorage::TReadOutcome::Damaged:
            text.reason = QStringLiteral("附件的文件已损坏：数据库中保存的内容与保存时的校验值不符");
            break;
        case TFileStorage::TReadOutcome::Failed:
            text.reason = QStringLiteral("不能从数据库读出附件的文件");
            break;
    }
    return text;
}

}  // namespace

TFileTextIndexer::TStep TFileTextIndexer::IndexNext(QSqlDatabase& db, TFileTextExtractor& extractor,
                                                    const QString& programFolder,
                                                    const std::function<bool(const QString&)>& take,
                                                    QString* error) {
    // A few more than the workers, so each finds one the others do not read.
    const std::optional<QList<TFileTextStore::TWaiting>> waiting = TFileTextStore::Waiting(db, 16);
    if (!waiting) {
        return TStep::Failed;
    }
    for (const TFileTextStore::TWaiting& file : *waiting) {
        if (take && !take(file.recordId)) {
            continue;
        }
        const std::optional<QString> owner = TFileTextStore::OwnerOf(db, file.recordId);
        if (!owner) {
            return TStep::Failed;
        }
        // An attachment that went has its text forgotten; one that is there
        // is read, whatever comes of it.
        TExtractedText text;
        if (!owner->isEmpty()) {
            text = ReadStoredText(db, extractor, programFolder, file);
        }
        QString why;
        if (TFileTextStore::Write(db, file, *owner, text, &why)) {
            return TStep::Indexed;
        }
        // A text the database refuses must not hold up the queue: the file is
        // recorded as unreadable, with the reason.
        if (!owner->isEmpty() && text.readable) {
            TExtractedText refused;
            refused.reason = QStringLiteral("文件的文字保存过程发生错误：") + why;
            if (TFileTextStore::Write(db, file, *owner, refused, error)) {
                return TStep::Indexed;
            }
        } else if (error) {
            *error = why;
        }
        return TStep::Failed;
    }
    return TStep::Empty;
}

void TFileTextIndexer::Work(QSqlDatabase& db) {
    TOcrEngine ocr;
    TFileTextExtractor extractor(ocr);
    bool swept = false;
    while (!m_stopping) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_paused; });
        }
        if (m_stopping) {
            break;
        }
        QString taken;
        const auto take = [this, &taken, &db](const QString& recordId) {
            if (!Claim(recordId)) {
                return false;
            }
            taken = recordId;
            // A run shows from its first file on, not only after it: a
            // scanned page takes a while.
            bool starting = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                starting = m_done == 0;
            }
            if (starting) {
                if (const std::optional<qint64> waiting = TFileTextStore::WaitingCount(db);
                    waiting && *waiting > 0) {
                    emit Progress(0, *waiting);
                }
            }
            return true;
        };
        const TStep step = IndexNext(db, extractor, m_programFolder, take);
        if (step == TStep::Indexed) {
            swept = false;
            // Counted while the file is still claimed, so no other worker
            // starts the count again in between, and in turn with the
            // others, so the last file of a run sees the queue empty and ends
            // the run, once no other worker still reads one.
            qint64 done = 0;
            bool finished = false;
            std::optional<qint64> waiting;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                waiting = TFileTextStore::WaitingCount(db);
                done = ++m_done;
                m_claimed.erase(taken);
                finished = m_claimed.empty() && waiting.value_or(1) == 0;
                if (finished) {
                    m_done = 0;
                }
            }
            emit Progress(done, done + waiting.value_or(0));
            if (finished) {
                emit Progress(0, 0);
            }
            continue;
        }
        if (!taken.isEmpty()) {
            Release(taken);
        }
        if (step == TStep::Empty && !swept) {
            // The queue is empty for now: the text of attachments removed
            // with their volumes and items goes.
            swept = TFileTextStore::RemoveOrphans(db);
            // Another workstation may have read the last files of a run.
            bool ended = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ended = m_claimed.empty() && m_done > 0;
                if (ended) {
                    m_done = 0;
                }
            }
            if (ended) {
                emit Progress(0, 0);
            }
        }
        // Nothing to read, or the database busy: wait a round, or until
        // something is queued.
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 wakes = m_wakes;
        m_wake.wait_for(lock, IdleRound, [this, wakes] { return m_stopping || m_wakes != wakes; });
    }
}
