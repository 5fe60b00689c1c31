// Any bytes handed to the spreadsheet import as a file of one kind (the
// extension is fixed when the target is built): the reader must refuse them
// or read them, never crash, hang or read outside what it was given.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "data/formats/SheetReader.h"
#include "fuzz/SheetCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz-sheet-%1.").arg(::getpid()) + QStringLiteral(QD_SHEET_KIND);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != qint64(size)) {
            return 0;
        }
    }
    QString error;
    const std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path, &error);
    CheckSheet(reader, error, 2000000);
    return 0;
}
