#pragma once

#include <QHash>
#include <QtSql/QSqlDatabase>

#include "data/files/FileStorage.h"

// Attached files in the database: a row per file with its size, SHA-256 and
// number of pieces, and the content in pieces of ChunkSize bytes, so that a
// large file goes in and out one piece at a time. Every read checks the
// whole file against its SHA-256 before the copy takes its name: a damaged
// file is reported and never handed to a viewer.
class TDatabaseFileStorage : public TFileStorage {
public:
    static constexpr qint64 ChunkSize = 1 << 20;

    bool Store(const QString& source, const QString& recordId, QString* error = nullptr) override;
    bool Exists(const QString& recordId) const override;
    TReadOutcome CopyOut(const QString& recordId, const QString& target) const override;
    bool Remove(const QString& recordId) override;
    int RemoveAll() override;

    // The size of every stored file by record id, read on a connection of
    // the caller's (the figures of the statistics are worked out on one of
    // their own).
    static QHash<QString, qint64> Sizes(const QSqlDatabase& db);
    // A copy out read on a connection of the caller's (the background
    // reading of the files' text has its own).
    static TReadOutcome CopyOutOn(const QSqlDatabase& db, const QString& recordId, const QString& target);
};
