/*
 * Picks where attachments live: the PostgreSQL edition stores them in the database, and every
 * other edition uses the attachment folder derived from the program folder.
 */
#include "data/files/FileStorage.h"

#include "data/QDGlobal.h"
#include "data/StoreNames.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/DatabaseFileStorage.h"
#include "data/files/FolderFileStorage.h"

std::unique_ptr<TFileStorage> TFileStorage::ForEdition(TSqlType type, const QString& programFolder) {
    if (type == TSqlType::urPostgreSQL) {
        return std::make_unique<TDatabaseFileStorage>();
    }
    return std::make_unique<TFolderFileStorage>(AttachmentFolderOf(programFolder));
}

std::unique_ptr<TFileStorage> TFileStorage::Current() {
    return ForEdition(MainEdition(), QDGlobal::ProgramFolder);
}
