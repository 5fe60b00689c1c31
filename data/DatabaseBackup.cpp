#include "data/DatabaseBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include "data/DM.h"
#include "data/DatabaseInstaller.h"
#include "data/SqlHelpers.h"
#include "data/TableMaintenance.h"

namespace {

QString Stamp(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyy-MM-dd hh.mm"));
}

QString WithSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The folder, then the organisation's name made fit for a file name, then the rest.
QString Named(const QString& folder, const QString& company, const QString& rest) {
    return WithSlash(folder) + TDatabaseBackup::FileNamePart(company, QFile::encodeName(rest).size()) + rest;
}

}  // namespace

QString TDatabaseBackup::FileNamePart(const QString& text, qsizetype room) {
    // Separators and what a FAT-formatted stick refuses would put the backup
    // into another folder or stop it; the name stays as typed everywhere else.
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString part;
    for (const QChar c : text) {
        part += c.unicode() < 0x20 || refused.contains(c) ? QLatin1Char('_') : c;
    }
    // A file name holds 255 bytes: the name gives way, at a character's end,
    // to the date and the kind of backup.
    const qsizetype limit = 255 - room;
    while (!part.isEmpty() && QFile::encodeName(part).size() > limit) {
        part.chop(part.back().isLowSurrogate() && part.size() > 1 ? 2 : 1);
    }
    return part;
}

QString TDatabaseBackup::BackupName(const QString& folder, const QString& company, const QDateTime& now) {
    return Named(folder, company, QStringLiteral("档案单机版") + Stamp(now) + QStringLiteral("备份文件"));
}

QString TDatabaseBackup::DocumentsName(const QString& folder, const QString& company, const QDateTime& now,
                                       bool atStart) {
    return Named(folder, company,
                 (atStart ? QStringLiteral("档案") : QStringLiteral("档案单机版")) + Stamp(now) +
                     QStringLiteral("电子文档备份文件"));
}

TDatabaseBackup::TResult TDatabaseBackup::Backup(const QString& databaseFolder, const QString& target,
                                                 const std::function<bool(int)>& progress) {
    TResult result;
    QSqlDatabase db = MainDatabase();
    if (db.isOpen()) {
        // Everything committed goes into the database file, and the write
        // lock keeps it so until the file is packed.
        Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    TTransaction quiet;
    QFile::remove(target);
    TQDBackupFile file;
    file.OnProgress = progress;
    result.ok = file.Backup(databaseFolder, target, {QStringLiteral("-shm"), QStringLiteral("-wal")});
    if (!result.ok) {
        result.message = file.Cancelled() ? QString() : TQDBackupFile::Message(file.LastError());
    }
    return result;
}

bool TDatabaseBackup::Pack() {
    return MainDatabase().isOpen() && !InTransaction() && TTableMaintenance::PackAll();
}

bool TDatabaseBackup::IsSoundDatabase(const QString& file) {
    const QString name = QStringLiteral("QDRestoreCheck");
    bool sound = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
        if (QFileInfo(file).isFile() && db.open()) {
            QSqlQuery check(db);
            // The structure of every page and row; index contents are
            // rebuilt by the repair if ever needed.
            sound = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next() &&
                    check.value(0).toString() == QLatin1String("ok");
            check.finish();
            sound = sound && TDatabaseInstaller::MissingTables(db).isEmpty();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return sound;
}

TDatabaseBackup::TResult TDatabaseBackup::Restore(const QString& backup, const QString& databaseFolder,
                                                  const std::function<bool(int)>& progress) {
    TResult result;
    const QString folder = QDir::cleanPath(databaseFolder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString unpacked = folder + QStringLiteral(".恢复") + stamp;
    QDir(unpacked).removeRecursively();
    TQDBackupFile file;
    file.OnProgress = progress;
    if (!file.Restore(backup, unpacked)) {
        QDir(unpacked).removeRecursively();
        result.message = file.Cancelled() ? QString() : TQDBackupFile::Message(file.LastError());
        return result;
    }
    // Only a database that reads back whole takes the working one's place.
    if (!IsSoundDatabase(TDM::DatabaseFile(unpacked))) {
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Invalid);
        return result;
    }
    const QString kept = folder + QStringLiteral(".恢复前") + stamp;
    if (QFileInfo::exists(folder) && !QDir().rename(folder, kept)) {
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Overwrite);
        return result;
    }
    if (!QDir().rename(unpacked, folder)) {
        QDir().rename(kept, folder);
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Overwrite);
        return result;
    }
    result.ok = true;
    result.keptFolder = kept;
    return result;
}
