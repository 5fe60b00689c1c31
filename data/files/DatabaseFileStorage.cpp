/*
 * Keeps files inside the database as a head row per record in QD_FILE_STORE_TABLE (size, SHA-256
 * in hex, piece count) plus numbered pieces in QD_FILE_CHUNK_TABLE. Store and the removals write
 * inside savepoints, and Store writes the head row last, after every piece. CopyOutOn reads the
 * head, then each piece by number, checks the total size and hash against the head, and only then
 * moves a temporary copy onto the target. Sizes and Exists read head rows only.
 */
#include "data/files/DatabaseFileStorage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtSql/QSqlQuery>

#include "data/FileSync.h"
#include "data/engine/SqlHelpers.h"

// An empty source gives no pieces and a head row with size 0 and 0 pieces. Any failure before
// Release returns false with the reason in `error` when one is given.
bool TDatabaseFileStorage::Store(const QString& source, const QString& recordId, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly)) {
        return fail(from.errorString());
    }
    // One savepoint around the old copy's removal and every piece of the new
    // one: readers see either the whole old file or the whole new one.
    TSavepoint savepoint(QStringLiteral("store_file"));
    const QVariantList id{recordId};
    if (!savepoint.IsActive() ||
        !Execute(QStringLiteral("DELETE FROM QD_FILE_CHUNK_TABLE WHERE STORE_ID = ?"), id) ||
        !Execute(QStringLiteral("DELETE FROM QD_FILE_STORE_TABLE WHERE STORE_ID = ?"), id)) {
        return fail(LastStatementError().text());
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    qint64 pieces = 0;
    // One piece in memory at a time, however large the file.
    for (;;) {
        // An empty read means either the end of the file or a read error; error() tells the two
        // apart, so a failed read is never stored as a shorter file.
        const QByteArray piece = from.read(ChunkSize);
        if (piece.isEmpty()) {
            if (from.error() != QFileDevice::NoError) {
                return fail(from.errorString());
            }
            break;
        }
        hash.addData(piece);
        // Pieces are numbered from 0 by the count so far. A file of two and a half ChunkSize gets
        // pieces 0, 1 and 2, and its head row records 3.
        if (!Execute(QStringLiteral(
                         "INSERT INTO QD_FILE_CHUNK_TABLE (STORE_ID, CHUNK_NO, CHUNK_DATA) VALUES (?, ?, ?)"),
                     {recordId, pieces, piece})) {
            return fail(LastStatementError().text());
        }
        size += piece.size();
        ++pieces;
    }
    if (!Execute(QStringLiteral("INSERT INTO QD_FILE_STORE_TABLE (STORE_ID, STORE_SIZE, STORE_SHA256, "
                                "STORE_CHUNKS) VALUES (?, ?, ?, ?)"),
                 {recordId, size, QString::fromLatin1(hash.result().toHex()), pieces}) ||
        !savepoint.Release()) {
        return fail(LastStatementError().text());
    }
    return true;
}

// True only when a head row is read and its id is not empty; pieces alone do not count.
bool TDatabaseFileStorage::Exists(const QString& recordId) const {
    const TRead<QString> found =
        ReadText(QStringLiteral("SELECT STORE_ID FROM QD_FILE_STORE_TABLE WHERE STORE_ID = ?"), {recordId});
    return found && !found->isEmpty();
}

TFileStorage::TReadOutcome TDatabaseFileStorage::CopyOut(const QString& recordId,
                                                         const QString& target) const {
    return CopyOutOn(MainDatabase(), recordId, target);
}

// Failed means a query or disk error, and Missing means there is no head row. Damaged means a
// numbered piece is absent, the bytes exceed or fall short of STORE_SIZE, or the hash differs.
TFileStorage::TReadOutcome TDatabaseFileStorage::CopyOutOn(const QSqlDatabase& db, const QString& recordId,
                                                           const QString& target) {
    QSqlQuery head(db);
    head.prepare(QStringLiteral(
        "SELECT STORE_SIZE, STORE_SHA256, STORE_CHUNKS FROM QD_FILE_STORE_TABLE WHERE STORE_ID = ?"));
    head.addBindValue(recordId);
    if (!head.exec()) {
        return TReadOutcome::Failed;
    }
    if (!head.next()) {
        return TReadOutcome::Missing;
    }
    const qint64 size = head.value(0).toLongLong();
    const QByteArray expected = head.value(1).toString().toLatin1();
    const qint64 pieces = head.value(2).toLongLong();
    // Ends the head query before the piece queries run on the same connection.
    head.finish();
    // Beside the target first: a copy that fails or turns out damaged leaves
    // the file that was there, and a damaged one never takes the name.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    QFile to(partial);
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return TReadOutcome::Failed;
    }
    auto give_up = [&to, &partial](TReadOutcome outcome) {
        to.close();
        QFile::remove(partial);
        return outcome;
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 written = 0;
    // Piece by piece, each its own read, so no more than one piece is in
    // memory (the server's driver fetches a whole result at once).
    for (qint64 number = 0; number < pieces; ++number) {
        QSqlQuery piece(db);
        piece.prepare(
            QStringLiteral("SELECT CHUNK_DATA FROM QD_FILE_CHUNK_TABLE WHERE STORE_ID = ? AND CHUNK_NO = ?"));
        piece.addBindValue(recordId);
        piece.addBindValue(number);
        if (!piece.exec()) {
            return give_up(TReadOutcome::Failed);
        }
        if (!piece.next()) {
            return give_up(TReadOutcome::Damaged);
        }
        const QByteArray data = piece.value(0).toByteArray();
        hash.addData(data);
        written += data.size();
        // Checked on each piece, so a store holding more bytes than recorded stops early rather
        // than writing all of them.
        if (written > size) {
            return give_up(TReadOutcome::Damaged);
        }
        if (to.write(data) != data.size()) {
            return give_up(TReadOutcome::Failed);
        }
    }
    // Store saved the hash as toHex output, so both sides are compared in the same lowercase hex
    // form.
    if (written != size || hash.result().toHex() != expected) {
        return give_up(TReadOutcome::Damaged);
    }
    if (!to.flush()) {
        return give_up(TReadOutcome::Failed);
    }
    to.close();
    // The copy is synced before the rename, so the target name only ever points at content that
    // has reached the disk.
    if (!QDFun::SyncFile(partial) || !QDFun::RenameDurably(partial, target)) {
        QFile::remove(partial);
        return TReadOutcome::Failed;
    }
    return TReadOutcome::Done;
}

bool TDatabaseFileStorage::Remove(const QString& recordId) {
    TSavepoint savepoint(QStringLiteral("remove_file"));
    const QVariantList id{recordId};
    // Pieces are deleted before the head row, in the same order Store uses. Removing an id that
    // has no rows still returns true.
    return savepoint.IsActive() &&
           Execute(QStringLiteral("DELETE FROM QD_FILE_CHUNK_TABLE WHERE STORE_ID = ?"), id) &&
           Execute(QStringLiteral("DELETE FROM QD_FILE_STORE_TABLE WHERE STORE_ID = ?"), id) &&
           savepoint.Release();
}

// A failed query gives an empty hash, which cannot be told apart from having no stored files.
QHash<QString, qint64> TDatabaseFileStorage::Sizes(const QSqlDatabase& db) {
    QHash<QString, qint64> sizes;
    QSqlQuery rows(db);
    if (rows.exec(QStringLiteral("SELECT STORE_ID, STORE_SIZE FROM QD_FILE_STORE_TABLE"))) {
        while (rows.next()) {
            sizes.insert(rows.value(0).toString(), rows.value(1).toLongLong());
        }
    }
    return sizes;
}

// Counts head rows inside the same savepoint, before deleting, and returns that number of files,
// not pieces. Returns -1 on any failure.
int TDatabaseFileStorage::RemoveAll() {
    TSavepoint savepoint(QStringLiteral("remove_files"));
    const TRead<double> stored = ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_FILE_STORE_TABLE"));
    if (!savepoint.IsActive() || !stored || !Execute(QStringLiteral("DELETE FROM QD_FILE_CHUNK_TABLE")) ||
        !Execute(QStringLiteral("DELETE FROM QD_FILE_STORE_TABLE")) || !savepoint.Release()) {
        return -1;
    }
    return static_cast<int>(*stored);
}
