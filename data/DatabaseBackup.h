#pragma once

#include <functional>

#include <QDateTime>
#include <QString>

#include "data/formats/QDBackupFile.h"

// Backing up and restoring the database folder. The database itself is only
// ever read through the engine while the program is connected: opening its
// file a second time and closing it would drop every lock this process holds
// on it, and another program could then take the log away from under us. A
// backup is consistent and on the disk before it has its name. A restore
// never destroys the working database: it unpacks into a new folder, syncs
// and checks it, and only then swaps it in, keeping the folder it replaces;
// a swap that a power cut interrupted is finished or undone at the next start.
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

    // Copies the database folder into a new folder, the database through the
    // engine; everything is synced. Used before a repair touches the tables.
    static TResult CopyFolder(const QString& databaseFolder, const QString& target);

    // What a restore that was stopped (power cut, killed program) left beside
    // the database folder, put right before anything opens the database. The
    // message tells the user what was done; empty when there was nothing to do.
    enum class TRecovery { Nothing, Finished, Undone, Abandoned };
    struct TRecoveryResult {
        TRecovery action = TRecovery::Nothing;
        QString message;
    };
    static TRecoveryResult RecoverInterruptedRestore(const QString& databaseFolder);
    // Folders that an earlier restore kept beside the database folder, newest first.
    static QStringList KeptFolders(const QString& databaseFolder);

    // The names a restore gives its two folders beside the database folder.
    static QString UnpackedFolder(const QString& databaseFolder, const QString& stamp);
    static QString KeptFolder(const QString& databaseFolder, const QString& stamp);
};
