/*
 * Packs a row of QVariant columns into one QByteArray and reads it back. The constructor writes
 * each column as a tag byte plus that tag's payload into a per-thread scratch vector, then copies
 * the used bytes into the row once. A row whose columns are all invalid keeps no bytes. Unpacked
 * decodes every column in turn. Value skips the columns before the one asked for without building
 * their values, so reading column n walks over the n columns before it.
 */
#include "data/dataset/PackedRow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QDataStream>
#include <QIODevice>

namespace {

// What follows each column's tag byte.
enum TTag : char {
    Invalid,     // nothing
    NullOfType,  // the type's number, four bytes
    NullText,    // nothing: a text that holds no string
    Latin1Text,  // length, one byte a character
    Utf16Text,   // length, two bytes a character
    Integer,     // eight bytes
    Real,        // eight bytes
    Truth,       // one byte
    Other        // length, the value as the data stream writes it
};

// Rows are packed as they are written, one for every filed row: into a
// growing buffer first, and copied once.
using TBuffer = std::vector<char>;

// Low seven bits first, with the high bit set while more bytes follow. For example, 300 is written
// as 0xAC (44 with the high bit) and then 0x02 (300 >> 7). Any length under 128 takes one byte,
// and a 32-bit length takes at most five.
void PutLength(TBuffer& bytes, quint32 length) {
    // Seven bits a byte: nearly every text is shorter than 128.
    while (length >= 0x80) {
        bytes.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    bytes.push_back(static_cast<char>(length));
}

// Reverses PutLength by OR-ing in seven bits per byte at rising shifts until a byte has no high
// bit: 0xAC, 0x02 gives 44 | (2 << 7) = 300. It leaves `at` just past the last byte it read and
// has no end bound, so it relies on bytes that Put wrote.
quint32 TakeLength(const char*& at) {
    quint32 length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        length |= static_cast<quint32>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) {
            return length;
        }
    }
}

// Appends the value's bytes in the machine's own byte order and type size, so they read back
// correctly only on a machine that matches both.
template <typename T>
void PutPlain(TBuffer& bytes, T value) {
    const char* raw = reinterpret_cast<const char*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

// Copies with memcpy rather than casting the pointer, because a position inside the buffer carries
// no alignment for T.
template <typename T>
T TakePlain(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// True when every character's code point is at most 0xFF, so the text fits one byte per character.
// An empty text counts as Latin-1.
bool IsLatin1(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) {
            return false;
        }
    }
    return true;
}

// The order of the checks matters. An invalid variant comes first, then any null variant, which
// records only its type id. Only after that come the type-specific encodings. Anything other than
// string, long long, double and bool goes through QDataStream.
void Put(TBuffer& bytes, const QVariant& value) {
    if (value.typeId() == QMetaType::UnknownType) {
        bytes.push_back(Invalid);
        return;
    }
    // An empty column of a number type is null without being no value.
    if (value.isNull()) {
        bytes.push_back(NullOfType);
        PutPlain(bytes, static_cast<qint32>(value.typeId()));
        return;
    }
    switch (value.typeId()) {
        // A null QString gets its own tag so it reads back null. Other text costs one byte per
        // character when Latin-1 fits: "abc" becomes the tag, a length byte of 3, and 'a','b','c',
        // five bytes in all.
        case QMetaType::QString: {
            const QString& text = *static_cast<const QString*>(value.constData());
            if (text.isNull()) {
                bytes.push_back(NullText);
            } else if (IsLatin1(text)) {
                bytes.push_back(Latin1Text);
                PutLength(bytes, static_cast<quint32>(text.size()));
                for (const QChar c : text) {
                    bytes.push_back(static_cast<char>(c.unicode()));
                }
            } else {
                bytes.push_back(Utf16Text);
                // The length counts UTF-16 code units, not bytes. The units are copied raw, two
                // bytes each.
                PutLength(bytes, static_cast<quint32>(text.size()));
                const char* raw = reinterpret_cast<const char*>(text.utf16());
                bytes.insert(bytes.end(), raw, raw + text.size() * 2);
            }
            return;
        }
        case QMetaType::LongLong:
            bytes.push_back(Integer);
            PutPlain(bytes, value.toLongLong());
            return;
        case QMetaType::Double:
            bytes.push_back(Real);
            PutPlain(bytes, value.toDouble());
            return;
        case QMetaType::Bool:
            bytes.push_back(Truth);
            bytes.push_back(static_cast<char>(value.toBool()));
            return;
        default: {
            // The stream's output includes the variant's type. The byte count in front of it lets
            // Take skip the value without decoding it.
            QByteArray streamed;
            QDataStream stream(&streamed, QIODevice::WriteOnly);
            stream << value;
            bytes.push_back(Other);
            PutLength(bytes, static_cast<quint32>(streamed.size()));
            bytes.insert(bytes.end(), streamed.constBegin(), streamed.constEnd());
            return;
        }
    }
}

// The value at `at`, which moves past it; without `wanted` it is only skipped.
QVariant Take(const char*& at, bool wanted) {
    // The tag decides how many bytes follow. Every case moves `at` past its payload whether or not
    // the value is wanted, so skipping and reading use up the same bytes.
    const auto tag = static_cast<TTag>(*at++);
    switch (tag) {
        case Invalid:
            return {};
        case NullOfType:
            // Rebuilds a null variant of the recorded type id.
            return QVariant(QMetaType(TakePlain<qint32>(at)));
        case NullText:
            return QVariant(QString());
        case Latin1Text: {
            const quint32 length = TakeLength(at);
            const char* text = at;
            at += length;
            // A non-null empty text stays non-null.
            return wanted ? QVariant(length == 0 ? QString(QLatin1String(""))
                                                 : QString::fromLatin1(text, static_cast<qsizetype>(length)))
                          : QVariant();
        }
        case Utf16Text: {
            const quint32 length = TakeLength(at);
            const char* text = at;
            at += 2 * static_cast<qsizetype>(length);
            if (!wanted) {
                return {};
            }
            // Allocated uninitialised, then filled with the copied code units, mirroring the raw
            // write in Put.
            QString value(static_cast<qsizetype>(length), Qt::Uninitialized);
            std::memcpy(value.data(), text, 2 * static_cast<size_t>(length));
            return QVariant(value);
        }
        case Integer:
            return QVariant(static_cast<qlonglong>(TakePlain<qint64>(at)));
        case Real:
            return QVariant(TakePlain<double>(at));
        case Truth:
            return QVariant(*at++ != 0);
        case Other: {
            const quint32 length = TakeLength(at);
            // fromRawData wraps the packed bytes without copying them. The stream reads them only
            // during this call.
            const QByteArray streamed = QByteArray::fromRawData(at, static_cast<qsizetype>(length));
            at += length;
            QVariant value;
            if (wanted) {
                QDataStream stream(streamed);
                stream >> value;
            }
            return value;
        }
    }
    // Reached only for a tag outside the enum. It returns an invalid value.
    return {};
}

}  // namespace

// m_columns is set before the empty-row check, so an all-empty row still reports its width and
// unpacks to that many invalid values.
TPackedRow::TPackedRow(const TRow& row) : m_columns(static_cast<int>(row.size())) {
    // A new row is all empty columns: no bytes at all.
    if (std::all_of(row.begin(), row.end(), [](const QVariant& value) { return !value.isValid(); })) {
        return;
    }
    // One scratch buffer per thread is reused from row to row, so its capacity is kept between
    // rows. It is cleared each time, and m_bytes copies only the bytes written.
    static thread_local TBuffer buffer;
    buffer.clear();
    for (const QVariant& value : row) {
        Put(buffer, value);
    }
    m_bytes = QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

TRow TPackedRow::Unpacked() const {
    // No bytes means every column was invalid, so the result is that many default QVariants.
    if (m_bytes.isEmpty()) {
        return TRow(m_columns);
    }
    TRow row;
    row.reserve(m_columns);
    const char* at = m_bytes.constData();
    for (int i = 0; i < m_columns; ++i) {
        row.append(Take(at, true));
    }
    return row;
}

QVariant TPackedRow::Value(int column) const {
    // Out-of-range columns and rows with no bytes both answer with an invalid value. For column 2,
    // the loop below skips columns 0 and 1 and then decodes column 2.
    if (column < 0 || column >= m_columns || m_bytes.isEmpty()) {
        return {};
    }
    const char* at = m_bytes.constData();
    for (int i = 0; i < column; ++i) {
        Take(at, false);
    }
    return Take(at, true);
}
