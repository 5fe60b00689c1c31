/*
 * Holds one fixed row per attachment kind (files or pictures, of volumes or of items), each giving
 * a picture flag, an items flag, then table, column, letter and form names. Of returns a row by
 * the integer value of its TId, and Caption builds a window title from the two flags.
 */
#include "attachments/AttachmentKind.h"

#include "data/QDGlobal.h"

const TAttachmentKind& TAttachmentKind::Of(TId id) {
    // Built once on first call. Of indexes by the enum's integer value, so row n must be the kind
    // whose TId converts to n.
    static const TAttachmentKind kinds[] = {
        {TId::VolumeFiles, false, false, QStringLiteral("QD_MARCHIVE_MASTER_FILE_TABLE"),
         QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("FILE_RECORD_ID"),
         QStringLiteral("FILE_TITLE_NAME"), QStringLiteral("FILE_ORDER"), QStringLiteral("A"),
         QStringLiteral("SYS_SELECT_ARCHIVE_MASTER_FILE_TABLE"), QStringLiteral("SelectArchivesFileForm")},
        {TId::ItemFiles, false, true, QStringLiteral("QD_DARCHIVE_MASTER_FILE_TABLE"),
         QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("FILE_RECORD_ID"),
         QStringLiteral("FILE_TITLE_NAME"), QStringLiteral("FILE_ORDER"), QStringLiteral("C"),
         QStringLiteral("SYS_SELECT_ARCHIVE_DETAIL_FILE_TABLE"), QStringLiteral("SelectArchivesFileForm")},
        {TId::VolumePictures, true, false, QStringLiteral("QD_MARCHIVE_MASTER_PICTURE_TABLE"),
         QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("PICTURE_RECORD_ID"),
         QStringLiteral("PICTURE_TITLE_NAME"), QStringLiteral("PICTURE_ORDER"), QStringLiteral("B"),
         QStringLiteral("SYS_SELECT_ARCHIVE_PICTURE_TABLE"), QStringLiteral("SelectArchivePictureForm")},
        {TId::ItemPictures, true, true, QStringLiteral("QD_DARCHIVE_MASTER_PICTURE_TABLE"),
         QStringLiteral("DETAIL_RECORD_ID"), QStringLiteral("PICTURE_RECORD_ID"),
         QStringLiteral("PICTURE_TITLE_NAME"), QStringLiteral("PICTURE_ORDER"), QStringLiteral("D"),
         QStringLiteral("SYS_SELECT_ARCHIVE_PICTURE_TABLE"), QStringLiteral("SelectArchivePictureForm")},
    };
    return kinds[static_cast<int>(id)];
}

QString TAttachmentKind::Caption() const {
    const QString what =
        picture ? QStringLiteral("图片保存浏览窗口") : QStringLiteral("电子文档保存浏览窗口");
    // For example, a picture kind of volumes gives "档案图片保存浏览窗口"; item kinds start with
    // QDGlobal::DetailTitle instead.
    return (ofItems ? QDGlobal::DetailTitle : QStringLiteral("档案")) + what;
}
