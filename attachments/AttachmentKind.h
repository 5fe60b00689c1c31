#pragma once

#include <QString>

// The four kinds of attachment: files and pictures, of volumes and of items.
// The windows are the same; these say which table, columns and texts.
struct TAttachmentKind {
    enum class TId { VolumeFiles, ItemFiles, VolumePictures, ItemPictures };

    TId id;
    bool picture;
    bool ofItems;
    QString table;
    QString ownerKey;     // ARCHIVE_RECORD_ID or DETAIL_RECORD_ID
    QString idColumn;     // FILE_RECORD_ID or PICTURE_RECORD_ID
    QString titleColumn;  // FILE_TITLE_NAME or PICTURE_TITLE_NAME
    QString orderColumn;  // FILE_ORDER or PICTURE_ORDER
    QString prefix;       // of the record id: A, C (files), B, D (pictures)
    QString layoutTable;
    QString layoutKey;

    static const TAttachmentKind& Of(TId id);
    // The list window's caption (the item title for items).
    QString Caption() const;
    // The columns of the owner shown in the heading, and where they are defined.
    QString HeadingIdColumn() const {
        return ofItems ? QStringLiteral("DETAIL_ARCHIVE_ID") : QStringLiteral("ARCHIVE_ID");
    }
    QString HeadingNameColumn() const {
        return ofItems ? QStringLiteral("DETAIL_ARCHIVE_NAME") : QStringLiteral("ARCHIVE_NAME");
    }
    QString DefinitionTable() const {
        return ofItems ? QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE")
                       : QStringLiteral("SYS_ARCHIVE_FIELD_TABLE");
    }
};
