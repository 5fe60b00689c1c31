/*
 * Deletes an item's file and picture rows inside a savepoint, collecting the record ids of the
 * rows that name a stored copy. Those copies are removed from file storage only after the
 * savepoint is released. Run opens the savepoint and clears the two tables, files first; Commit
 * releases it and then removes the copies; Rollback, which the destructor also calls, undoes
 * anything uncommitted and forgets the collected ids. DeleteListedItem builds a cascade for the
 * list's current item and passes it to DeleteRowWithCascade.
 */
#include "records/ItemCascade.h"

#include <QtSql/QSqlQuery>

#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/FileStorage.h"
#include "records/CascadeDelete.h"
#include "records/VolumeCascade.h"

TItemCascade::TItemCascade(const QString& detailRecordId, const QString& detailTitle,
                           const QString& programFolder)
    : m_id(detailRecordId), m_detailTitle(detailTitle), m_programFolder(programFolder) {}

TItemCascade::~TItemCascade() {
    Rollback();
}

bool TItemCascade::Remove(const QString& table, const QString& key, const QString& title,
                          const QString& failure) {
    // Table and column names are the program's own; the id is bound.
    TRead<QSqlQuery> rows =
        ReadQuery(QStringLiteral("SELECT ") + key + QLatin1Char(',') + title + QStringLiteral(" FROM ") +
                      table + QStringLiteral(" WHERE DETAIL_RECORD_ID = ?"),
                  {m_id});
    if (!rows) {
        m_message = failure;
        return false;
    }
    // Only rows with a non-empty title count as having a stored copy, collected by their record id
    // before the delete.
    while (rows->next()) {
        if (!rows->value(1).toString().isEmpty()) {
            m_files.append(rows->value(0).toString());
        }
    }
    // A failed read or delete sets this table's own message, so the caller can tell which table
    // failed.
    if (!Execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE DETAIL_RECORD_ID = ?"),
                 {m_id})) {
        m_message = failure;
        return false;
    }
    return true;
}

bool TItemCascade::Run() {
    m_savepoint = std::make_unique<TSavepoint>(QStringLiteral("QDITEMCASCADE"));
    const QString owner = QStringLiteral("该") + m_detailTitle;
    if (!m_savepoint->IsActive() ||
        !Remove(QStringLiteral("QD_DARCHIVE_MASTER_FILE_TABLE"), QStringLiteral("FILE_RECORD_ID"),
                QStringLiteral("FILE_TITLE_NAME"),
                owner + QStringLiteral("的电子文档记录删除过程发生错误")) ||
        !Remove(QStringLiteral("QD_DARCHIVE_MASTER_PICTURE_TABLE"), QStringLiteral("PICTURE_RECORD_ID"),
                QStringLiteral("PICTURE_TITLE_NAME"), owner + QStringLiteral("的图片资料删除过程发生错误"))) {
        // A savepoint that could not start leaves no message, so it gets the file-record wording.
        if (m_message.isEmpty()) {
            m_message = owner + QStringLiteral("的电子文档记录删除过程发生错误");
        }
        const QString message = m_message;
        Rollback();
        m_message = message;
        return false;
    }
    return true;
}

bool TItemCascade::Commit() {
    // Without a savepoint (Run never ran or already failed), or when the release fails, everything
    // is put back.
    if (!m_savepoint || !m_savepoint->Release()) {
        m_message = QStringLiteral("数据删除过程发生错误");
        Rollback();
        return false;
    }
    // Dropped after release so that the destructor's Rollback has nothing left to undo.
    m_savepoint.reset();
    // A copy that cannot be removed stays, without notice: its row is gone.
    const std::unique_ptr<TFileStorage> storage = TFileStorage::ForEdition(MainEdition(), m_programFolder);
    for (const QString& recordId : m_files) {
        storage->Remove(recordId);
    }
    m_files.clear();
    return true;
}

void TItemCascade::Rollback() {
    if (m_savepoint) {
        m_savepoint->Rollback();
        m_savepoint.reset();
    }
    m_files.clear();
}

bool DeleteListedItem(TQDQuery& list, QObject* owner, bool ask) {
    if (!list.Active() || list.IsEmpty() || list.IsEditing()) {
        return false;
    }
    // Asked before anything is touched, so "no" leaves every row and file alone.
    if (ask && !Question(TQDQuery::DeleteQuestion(), owner)) {
        return false;
    }
    // The item is found by the DETAIL_RECORD_ID of the list's current row.
    TItemCascade cascade(list.Text(QStringLiteral("DETAIL_RECORD_ID")), QDGlobal::DetailTitle,
                         QDGlobal::ProgramFolder);
    return DeleteRowWithCascade(cascade, list, owner);
}
