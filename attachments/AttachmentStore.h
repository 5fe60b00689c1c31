#pragma once

#include <functional>

#include <QString>

#include "data/files/FileStorage.h"

// The attachment store as the attachment windows use it: the edition's file
// storage (ProgramFolder/DataFile on the single-user edition, the database
// on the server), the copy a viewer opens, and the checks on a chosen file.
class TAttachmentStore {
public:
    // Whether this edition keeps attached files in the folder (the server
    // keeps them in the database).
    static bool KeepsFolder();
    // The single-user edition's folder and a record's copy in it.
    static QString Folder();
    static QString StoredPath(const QString& recordId);

    // Copies the source into the store under the record id; false with the
    // reason (for the log) when it did not happen, and then the store holds
    // what it held before.
    static bool Store(const QString& source, const QString& recordId, QString* error = nullptr);
    // Removes a stored copy; a missing copy is no failure.
    static void Remove(const QString& recordId);
    static bool Exists(const QString& recordId);
    // Copies a stored copy out to a path, over an earlier file there, which
    // stays as it was unless the copy is done and on the disk.
    static TFileStorage::TReadOutcome CopyOut(const QString& recordId, const QString& target);
    // A stored file whose content no longer matches the check sum taken when
    // it was stored: the user is told plainly and is given nothing of it.
    static QString DamagedMessage(const QString& title, const QString& what);
    // The copy a viewer opens: the program's own temporary folder under the
    // attached name; empty when the program has no such folder.
    static QString ViewPath(const QString& title);

    // ".BMP", ".JPG" or ".JPEG" in any case.
    static bool IsPictureName(const QString& name);
    // A file the picture window can show: a BMP or JPEG image that loads.
    static bool IsReadablePicture(const QString& path);
    // The name after the last folder separator (either kind).
    static QString FileName(const QString& path);

    // Runs after the folder's new copy is complete and synced, just before
    // it takes the record id: where a stop hurts most, so tests look there.
    static std::function<void()>& BeforeRename();
};
