#pragma once

#include <functional>

#include <QDateTime>
#include <QString>

#include "data/QDBackupFile.h"

// Backing up and restoring the database folder. A backup is consistent: the
// log is folded into the database first and no write can happen while the
// files are packed. A restore never destroys the working database: it
// unpacks into a new folder, checks the unpacked database, and only then
// swaps it in, keeping the folder it replaces.
class TDatabaseBackup {
public:
    struct TResult {
        bool ok = false;
        QString message;     // what went wrong, for the user
        QString keptFolder;  // restore: where the replaced database folder now is
    };

    // <folder><company>档案单机版<yyyy-MM-dd hh.mm>备份文件, and the documents'
    // copy beside it ("档案" instead of "档案单机版" for the copy offered at start).
    static QString BackupName(const QString& folder, const QString& company, const QDateTime& now);
    static QString DocumentsName(const QString& folder, const QString& company, const QDateTime& now,
                                 bool atStart);
    // The text as part of a file name that leaves room bytes for the rest:
    // separators and characters a file name cannot hold become "_".
    static QString FileNamePart(const QString& text, qsizetype room);

    // Packs the database folder into the backup file; progress may cancel.
    static TResult Backup(const QString& databaseFolder, const QString& target,
                          const std::function<bool(int)>& progress = {});
    // Compacts the database after a backup.
    static bool Pack();
    // Unpacks the backup next to the database folder, checks it, and puts
    // it in the folder's place. The program's connection must be closed.
    static TResult Restore(const QString& backup, const QString& databaseFolder,
                           const std::function<bool(int)>& progress = {});
    // Whether the file at the path is a sound database of ours.
    static bool IsSoundDatabase(const QString& file);
};
