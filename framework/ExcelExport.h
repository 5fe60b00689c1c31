#pragma once

#include <utility>

#include <QList>
#include <QString>

#include "data/formats/QDExcel.h"

// Writes the rows into a new workbook in the temporary folder and opens it
// with the program that opens spreadsheets. Where none does, the message says
// where the file is, so the user can take it from there.
TQDExcel::TResult ExportAndOpen(TQDExcel& excel, const QList<std::pair<QString, QString>>& columns,
                                const QList<TQDExcel::TEntry>& header = {},
                                const QList<TQDExcel::TEntry>& footer = {});
