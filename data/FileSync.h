#pragma once

#include <QString>

// Making what the program reports as written last through a power cut.
namespace QDFun {

// Waits until the file's contents are on the disk. A folder is synced the
// same way, which makes the names created, renamed or removed in it last.
bool SyncFile(const QString& path);
bool SyncFolder(const QString& folder);
// Syncs every file of a folder (not its sub-folders), then the folder.
bool SyncFolderFiles(const QString& folder);
// Puts the file or folder under a new name in one step, replacing a file of
// that name, and syncs the folder (or folders) that list both names.
bool RenameDurably(const QString& from, const QString& to);
// Puts the file under a new name in one step only while that name is free:
// a file that appeared under it meanwhile is never replaced (false, with
// errno EEXIST). The folder is not synced.
bool RenameIfFree(const QString& from, const QString& to);

}  // namespace QDFun
