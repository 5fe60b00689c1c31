#pragma once

#include <functional>

#include "data/files/FileStorage.h"

// Attached files as files of one folder, each named by its record id. A copy
// is written under a temporary name, synced and renamed into place, so an
// interrupted copy never leaves half a file under a record id and a replaced
// file keeps its old copy until the new one is complete.
class TFolderFileStorage : public TFileStorage {
public:
    explicit TFolderFileStorage(const QString& folder);

    QString Folder() const { return m_folder; }
    QString StoredPath(const QString& recordId) const;

    bool Store(const QString& source, const QString& recordId, QString* error = nullptr) override;
    bool Exists(const QString& recordId) const override;
    TReadOutcome CopyOut(const QString& recordId, const QString& target) const override;
    bool Remove(const QString& recordId) override;
    int RemoveAll() override;

    // Runs after the new copy is complete and synced, just before it takes
    // the record id: where a stop hurts most, so tests look there.
    static std::function<void()>& BeforeRename();

private:
    QString m_folder;
};
