/*
 * Opens one history head entry for a batch of writes, makes its id the process's current batch so
 * the triggers file each row under it, and closes it on Finish or destruction. Closing clears the
 * batch, then stores how many rows came under the head or deletes a head that got none. Only the
 * outermost live instance does anything.
 */
#include "data/engine/HistoryBatch.h"

#include "data/QDGlobal.h"
#include "data/engine/Dialect.h"
#include "data/engine/History.h"
#include "data/engine/SqlHelpers.h"

namespace {
qint64 Number(const TRead<double>& read) {
    // A failed or empty read counts as 0.
    return read ? static_cast<qint64>(*read) : 0;
}
}  // namespace

THistoryBatch::THistoryBatch(const QString& table, const QString& title) {
    // A batch inside a batch (an import that files what it read) belongs to
    // the outer one.
    if (THistory::CurrentBatch() > 0) {
        // Marked finished, so this inner batch's Finish and destructor leave the outer batch
        // running.
        m_finished = true;
        return;
    }
    const TSqlType edition = MainEdition();
    const QString insert =
        QStringLiteral(
            "INSERT INTO QD_HISTORY_TABLE (TABLE_NAME, ROW_KEY, OPERATION, USE_ID, USE_NAME, "
            "WORKSTATION, CHANGE_TIME, NOTE, ROW_COUNT) VALUES (?, '', ?, ?, ?, ?, %1, ?, 0)")
            .arg(TDialect::ClockText(edition));
    const QVariantList values{table.toUpper(),         QLatin1String(THistory::Batch),
                              QDGlobal::CurrentUserId, QDGlobal::CurrentUserName,
                              THistory::Workstation(), title};
    if (edition == TSqlType::urPostgreSQL) {
        // The server returns the new id directly, while the file takes the highest id right after
        // the insert. The head's own BATCH_ID stays unset, so it is not counted among its rows.
        m_id = Number(ReadNumber(insert + QStringLiteral(" RETURNING HISTORY_ID"), values));
    } else if (Execute(insert, values)) {
        m_id = Number(ReadNumber(QStringLiteral("SELECT MAX(HISTORY_ID) FROM QD_HISTORY_TABLE")));
    }
    // If the insert failed, m_id is 0, so no batch is set and rows are noted one by one.
    THistory::SetCurrentBatch(m_id);
    THistory::Apply(MainDatabase());
}

THistoryBatch::~THistoryBatch() {
    Finish();
}

void THistoryBatch::Finish() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    // The batch is cleared and the server told first, so nothing written after this point lands
    // under the id being closed.
    THistory::SetCurrentBatch(0);
    THistory::Apply(MainDatabase());
    if (m_id <= 0) {
        return;
    }
    const QString id = QString::number(m_id);
    const qint64 rows =
        Number(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_HISTORY_TABLE WHERE BATCH_ID = ") + id));
    if (rows > 0) {
        Execute(QStringLiteral("UPDATE QD_HISTORY_TABLE SET ROW_COUNT = %1 WHERE HISTORY_ID = %2")
                    .arg(rows)
                    .arg(id));
    } else {
        Execute(QStringLiteral("DELETE FROM QD_HISTORY_TABLE WHERE HISTORY_ID = ") + id);
    }
}
