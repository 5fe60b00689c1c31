#pragma once

#include <QString>
#include <QStringList>

// Bulk removal of obsolete data: returned loans of a year, the volumes of a
// search condition with everything that hangs on them, or all archive data.
// Each removal is one transaction; stored attachment files go only after it
// has committed, so a failure half-way leaves no row pointing at a removed
// file. Packing follows separately, outside the transaction.
class TDataDeletion {
public:
    struct TResult {
        bool ok = false;
        QString message;       // why it failed, for the user
        int removedFiles = 0;  // stored files taken off the disk
    };

    // Returned loans lent in that year; loans not yet returned stay.
    static TResult DeleteReturnedLendings(int year);
    // Volumes matching the condition (every volume when it is empty), then
    // the items, attachments and loans left without their volume or item.
    static TResult DeleteVolumes(const QString& condition);
    // Every volume, item, attachment and loan, and the attachment folder.
    static TResult DeleteAll();
    // Compacts the database after a deletion.
    static bool Pack(QString* error = nullptr);

    // The orphan conditions, also used to check that nothing is left behind.
    static QString OrphanItems();
    static QString OrphanVolumeFiles();
    static QString OrphanVolumePictures();
    static QString OrphanItemFiles();
    static QString OrphanItemPictures();
    static QString OrphanLendings();
};
