/*
 * Carries out the bulk deletions declared in DataDeletion.h. Each removal opens a history batch
 * and a transaction, then runs its DELETE statements through Execute, and any failing step returns
 * Failed(), which builds the user's message from the last statement's error. DeleteVolumes removes
 * the matching volumes and the items left without a volume. It then reads the record ids of the
 * attachment rows left without an owner, deletes those rows and the orphaned loans, and removes
 * the collected stored files only after the commit. The Orphan* functions give the "table WHERE …"
 * tail that both the SELECT and the DELETE statements are built on.
 */
#include "records/DataDeletion.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/DatabaseError.h"
#include "data/engine/Dialect.h"
#include "data/engine/HistoryBatch.h"
#include "data/engine/QDPackTable.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/SqlType.h"
#include "data/files/FileStorage.h"

namespace {

// Heads every failure message; Failed puts the reason, if any, on the next line.
const QString kFailed = QStringLiteral("数据删除过程发生错误");

// Leaves ok false and removedFiles 0. Because it reads the last statement's error, it is called
// straight after the step that failed.
TDataDeletion::TResult Failed() {
    TDataDeletion::TResult result;
    // A cause the user can act on in the program's words, else the
    // database's reason without the server's context lines.
    const QSqlError error = LastStatementError();
    QString reason = SaveFailureMessage(error, {});
    if (reason.isEmpty()) {
        reason = EngineWords(error).trimmed();
    }
    // A reason "X" gives kFailed + "\n" + "X". An empty reason gives kFailed alone.
    result.message = kFailed + (reason.isEmpty() ? QString() : QStringLiteral("\n") + reason);
    return result;
}

// The stored files of the rows a statement selects (record id, title); rows
// without a title never had a file.
bool CollectFiles(const QString& statement, QStringList* files) {
    // Forward-only, because each row is read once in order.
    QSqlQuery rows(MainDatabase());
    rows.setForwardOnly(true);
    if (!rows.exec(statement)) {
        return false;
    }
    while (rows.next()) {
        // Column 1 is the title and column 0 the record id, so only titled rows add their id.
        if (!rows.value(1).toString().isEmpty()) {
            files->append(rows.value(0).toString());
        }
    }
    // An error met while stepping through the rows also counts as a failure, so the caller does
    // not commit with a partial file list.
    const bool read = !rows.lastError().isValid();
    rows.finish();
    return read;
}

// Removes the stored copies of the record ids; how many went.
int RemoveFiles(const QStringList& recordIds) {
    // The storage object is owned here and released when the function returns.
    const std::unique_ptr<TFileStorage> storage = TFileStorage::Current();
    int removed = 0;
    for (const QString& recordId : recordIds) {
        // A file that cannot be removed stays where it is, without notice.
        if (storage->Exists(recordId) && storage->Remove(recordId)) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace

// Each string is a table name followed by WHERE, so callers put "SELECT cols FROM " or "DELETE
// FROM " in front of it.
QString TDataDeletion::OrphanItems() {
    return QStringLiteral(
        "QD_ARCHIVE_DETAIL_TABLE WHERE NOT(ARCHIVE_RECORD_ID IN( SELECT ARCHIVE_RECORD_ID FROM  "
        "QD_ARCHIVE_MASTER_TABLE))");
}
QString TDataDeletion::OrphanVolumeFiles() {
    return QStringLiteral(
        "QD_MARCHIVE_MASTER_FILE_TABLE WHERE NOT(ARCHIVE_RECORD_ID IN( SELECT ARCHIVE_RECORD_ID FROM  "
        "QD_ARCHIVE_MASTER_TABLE))");
}
QString TDataDeletion::OrphanVolumePictures() {
    return QStringLiteral(
        "QD_MARCHIVE_MASTER_PICTURE_TABLE WHERE NOT(ARCHIVE_RECORD_ID IN( SELECT ARCHIVE_RECORD_ID FROM  "
        "QD_ARCHIVE_MASTER_TABLE))");
}
QString TDataDeletion::OrphanItemFiles() {
    return QStringLiteral(
        "QD_DARCHIVE_MASTER_FILE_TABLE WHERE NOT(DETAIL_RECORD_ID IN( SELECT DETAIL_RECORD_ID FROM "
        "QD_ARCHIVE_DETAIL_TABLE))");
}
QString TDataDeletion::OrphanItemPictures() {
    return QStringLiteral(
        "QD_DARCHIVE_MASTER_PICTURE_TABLE WHERE  NOT(DETAIL_RECORD_ID IN( SELECT DETAIL_RECORD_ID FROM "
        "QD_ARCHIVE_DETAIL_TABLE))");
}
QString TDataDeletion::OrphanLendings() {
    return QStringLiteral(
        "QD_ARCHIVE_LEND_TABLE WHERE NOT(ARCHIVE_RECORD_ID IN( SELECT ARCHIVE_RECORD_ID FROM  "
        "QD_ARCHIVE_MASTER_TABLE))");
}

// Only rows that have a RETURN_DATE and whose LEND_DATE falls in the year are deleted; the year
// expression comes from the dialect of the running engine. Loans have no stored files, so
// removedFiles is 0.
TDataDeletion::TResult TDataDeletion::DeleteReturnedLendings(int year) {
    THistoryBatch history(QStringLiteral("QD_ARCHIVE_LEND_TABLE"), QStringLiteral("删除已归还的借阅"));
    TTransaction transaction;
    // The year is bound, never pasted into the statement.
    if (!transaction.IsActive() ||
        !Execute(QStringLiteral("DELETE  FROM QD_ARCHIVE_LEND_TABLE WHERE (NOT(RETURN_DATE IS NULL)) AND ") +
                     TDialect::YearOf(ProgramSqlType(), QStringLiteral("LEND_DATE")) + QStringLiteral(" = ?"),
                 {year}) ||
        !transaction.Commit()) {
        return Failed();
    }
    return {true, {}, 0};
}

TDataDeletion::TResult TDataDeletion::DeleteVolumes(const QString& condition) {
    // Declared outside the inner block so the ids outlive the history batch and the transaction;
    // the files are removed only after that block has closed and the commit has happened.
    QStringList files;
    {
        THistoryBatch history(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("批量删除"));
        TTransaction transaction;
        if (!transaction.IsActive()) {
            return Failed();
        }
        const QString volumes =
            condition.isEmpty() ? QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE")
                                : QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE WHERE ") + condition;
        // The volumes must go first, because OrphanItems tests items against the master table as
        // it stands after that delete.
        if (!Execute(volumes) || !Execute(QStringLiteral("DELETE FROM ") + OrphanItems())) {
            return Failed();
        }
        // The ids are read before their rows are deleted below; in the reverse order these selects
        // would find nothing. The item-attachment conditions test against the detail table, which
        // has already lost the orphaned items, so attachments of the removed items are caught too.
        const QStringList fileRows = {
            QStringLiteral("SELECT FILE_RECORD_ID,FILE_TITLE_NAME FROM ") + OrphanVolumeFiles(),
            QStringLiteral("SELECT PICTURE_RECORD_ID,PICTURE_TITLE_NAME FROM ") + OrphanVolumePictures(),
            QStringLiteral("SELECT FILE_RECORD_ID,FILE_TITLE_NAME FROM ") + OrphanItemFiles(),
            QStringLiteral("SELECT PICTURE_RECORD_ID,PICTURE_TITLE_NAME FROM ") + OrphanItemPictures()};
        for (const QString& statement : fileRows) {
            if (!CollectFiles(statement, &files)) {
                return Failed();
            }
        }
        // Orphaned loans are deleted as well; they carry no files and so are not collected above.
        for (const QString& orphans : {OrphanVolumeFiles(), OrphanVolumePictures(), OrphanItemFiles(),
                                       OrphanItemPictures(), OrphanLendings()}) {
            if (!Execute(QStringLiteral("DELETE FROM ") + orphans)) {
                return Failed();
            }
        }
        if (!transaction.Commit()) {
            return Failed();
        }
    }
    return {true, {}, RemoveFiles(files)};
}

TDataDeletion::TResult TDataDeletion::DeleteAll() {
    {
        THistoryBatch history(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("删除全部档案数据"));
        TTransaction transaction;
        if (!transaction.IsActive()) {
            return Failed();
        }
        // No ids are collected here because afterwards every stored file is removed in one call.
        for (const char* table :
             {"QD_ARCHIVE_DETAIL_TABLE", "QD_ARCHIVE_MASTER_TABLE", "QD_MARCHIVE_MASTER_FILE_TABLE",
              "QD_DARCHIVE_MASTER_FILE_TABLE", "QD_MARCHIVE_MASTER_PICTURE_TABLE",
              "QD_DARCHIVE_MASTER_PICTURE_TABLE", "QD_ARCHIVE_LEND_TABLE"}) {
            if (!Execute(QStringLiteral("DELETE FROM ") + QLatin1String(table))) {
                return Failed();
            }
        }
        if (!transaction.Commit()) {
            return Failed();
        }
    }
    // Every stored file goes, silently.
    return {true, {}, std::max(TFileStorage::Current()->RemoveAll(), 0)};
}

// Returns PackAll's result; PackAll fills the error text.
bool TDataDeletion::Pack(QString* error) {
    return TQDPackTable::PackAll(error);
}
