#pragma once

#include <functional>

#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "data/engine/ServerConnection.h"

// Backing up and restoring the server edition's database with the server's
// own tools: pg_dump writes the whole database (attached files and
// templates included) into one file of its custom format, pg_restore reads
// it into a new database beside the working one, which is checked and only
// then swapped in by renaming both in one transaction; the database it
// replaces is kept under another name. The tools find the password as the
// program's connection does, in the password file.
class TServerBackup {
public:
    struct TResult {
        bool ok = false;
        bool stopped = false;  // the user stopped it; nothing was changed
        QString message;       // what went wrong, for the user
        QString keptDatabase;  // restore: the name the replaced database now has
    };
    // The share done (0 to 100); false stops the work.
    using TProgress = std::function<bool(int)>;

    static QString ToolsFolder();
    // The address of the program's own connection, its password file included.
    static TServerAddress MainAddress();

    // <folder><company>档案网络版<yyyy-MM-dd hh.mm>备份文件
    static QString BackupName(const QString& folder, const QString& company, const QDateTime& now);

    // Writes the database at the address into the file; the file appears
    // under its name only once it is complete and on the disk.
    static TResult Backup(const TServerAddress& address, const QString& target,
                          const TProgress& progress = {});
    // Restores the backup over the database at the address. Nothing may be
    // connected to that database meanwhile (the program's own connections
    // closed, no other workstation signed on); a failure or a stop leaves it
    // as it was.
    static TResult Restore(const TServerAddress& address, const QString& backup,
                           const TProgress& progress = {});

    // Why a restore cannot start now: others signed on (named), or the
    // register cannot be read; empty when it can.
    static QString RestoreRefusal(const QString& ownSignOnId);

    // The names the restore gives the new database and the replaced one.
    static QString RestoredName(const QString& database, const QString& stamp);
    static QString KeptName(const QString& database, const QString& stamp);

    // The tools' environment and connection arguments for an address.
    static QProcessEnvironment ToolEnvironment(const TServerAddress& address);
    static QStringList ConnectionArguments(const TServerAddress& address);
};
