#pragma once

#include <functional>

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

// The backup file: every file of a folder packed into one file (optionally
// split into volumes), each in blocks of at most 16,384 bytes that are zlib
// streams or, where compressing does not pay, the bytes as they are.
//
// Layout (integers 32-bit little-endian, texts in GBK without terminator):
// title length and title, total size, file count; per file its name, its
// time in the DOS form and a segment ("EC2", a zero byte, blocks with a
// length each: positive zlib, negative raw; then 0); a volume change after a
// segment is the name "NEXT:DISK" + the three-digit volume number; the end
// mark is a zero name length.
class TQDBackupFile {
public:
    enum class TCompression { Fastest, None, Default, Max };
    enum class TRestoreMode { All, NoOverwrite, Newer, Existing, ExistingNewer };
    // The error codes and their messages.
    enum class TError { None = 0, ReadFile, Overwrite, ReadBackup, WriteBackup, Invalid, Compress, FileList };
    static QString Message(TError error);

    static constexpr int BlockSize = 16384;

    QString Version() const { return QStringLiteral("5.00"); }
    QString BackupTitle;
    TCompression CompressionLevel = TCompression::Fastest;
    TRestoreMode RestoreMode = TRestoreMode::All;
    qint64 MaxSize = 0;  // bytes per volume; 0: one volume

    // Percentage done; returning false cancels.
    std::function<bool(int percent)> OnProgress;
    // Volume number (from 1) wanted next; returning false cancels.
    std::function<bool(int volume)> OnNeedDisk;

    // Files of the folder read from elsewhere under their own name (the
    // database's consistent copy stands in for the file in use).
    QHash<QString, QString> Substitutes;

    // Packs the files (not sub-folders) of a folder, without the target
    // itself. The volumes are written under a temporary name, synced, and
    // only then renamed to the target, so a backup that stops leaves nothing
    // under the target's name. False with LastError() set; nothing of the
    // new backup is left then.
    bool Backup(const QString& folder, const QString& target, const QStringList& skipSuffixes = {});
    // Unpacks into a folder, every file by its own name, each synced. False
    // with LastError(); files already written stay.
    bool Restore(const QString& backup, const QString& targetFolder);

    TError LastError() const { return m_error; }
    bool Cancelled() const { return m_cancelled; }

    // The DOS form of a time (date in the high 16 bits) and back.
    static quint32 DosTime(const QDateTime& time);
    static QDateTime FromDosTime(quint32 dos);
    // The n-th volume's file name (1: the name itself).
    static QString VolumeName(const QString& backup, int volume);
    // The name a backup has while it is being written.
    static QString PartialName(const QString& backup);

private:
    TError m_error = TError::None;
    bool m_cancelled = false;
};
