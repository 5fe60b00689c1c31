#include "attachments/AttachmentStore.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "attachments/PictureCheck.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/StoreNames.h"

QString TAttachmentStore::Folder() {
    return AttachmentFolderOf(QDGlobal::ProgramFolder);
}

QString TAttachmentStore::StoredPath(const QString& recordId) {
    return Folder() + QLatin1Char('/') + recordId;
}

bool TAttachmentStore::Store(const QString& source, const QString& recordId, QString* error) {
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

std::function<void()>& TAttachmentStore::BeforeRename() {
    static std::function<void()> hook;
    return hook;
}

void TAttachmentStore::Remove(const QString& recordId) {
    QFile::remove(StoredPath(recordId));
}

bool TAttachmentStore::Exists(const QString& recordId) {
    return QFileInfo(StoredPath(recordId)).isFile();
}

bool TAttachmentStore::CopyOut(const QString& recordId, const QString& target) {
    // Beside the target first: a copy that fails leaves the file that was
    // there, and success is told only once the copy is on the disk.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(StoredPath(recordId), partial)) {
        return false;
    }
    if (!QDFun::SyncFile(partial) || !QDFun::RenameDurably(partial, target)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

QString TAttachmentStore::ViewPath(const QString& title) {
    // Only the program's own folder: the shared temporary folder would let
    // every local user read the copy.
    if (QDGlobal::TempFolder.isEmpty()) {
        return {};
    }
    return QDGlobal::TempFolder + QLatin1Char('/') + title;
}

bool TAttachmentStore::IsPictureName(const QString& name) {
    const QString upper = name.toUpper();
    return upper.endsWith(QLatin1String(".BMP")) || upper.endsWith(QLatin1String(".JPG")) ||
           upper.endsWith(QLatin1String(".JPEG"));
}

bool TAttachmentStore::IsReadablePicture(const QString& path) {
    return PictureCheck::IsReadablePicture(path);
}

QString TAttachmentStore::FileName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
