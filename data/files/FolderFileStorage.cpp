#include "data/files/FolderFileStorage.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/FileSync.h"

TFolderFileStorage::TFolderFileStorage(const QString& folder) : m_folder(folder) {}

QString TFolderFileStorage::StoredPath(const QString& recordId) const {
    return m_folder + QLatin1Char('/') + recordId;
}

bool TFolderFileStorage::Store(const QString& source, const QString& recordId, QString* error) {
    const QString target = StoredPath(recordId);
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    QFile from(source);
    QFile to(partial);
    auto fail = [&](const QString& why) {
        to.close();
        QFile::remove(partial);
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!QDir().mkpath(m_folder)) {
        return fail(QStringLiteral("文件夹 ") + m_folder + QStringLiteral(" 建立过程发生错误"));
    }
    if (!from.open(QIODevice::ReadOnly)) {
        return fail(from.errorString());
    }
    if (!to.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return fail(to.errorString());
    }
    char buffer[1 << 16];
    for (qint64 read = from.read(buffer, sizeof buffer); read != 0; read = from.read(buffer, sizeof buffer)) {
        if (read < 0 || to.write(buffer, read) != read) {
            return fail(read < 0 ? from.errorString() : to.errorString());
        }
    }
    // The new copy is on the disk before it takes the record's name, so a
    // power cut after the rename cannot leave an empty file under it.
    if (!to.flush() || ::fsync(to.handle()) != 0) {
        return fail(to.errorString());
    }
    to.close();
    if (BeforeRename()) {
        BeforeRename()();
    }
    // One step replaces the old copy: at every moment the record id names
    // either the whole old copy or the whole new one.
    if (!QDFun::RenameDurably(partial, target)) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return true;
}

std::function<void()>& TFolderFileStorage::BeforeRename() {
    static std::function<void()> hook;
    return hook;
}

bool TFolderFileStorage::Exists(const QString& recordId) const {
    return QFileInfo(StoredPath(recordId)).isFile();
}

TFileStorage::TReadOutcome TFolderFileStorage::CopyOut(const QString& recordId, const QString& target) const {
    if (!Exists(recordId)) {
        return TReadOutcome::Missing;
    }
    // Beside the target first: a copy that fails leaves the file that was
    // there, and success is told only once the copy is on the disk.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(StoredPath(recordId), partial)) {
        return TReadOutcome::Failed;
    }
    if (!QDFun::SyncFile(partial) || !QDFun::RenameDurably(partial, target)) {
        QFile::remove(partial);
        return TReadOutcome::Failed;
    }
    return TReadOutcome::Done;
}

bool TFolderFileStorage::Remove(const QString& recordId) {
    return QFile::remove(StoredPath(recordId)) || !QFileInfo::exists(StoredPath(recordId));
}

int TFolderFileStorage::RemoveAll() {
    QDir folder(m_folder);
    if (!folder.exists()) {
        return 0;
    }
    const int stored = static_cast<int>(folder.entryList(QDir::Files).size());
    return folder.removeRecursively() ? stored : -1;
}
