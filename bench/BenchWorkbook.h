#pragma once

#include <QByteArray>

// The spreadsheet the import benchmarks read: a header row and 100,000 rows
// of 20 columns, every text cell distinct (so the shared-string table holds
// them all), one column of whole numbers, one of decimals and one of dates.
inline constexpr int BenchWorkbookRows = 100000;
inline constexpr int BenchWorkbookColumns = 20;

// Writes it with libxlsxwriter in a child process, so that the writer's own
// memory never counts in the parent's peak. Call before any Qt object exists.
bool MakeBenchWorkbook(const QByteArray& path);
