/*
 * Deletes one volume together with what hangs from it, all inside one savepoint. Run removes the
 * volume's file and picture rows, its items, the item file and picture rows left without an item,
 * and its lend rows, collecting stored-file ids as it goes. DeleteVolume removes the volume row,
 * and Commit releases the savepoint and only then removes the collected stored files. A failing
 * step goes through Fail, which keeps the message and rolls back; the destructor rolls back
 * whatever was not committed. DeleteListedVolume asks first and hands the cascade to
 * DeleteRowWithCascade, and the remaining functions build the volume list statements.
 */
#include "records/VolumeCascade.h"

#include <QtSql/QSqlQuery>

#include "catalogue/TypeTree.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/FileStorage.h"
#include "records/CascadeDelete.h"

namespace {
const QString kVolumeDeleteFailed = QStringLiteral("该档案记录删除过程发生错误");
}

TVolumeCascade::TVolumeCascade(const QString& archiveRecordId, const QString& detailTitle,
                               const QString& programFolder)
    : m_id(archiveRecordId), m_detailTitle(detailTitle), m_programFolder(programFolder) {}

// A cascade dropped before Commit leaves every row as it was.
TVolumeCascade::~TVolumeCascade() {
    Rollback();
}

// Always returns false, so a step can return it directly.
bool TVolumeCascade::Fail(const QString& message) {
    m_message = message;
    Rollback();
    return false;
}

// Ids accumulate in m_files across calls until Rollback clears them; a query that cannot be read
// returns false and adds nothing.
bool TVolumeCascade::CollectFiles(const QString& statement, const QVariantList& values) {
    TRead<QSqlQuery> rows = ReadQuery(statement, values);
    if (!rows) {
        return false;
    }
    while (rows->next()) {
        // Only rows with a non-empty title (second column) have their id (first column) collected;
        // a row with an empty title is deleted without any stored file being removed.
        if (!rows->value(1).toString().isEmpty())
            m_files.append(rows->value(0).toString());
    }
    return true;
}

bool TVolumeCascade::Run() {
    // Made before the first delete, so every delete below is undone together on failure.
    m_savepoint = std::make_unique<TSavepoint>(QStringLiteral("QDCASCADE"));
    const QVariantList id{m_id};
    if (!CollectFiles(QStringLiteral("SELECT FILE_RECORD_ID,FILE_TITLE_NAME FROM "
                                     "QD_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                      id) ||
        !Execute(QStringLiteral("DELETE FROM QD_MARCHIVE_MASTER_FILE_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                 id)) {
        return Fail(QStringLiteral("该档案的电子文档记录删除过程发生错误"));
    }
    if (!CollectFiles(QStringLiteral("SELECT PICTURE_RECORD_ID,PICTURE_TITLE_NAME FROM "
                                     "QD_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                      id) ||
        !Execute(QStringLiteral("DELETE FROM QD_MARCHIVE_MASTER_PICTURE_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                 id)) {
        return Fail(QStringLiteral("该档案的图片资料删除过程发生错误"));
    }
    if (!Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = ?"), id)) {
        return Fail(QStringLiteral("该档案的") + m_detailTitle + QStringLiteral("删除过程发生错误"));
    }
    // Matches every item file or picture row whose item no longer exists, not only this volume's.
    // It runs after the item delete above, so this volume's item files count among them.
    const QString orphans = QStringLiteral(
        " WHERE NOT(DETAIL_RECORD_ID IN( SELECT DETAIL_RECORD_ID FROM QD_ARCHIVE_DETAIL_TABLE))");
    if (!CollectFiles(
            QStringLiteral("SELECT FILE_RECORD_ID,FILE_TITLE_NAME FROM QD_DARCHIVE_MASTER_FILE_TABLE") +
                orphans,
            {}) ||
        !Execute(QStringLiteral("DELETE FROM QD_DARCHIVE_MASTER_FILE_TABLE") + orphans)) {
        return Fail(QStringLiteral("该档案的") + m_detailTitle +
                    QStringLiteral("的电子文档记录删除过程发生错误"));
    }
    if (!CollectFiles(
            QStringLiteral(
                "SELECT PICTURE_RECORD_ID,PICTURE_TITLE_NAME FROM QD_DARCHIVE_MASTER_PICTURE_TABLE") +
                orphans,
            {}) ||
        !Execute(QStringLiteral("DELETE FROM QD_DARCHIVE_MASTER_PICTURE_TABLE") + orphans)) {
        return Fail(QStringLiteral("该档案的") + m_detailTitle +
                    QStringLiteral("的图片资料删除过程发生错误"));
    }
    if (!Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = ?"), id)) {
        return Fail(QStringLiteral("该档案借阅记录删除过程发生错误"));
    }
    return true;
}

bool TVolumeCascade::DeleteVolume() {
    if (!Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?"), {m_id})) {
        return Fail(kVolumeDeleteFailed);
    }
    return true;
}

bool TVolumeCascade::Commit() {
    // Commit without a savepoint, or a failed release, fails and rolls back.
    if (!m_savepoint || !m_savepoint->Release()) {
        return Fail(kVolumeDeleteFailed);
    }
    // Reset before any file is removed, so a later Rollback cannot undo the released deletes.
    // Files go only after the release, so rows that were rolled back never lose their files.
    m_savepoint.reset();
    // A copy that cannot be removed stays, without notice: its row is gone.
    const std::unique_ptr<TFileStorage> storage = TFileStorage::ForEdition(MainEdition(), m_programFolder);
    for (const QString& recordId : m_files) {
        storage->Remove(recordId);
    }
    return true;
}

void TVolumeCascade::Rollback() {
    if (m_savepoint) {
        m_savepoint->Rollback();
        m_savepoint.reset();
    }
    // Dropping the collected ids keeps a later Commit from removing files of rows that are still
    // there.
    m_files.clear();
}

bool DeleteListedVolume(TQDQuery& list, QObject* owner) {
    // An inactive or empty list, or one being edited, has no row to delete.
    if (!list.Active() || list.IsEmpty() || list.IsEditing()) {
        return false;
    }
    // Asked before anything is touched, so "no" leaves every row and file alone.
    if (!Question(TQDQuery::DeleteQuestion(), owner)) {
        return false;
    }
    TVolumeCascade cascade(list.Text(QStringLiteral("ARCHIVE_RECORD_ID")), QDGlobal::DetailTitle,
                           QDGlobal::ProgramFolder);
    return DeleteRowWithCascade(cascade, list, owner);
}

const QString VolumeListSelect = QStringLiteral(
    "SELECT QD_ARCHIVE_MASTER_TABLE.*,(SELECT T.ARCHIVE_TYPE_NAME FROM QD_ARCHIVE_TYPE_TABLE T "
    "WHERE T.ARCHIVE_TYPE_ID = QD_ARCHIVE_MASTER_TABLE.ARCHIVE_TYPE_ID) AS ARCHIVE_TYPE_NAME "
    "FROM QD_ARCHIVE_MASTER_TABLE ");

QString VolumeListStatement(const QString& typeId, bool nodeSelected, const QString& searchCondition,
                            const QString& orderClause) {
    QString type;
    // With no node, a fixed type condition applies; the root key adds no type condition.
    if (!nodeSelected) {
        type = QStringLiteral("ARCHIVE_TYPE_ID = 'A'");
    } else if (typeId != TypeTree::RootKey) {
        type = TDialect::ArchiveTypeCondition(ProgramSqlType(), typeId).trimmed();
    }
    QString statement = VolumeListSelect;
    // For example, search X and type T give " WHERE X AND T", either one alone gives just that
    // one, and neither gives no WHERE.
    if (!searchCondition.isEmpty() && !type.isEmpty()) {
        statement += QStringLiteral(" WHERE ") + searchCondition + QStringLiteral(" AND ") + type;
    } else if (!searchCondition.isEmpty() || !type.isEmpty()) {
        statement += QStringLiteral(" WHERE ") + (searchCondition.isEmpty() ? type : searchCondition);
    }
    // Without a given order, the list is sorted by ARCHIVE_ID.
    return statement + (orderClause.isEmpty() ? OrderClause(QStringLiteral("ARCHIVE_ID")) : orderClause);
}

QString OneVolumeStatement(const QString& recordId) {
    // The id is quoted by QuotedStr into the statement text.
    return QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ") +
           QuotedStr(recordId);
}

const QString NoVolumeCondition = QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
