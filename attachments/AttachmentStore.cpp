/*
 * A thin front over the edition's file storage for the attachment windows. Store, Remove, Exists
 * and CopyOut go to TFileStorage::Current(). Folder, StoredPath and BeforeRename always use the
 * folder storage, whatever the edition. It also builds the damaged-file message and the viewer's
 * copy path, and checks a chosen file's name and content.
 */
#include "attachments/AttachmentStore.h"

#include "attachments/PictureCheck.h"
#include "data/QDGlobal.h"
#include "data/StoreNames.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/FolderFileStorage.h"

bool TAttachmentStore::KeepsFolder() {
    // Every edition except PostgreSQL keeps the files in the folder.
    return MainEdition() != TSqlType::urPostgreSQL;
}

QString TAttachmentStore::Folder() {
    return AttachmentFolderOf(QDGlobal::ProgramFolder);
}

QString TAttachmentStore::StoredPath(const QString& recordId) {
    // A new folder storage over Folder() is made on each call, and it is asked for the path
    // whatever the edition.
    return TFolderFileStorage(Folder()).StoredPath(recordId);
}

bool TAttachmentStore::Store(const QString& source, const QString& recordId, QString* error) {
    return TFileStorage::Current()->Store(source, recordId, error);
}

std::function<void()>& TAttachmentStore::BeforeRename() {
    return TFolderFileStorage::BeforeRename();
}

void TAttachmentStore::Remove(const QString& recordId) {
    TFileStorage::Current()->Remove(recordId);
}

bool TAttachmentStore::Exists(const QString& recordId) {
    return TFileStorage::Current()->Exists(recordId);
}

TFileStorage::TReadOutcome TAttachmentStore::CopyOut(const QString& recordId, const QString& target) {
    return TFileStorage::Current()->CopyOut(recordId, target);
}

QString TAttachmentStore::DamagedMessage(const QString& title, const QString& what) {
    // The title is quoted and followed directly by what, e.g. title a.pdf and what 文件 give
    // "a.pdf"文件 and then the fixed text.
    return QLatin1Char('"') + title + QLatin1Char('"') + what +
           QStringLiteral(
               "已损坏：数据库中保存的内容与保存时的校验值不符，不能打开或导出。"
               "请从数据备份中恢复，或重新选择原文件保存");
}

QString TAttachmentStore::ViewPath(const QString& title) {
    // Only the program's own folder: the shared temporary folder would let
    // every local user read the copy.
    if (QDGlobal::TempFolder.isEmpty()) {
        // An empty path means there is no viewer copy; callers must treat it as a failure, as
        // OpenHit does.
        return {};
    }
    return QDGlobal::TempFolder + QLatin1Char('/') + title;
}

bool TAttachmentStore::IsPictureName(const QString& name) {
    const QString upper = name.toUpper();
    // Only the name is checked here; IsReadablePicture checks the content.
    return upper.endsWith(QLatin1String(".BMP")) || upper.endsWith(QLatin1String(".JPG")) ||
           upper.endsWith(QLatin1String(".JPEG"));
}

bool TAttachmentStore::IsReadablePicture(const QString& path) {
    return PictureCheck::IsReadablePicture(path);
}

QString TAttachmentStore::FileName(const QString& path) {
    // Either separator counts. With neither, both searches give -1, so cut + 1 is 0 and the whole
    // path comes back; for example a\b/c.jpg gives c.jpg.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}
