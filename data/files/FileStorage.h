#pragma once

#include <memory>

#include <QString>

#include "data/engine/SqlType.h"

// Where attached files are kept, one copy per attachment under its record
// id: a folder beside the database for the single-user edition, the
// database itself for the server edition, so that every workstation sees
// the same files and one backup holds them with the rows.
class TFileStorage {
public:
    enum class TReadOutcome {
        Done,
        Missing,  // nothing is stored under the id
        Damaged,  // what is stored is not what was stored: the file is withheld
        Failed,   // the copy could not be written or read
    };

    virtual ~TFileStorage() = default;

    // Copies the source in under the record id, replacing what was there
    // only once the whole new copy is kept; false with the reason (for the
    // log) when it did not happen, and then the store holds what it held.
    virtual bool Store(const QString& source, const QString& recordId, QString* error = nullptr) = 0;
    virtual bool Exists(const QString& recordId) const = 0;
    // Copies a stored file out to a path, over an earlier file there, which
    // stays as it was unless the outcome is Done.
    virtual TReadOutcome CopyOut(const QString& recordId, const QString& target) const = 0;
    // Removes a stored file; a missing one is no failure.
    virtual bool Remove(const QString& recordId) = 0;
    // Removes every stored file; how many there were, -1 when they could
    // not be removed.
    virtual int RemoveAll() = 0;

    // The store of an edition; the single-user edition's beside the
    // program folder given.
    static std::unique_ptr<TFileStorage> ForEdition(TSqlType type, const QString& programFolder);
    // The store of the main connection's edition, at the program's folder.
    static std::unique_ptr<TFileStorage> Current();
};
