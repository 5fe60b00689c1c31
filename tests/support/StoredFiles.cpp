/*
 * Helpers that go through the main edition's file storage as attachments do: content is written to
 * a scratch file and stored from there, and read back by copying out into a scratch file.
 * StoredIds instead lists the attachment folder, or the server's store table, directly.
 */
#include "tests/support/StoredFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/StoreNames.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/FileStorage.h"

bool PutStoredFile(const QString& programFolder, const QString& recordId, const QByteArray& content) {
    QTemporaryDir scratch;
    QFile source(scratch.filePath(QStringLiteral("source")));
    // A short write counts as failure, so partial content is never stored.
    if (!scratch.isValid() || !source.open(QIODevice::WriteOnly) || source.write(content) != content.size()) {
        return false;
    }
    source.close();
    // Store runs while scratch still exists; the folder and source file are removed on return.
    return TFileStorage::ForEdition(MainEdition(), programFolder)->Store(source.fileName(), recordId);
}

bool IsStoredFile(const QString& programFolder, const QString& recordId) {
    return TFileStorage::ForEdition(MainEdition(), programFolder)->Exists(recordId);
}

QByteArray StoredContent(const QString& programFolder, const QString& recordId) {
    QTemporaryDir scratch;
    const QString copy = scratch.filePath(QStringLiteral("copy"));
    if (!scratch.isValid() ||
        TFileStorage::ForEdition(MainEdition(), programFolder)->CopyOut(recordId, copy) !=
            TFileStorage::TReadOutcome::Done) {
        // Any outcome but Done gives an empty array, which cannot be told apart from stored empty
        // content.
        return {};
    }
    QFile file(copy);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList StoredIds(const QString& programFolder) {
    if (MainEdition() != TSqlType::urPostgreSQL) {
        // Sorted by name, matching the server branch's ORDER BY.
        return QDir(AttachmentFolderOf(programFolder)).entryList(QDir::Files, QDir::Name);
    }
    QStringList ids;
    TRead<QSqlQuery> rows =
        ReadQuery(QStringLiteral("SELECT STORE_ID FROM QD_FILE_STORE_TABLE ORDER BY STORE_ID"));
    // A failed read yields an empty list, with no warning.
    while (rows && rows->next()) {
        ids.append(rows->value(0).toString());
    }
    return ids;
}
