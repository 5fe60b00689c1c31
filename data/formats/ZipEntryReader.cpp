/*
 * Wraps minizip so that one archive entry at a time can be found, opened and unpacked in chunks.
 * Open keeps the archive handle and the file's size. OpenEntry records the entry's stated and
 * packed sizes, then opens it, and Read hands out bytes until it reports the end. Every locate or
 * open first closes the entry in use, so at most one entry is open at once, and the destructor
 * closes that entry before the archive.
 */
#include "data/formats/ZipEntryReader.h"

#include <algorithm>
#include <minizip/unzip.h>

#include <QFile>
#include <QFileInfo>

namespace {

// Passed to unzLocateFile as its case-sensitivity argument, where 2 asks minizip to match names
// regardless of case.
constexpr int CaseInsensitive = 2;
// Text packs to a fifth or a tenth of its size; a claim beyond this many
// times the packed bytes is only believed once the bytes are there.
constexpr qint64 PlainPackingRatio = 16;

}  // namespace

TZipEntryReader::~TZipEntryReader() {
    CloseEntry();
    if (m_zip) {
        unzClose(m_zip);
    }
}

bool TZipEntryReader::Open(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    m_fileSize = QFileInfo(path).size();
    m_zip = unzOpen64(name.constData());
    return m_zip != nullptr;
}

bool TZipEntryReader::HasEntry(const QByteArray& name) {
    CloseEntry();
    return m_zip && unzLocateFile(m_zip, name.constData(), CaseInsensitive) == UNZ_OK;
}

bool TZipEntryReader::OpenEntry(const QByteArray& name) {
    CloseEntry();
    m_encrypted = false;
    m_entrySize = 0;
    m_packedSize = 0;
    m_entryConsumed = 0;
    if (!m_zip || unzLocateFile(m_zip, name.constData(), CaseInsensitive) != UNZ_OK) {
        return false;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    m_encrypted = (info.flag & 1) != 0;
    // The stated size is capped at 2^62, so the unsigned value cannot turn negative when it is
    // stored as a qint64.
    m_entrySize = static_cast<qint64>(std::min<quint64>(info.uncompressed_size, quint64(1) << 62));
    // Packed bytes cannot exceed the file holding them, so a larger claim is cut to the file size;
    // this bounds what ReservableSize allows.
    m_packedSize = static_cast<qint64>(std::min<quint64>(info.compressed_size, quint64(m_fileSize)));
    if (m_encrypted || unzOpenCurrentFile(m_zip) != UNZ_OK) {
        return false;
    }
    m_entryOpen = true;
    return true;
}

int TZipEntryReader::Read(char* buffer, int size) {
    if (!m_entryOpen) {
        return -1;
    }
    const int got = unzReadCurrentFile(m_zip, buffer, static_cast<unsigned>(size));
    if (got < 0) {
        return -1;
    }
    if (got == 0) {
        // The checksum is only known once the whole entry has been unpacked.
        m_entryOpen = false;
        return unzCloseCurrentFile(m_zip) == UNZ_OK ? 0 : -1;
    }
    // Counts only the bytes handed out, so after the last chunk EntryConsumed equals the real
    // unpacked size, whatever EntrySize claimed.
    m_entryConsumed += got;
    return got;
}

qint64 TZipEntryReader::ReservableSize() const {
    // The stated size, capped at sixteen times the packed bytes. A stated 500 KB with 100 KB
    // packed gives 500 KB; a stated 10 MB with 100 KB packed gives 1.6 MB.
    return std::clamp<qint64>(m_entrySize, 0, m_packedSize * PlainPackingRatio);
}

void TZipEntryReader::CloseEntry() {
    if (m_entryOpen) {
        unzCloseCurrentFile(m_zip);
        m_entryOpen = false;
    }
}
