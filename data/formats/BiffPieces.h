#pragma once

#include <algorithm>
#include <vector>

#include <QByteArrayView>
#include <QString>
#include <QtEndian>

// A record's body and the bodies of the CONTINUE records after it, read as
// one. Text split between them carries a fresh flag byte at the start of
// the next part telling whether the rest is one byte or two a character.
class TBiffPieces {
public:
    explicit TBiffPieces(QByteArrayView first) { m_parts.push_back(first); }
    void Add(QByteArrayView part) { m_parts.push_back(part); }
    bool AtEnd() { return !NextNonEmpty(); }
    bool Byte(quint8* value) {
        if (!NextNonEmpty()) {
            return false;
        }
        *value = static_cast<quint8>(m_parts[m_part][m_at++]);
        return true;
    }
    bool Word(quint16* value) {
        quint8 low = 0, high = 0;
        if (!Byte(&low) || !Byte(&high)) {
            return false;
        }
        *value = static_cast<quint16>(low | (high << 8));
        return true;
    }
    bool Long(quint32* value) {
        quint16 low = 0, high = 0;
        if (!Word(&low) || !Word(&high)) {
            return false;
        }
        *value = low | (quint32(high) << 16);
        return true;
    }
    bool Skip(qint64 count) {
        while (count > 0) {
            if (!NextNonEmpty()) {
                return false;
            }
            const qint64 step = std::min<qint64>(count, m_parts[m_part].size() - m_at);
            m_at += step;
            count -= step;
        }
        return true;
    }
    // `count` characters, one byte each (the low half of UTF-16) or two.
    bool Chars(qint64 count, bool wide, QString* text) {
        text->reserve(text->size() + count);
        while (count > 0) {
            if (m_part >= m_parts.size()) {
                return false;
            }
            if (m_at >= m_parts[m_part].size()) {
                if (++m_part >= m_parts.size() || m_parts[m_part].isEmpty()) {
                    return false;
                }
                wide = (m_parts[m_part][0] & 1) != 0;
                m_at = 1;
                continue;
            }
            const QByteArrayView part = m_parts[m_part];
            const qint64 width = wide ? 2 : 1;
            const qint64 step = std::min<qint64>(count, (part.size() - m_at) / width);
            if (step == 0) {
                // Half a character before the break.
                return false;
            }
            for (qint64 i = 0; i < step; ++i) {
                const qsizetype at = m_at + i * width;
                text->append(wide ? QChar(qFromLittleEndian<quint16>(part.data() + at))
                                  : QChar(static_cast<char16_t>(static_cast<quint8>(part[at]))));
            }
            m_at += step * width;
            count -= step;
        }
        return true;
    }

private:
    bool NextNonEmpty() {
        while (m_part < m_parts.size() && m_at >= m_parts[m_part].size()) {
            ++m_part;
            m_at = 0;
        }
        return m_part < m_parts.size();
    }

    std::vector<QByteArrayView> m_parts;
    size_t m_part = 0;
    qsizetype m_at = 0;
};
