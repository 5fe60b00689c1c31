/*
 * Folds each row's SHA-256 digest into a 32-byte big-endian running sum and counts the rows, so
 * reading order cannot change the result; Hex prints the sum's bytes as lowercase hexadecimal.
 */
#include "data/engine/TableChecksum.h"

#include <QCryptographicHash>

void TTableChecksum::AddRow(const QByteArray& row) {
    const QByteArray digest = QCryptographicHash::hash(row, QCryptographicHash::Sha256);
    // Big-endian addition, the carry running from the last byte to the first.
    unsigned carry = 0;
    for (int i = static_cast<int>(m_sum.size()) - 1; i >= 0; --i) {
        const unsigned total = m_sum[i] + static_cast<unsigned char>(digest[i]) + carry;
        m_sum[i] = static_cast<unsigned char>(total & 0xFF);
        // For example, 0xFF + 0x02 with no carry gives 0x101: 0x01 is stored and 1 carries left; a
        // carry out of byte 0 is dropped, so the sum wraps modulo 2^256.
        carry = total >> 8;
    }
    ++m_rows;
}

QString TTableChecksum::Hex() const {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(m_sum.data()), static_cast<qsizetype>(m_sum.size()))
            .toHex());
}
