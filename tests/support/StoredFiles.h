#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files kept in the edition's file storage, as attaching them keeps them: in
// the folder beside the program folder given, or in the server's database.
bool PutStoredFile(const QString& programFolder, const QString& recordId, const QByteArray& content);
bool IsStoredFile(const QString& programFolder, const QString& recordId);
// What is stored under the id, read back through the storage; empty when
// it cannot be read.
QByteArray StoredContent(const QString& programFolder, const QString& recordId);
// The record ids that have something stored, in order; on the folder every
// file in it, a partial copy included.
QStringList StoredIds(const QString& programFolder);
