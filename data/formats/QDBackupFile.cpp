/*
 * Packs every file of a folder into the backup format and unpacks it again, one volume after
 * another. Backup lists the files and writes the header through TWriter. For each file it then
 * writes the name, the time and a segment of blocks, overlapping reading, compression on three
 * TPackers and writing. Volumes go under the partial name and are renamed only at the end. Restore
 * reads through TReader, decompresses blocks in batches on two threads, follows volume changes and
 * writes each wanted file into the target folder. Both report progress and ask for the next volume
 * through the caller's callbacks, and a false return from either cancels.
 */
#include "data/formats/QDBackupFile.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include "data/FileSync.h"

namespace {

// Each segment in every volume opens with these four bytes. Restore reports Invalid when four
// bytes arrive and differ.
const QByteArray kSegment("EC2\0", 4);
const QString kNextDisk = QStringLiteral("NEXT:DISK");

// Stateless, so each call encodes on its own, with nothing carried over from an earlier text.
QByteArray Gbk(const QString& text) {
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString FromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Maps the setting to a zlib level, where Z_DEFAULT_COMPRESSION is zlib's own default. The value
// after the switch only covers a value outside the enum.
int Level(TQDBackupFile::TCompression compression) {
    switch (compression) {
        case TQDBackupFile::TCompression::Fastest:
            return 1;
        case TQDBackupFile::TCompression::None:
            return 0;
        case TQDBackupFile::TCompression::Default:
            return Z_DEFAULT_COMPRESSION;
        case TQDBackupFile::TCompression::Max:
            return 9;
    }
    return 1;
}

// One volume after another, as one stream of writes.
class TWriter {
public:
    // A maxSize of 0 or less means one volume, since Full then never reports true.
    TWriter(const QString& name, qint64 maxSize) : m_name(name), m_maxSize(maxSize) {}
    // Closing the previous volume first makes its sync part of the switch, so a failed sync stops
    // the backup. Truncate clears a leftover file of the same name.
    bool Open(int volume) {
        if (m_file.isOpen() && !Close()) {
            return false;
        }
        m_file.setFileName(TQDBackupFile::VolumeName(m_name, volume));
        m_volume = volume;
        return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // Little-endian on any host: byte i holds bits 8i to 8i+7, so 300 goes out as 2C 01 00 00.
    bool Int(qint32 value) {
        char bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xFF);
        return Bytes(bytes, 4);
    }
    bool Bytes(const char* data, qint64 size) { return m_file.write(data, size) == size; }
    // A length prefix, then the bytes with no terminator.
    bool Text(const QByteArray& text) {
        return Int(static_cast<qint32>(text.size())) && Bytes(text.constData(), text.size());
    }
    // A volume ends when the next block might not fit.
    bool Full() const { return m_maxSize > 0 && m_file.pos() >= m_maxSize - 16484; }
    int Volume() const { return m_volume; }
    // A volume counts as written only once its bytes are on the disk.
    bool Close() {
        // flush hands Qt's buffer to the system and fsync pushes it to the disk. The file is
        // closed either way.
        const bool written = m_file.flush() && ::fsync(m_file.handle()) == 0;
        m_file.close();
        // error() is read after close, so a failure while closing also counts.
        return written && m_file.error() == QFileDevice::NoError;
    }
    // Closes without flush or sync; it is used only when the volumes are about to be removed.
    void Abandon() { m_file.close(); }

private:
    QString m_name;
    qint64 m_maxSize;
    QFile m_file;
    int m_volume = 1;
};

// One piece of a file and its block.
struct TPiece {
    QByteArray raw;
    QByteArray packed;
    bool fits = false;
};

// A deflate stream used again for every piece.
class TPacker {
public:
    // windowBits 15 gives a zlib header, with memory level 8. If init fails, Ok() is false and the
    // destructor skips deflateEnd.
    explicit TPacker(int level) {
        m_ok = deflateInit2(&m_stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TPacker() {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    TPacker(const TPacker&) = delete;
    TPacker& operator=(const TPacker&) = delete;
    bool Ok() const { return m_ok; }
    // A complete zlib stream when it fits in a block; else the piece goes raw.
    void Pack(TPiece& piece) {
        // The output can never exceed one block, so a piece that does not compress below BlockSize
        // is written raw instead.
        piece.packed.resize(TQDBackupFile::BlockSize);
        // Resets the state without freeing its memory, so each piece becomes a complete stream of
        // its own.
        deflateReset(&m_stream);
        m_stream.next_in = reinterpret_cast<Bytef*>(piece.raw.data());
        m_stream.avail_in = static_cast<uInt>(piece.raw.size());
        m_stream.next_out = reinterpret_cast<Bytef*>(piece.packed.data());
        m_stream.avail_out = TQDBackupFile::BlockSize;
        // Z_STREAM_END comes only when all input was consumed and the whole stream fit in the
        // block. With too little room, deflate stops short and fits stays false.
        piece.fits = deflate(&m_stream, Z_FINISH) == Z_STREAM_END;
        // Trims packed to the bytes deflate produced; when fits is false they go unused.
        piece.packed.resize(TQDBackupFile::BlockSize - m_stream.avail_out);
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

// Reads what TWriter writes and opens volumes on request. Unlike TWriter, it does not track which
// volume is open.
class TReader {
public:
    explicit TReader(const QString& name) : m_name(name) {}
    bool Open(int volume) {
        m_file.close();
        m_file.setFileName(TQDBackupFile::VolumeName(m_name, volume));
        return m_file.open(QIODevice::ReadOnly);
    }
    // Assembles the little-endian bytes. The top byte is widened to unsigned before its shift so
    // the sign bit lands without overflow.
    bool Int(qint32* value) {
        unsigned char bytes[4];
        if (m_file.read(reinterpret_cast<char*>(bytes), 4) != 4)
            return false;
        *value = static_cast<qint32>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                     (static_cast<quint32>(bytes[3]) << 24));
        return true;
    }
    bool Bytes(QByteArray* data, qint64 size) {
        // Caps a single read at 16 MiB, so a damaged length cannot ask for an unbounded
        // allocation.
        if (size < 0 || size > (1 << 24))
            return false;
        *data = m_file.read(size);
        // A short read at the end of a volume fails here.
        return data->size() == size;
    }

private:
    QString m_name;
    QFile m_file;
};

}  // namespace

// Gives the message shown to the user for each error code; None has no message.
QString TQDBackupFile::Message(TError error) {
    switch (error) {
        case TError::None:
            return {};
        case TError::ReadFile:
            return QStringLiteral("不能读文件");
        case TError::Overwrite:
            return QStringLiteral("覆盖文件失败");
        case TError::ReadBackup:
            return QStringLiteral("不能读备份的文件");
        case TError::WriteBackup:
            return QStringLiteral("不能写备份的文件");
        case TError::Invalid:
            return QStringLiteral("无效的备份文件");
        case TError::Compress:
            return QStringLiteral("压缩错误");
        case TError::FileList:
            return QStringLiteral("不能建立临时文件去保存文件标示");
    }
    return {};
}

// The date goes in the high half: years since 1980 from bit 9, the month from bit 5, the day in
// the low 5 bits. The clock gives the hour from bit 11, the minute from bit 5 and the seconds
// halved, so 13:45:31 becomes 13·2048 + 45·32 + 15 = 28079 and reads back as 13:45:30. Years
// before 1980 become 0.
quint32 TQDBackupFile::DosTime(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    const quint32 date =
        (static_cast<quint32>(std::max(0, d.year() - 1980)) << 9) | (d.month() << 5) | d.day();
    const quint32 clock = (t.hour() << 11) | (t.minute() << 5) | (t.second() / 2);
    return (date << 16) | clock;
}

// Reverses DosTime; the seconds come back even, since only their half was kept.
QDateTime TQDBackupFile::FromDosTime(quint32 dos) {
    const quint32 date = dos >> 16;
    const quint32 clock = dos & 0xFFFF;
    return QDateTime(QDate(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F),
                     QTime(clock >> 11, (clock >> 5) & 0x3F, (clock & 0x1F) * 2));
}

// Volume 1 is the name itself, volume 2 adds ".001" and volume 11 adds ".010".
QString TQDBackupFile::VolumeName(const QString& backup, int volume) {
    return volume <= 1 ? backup : backup + QStringLiteral(".%1").arg(volume - 1, 3, 10, QLatin1Char('0'));
}

QString TQDBackupFile::PartialName(const QString& backup) {
    return backup + QStringLiteral(".正在备份");
}

bool TQDBackupFile::Backup(const QString& folder, const QString& target, const QStringList& skipSuffixes) {
    m_error = TError::None;
    m_cancelled = false;
    QList<QFileInfo> files;
    qint64 total = 0;
    // Compared by absolute path, so a target inside the folder is not packed into itself.
    const QString targetPath = QFileInfo(target).absoluteFilePath();
    for (const QFileInfo& file :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (file.absoluteFilePath() == targetPath ||
            std::any_of(skipSuffixes.begin(), skipSuffixes.end(),
                        [&](const QString& suffix) { return file.fileName().endsWith(suffix); })) {
            continue;
        }
        files.append(file);
        // A substitute's size counts toward the total, since its bytes are the ones written.
        total += QFileInfo(Substitutes.value(file.fileName(), file.absoluteFilePath())).size();
    }
    const QString partial = PartialName(target);
    // All writing goes to the partial name; the target names appear only after every volume is
    // closed.
    TWriter out(partial, MaxSize);
    // Every failure and cancel path ends here: the open volume is dropped and each partial volume
    // written so far is removed. Cancelling passes None, so LastError stays None and Cancelled
    // tells the two cases apart.
    const auto fail = [&](TError error) {
        m_error = error;
        out.Abandon();
        for (int volume = 1; volume <= out.Volume(); ++volume)
            QFile::remove(VolumeName(partial, volume));
        return false;
    };
    // The header holds the title, the total size clamped to the largest 32-bit value, and the file
    // count.
    if (!out.Open(1) || !out.Text(Gbk(BackupTitle)) ||
        !out.Int(static_cast<qint32>(std::min<qint64>(total, std::numeric_limits<qint32>::max()))) ||
        !out.Int(static_cast<qint32>(files.size()))) {
        return fail(TError::WriteBackup);
    }
    // The callback gets a first chance to cancel before any file data is written.
    if (OnProgress && !OnProgress(0)) {
        m_cancelled = true;
        return fail(TError::None);
    }
    const int level = Level(CompressionLevel);
    // Pieces are read a batch at a time and compressed on two cores: each
    // block is a stream of its own, so the file is the same either way.
    constexpr int Batch = 256;
    // The two batches swap roles each round: one is compressed while the other is written and then
    // refilled.
    std::vector<TPiece> pieces(Batch);
    std::vector<TPiece> ahead(Batch);
    // Two packers serve the worker threads and one serves this thread. Each holds its own deflate
    // stream, since a z_stream cannot be used by two threads at once.
    TPacker packers[3] = {TPacker(level), TPacker(level), TPacker(level)};
    if (!packers[0].Ok() || !packers[1].Ok() || !packers[2].Ok()) {
        return fail(TError::Compress);
    }
    qint64 done = 0;
    for (const QFileInfo& info : files) {
        QFile in(Substitutes.value(info.fileName(), info.absoluteFilePath()));
        // A file that is gone since the listing is left out.
        if (!in.exists()) {
            continue;
        }
        if (!in.open(QIODevice::ReadOnly)) {
            return fail(TError::ReadFile);
        }
        // The name as it is: names here differ by case, and a restore
        // writes each file back under its own name.
        if (!out.Text(Gbk(info.absoluteFilePath())) ||
            !out.Int(static_cast<qint32>(DosTime(info.lastModified()))) ||
            !out.Bytes(kSegment.constData(), kSegment.size())) {
            return fail(TError::WriteBackup);
        }
        // While two threads compress one batch, the next is read; then the
        // compressed batch is written in its order.
        const auto readBatch = [&](std::vector<TPiece>& batch, int* filled) {
            *filled = 0;
            // A batch ends early at the end of the file, so filled counts only the pieces actually
            // read. A read error fails the whole backup.
            for (; *filled < Batch; ++*filled) {
                TPiece& piece = batch[*filled];
                piece.raw.resize(BlockSize);
                const qint64 read = in.read(piece.raw.data(), BlockSize);
                if (read < 0) {
                    return false;
                }
                if (read == 0) {
                    break;
                }
                // The last piece of a file may be shorter than BlockSize.
                piece.raw.resize(read);
            }
            return true;
        };
        // Three batches at once: one compressed on two threads while the
        // one before is written and the one after is read.
        enum TStep { Ok, Failed, Stopped };
        const auto writeBatch = [&](const std::vector<TPiece>& batch, int count, bool final) -> TStep {
            for (int i = 0; i < count; ++i) {
                const TPiece& piece = batch[i];
                const qint64 read = piece.raw.size();
                // Each block is its length, then its bytes. The length is positive when compressed
                // and the negated raw size when not, so a raw block of 100 bytes has length -100.
                const bool written = piece.fits ? out.Int(static_cast<qint32>(piece.packed.size())) &&
                                                      out.Bytes(piece.packed.constData(), piece.packed.size())
                                                : out.Int(static_cast<qint32>(-read)) &&
                                                      out.Bytes(piece.raw.constData(), read);
                if (!written) {
                    m_error = TError::WriteBackup;
                    return Failed;
                }
                done += read;
                // Progress is the percentage of all source bytes; with a total of 0 it reports
                // 100.
                if (OnProgress && !OnProgress(total > 0 ? static_cast<int>(done * 100 / total) : 100)) {
                    return Stopped;
                }
                // No volume change follows a file's final piece, so the file's closing 0 stays in
                // the same volume.
                if (out.Full() && !(final && i == count - 1)) {
                    const int next = out.Volume() + 1;
                    // Ends the segment, then names the next volume by its number less one: the
                    // change to volume 2 reads "NEXT:DISK001", and Restore adds the one back.
                    if (!out.Int(0) || !out.Text(kNextDisk.toLatin1() +
                                                 QByteArray::number(next - 1).rightJustified(3, '0'))) {
                        m_error = TError::WriteBackup;
                        return Failed;
                    }
                    // The caller is asked before the new volume is opened, so it can make room or
                    // swap media.
                    if (OnNeedDisk && !OnNeedDisk(next)) {
                        return Stopped;
                    }
                    // Opening the next volume closes and syncs the current one. The new volume
                    // starts a fresh segment of the same file.
                    if (!out.Open(next) || !out.Bytes(kSegment.constData(), kSegment.size())) {
                        m_error = TError::WriteBackup;
                        return Failed;
                    }
                }
            }
            return Ok;
        };
        int working = 0;
        // An empty file gives no pieces and skips the loop, leaving just its segment mark and
        // closing 0.
        if (!readBatch(pieces, &working)) {
            return fail(TError::ReadFile);
        }
        int waiting = 0;  // compressed, not yet written (in `ahead`)
        while (working > 0 || waiting > 0) {
            // Pieces are taken one at a time, so a slow one holds nobody up;
            // once the writing and reading are done this thread takes pieces too.
            std::atomic<int> taken{0};
            // taken++ is atomic, so each index goes to exactly one thread.
            const auto pack = [&](TPacker& packer) {
                for (int i = taken++; i < working; i = taken++)
                    packer.Pack(pieces[i]);
            };
            std::thread first([&] { pack(packers[0]); });
            std::thread second([&] { pack(packers[1]); });
            TStep step = Ok;
            int next = 0;
            bool readOk = true;
            // Writing comes before reading because ahead holds the batch being written, and only
            // then is it refilled.
            if (waiting > 0) {
                step = writeBatch(ahead, waiting, working == 0);
            }
            if (step == Ok && working > 0) {
                readOk = readBatch(ahead, &next);
            }
            // Both workers are joined before any step result is acted on, so no thread still
            // touches pieces when a failure returns.
            pack(packers[2]);
            first.join();
            second.join();
            if (step == Failed) {
                return fail(m_error);
            }
            if (step == Stopped) {
                m_cancelled = true;
                return fail(TError::None);
            }
            if (!readOk) {
                return fail(TError::ReadFile);
            }
            if (working == 0) {
                break;
            }
            // The batch just compressed waits to be written; the one just read is compressed next.
            std::swap(pieces, ahead);
            // After the swap, ahead holds the compressed batch and pieces holds the one just read.
            waiting = working;
            working = next;
            // With nothing more read, the last compressed batch is written here with final set,
            // and the loop condition then ends the loop.
            if (working == 0) {
                const TStep last = writeBatch(ahead, waiting, true);
                if (last == Failed) {
                    return fail(m_error);
                }
                if (last == Stopped) {
                    m_cancelled = true;
                    return fail(TError::None);
                }
                waiting = 0;
            }
        }
        // The 0 that closes this file's segment.
        if (!out.Int(0)) {
            return fail(TError::WriteBackup);
        }
    }
    // A second 0 in the place of a name length is the end mark.
    if (!out.Int(0) || !out.Close()) {
        return fail(TError::WriteBackup);
    }
    // Every volume is complete and on the disk: now they take their names.
    const QString targetFolder = QFileInfo(target).absolutePath();
    for (int volume = 1; volume <= out.Volume(); ++volume) {
        // If a rename fails, the volumes already renamed are removed, and fail removes any still
        // under the partial name, so no incomplete backup stays under either name.
        if (!QDFun::RenameDurably(VolumeName(partial, volume), VolumeName(target, volume))) {
            for (int renamed = 1; renamed < volume; ++renamed)
                QFile::remove(VolumeName(target, renamed));
            return fail(TError::WriteBackup);
        }
    }
    // The renames count as done only once the folder itself is synced.
    if (!QDFun::SyncFolder(targetFolder)) {
        return fail(TError::WriteBackup);
    }
    if (OnProgress) {
        OnProgress(100);
    }
    return true;
}

bool TQDBackupFile::Restore(const QString& backup, const QString& targetFolder) {
    m_error = TError::None;
    m_cancelled = false;
    TReader in(backup);
    qint32 titleLength = 0, total = 0, count = 0;
    QByteArray title;
    // Header: title, total and file count. The total feeds only the progress figure.
    if (!in.Open(1) || !in.Int(&titleLength) || !in.Bytes(&title, titleLength) || !in.Int(&total) ||
        !in.Int(&count)) {
        m_error = TError::ReadBackup;
        return false;
    }
    // Creates the folder if needed, with any missing parents.
    if (!QDir().mkpath(targetFolder)) {
        m_error = TError::Overwrite;
        return false;
    }
    qint64 done = 0;
    // Blocks per decompression round; the same pieces are reused from round to round.
    std::vector<TPiece> batch(64);
    // Holds the name length and name that readSegments reads after a segment. The outer loop
    // cannot read them itself, since that name may turn out to be a volume change.
    std::pair<qint32, QByteArray> pending{0, {}};
    // The data of one file: segments until its closing 0, across volumes.
    const auto readSegments = [&](QFile* target) -> bool {
        for (;;) {
            QByteArray mark;
            if (!in.Bytes(&mark, kSegment.size()) || mark != kSegment) {
                // Four bytes that differ mean a damaged backup; fewer than four mean the read
                // failed.
                m_error = mark.size() == kSegment.size() ? TError::Invalid : TError::ReadBackup;
                return false;
            }
            // Blocks are read a batch at a time and unpacked on two cores,
            // then written in their order.
            bool segmentEnds = false;
            while (!segmentEnds) {
                int filled = 0;
                for (; filled < static_cast<int>(batch.size()); ++filled) {
                    qint32 length = 0;
                    if (!in.Int(&length)) {
                        m_error = TError::ReadBackup;
                        return false;
                    }
                    if (length == 0) {
                        segmentEnds = true;
                        break;
                    }
                    // Lengths beyond two blocks are taken as damage. The lowest 32-bit value is
                    // rejected before std::abs, whose result for it would overflow.
                    const bool invalid =
                        length == std::numeric_limits<qint32>::min() || std::abs(length) > 2 * BlockSize;
                    TPiece& piece = batch[filled];
                    if (invalid || !in.Bytes(&piece.packed, std::abs(length))) {
                        m_error = invalid ? TError::Invalid : TError::ReadBackup;
                        return false;
                    }
                    // The sign of the length tells compressed blocks from raw ones.
                    piece.fits = length > 0;
                }
                bool sound[2] = {true, true};
                // The pieces are split by index parity: the second thread takes the odd ones and
                // this thread the even ones. Each thread sets only its own flag.
                const auto unpack = [&](int first, bool* ok) {
                    for (int i = first; i < filled; i += 2) {
                        TPiece& piece = batch[i];
                        if (!piece.fits) {
                            piece.raw = piece.packed;
                            continue;
                        }
                        piece.raw.resize(BlockSize);
                        // uncompress fails when the output would exceed one block, so no block
                        // unpacks past BlockSize.
                        uLongf size = BlockSize;
                        if (uncompress(reinterpret_cast<Bytef*>(piece.raw.data()), &size,
                                       reinterpret_cast<const Bytef*>(piece.packed.constData()),
                                       static_cast<uLong>(piece.packed.size())) != Z_OK) {
                            *ok = false;
                            return;
                        }
                        piece.raw.resize(static_cast<qsizetype>(size));
                    }
                };
                std::thread second(unpack, 1, &sound[1]);
                unpack(0, &sound[0]);
                second.join();
                if (!sound[0] || !sound[1]) {
                    m_error = TError::Invalid;
                    return false;
                }
                // Written in block order after both threads finish, so the file comes out in its
                // original order.
                for (int i = 0; i < filled; ++i) {
                    const QByteArray& data = batch[i].raw;
                    if (target && target->write(data) != data.size()) {
                        m_error = TError::Overwrite;
                        return false;
                    }
                    done += data.size();
                }
                // Capped at 100, since the header's total may be clamped or smaller than the data.
                if (OnProgress && total > 0 &&
                    !OnProgress(static_cast<int>(std::min<qint64>(100, done * 100 / total)))) {
                    m_cancelled = true;
                    return false;
                }
            }
            // A volume change continues this file in the next volume;
            // anything else is the next entry's name (or the end mark).
            qint32 nameLength = 0;
            QByteArray name;
            // A name length that is negative or over 4096 is taken as damage.
            if (!in.Int(&nameLength) || nameLength < 0 || nameLength > 4096 ||
                (nameLength > 0 && !in.Bytes(&name, nameLength))) {
                m_error = nameLength < 0 || nameLength > 4096 ? TError::Invalid : TError::ReadBackup;
                return false;
            }
            if (name.startsWith(kNextDisk.toLatin1())) {
                // "NEXT:DISK001" gives volume 2, matching what Backup wrote.
                const int volume = name.mid(kNextDisk.size()).toInt() + 1;
                if (OnNeedDisk && !OnNeedDisk(volume)) {
                    m_cancelled = true;
                    return false;
                }
                if (!in.Open(volume)) {
                    m_error = TError::ReadBackup;
                    return false;
                }
                // The new volume starts with a segment mark, which is read at the top of the loop.
                continue;
            }
            // Any other name ends this file and is handed back to the outer loop.
            pending = {nameLength, name};
            return true;
        }
    };
    // Only the first name is read here; every later one was already read by readSegments.
    bool first = true;
    for (;;) {
        qint32 nameLength = 0;
        QByteArray name;
        if (!first) {
            nameLength = pending.first;
            name = pending.second;
        } else if (!in.Int(&nameLength) || nameLength < 0 || nameLength > 4096 ||
                   (nameLength > 0 && !in.Bytes(&name, nameLength))) {
            m_error = nameLength < 0 || nameLength > 4096 ? TError::Invalid : TError::ReadBackup;
            return false;
        }
        first = false;
        // A zero length is the end mark.
        if (nameLength == 0) {
            break;
        }
        qint32 dos = 0;
        if (!in.Int(&dos)) {
            m_error = TError::ReadBackup;
            return false;
        }
        const QString stored = FromGbk(name);
        // Only the part after the last slash or backslash is kept, so "C:\data\a.db" restores as
        // a.db directly in the target folder.
        const QString fileName = stored.mid(
            std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\'))) + 1);
        const QDateTime time = FromDosTime(static_cast<quint32>(dos));
        const QString path = targetFolder + QLatin1Char('/') + fileName;
        const QFileInfo existing(path);
        bool wanted =
            stored != QLatin1String("FILE:LIST") && !fileName.isEmpty() && fileName != QLatin1String("..");
        switch (RestoreMode) {
            case TRestoreMode::All:
                break;
            case TRestoreMode::NoOverwrite:
                wanted = wanted && !existing.exists();
                break;
            case TRestoreMode::Newer:
                // Newer restores a file when it is missing or older than the stored time.
                wanted = wanted && (!existing.exists() || existing.lastModified() < time);
                break;
            case TRestoreMode::Existing:
                wanted = wanted && existing.exists();
                break;
            case TRestoreMode::ExistingNewer:
                wanted = wanted && existing.exists() && existing.lastModified() < time;
                break;
        }
        QFile target(path);
        // Truncate replaces any existing content.
        if (wanted && !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = TError::Overwrite;
            return false;
        }
        if (!readSegments(wanted ? &target : nullptr)) {
            return false;
        }
        if (wanted) {
            // The data is synced before closing. The modification time is set afterwards by
            // reopening the file, after all writing, so no later write moves it.
            const bool synced = target.flush() && ::fsync(target.handle()) == 0;
            target.close();
            target.open(QIODevice::ReadWrite);
            target.setFileTime(time, QFileDevice::FileModificationTime);
            target.close();
            // Only a failed sync is reported; the result of setting the time is not checked.
            if (!synced) {
                m_error = TError::Overwrite;
                return false;
            }
        }
    }
    // Syncs the folder so the new directory entries reach the disk as well.
    if (!QDFun::SyncFolder(targetFolder)) {
        m_error = TError::Overwrite;
        return false;
    }
    return true;
}
