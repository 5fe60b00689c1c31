// Any bytes handed to the backup reader as a backup file: it must refuse or
// restore, never crash, hang or write outside its folder.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "data/formats/QDBackupFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir root;
    const QString backup = root.filePath(QStringLiteral("backup"));
    const QString folder = root.filePath(QStringLiteral("restored"));
    {
        QFile file(backup);
        if (!file.open(QIODevice::WriteOnly)) {
            return 0;
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TQDBackupFile reader;
    reader.OnNeedDisk = [](int) { return false; };
    reader.Restore(backup, folder);
    // Nothing may land beside the folder it restores into.
    const QStringList beside = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString& name : beside) {
        if (name != QLatin1String("backup") && name != QLatin1String("restored")) {
            __builtin_trap();
        }
    }
    QDir(folder).removeRecursively();
    return 0;
}
