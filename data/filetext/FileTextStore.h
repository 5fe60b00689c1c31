#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/filetext/ExtractedText.h"

// The statements of the attached files' text: the queue of files whose text
// is to be read, the text read, and the state of each file. The queue lives
// in the database, so files attached before a stop are read after the next
// start, and on the server every workstation sees the same queue.
class TFileTextStore {
public:
    // A file waiting in the queue. The stamp tells a file queued again (its
    // copy replaced) while it was being read: its row then stays queued.
    struct TWaiting {
        QString recordId;
        QString title;
        qint64 stamp = 0;
    };
    struct TCounts {
        qint64 indexed = 0;
        qint64 waiting = 0;
        qint64 unreadable = 0;
    };
    // A part of a file's text as the text table keeps it.
    struct TPart {
        int page = 0;
        QString text;
    };

    static QString TextTable() { return QStringLiteral("QD_ATTACHMENT_TEXT_TABLE"); }
    static QString IndexedState() { return QStringLiteral("已索引"); }
    static QString UnreadableState() { return QStringLiteral("无法读取"); }

    // Queues a file for reading: just attached, replaced or removed (its
    // text then goes). `title` is the name it was attached under.
    static bool Enqueue(QSqlDatabase& db, const QString& recordId, const QString& title,
                        QString* error = nullptr);
    static bool Enqueue(const QString& recordId, const QString& title);
    // Queues every stored attachment (upgrading, re-indexing).
    static bool EnqueueAll(QSqlDatabase& db, QString* error = nullptr);
    static bool EnqueueAll(QString* error);

    // The first files of the queue, in the order they were queued.
    static std::optional<QList<TWaiting>> Waiting(QSqlDatabase& db, int limit);
    // The volume or item the attachment belongs to; empty when the
    // attachment is gone, nullopt when the database could not be read.
    static std::optional<QString> OwnerOf(QSqlDatabase& db, const QString& recordId);
    // Keeps what was read of a file (its text, or why there is none) in place
    // of what was kept before, and takes it off the queue unless it was
    // queued again meanwhile. With an empty owner, forgets the file.
    static bool Write(QSqlDatabase& db, const TWaiting& file, const QString& owner,
                      const TExtractedText& text, QString* error = nullptr);
    // Forgets the text of attachments that are gone: those removed with
    // their volume or item, which are never queued one by one.
    static bool RemoveOrphans(QSqlDatabase& db, QString* error = nullptr);
    static std::optional<TCounts> Counts(QSqlDatabase& db);
    static std::optional<qint64> WaitingCount(QSqlDatabase& db);
    // The reasons files could not be read, file by file, for the administrator.
    static std::optional<QList<std::pair<QString, QString>>> UnreadableFiles(QSqlDatabase& db, int limit);

    // A text cut into parts: each page on its own, a long page in parts of
    // PartLength characters that repeat the last PartOverlap characters of
    // the part before, so any term up to that length lies whole in a part.
    static QList<TPart> Parts(const TExtractedText& text);
    static constexpr int PartLength = 2000;
    static constexpr int PartOverlap = 100;

private:
    static qint64 NextStamp();
};
