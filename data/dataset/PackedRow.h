#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVector>

using TRow = QVector<QVariant>;

// A row kept in one block of bytes instead of a value object per column:
// a list that files tens of thousands of rows keeps every one of them where
// the user saw it, and a row of mostly empty columns then costs a few hundred
// bytes instead of more than a kilobyte. Every value comes back as it went
// in, of the same type (a null text stays null, an empty one empty).
class TPackedRow {
public:
    TPackedRow() = default;
    explicit TPackedRow(const TRow& row);

    TRow Unpacked() const;
    // One column without unpacking the others; an invalid value past the end.
    QVariant Value(int column) const;
    int Size() const { return m_columns; }
    qsizetype ByteSize() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
    int m_columns = 0;
};
