/*
 * Reads named streams out of a compound document held in memory. Open parses the header, then
 * gathers the places of the allocation table from the header and from any chain of further places,
 * and loads that table. It then reads the directory and, when there is one, the small-sector table
 * and the root entry's stream, which holds the small streams. ReadStream may be called only after
 * a successful Open; it looks a name up in the directory and joins the stream's sectors through
 * Chain, from whichever table the stream's size selects. m_file is a view, so the bytes given to
 * Open must stay alive while streams are read.
 */
#include "data/formats/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include <QStringList>
#include <QtEndian>

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr qsizetype kHeaderSize = 512;
constexpr qsizetype kEntrySize = 128;
constexpr int kHeaderDifat = 109;

quint16 U16(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

quint32 U32(QByteArrayView bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

}  // namespace

bool TCompoundFile::HasSignature(QByteArrayView file) {
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    return file.size() >= 8 && std::memcmp(file.data(), signature, 8) == 0;
}

bool TCompoundFile::Open(QByteArrayView file) {
    m_file = file;
    if (file.size() < kHeaderSize || !HasSignature(file)) {
        return false;
    }
    // Shift 9 means 512-byte sectors and 12 means 4096-byte ones; small sectors must be at least
    // 64 bytes and smaller than a sector.
    m_sectorShift = U16(file, 30);
    m_miniShift = U16(file, 32);
    if ((m_sectorShift != 9 && m_sectorShift != 12) || m_miniShift < 6 || m_miniShift >= m_sectorShift) {
        return false;
    }
    // Sector n starts at (n + 1) * sectorSize. Example with 512-byte sectors: a 1536-byte file
    // holds sectors 0 and 1, since (1536 - 1) / 512 = 2, while a 1537-byte file counts a third
    // sector of one byte.
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    // Sectors follow a header of one sector's length; a last sector cut
    // short still counts, its missing bytes read as refused below.
    const qint64 sectors = (file.size() - 1) / sectorSize;
    const quint32 fatSectors = U32(file, 44);
    const quint32 directoryStart = U32(file, 48);
    m_miniCutoff = U32(file, 56);
    const quint32 miniFatStart = U32(file, 60);
    const quint32 miniFatSectors = U32(file, 64);
    quint32 difatSector = U32(file, 68);
    // A table count of zero, or one above the sectors present, is refused before any place is
    // read.
    if (fatSectors == 0 || fatSectors > sectors) {
        return false;
    }
    // Where the allocation table lies: 109 places in the header, the rest in
    // a chain of sectors whose last entry names the next.
    std::vector<quint32> fatPlaces;
    fatPlaces.reserve(fatSectors);
    for (int i = 0; i < kHeaderDifat && fatPlaces.size() < fatSectors; ++i) {
        fatPlaces.push_back(U32(file, 76 + 4 * i));
    }
    // Each sector of further places holds sectorSize / 4 - 1 places (127 for 512-byte sectors),
    // and its last word names the next such sector; difatRead caps the steps at the sector count,
    // so a looping chain ends in refusal.
    const qint64 perDifat = sectorSize / 4 - 1;
    qint64 difatRead = 0;
    while (fatPlaces.size() < fatSectors) {
        if (difatSector >= sectors || ++difatRead > sectors) {
            return false;
        }
        const qint64 at = (qint64(difatSector) + 1) * sectorSize;
        if (at + sectorSize > file.size()) {
            return false;
        }
        for (qint64 i = 0; i < perDifat && fatPlaces.size() < fatSectors; ++i) {
            fatPlaces.push_back(U32(file, at + 4 * i));
        }
        difatSector = U32(file, at + 4 * perDifat);
    }
    // Each table sector is read whole, sectorSize / 4 entries, so m_fat can hold more entries than
    // the file has sectors; Chain bounds its use by both.
    m_fat.clear();
    m_fat.reserve(static_cast<size_t>(fatSectors * (sectorSize / 4)));
    for (const quint32 place : fatPlaces) {
        const qint64 at = (qint64(place) + 1) * sectorSize;
        if (place >= sectors || at + sectorSize > file.size()) {
            return false;
        }
        for (qint64 i = 0; i < sectorSize / 4; ++i) {
            m_fat.push_back(U32(file, at + 4 * i));
        }
    }
    // The directory's length is known only from its chain.
    if (!Chain(m_fat, directoryStart, -1, m_sectorShift, file, sectorSize, &m_directory) ||
        m_directory.size() < kEntrySize) {
        return false;
    }
    m_miniFat.clear();
    m_miniStream.clear();
    // With no small table, m_miniFat stays empty, and Chain then refuses any non-empty stream
    // below the cutoff.
    if (miniFatSectors > 0 && miniFatStart != kEndOfChain) {
        QByteArray table;
        if (miniFatSectors > sectors || !Chain(m_fat, miniFatStart, qint64(miniFatSectors) * sectorSize,
                                               m_sectorShift, file, sectorSize, &table)) {
            return false;
        }
        // The table's bytes become 32-bit entries; a tail shorter than four bytes is dropped.
        m_miniFat.resize(static_cast<size_t>(table.size() / 4));
        for (size_t i = 0; i < m_miniFat.size(); ++i) {
            m_miniFat[i] = U32(table, static_cast<qsizetype>(4 * i));
        }
        // The small streams live in the root entry's own stream.
        const quint32 rootStart = U32(m_directory, 116);
        const qint64 rootSize = U32(m_directory, 120);
        if (rootSize > 0 &&
            !Chain(m_fat, rootStart, rootSize, m_sectorShift, file, sectorSize, &m_miniStream)) {
            return false;
        }
    }
    return true;
}

bool TCompoundFile::Chain(const std::vector<quint32>& table, quint32 first, qint64 size, int shift,
                          QByteArrayView area, qint64 areaOffset, QByteArray* out) const {
    out->clear();
    const qint64 sectorSize = qint64(1) << shift;
    // Sectors the table describes and the area holds.
    const qint64 limit = std::min<qint64>(static_cast<qint64>(table.size()), (area.size() / sectorSize) + 1);
    // A requested size larger than limit sectors can never be met, so it is refused before any
    // sector is read.
    if (size > limit * sectorSize) {
        return false;
    }
    if (size >= 0) {
        out->reserve(size);
    }
    // A sector met a second time means the chain runs in a circle.
    std::vector<bool> visited(static_cast<size_t>(limit), false);
    quint32 sector = first;
    // A negative size follows the chain to its end mark, as for the directory, whose length is
    // unknown. Otherwise reading stops once size bytes are joined, whatever the table names next,
    // so a size of 0 reads nothing and succeeds.
    while (size < 0 ? sector != kEndOfChain : out->size() < size) {
        if (sector >= limit || visited[sector]) {
            return false;
        }
        visited[sector] = true;
        // For the file, areaOffset is one sector, which skips the header; in the small-stream area
        // it is 0.
        const qint64 at = areaOffset + qint64(sector) * sectorSize;
        if (at < 0 || at >= area.size()) {
            return false;
        }
        // The file's last sector may be cut short where the stream ends.
        const qint64 wanted = size < 0 ? sectorSize : std::min(sectorSize, size - out->size());
        // Example: a 700-byte stream in 512-byte sectors takes 512 bytes and then 188, so its
        // second sector may be the file's last and only 188 bytes long.
        if (area.size() - at < wanted) {
            return false;
        }
        out->append(area.data() + at, wanted);
        sector = table[sector];
    }
    return true;
}

bool TCompoundFile::ReadStream(const QStringList& names, QByteArray* stream) const {
    // The names in the order given: the first is preferred where a file
    // holds two of them.
    for (const QString& wanted : names) {
        // The directory is scanned in 128-byte entries; only entries of type 2, the kind Container
        // writes for its stream, with an even name length of 2 to 64 bytes are considered.
        for (qsizetype at = 0; at + kEntrySize <= m_directory.size(); at += kEntrySize) {
            const QByteArrayView entry(m_directory.data() + at, kEntrySize);
            const quint8 type = static_cast<quint8>(entry[66]);
            const quint16 nameBytes = U16(entry, 64);
            if (type != 2 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0) {
                continue;
            }
            QString name;
            // The length counts the terminating zero, so one UTF-16 unit fewer is read: 10 bytes
            // give 4 characters.
            for (int i = 0; i + 1 < nameBytes / 2; ++i) {
                name.append(QChar(U16(entry, 2 * i)));
            }
            if (name.compare(wanted, Qt::CaseInsensitive) != 0) {
                continue;
            }
            const quint32 start = U32(entry, 116);
            const qint64 size = U32(entry, 120);
            // Streams below the cutoff are read from the small-stream area with the small table.
            // The first entry with a matching name decides: a broken chain fails the call, and no
            // later entry is tried.
            if (size < m_miniCutoff) {
                return Chain(m_miniFat, start, size, m_miniShift, m_miniStream, 0, stream);
            }
            return Chain(m_fat, start, size, m_sectorShift, m_file, qint64(1) << m_sectorShift, stream);
        }
    }
    return false;
}
