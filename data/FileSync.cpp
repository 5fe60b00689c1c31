/*
 * Wraps the POSIX calls open, fsync, rename, renameat2 and link so that a file's contents and the
 * folder entries naming it reach the disk; every sync runs through SyncPath, and RenameDurably
 * syncs the folders it touched once the rename is done.
 */
#include "data/FileSync.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace QDFun {

namespace {

bool SyncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The descriptor is closed even when fsync failed; the result is true only when both succeed.
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace

bool SyncFile(const QString& path) {
    return SyncPath(path, O_RDONLY);
}

bool SyncFolder(const QString& folder) {
    // An empty folder name stands for the current directory.
    return SyncPath(folder.isEmpty() ? QStringLiteral(".") : folder, O_RDONLY | O_DIRECTORY);
}

bool SyncFolderFiles(const QString& folder) {
    bool ok = true;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The sync comes before && so a failed file does not skip the rest, while one failure
        // still makes the result false.
        ok = SyncFile(file.filePath()) && ok;
    }
    return SyncFolder(folder) && ok;
}

bool RenameDurably(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        return false;
    }
    const QString fromFolder = QFileInfo(from).absolutePath();
    const QString toFolder = QFileInfo(to).absolutePath();
    // Syncs the folder that now lists the new name, and the old one too when the name moved
    // between folders.
    return SyncFolder(toFolder) && (fromFolder == toFolder || SyncFolder(fromFolder));
}

bool RenameIfFree(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // A file system without the flag: a second link fails as well when the
    // name is taken, and the first one then goes.
    if ((errno != EINVAL && errno != ENOSYS) || ::link(source.constData(), target.constData()) != 0) {
        return false;
    }
    ::unlink(source.constData());
    return true;
}

}  // namespace QDFun
