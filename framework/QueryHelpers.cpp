/*
 * Fills a combo box from one column of an open query, and reruns a query with a new statement,
 * then reports how many rows it found. RunCounted starts a TQDThread with the find kind before the
 * query is closed and reopened, and stops it once the count is read. A failed open goes to Present
 * instead of the count message.
 */
#include "framework/QueryHelpers.h"

#include <QComboBox>

#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"
#include "framework/QDThread.h"
#include "framework/QueryActions.h"

// The combo is cleared before the checks, so an inactive query or an unknown column (index below
// 0) leaves it empty rather than stale. Items are gathered row by row and then added in one call.
void FillCombo(QComboBox* combo, TQDQuery& query, const QString& column) {
    combo->clear();
    const int index = query.FieldIndex(column);
    if (!query.Active() || index < 0) {
        return;
    }
    QStringList items;
    const int count = query.RecordCount();
    for (int row = 0; row < count; ++row) {
        items.append(query.RowValue(row, index).toString());
    }
    combo->addItems(items);
}

void RunCounted(TQDQuery& query, const QString& statement) {
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在读取数据，请稍候....."));
    progress.SetKind(TOptionKind::crFind);
    progress.Start();
    query.Close();
    query.SetSql(statement);
    const TQueryResult opened = query.Open();
    // The count is read before Stop, while the query is still the one just opened. A failed open
    // counts as 0, and its result is shown through Present.
    const int count = opened ? query.RecordCount() : 0;
    progress.Stop();
    if (!opened) {
        Present(query, opened);
        return;
    }
    // Owned by the application window, not by the list that asked.
    if (count > 0) {
        Information(QStringLiteral("共找到 ") + QString::number(count) + QStringLiteral(" 个符合条件的纪录"));
    } else {
        Information(QStringLiteral("没有找到符合条件的纪录"));
    }
}
