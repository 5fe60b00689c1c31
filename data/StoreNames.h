#pragma once

#include <QString>

// The names the stored data goes by, each given here once.

// The program's one connection; every statement and dataset names it.
inline constexpr auto DatabaseConnectionName = "QDArchivesDataBase";

// The folder beside the database folder that holds the attachments' stored
// copies, each named after its attachment row's record id.
inline constexpr auto AttachmentFolderName = "DataFile";

inline QString AttachmentFolderOf(const QString& programFolder) {
    return programFolder + QLatin1Char('/') + QLatin1String(AttachmentFolderName);
}
