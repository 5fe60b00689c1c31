#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QVariant>
#include <QVector>

#include "data/dataset/PackedRow.h"

// Which row the user sees at each place of a list: rows read page by page
// from the list's statement (the base), and "pinned" rows, written by this
// list since it was opened, that stay where the user saw them until the list
// is read again. A pinned row is no longer part of the base (the statement
// leaves it out), so visible place = base place + pinned rows before it.
//
// No database here: pages come from a reader the dataset hands in, so the
// arithmetic is tested on its own.
class TRowWindow {
public:
    static constexpr int PageSize = 500;
    static constexpr int CachedPages = 24;

    // A pinned row is kept packed: a list that files row after row keeps
    // them all, and only the few on the screen are unpacked.
    struct TPin {
        int position;
        TPackedRow row;
        bool pending = false;  // the row being inserted, not yet written
        quint64 serial = 0;    // changes with the row, for the unpacked copies
    };

    // Reads one page of the base (PageSize rows from page * PageSize); fewer
    // rows mean the end. Nothing when the read failed.
    using TPageReader = std::function<std::optional<QVector<TRow>>(int page)>;
    void SetReader(TPageReader reader) { m_reader = std::move(reader); }

    // Forgets every page, pin and count (a new list).
    void Reset();
    // Forgets the pages only: the base changed underneath.
    void ClearPages();
    bool ReadPage(int page);

    // The row at a visible place; nullptr past the end or when a read failed.
    // The row is the window's: it may change with the next RowAt.
    const TRow* RowAt(int visible);
    int PinIndexAt(int visible) const;
    int BaseIndexOf(int visible) const;

    // Base rows, or -1 while unknown (known once a short page was read or
    // once counted).
    int BaseCount() const { return m_baseCount; }
    void SetBaseCount(int count) { m_baseCount = count; }
    // Visible rows when the base count is known, else -1.
    int KnownCount() const;

    const QList<TPin>& Pins() const { return m_pins; }
    TPin& Pin(int index) { return m_pins[index]; }
    // A pinned row takes the values written to it.
    void SetPinRow(int index, const TRow& row);
    // One column of a pinned row, without unpacking the rest.
    QVariant PinValue(int index, int column) const { return m_pins.at(index).row.Value(column); }
    bool AnyWritten() const;

    // A new row at the end, not yet written; its pin index.
    int AppendPending(int position, const TRow& row);
    // A base row that was written now stays at its place as a pin.
    void PinBaseRow(int position, const TRow& row);
    // Removes the row at a visible place (a pin, or a base row deleted from
    // the database); the rows after it move up.
    void RemoveAt(int position);

private:
    void Touch(int page);
    quint64 NextSerial() { return ++m_serial; }

    TPageReader m_reader;
    int m_baseCount = -1;
    QHash<int, QVector<TRow>> m_pages;
    QList<int> m_pageUse;  // most recently used last
    QList<TPin> m_pins;    // sorted by position
    quint64 m_serial = 0;
    // The pinned rows last asked for, unpacked; enough for a screenful so
    // that painting a grid cell by cell unpacks each row once.
    struct TUnpacked {
        quint64 serial = 0;
        TRow row;
    };
    static constexpr int UnpackedRows = 64;
    TUnpacked m_unpacked[UnpackedRows];
    int m_nextUnpacked = 0;
};
