#include "data/DatabaseBackup.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include "data/QDFun.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TableMaintenance.h"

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

namespace {

// The program's own connection when it has this very file open.
sqlite3* ConnectedHandle(const QString& databaseFile) {
    sqlite3* handle = MainDatabase().isOpen() ? EngineHandle(MainDatabase()) : nullptr;
    const char* open = handle ? sqlite3_db_filename(handle, "main") : nullptr;
    if (!open || !*open) {
        return nullptr;
    }
    const QString canonical = QFileInfo(databaseFile).canonicalFilePath();
    return !canonical.isEmpty() && QFileInfo(QFile::decodeName(open)).canonicalFilePath() == canonical
               ? handle
               : nullptr;
}

// A consistent copy of the database written through the engine: from the
// program's own connection when it is open (so the file is never opened a
// second time), else from a connection of its own. Progress is 0..100.
bool SnapshotDatabase(const QString& databaseFile, const QString& copy,
                      const std::function<bool(int)>& progress, bool* cancelled) {
    *cancelled = false;
    QFile::remove(copy);
    sqlite3* source = ConnectedHandle(databaseFile);
    sqlite3* own = nullptr;
    if (!source) {
        if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &own, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(own);
            return false;
        }
        sqlite3_busy_timeout(own, 5000);
        source = own;
    }
    sqlite3* target = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(copy).constData(), &target,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        ok = backup != nullptr;
        int step = SQLITE_OK;
        while (ok && (step == SQLITE_OK || step == SQLITE_BUSY || step == SQLITE_LOCKED)) {
            step = sqlite3_backup_step(backup, 1024);
            if (step == SQLITE_BUSY || step == SQLITE_LOCKED) {
                sqlite3_sleep(50);
            }
            const int pages = sqlite3_backup_pagecount(backup);
            if (progress && pages > 0 &&
                !progress(100 - static_cast<int>(100LL * sqlite3_backup_remaining(backup) / pages))) {
                *cancelled = true;
                ok = false;
            }
        }
        if (backup) {
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok && step == SQLITE_DONE;
        }
    }
    ok = sqlite3_close(target) == SQLITE_OK && ok;
    if (own) {
        sqlite3_close(own);
    }
    ok = ok && QDFun::SyncFile(copy);
    if (!ok) {
        QFile::remove(copy);
    }
    return ok;
}

// Files of the database folder that belong to the engine's open database.
bool IsEngineFile(const QString& name) {
    const QString database = QLatin1String(TDM::DatabaseFileName);
    return name == database || name == database + QStringLiteral("-wal") ||
           name == database + QStringLiteral("-shm") || name == database + QStringLiteral("-journal");
}

}  // namespace

TDatabaseBackup::TResult TDatabaseBackup::Backup(const QString& databaseFolder, const QString& target,
                                                 const std::function<bool(int)>& progress) {
    TResult result;
    // The copy lies beside the database folder under a scratch name, so a
    // run that is stopped leaves it for the next start to remove.
    const QString snapshot = TDM::ProgramFolderOf(databaseFolder) + QLatin1Char('/') +
                             QDFun::LeftoverFileName(QStringLiteral("backup"));
    const qint64 databaseSize = QFileInfo(TDM::DatabaseFile(databaseFolder)).size();
    qint64 otherSize = 0;
    for (const QFileInfo& file : QDir(databaseFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (!IsEngineFile(file.fileName()))
            otherSize += file.size();
    }
    // The share of the bar each half gets follows the bytes it handles.
    const int copyShare =
        databaseSize + otherSize > 0 ? static_cast<int>(50 * databaseSize / (databaseSize + otherSize)) : 0;
    bool cancelled = false;
    const QString databaseFile = TDM::DatabaseFile(databaseFolder);
    const bool connected = ConnectedHandle(databaseFile) != nullptr;
    const bool copied =
        QFileInfo(databaseFile).isFile() &&
        SnapshotDatabase(
            databaseFile, snapshot,
            [&](int percent) { return !progress || progress(percent * copyShare / 100); }, &cancelled);
    // A file the program is not connected to, which the engine cannot read
    // either, is packed as it is: opening it here drops no lock of ours.
    if (!copied && (connected || cancelled)) {
        result.message = cancelled ? QString() : TQDBackupFile::Message(TQDBackupFile::TError::ReadFile);
        return result;
    }
    TQDBackupFile file;
    if (copied) {
        file.Substitutes.insert(QLatin1String(TDM::DatabaseFileName), snapshot);
    }
    if (progress) {
        file.OnProgress = [&](int percent) {
            return progress(copyShare + percent * (100 - copyShare) / 100);
        };
    }
    result.ok = file.Backup(databaseFolder, target,
                            {QStringLiteral("-shm"), QStringLiteral("-wal"), QStringLiteral("-journal")});
    QFile::remove(snapshot);
    if (!result.ok) {
        result.message = file.Cancelled() ? QString() : TQDBackupFile::Message(file.LastError());
    }
    return result;
}

TDatabaseBackup::TResult TDatabaseBackup::CopyFolder(const QString& databaseFolder, const QString& target) {
    TResult result;
    const auto fail = [&] {
        result.ok = false;
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::WriteBackup);
        return result;
    };
    if (!QDir().mkpath(target) || !QDFun::SyncFolder(QFileInfo(target).absolutePath())) {
        return fail();
    }
    for (const QFileInfo& file :
         QDir(databaseFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!IsEngineFile(file.fileName()) &&
            !QDFun::CopyFiles(file.absoluteFilePath(), target + QLatin1Char('/') + file.fileName())) {
            return fail();
        }
    }
    bool cancelled = false;
    const QString databaseFile = TDM::DatabaseFile(databaseFolder);
    const bool copied = SnapshotDatabase(databaseFile, TDM::DatabaseFile(target), {}, &cancelled);
    if (!copied &&
        (ConnectedHandle(databaseFile) || !QDFun::CopyFiles(databaseFile, TDM::DatabaseFile(target)))) {
        return fail();
    }
    if (!QDFun::SyncFolder(target)) {
        return fail();
    }
    result.ok = true;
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
    const QString unpacked = UnpackedFolder(folder, stamp);
    QDir(unpacked).removeRecursively();
    TQDBackupFile file;
    file.OnProgress = progress;
    if (!file.Restore(backup, unpacked)) {
        QDir(unpacked).removeRecursively();
        result.message = file.Cancelled() ? QString() : TQDBackupFile::Message(file.LastError());
        return result;
    }
    // What is checked is what is on the disk: the unpacked files and the
    // folder that lists them are synced first.
    if (!QDFun::SyncFolderFiles(unpacked) || !QDFun::SyncFolder(QFileInfo(unpacked).absolutePath())) {
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Overwrite);
        return result;
    }
    // Only a database that reads back whole takes the working one's place.
    if (!IsSoundDatabase(TDM::DatabaseFile(unpacked))) {
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Invalid);
        return result;
    }
    // Stopped between the two renames, the next start finds both folders
    // and finishes the swap (see RecoverInterruptedRestore).
    const QString kept = KeptFolder(folder, stamp);
    if (QFileInfo::exists(folder) && !QDFun::RenameDurably(folder, kept)) {
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Overwrite);
        return result;
    }
    if (!QDFun::RenameDurably(unpacked, folder)) {
        QDFun::RenameDurably(kept, folder);
        QDir(unpacked).removeRecursively();
        result.message = TQDBackupFile::Message(TQDBackupFile::TError::Overwrite);
        return result;
    }
    result.ok = true;
    result.keptFolder = kept;
    return result;
}

QString TDatabaseBackup::UnpackedFolder(const QString& databaseFolder, const QString& stamp) {
    return QDir::cleanPath(databaseFolder) + QStringLiteral(".恢复") + stamp;
}

QString TDatabaseBackup::KeptFolder(const QString& databaseFolder, const QString& stamp) {
    return QDir::cleanPath(databaseFolder) + QStringLiteral(".恢复前") + stamp;
}

namespace {

// The folders beside the database folder named after it with the given
// marker and a stamp of 14 digits, by stamp, newest first.
QList<std::pair<QString, QString>> Siblings(const QString& databaseFolder, const QString& marker) {
    const QFileInfo folder(QDir::cleanPath(databaseFolder));
    const QRegularExpression name(QLatin1Char('^') + QRegularExpression::escape(folder.fileName() + marker) +
                                  QStringLiteral("(\\d{14})$"));
    QList<std::pair<QString, QString>> found;
    for (const QFileInfo& sibling :
         QDir(folder.absolutePath()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = name.match(sibling.fileName());
        if (match.hasMatch()) {
            found.append({match.captured(1), sibling.absoluteFilePath()});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return found;
}

}  // namespace

QStringList TDatabaseBackup::KeptFolders(const QString& databaseFolder) {
    QStringList folders;
    for (const auto& [stamp, path] : Siblings(databaseFolder, QStringLiteral(".恢复前")))
        folders.append(path);
    return folders;
}

TDatabaseBackup::TRecoveryResult TDatabaseBackup::RecoverInterruptedRestore(const QString& databaseFolder) {
    TRecoveryResult result;
    if (databaseFolder.isEmpty()) {
        return result;
    }
    const QString folder = QDir::cleanPath(databaseFolder);
    const auto unpacked = Siblings(folder, QStringLiteral(".恢复"));
    if (QFileInfo::exists(folder)) {
        // The unpacking or its check was stopped: the working database was
        // never touched, and the half-unpacked copy is of no use.
        for (const auto& [stamp, path] : unpacked)
            QDir(path).removeRecursively();
        if (!unpacked.isEmpty()) {
            QDFun::SyncFolder(QFileInfo(folder).absolutePath());
            result.action = TRecovery::Abandoned;
            result.message = QStringLiteral(
                "上次的数据恢复没有完成就中断了，数据库没有被改动，还是恢复以前的数据。"
                "如果还要恢复，请重新进行数据恢复。");
        }
        return result;
    }
    // The database folder is gone: the restore stopped between putting it
    // aside and putting the unpacked one in its place.
    const auto kept = Siblings(folder, QStringLiteral(".恢复前"));
    if (kept.isEmpty()) {
        return result;
    }
    const auto& [stamp, keptPath] = kept.first();
    const auto partner = std::find_if(unpacked.begin(), unpacked.end(),
                                      [&](const auto& entry) { return entry.first == stamp; });
    if (partner != unpacked.end() && IsSoundDatabase(TDM::DatabaseFile(partner->second)) &&
        QDFun::RenameDurably(partner->second, folder)) {
        result.action = TRecovery::Finished;
        result.message =
            QStringLiteral(
                "上次的数据恢复在换入恢复的数据库时中断了，程序已经把它完成：现在使用的是恢复的数据库。"
                "\n恢复前的数据库保存在：%1")
                .arg(keptPath);
        return result;
    }
    if (partner == unpacked.end()) {
        // Only the kept folder is left: it is not known to be half of a swap,
        // so it is named to the user rather than moved.
        return result;
    }
    if (QDFun::RenameDurably(keptPath, folder)) {
        QDir(partner->second).removeRecursively();
        result.action = TRecovery::Undone;
        result.message = QStringLiteral(
            "上次的数据恢复在换入恢复的数据库时中断了，恢复的数据库不完整，"
            "程序已经把数据库还原成恢复以前的样子。如果还要恢复，请重新进行数据恢复。");
    }
    return result;
}
