#pragma once

#include <functional>

#include <QDateTime>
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

    // Packs the files (not sub-folders) of a folder, without the target
    // itself. False with LastError() set; the target is then removed.
    bool Backup(const QString& folder, const QString& target, const QStringList& skipSuffixes = {});
    // Unpacks into a folder, every file by its own name. False with
    // LastError(); files already written stay.
    bool Restore(const QString& backup, const QString& targetFolder);

    TError LastError() const { return m_error; }
    bool Cancelled() const { return m_cancelled; }

    // The DOS form of a time (date in the high 16 bits) and back.
    static quint32 DosTime(const QDateTime& time);
    static QDateTime FromDosTime(quint32 dos);
    // The n-th volume's file name (1: the name itself).
    static QString VolumeName(const QString& backup, int volume);

private:
    TError m_error = TError::None;
    bool m_cancelled = false;
};
