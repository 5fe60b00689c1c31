/*
 * Moves the listed volumes to another archive type inside one savepoint, stamping each row with
 * the editor's name and date through one prepared UPDATE that is rebound for every id. A failed
 * prepare, a failed row or a progress callback returning false all return before the savepoint is
 * released; only a full pass reaches Release, whose result is returned.
 */
#include "records/VolumeMove.h"

#include <QtSql/QSqlQuery>

#include "data/AuditStamps.h"
#include "data/engine/HistoryBatch.h"
#include "data/engine/SqlHelpers.h"

bool MoveVolumes(const QStringList& archiveRecordIds, const QString& typeId, const QString& editName,
                 const QString& editDate, const std::function<bool(int)>& progress) {
    THistoryBatch history(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("批量移动"));
    TSavepoint savepoint(QStringLiteral("volume_move"));
    if (!savepoint.IsActive()) {
        return false;
    }
    QSqlQuery update(MainDatabase());
    if (!update.prepare(
            QStringLiteral("UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = ?, %1 = ?, %2 = ? "
                           "WHERE ARCHIVE_RECORD_ID = ?")
                .arg(TAuditStamps::EditorColumn(), TAuditStamps::EditedColumn()))) {
        return false;
    }
    // Counts the updated rows for the progress callback; with 600 ids it is told 256, 512 and then
    // 600, the last because done equals the list size.
    int done = 0;
    for (const QString& id : archiveRecordIds) {
        update.bindValue(0, typeId);
        update.bindValue(1, editName);
        update.bindValue(2, editDate);
        update.bindValue(3, id);
        if (!update.exec()) {
            return false;
        }
        ++done;
        // The window is told every few hundred rows; that keeps it live
        // without slowing the move.
        if (progress && (done % 256 == 0 || done == archiveRecordIds.size()) && !progress(done)) {
            return false;
        }
    }
    // Reached only when every id was updated and no callback asked to stop.
    return savepoint.Release();
}
