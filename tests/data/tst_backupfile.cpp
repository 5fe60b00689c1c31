/*
 * Qt Test cases for TQDBackupFile, each building a small database folder under a QTemporaryDir and
 * running Backup into one target file. The tests then either walk the bytes of that file to check
 * its layout, or run Restore into another folder and compare the contents. The helpers in the
 * anonymous namespace write and read whole files, make repeatable noise from a fixed seed, and
 * read little-endian 32-bit integers at an offset, which is how the layout checks step through the
 * header. Every case calls Backup first and Restore second, and most use a fresh TQDBackupFile for
 * the restore.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "data/formats/QDBackupFile.h"

namespace {

// Overwrites the file at path with content; a failed open is recorded by QVERIFY and returns from
// this helper only, so the calling test keeps running.
void Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns an empty array when the file cannot be opened, so a missing restored file shows up as a
// failed compare against empty data.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixed seed 7 makes the bytes the same on every run, so a failure reproduces; bounded(256)
// gives each byte a value from 0 to 255, random data that zlib cannot shrink.
QByteArray Noise(int size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Reads four bytes as a little-endian signed 32-bit integer: 04 00 00 00 gives 4, and FF FF FF FF
// gives -1. The top byte is widened to quint32 before the shift by 24 so it never overflows a
// signed int. The caller must keep at + 3 inside the array.
qint32 IntAt(const QByteArray& bytes, qsizetype at) {
    return static_cast<qint32>(static_cast<quint8>(bytes[at]) | (static_cast<quint8>(bytes[at + 1]) << 8) |
                               (static_cast<quint8>(bytes[at + 2]) << 16) |
                               (static_cast<quint32>(static_cast<quint8>(bytes[at + 3])) << 24));
}

}  // namespace

// Each slot makes its own temporary folder, so no case sees files left by another.
class TestBackupFile : public QObject {
    Q_OBJECT

private slots:
    // The layout byte for byte for an empty file: title, sizes, the entry
    // with its segment and no block, the end mark.
    void anEmptyFilesSegment() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        // An empty file gives a segment with no blocks, so every byte of the output can be
        // predicted from the title and the path alone.
        Write(folder + QStringLiteral("/e"), {});
        TQDBackupFile backup;
        // A non-ASCII title shows that the title is stored in the code page, four bytes for two
        // characters, and not as UTF-8.
        backup.BackupTitle = QStringLiteral("档案");
        const QString target = root.filePath(QStringLiteral("b"));
        QVERIFY(backup.Backup(folder, target));
        const QByteArray bytes = Read(target);
        const QByteArray name = (folder + QStringLiteral("/e")).toUtf8();  // plain ASCII path here
        QCOMPARE(IntAt(bytes, 0), 4);                                      // "档案" in GBK
        QCOMPARE(bytes.mid(4, 4), QByteArray("\xb5\xb5\xb0\xb8", 4));
        QCOMPARE(IntAt(bytes, 8), 0);   // total size
        QCOMPARE(IntAt(bytes, 12), 1);  // file count
        QCOMPARE(IntAt(bytes, 16), qint32(name.size()));
        QCOMPARE(bytes.mid(20, name.size()), name);
        // The segment starts after the name and one further 4-byte field. For a 20-byte name it is
        // 20 + 20 + 4 = 44, so the tag fills 44..47, the zero block field is at 48, the end mark
        // at 52, and the file is 56 bytes long.
        const qsizetype segment = 20 + name.size() + 4;
        QCOMPARE(bytes.mid(segment, 4), QByteArray("EC2\0", 4));
        QCOMPARE(IntAt(bytes, segment + 4), 0);  // no blocks
        QCOMPARE(IntAt(bytes, segment + 8), 0);  // the end mark
        QCOMPARE(bytes.size(), segment + 12);
    }

    // Compressible data goes in zlib blocks, noise in raw ones; both restore
    // byte for byte, into another folder, by file name, with their time.
    void blocksRestoreIdentically() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("elsewhere/Database"));
        QDir().mkpath(folder);
        // One short phrase repeated 9000 times gives text that compresses well, unlike the noise
        // beside it.
        const QByteArray text = QByteArray("档案管理 ").repeated(9000);
        const QByteArray noise = Noise(40000);
        Write(folder + QStringLiteral("/QDArchives.db"), text);
        Write(folder + QStringLiteral("/Noise.BIN"), noise);
        TQDBackupFile backup;
        const QString target = root.filePath(QStringLiteral("backup"));
        QVERIFY(backup.Backup(folder, target));
        const QByteArray bytes = Read(target);
        // The noise's first block is stored raw: its length is negative.
        const QByteArray noiseName = (folder + QStringLiteral("/Noise.BIN")).toUtf8();
        // Skips the name, the 4-byte field after it and the 4-byte segment tag. This lands on the
        // field that the empty-file case reads as 0 and that here holds the first block's length.
        // indexOf takes the first occurrence of the name.
        const qsizetype at = bytes.indexOf(noiseName) + noiseName.size() + 4 + 4;
        QCOMPARE(IntAt(bytes, at), -TQDBackupFile::BlockSize);
        // Restoring into a folder other than the source shows that files are placed by their file
        // name, although the backup stores the full source path.
        const QString restored = root.filePath(QStringLiteral("here"));
        QVERIFY(backup.Restore(target, restored));
        QCOMPARE(Read(restored + QStringLiteral("/QDArchives.db")), text);
        QCOMPARE(Read(restored + QStringLiteral("/Noise.BIN")), noise);
        // DOS times hold seconds in 2-second steps, so both times are divided by 2 before
        // comparing; for example, 1001 s restored as 1000 s gives 500 on both sides.
        QCOMPARE(QFileInfo(restored + QStringLiteral("/Noise.BIN")).lastModified().toSecsSinceEpoch() / 2,
                 QFileInfo(folder + QStringLiteral("/Noise.BIN")).lastModified().toSecsSinceEpoch() / 2);
    }

    // Volumes: a size per volume splits the file; a restore reads them all.
    void volumesAreReadAcross() {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        const QByteArray noise = Noise(120000);
        Write(folder + QStringLiteral("/a"), noise);
        TQDBackupFile backup;
        // A 40000-byte cap on each volume, against 120000 bytes of noise that cannot be
        // compressed, forces the backup across several volumes.
        backup.MaxSize = 40000;
        QList<int> asked;
        // Records every volume number the backup asks for; returning true lets it go on to the
        // next volume.
        backup.OnNeedDisk = [&asked](int volume) {
            asked.append(volume);
            return true;
        };
        const QString target = root.filePath(QStringLiteral("b"));
        QVERIFY(backup.Backup(folder, target));
        QVERIFY(asked.size() >= 2);
        QVERIFY(QFileInfo::exists(TQDBackupFile::VolumeName(target, 2)));
        // The first volume carries a marker for the volume that follows it.
        QVERIFY(Read(target).contains("NEXT:DISK001"));
        const QString restored = root.filePath(QStringLiteral("r"));
        // A fresh object with no OnNeedDisk callback must still read every volume.
        TQDBackupFile restore;
        QVERIFY(restore.Restore(target, restored));
        QCOMPARE(Read(restored + QStringLiteral("/a")), noise);
    }

    // A damaged backup is refused with its message; a truncated one too.
    void damagedBackupsAreRefused_data() {
        // Each row names a kind of damage and the text that Message must give for the error
        // Restore reports.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("no EC2") << "segment"
                                << "无效的备份文件";
        QTest::newRow("truncated") << "truncate"
                                   << "不能读备份的文件";
        QTest::newRow("empty") << "empty"
                               << "不能读备份的文件";
        QTest::newRow("bad zlib") << "zlib"
                                  << "无效的备份文件";
    }
    void damagedBackupsAreRefused() {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("db"));
        QDir().mkpath(folder);
        Write(folder + QStringLiteral("/f"), QByteArray("abc").repeated(2000));
        TQDBackupFile backup;
        const QString target = root.filePath(QStringLiteral("b"));
        QVERIFY(backup.Backup(folder, target));
        QByteArray bytes = Read(target);
        // The first segment tag, from which every kind of damage is placed.
        const qsizetype segment = bytes.indexOf(QByteArray("EC2\0", 4));
        if (damage == QLatin1String("segment")) {
            // Overwriting the tag's first byte leaves a segment with no recognisable tag.
            bytes[segment] = 'X';
        } else if (damage == QLatin1String("truncate")) {
            // Keeps the tag, the first block length and two bytes after it, so the restore runs
            // out of data inside the first block.
            bytes.truncate(segment + 10);
        } else if (damage == QLatin1String("empty")) {
            bytes.clear();
        } else {
            // XOR with 0x55 changes this byte whatever its value; it is the third byte after the
            // tag and the first block length, inside that block's stored data.
            bytes[segment + 4 + 4 + 2] = static_cast<char>(bytes[segment + 4 + 4 + 2] ^ 0x55);
        }
        Write(target, bytes);
        TQDBackupFile restore;
        QVERIFY(!restore.Restore(target, root.filePath(QStringLiteral("r"))));
        // Message turns the code from LastError into the text the row expects.
        QCOMPARE(TQDBackupFile::Message(restore.LastError()), message);
    }

    void dosTimesRoundTrip() {
        // An even second, which the 2-second step of the DOS format can hold exactly, so the round
        // trip must return the same time.
        const QDateTime time(QDate(2015, 3, 25), QTime(9, 30, 4));
        QCOMPARE(TQDBackupFile::FromDosTime(TQDBackupFile::DosTime(time)), time);
    }
};

QTEST_GUILESS_MAIN(TestBackupFile)
#include "tst_backupfile.moc"
