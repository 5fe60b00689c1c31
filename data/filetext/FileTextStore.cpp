/*
 * Keeps the queue of attachments whose text is to be read, the text parts read from them, and one
 * state row per file, all as tables in the database. Enqueue and EnqueueAll queue files under a
 * rising stamp. Waiting hands them out in queue order, OwnerOf finds each file's volume or item,
 * and Write takes the TWaiting from Waiting: in one transaction it replaces the file's parts and
 * state and removes the queue row. RemoveOrphans clears text of attachments that no longer exist;
 * Counts, WaitingCount and UnreadableFiles read the state and queue tables.
 */
#include "data/filetext/FileTextStore.h"

#include <atomic>

#include <QDateTime>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

namespace {

const char* const kQueue = "QD_ATTACHMENT_TEXT_QUEUE_TABLE";
const char* const kState = "QD_ATTACHMENT_TEXT_STATE_TABLE";

// The four attachment tables with their record id and owner columns.
struct TAttachmentTable {
    const char* table;
    const char* id;
    const char* owner;
    const char* title;
};
// OwnerOf, EnqueueAll and RemoveOrphans each go over all four tables, so an attachment in any of
// them counts.
const TAttachmentTable kAttachments[] = {
    {"QD_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "ARCHIVE_RECORD_ID", "FILE_TITLE_NAME"},
    {"QD_DARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "DETAIL_RECORD_ID", "FILE_TITLE_NAME"},
    {"QD_MARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "ARCHIVE_RECORD_ID", "PICTURE_TITLE_NAME"},
    {"QD_DARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "DETAIL_RECORD_ID", "PICTURE_TITLE_NAME"},
};

// With no values the statement runs as is; otherwise it is prepared and the values are bound by
// position. A failed prepare leaves ok false and reports the query's error.
bool Run(QSqlDatabase& db, const QString& statement, const QVariantList& values, QString* error) {
    QSqlQuery query(db);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(statement);
    } else if (query.prepare(statement)) {
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        ok = query.exec();
    }
    if (!ok && error) {
        *error = query.lastError().text();
    }
    return ok;
}

// nullopt when the statement fails or returns no row.
std::optional<qint64> Number(QSqlDatabase& db, const QString& statement) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement) || !query.next()) {
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

// The write lock is taken as the transaction begins, so the file's busy
// timeout applies: a deferred transaction that reads first may find the
// database changed under it and fail at its first write.
bool Begin(QSqlDatabase& db, QString* error) {
    return ExecuteOn(
        db, TTextIndex::OnServer(db) ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), error);
}

// Commits only when ok. Otherwise, or when the commit fails, it rolls back and returns false; the
// rollback's own error is dropped so error keeps the first failure.
bool End(QSqlDatabase& db, bool ok, QString* error) {
    if (ok && ExecuteOn(db, QStringLiteral("COMMIT"), error)) {
        return true;
    }
    QString ignored;
    ExecuteOn(db, QStringLiteral("ROLLBACK"), &ignored);
    return false;
}

// Queuing a file already in the queue replaces its title and order rather than adding a row. The
// file moves to the back with a new stamp, and Write then leaves the row for another read.
QString UpsertQueue() {
    return QStringLiteral(
               "INSERT INTO %1 (FILE_RECORD_ID, FILE_TITLE_NAME, QUEUE_ORDER) VALUES (?, ?, ?) "
               "ON CONFLICT (FILE_RECORD_ID) DO UPDATE SET FILE_TITLE_NAME = excluded.FILE_TITLE_NAME, "
               "QUEUE_ORDER = excluded.QUEUE_ORDER")
        .arg(QLatin1String(kQueue));
}

}  // namespace

// Milliseconds times 1000 leave room for 1000 stamps per millisecond. Each call stores max(clock,
// last + 1): two calls in one millisecond give, say, 5000 and 5001, and a clock that steps back
// still gives last + 1. A failed exchange reloads previous, so the result is computed from the
// value actually replaced.
qint64 TFileTextStore::NextStamp() {
    // Rising within the program and, by the clock, between workstations.
    static std::atomic<qint64> last{0};
    qint64 stamp = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 previous = last.load();
    while (!last.compare_exchange_weak(previous, std::max(stamp, previous + 1))) {
    }
    return std::max(stamp, previous + 1);
}

bool TFileTextStore::Enqueue(QSqlDatabase& db, const QString& recordId, const QString& title,
                             QString* error) {
    return Run(db, UpsertQueue(), {recordId, title, NextStamp()}, error);
}

bool TFileTextStore::Enqueue(const QString& recordId, const QString& title) {
    return Execute(UpsertQueue(), {recordId, title, NextStamp()});
}

// All four tables are queued under one stamp, skipping attachments without a title. It stops at
// the first failing statement, and tables already run stay queued.
bool TFileTextStore::EnqueueAll(QSqlDatabase& db, QString* error) {
    // The stamp is written into the statement: the server types a value
    // bound into a SELECT list as text, which an integer column refuses.
    const QString stamp = QString::number(NextStamp());
    for (const TAttachmentTable& table : kAttachments) {
        const QString statement =
            QStringLiteral(
                "INSERT INTO %1 (FILE_RECORD_ID, FILE_TITLE_NAME, QUEUE_ORDER) SELECT %2, %3, %4 FROM %5 "
                "WHERE %3 IS NOT NULL AND %3 <> '' ON CONFLICT (FILE_RECORD_ID) DO UPDATE SET "
                "FILE_TITLE_NAME = excluded.FILE_TITLE_NAME, QUEUE_ORDER = excluded.QUEUE_ORDER")
                .arg(QLatin1String(kQueue), QLatin1String(table.id), QLatin1String(table.title), stamp,
                     QLatin1String(table.table));
        if (!Run(db, statement, {}, error)) {
            return false;
        }
    }
    return true;
}

bool TFileTextStore::EnqueueAll(QString* error) {
    QSqlDatabase db = MainDatabase();
    return EnqueueAll(db, error);
}

// Oldest stamp first; nullopt when the query fails, and an empty list when nothing waits.
std::optional<QList<TFileTextStore::TWaiting>> TFileTextStore::Waiting(QSqlDatabase& db, int limit) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT FILE_RECORD_ID, FILE_TITLE_NAME, QUEUE_ORDER FROM %1 ORDER BY "
                                   "QUEUE_ORDER LIMIT %2")
                        .arg(QLatin1String(kQueue))
                        .arg(limit))) {
        return std::nullopt;
    }
    QList<TWaiting> waiting;
    while (query.next()) {
        waiting.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong()});
    }
    return waiting;
}

// Four SELECTs joined by UNION ALL each bind recordId once, so values holds four copies in
// placeholder order. The first row's owner is returned, and no row gives an empty string.
std::optional<QString> TFileTextStore::OwnerOf(QSqlDatabase& db, const QString& recordId) {
    QStringList parts;
    QVariantList values;
    for (const TAttachmentTable& table : kAttachments) {
        parts << QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                     .arg(QLatin1String(table.owner), QLatin1String(table.table), QLatin1String(table.id));
        values << recordId;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(parts.join(QStringLiteral(" UNION ALL ")))) {
        return std::nullopt;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return std::nullopt;
    }
    return query.next() ? query.value(0).toString() : QString();
}

// Without page starts the whole text is one page numbered 0; with them, pages count from 1.
// Example, no page starts and 4500 characters: parts cover 0–2000, 1900–3900 and 3800–4500. Parts
// of only whitespace are dropped.
QList<TFileTextStore::TPart> TFileTextStore::Parts(const TExtractedText& text) {
    QList<TPart> parts;
    QList<int> starts = text.pageStarts;
    if (starts.isEmpty()) {
        starts.append(0);
    }
    for (qsizetype page = 0; page < starts.size(); ++page) {
        const int begin = starts.at(page);
        const int end = page + 1 < starts.size() ? starts.at(page + 1) : static_cast<int>(text.text.size());
        for (int from = begin; from < end;) {
            int to = std::min(end, from + PartLength);
            // A surrogate pair stays whole.
            if (to < end && text.text.at(to - 1).isHighSurrogate()) {
                --to;
            }
            const QString part = text.text.mid(from, to - from);
            if (!part.trimmed().isEmpty()) {
                parts.append({text.pageStarts.isEmpty() ? 0 : static_cast<int>(page) + 1, part});
            }
            // Without this exit, a part that reaches the page end would step back by PartOverlap
            // and cut the same tail over and over.
            if (to >= end) {
                break;
            }
            // Stepping back over a low surrogate keeps the next part from starting inside a pair.
            from = to - PartOverlap;
            if (from < end && text.text.at(from).isLowSurrogate()) {
                --from;
            }
        }
    }
    return parts;
}

// Old parts and state go first. For a known owner, a state row (indexed or unreadable, with the
// reason) and the parts, numbered from 1, are inserted. The queue row is deleted only while its
// QUEUE_ORDER still equals file.stamp, so a file queued again meanwhile stays for another read.
// Any failure rolls back all of it through End.
bool TFileTextStore::Write(QSqlDatabase& db, const TWaiting& file, const QString& owner,
                           const TExtractedText& text, QString* error) {
    if (!Begin(db, error)) {
        return false;
    }
    const QString textTable = TextTable();
    bool ok = Run(db, QStringLiteral("DELETE FROM %1 WHERE FILE_RECORD_ID = ?").arg(textTable),
                  {file.recordId}, error) &&
              Run(db, QStringLiteral("DELETE FROM %1 WHERE FILE_RECORD_ID = ?").arg(QLatin1String(kState)),
                  {file.recordId}, error);
    // An empty owner skips both inserts, so after the commit the file has no text or state.
    if (ok && !owner.isEmpty()) {
        ok = Run(
            db,
            QStringLiteral("INSERT INTO %1 (FILE_RECORD_ID, OWNER_RECORD_ID, TEXT_STATE, TEXT_NOTE) VALUES "
                           "(?, ?, ?, ?)")
                .arg(QLatin1String(kState)),
            {file.recordId, owner, text.readable ? IndexedState() : UnreadableState(), text.reason}, error);
        QSqlQuery insert(db);
        ok = ok && insert.prepare(QStringLiteral("INSERT INTO %1 (FILE_RECORD_ID, PART_NO, OWNER_RECORD_ID, "
                                                 "PAGE_NO, PART_TEXT) VALUES (?, ?, ?, ?, ?)")
                                      .arg(textTable));
        int number = 0;
        // The insert is prepared once and rebound for each part; the loop stops at the first
        // failure.
        for (const TPart& part : Parts(text)) {
            if (!ok) {
                break;
            }
            insert.addBindValue(file.recordId);
            insert.addBindValue(++number);
            insert.addBindValue(owner);
            insert.addBindValue(part.page);
            insert.addBindValue(part.text);
            ok = insert.exec();
            if (!ok && error) {
                *error = insert.lastError().text();
            }
        }
    }
    ok = ok && Run(db,
                   QStringLiteral("DELETE FROM %1 WHERE FILE_RECORD_ID = ? AND QUEUE_ORDER = ?")
                       .arg(QLatin1String(kQueue)),
                   {file.recordId, file.stamp}, error);
    // The file's full-text table takes the new parts in now, off the
    // windows' connection.
    ok = ok && TTextIndex::Fold(db, textTable, error);
    return End(db, ok, error);
}

// A row is gone when its file id is in none of the four attachment tables and not on the queue.
// Queued files are left to Write, which forgets a file given an empty owner.
bool TFileTextStore::RemoveOrphans(QSqlDatabase& db, QString* error) {
    QStringList present;
    for (const TAttachmentTable& table : kAttachments) {
        present << QStringLiteral("EXISTS (SELECT 1 FROM %1 A WHERE A.%2 = T.FILE_RECORD_ID)")
                       .arg(QLatin1String(table.table), QLatin1String(table.id));
    }
    const QString gone = QStringLiteral(" AS T WHERE NOT (") + present.join(QStringLiteral(" OR ")) +
                         QStringLiteral(
                             ") AND NOT EXISTS (SELECT 1 FROM %1 Q WHERE Q.FILE_RECORD_ID = "
                             "T.FILE_RECORD_ID)")
                             .arg(QLatin1String(kQueue));
    if (!Begin(db, error)) {
        return false;
    }
    // Both deletes and the fold run in one transaction, so a failure leaves neither table half
    // cleared.
    const bool ok = Run(db, QStringLiteral("DELETE FROM ") + TextTable() + gone, {}, error) &&
                    Run(db, QStringLiteral("DELETE FROM ") + QLatin1String(kState) + gone, {}, error) &&
                    TTextIndex::Fold(db, TextTable(), error);
    return End(db, ok, error);
}

// If any of the three counts cannot be read, the result is nullopt.
std::optional<TFileTextStore::TCounts> TFileTextStore::Counts(QSqlDatabase& db) {
    const auto indexed = Number(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TEXT_STATE = %2")
                                        .arg(QLatin1String(kState), QuotedStr(IndexedState())));
    const auto unreadable = Number(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TEXT_STATE = %2")
                                           .arg(QLatin1String(kState), QuotedStr(UnreadableState())));
    const auto waiting = WaitingCount(db);
    if (!indexed || !unreadable || !waiting) {
        return std::nullopt;
    }
    // TCounts fields go in declaration order: indexed, waiting, unreadable.
    return TCounts{*indexed, *waiting, *unreadable};
}

std::optional<qint64> TFileTextStore::WaitingCount(QSqlDatabase& db) {
    return Number(db, QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(kQueue));
}

std::optional<QList<std::pair<QString, QString>>> TFileTextStore::UnreadableFiles(QSqlDatabase& db,
                                                                                  int limit) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT FILE_RECORD_ID, TEXT_NOTE FROM %1 WHERE TEXT_STATE = %2 ORDER BY "
                                   "FILE_RECORD_ID LIMIT %3")
                        .arg(QLatin1String(kState), QuotedStr(UnreadableState()))
                        .arg(limit))) {
        return std::nullopt;
    }
    QList<std::pair<QString, QString>> files;
    while (query.next()) {
        files.append({query.value(0).toString(), query.value(1).toString()});
    }
    return files;
}
