// Any bytes offered as a scanned picture go through the program's picture
// check: it must say yes or no, never crash.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "attachments/PictureCheck.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The picture readers are plug-ins, found through the application.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = QDir::tempPath() + QStringLiteral("/fuzz-picture-%1.jpg").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != qint64(size)) {
            return 0;
        }
    }
    PictureCheck::IsReadablePicture(path);
    return 0;
}
