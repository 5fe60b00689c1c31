// Any bytes handed to the .xls reader as a workbook: it must refuse them or
// read them, never crash, hang or read outside what it was given.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "data/formats/XlsSheetReader.h"
#include "fuzz/SheetCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::unique_ptr<TSheetReader> reader = TXlsSheetReader::FromBytes(file, &error);
    CheckSheet(reader, error, 70000);
    return 0;
}
