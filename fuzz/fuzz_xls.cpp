// Any bytes handed to the .xls reader as a workbook: it must refuse them or
// read them, never crash, hang or read outside what it was given.
#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QStringList>

#include "data/XlsSheetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TXlsSheetReader::FromBytes(file, &error);
    if (!reader) {
        if (error.isEmpty()) {
            __builtin_trap();
        }
        return 0;
    }
    QStringList cells;
    qint64 rows = 0;
    while (reader->NextRow(cells)) {
        if (cells.size() != reader->ColumnNames().size() || ++rows > 70000) {
            __builtin_trap();
        }
    }
    return 0;
}
