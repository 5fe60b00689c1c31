#pragma once

#include <QString>

// One entry of the history for a whole batch of changes (an import, a batch
// filing or move, a bulk deletion): while it lives, every row the batch
// writes is noted under it, so the history lists the batch as one line and
// keeps its rows for who wants them. The entry is written as the batch
// begins; at its end it learns how many rows it holds, and an entry under
// which nothing was kept (the batch failed or wrote nothing) goes again.
class THistoryBatch {
public:
    // `table` is the table the batch is about; `title` says what it did
    // ("导入", "批量归档" …) as the history shows it.
    THistoryBatch(const QString& table, const QString& title);
    ~THistoryBatch();
    THistoryBatch(const THistoryBatch&) = delete;
    THistoryBatch& operator=(const THistoryBatch&) = delete;

    // The entry's number; 0 when it could not be written (the rows are then
    // noted one by one, as outside a batch).
    qint64 Id() const { return m_id; }
    // Ends the batch now instead of at the end of the scope.
    void Finish();

private:
    qint64 m_id = 0;
    bool m_finished = false;
};
