#pragma once

#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The streams of a compound document, the container Excel 97-2003 keeps its
// workbook in. Every sector number, chain and size read from the file is
// checked against the bytes really there, so a damaged or hostile file is
// refused, never followed out of bounds or round a loop.
class TCompoundFile {
public:
    // Takes the whole file; false when it is no compound document or its
    // header or allocation tables are damaged.
    bool Open(QByteArrayView file);
    // The first stream with one of the names (compared without regard to
    // case), whole; false when none is there or its chain is broken.
    bool ReadStream(const QStringList& names, QByteArray* stream) const;

    static bool HasSignature(QByteArrayView file);

private:
    // The chain of sectors from `first` in `table`, joined; false on a
    // broken or looping chain or one shorter than `size`.
    bool Chain(const std::vector<quint32>& table, quint32 first, qint64 size, int shift, QByteArrayView area,
               qint64 areaOffset, QByteArray* out) const;

    QByteArrayView m_file;
    int m_sectorShift = 9;
    int m_miniShift = 6;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_directory;
    QByteArray m_miniStream;
};
