#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "data/formats/SheetReader.h"

// What every sheet reader must do with any input: refuse it with a reason,
// or hand out rows exactly as wide as the column names, and stop.
inline void CheckSheet(const std::unique_ptr<TSheetReader>& reader, const QString& error, qint64 maxRows) {
    if (!reader) {
        if (error.isEmpty()) {
            __builtin_trap();
        }
        return;
    }
    QStringList cells;
    qint64 rows = 0;
    while (reader->NextRow(cells)) {
        if (cells.size() != reader->ColumnNames().size() || ++rows > maxRows) {
            __builtin_trap();
        }
    }
}
