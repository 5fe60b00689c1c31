#pragma once

#include <array>

#include <QByteArray>
#include <QString>

// The check sum of a table's rows: the SHA-256 of each row's values in
// their portable form, added up modulo 2^256. A sum does not depend on the
// order the rows are read in, which the two editions need not share (the
// server orders texts by its database's encoding, and a table without a
// key has no order at all), and a row that is there twice counts twice.
class TTableChecksum {
public:
    void AddRow(const QByteArray& row);

    qint64 Rows() const { return m_rows; }
    // The sum in hexadecimal, 64 digits.
    QString Hex() const;

    bool operator==(const TTableChecksum& other) const = default;

private:
    std::array<unsigned char, 32> m_sum{};
    qint64 m_rows = 0;
};
