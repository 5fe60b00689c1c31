/*
 * Maps each visible place of a list to a row by combining two sources: pages of base rows fetched
 * through the reader, and pinned rows kept sorted by position. RowAt first looks for a pin at the
 * place and hands out an unpacked copy from a small ring of slots. Otherwise it subtracts the pins
 * before the place to get a base index and serves that row from a page cache that evicts the least
 * recently used page, reading the page on a miss. PinBaseRow, AppendPending and RemoveAt change
 * the pins, and when the base shifts they also drop the cached pages and adjust the base count.
 */
#include "data/dataset/RowWindow.h"

#include <algorithm>

namespace {

// Binary search that relies on m_pins staying sorted by position. It returns the first pin at or
// after visible, so its distance from begin is the number of pins strictly before visible.
auto FirstPinAtOrAfter(const QList<TRowWindow::TPin>& pins, int visible) {
    return std::lower_bound(pins.begin(), pins.end(), visible, [](const TRowWindow::TPin& pin, int position) {
        return pin.position < position;
    });
}

}  // namespace

void TRowWindow::Reset() {
    ClearPages();
    m_pins.clear();
    m_baseCount = -1;
}

void TRowWindow::ClearPages() {
    m_pages.clear();
    m_pageUse.clear();
}

// Moves page to the back of the use list and evicts from the front once more than CachedPages
// pages are held. Returning early when page is already last spares the linear removeAll on
// repeated hits to the same page.
void TRowWindow::Touch(int page) {
    if (!m_pageUse.isEmpty() && m_pageUse.last() == page) {
        return;
    }
    m_pageUse.removeAll(page);
    m_pageUse.append(page);
    while (m_pageUse.size() > CachedPages) {
        m_pages.remove(m_pageUse.takeFirst());
    }
}

bool TRowWindow::ReadPage(int page) {
    if (!m_reader) {
        return false;
    }
    std::optional<QVector<TRow>> rows = m_reader(page);
    if (!rows) {
        return false;
    }
    // A short page marks the end of the base. For example, page 3 returning 120 rows gives 3 * 500
    // + 120 = 1620 base rows; a full page leaves the count unknown.
    if (rows->size() < PageSize) {
        m_baseCount = page * PageSize + static_cast<int>(rows->size());
    }
    m_pages.insert(page, std::move(*rows));
    Touch(page);
    return true;
}

int TRowWindow::PinIndexAt(int visible) const {
    auto it = FirstPinAtOrAfter(m_pins, visible);
    return it != m_pins.end() && it->position == visible ? static_cast<int>(it - m_pins.begin()) : -1;
}

int TRowWindow::BaseIndexOf(int visible) const {
    // With pins at 2 and 5, visible 6 has two pins before it, so its base index is 4. A visible
    // place that is itself a pin never gets here from RowAt.
    return visible - static_cast<int>(FirstPinAtOrAfter(m_pins, visible) - m_pins.begin());
}

const TRow* TRowWindow::RowAt(int visible) {
    if (visible < 0) {
        return nullptr;
    }
    const int pin = PinIndexAt(visible);
    if (pin >= 0) {
        const quint64 serial = m_pins[pin].serial;
        // Copies are matched by serial. SetPinRow gives a changed row a new serial, so an outdated
        // copy never matches.
        for (const TUnpacked& unpacked : m_unpacked) {
            if (unpacked.serial == serial) {
                return &unpacked.row;
            }
        }
        // On a miss the slots are overwritten round-robin, so a pointer returned by an earlier
        // RowAt may now show another row.
        TUnpacked& slot = m_unpacked[m_nextUnpacked];
        m_nextUnpacked = (m_nextUnpacked + 1) % UnpackedRows;
        slot.serial = serial;
        slot.row = m_pins[pin].row.Unpacked();
        return &slot.row;
    }
    const int base = BaseIndexOf(visible);
    if (m_baseCount >= 0 && base >= m_baseCount) {
        return nullptr;
    }
    const int page = base / PageSize;
    auto it = m_pages.find(page);
    if (it == m_pages.end()) {
        if (!ReadPage(page)) {
            return nullptr;
        }
        // Looked up again because ReadPage inserted the page into the hash.
        it = m_pages.find(page);
    } else {
        Touch(page);
    }
    const int offset = base % PageSize;
    // A place inside a short last page but past its rows yields nullptr.
    return offset < it->size() ? &it->at(offset) : nullptr;
}

int TRowWindow::KnownCount() const {
    // With a base count of 1620 and 3 pins this gives 1623; it stays -1 while the base count is
    // unknown.
    return m_baseCount < 0 ? -1 : m_baseCount + static_cast<int>(m_pins.size());
}

bool TRowWindow::AnyWritten() const {
    return std::any_of(m_pins.begin(), m_pins.end(), [](const TPin& pin) { return !pin.pending; });
}

int TRowWindow::AppendPending(int position, const TRow& row) {
    m_pins.append(TPin{position, TPackedRow(row), true, NextSerial()});
    return static_cast<int>(m_pins.size()) - 1;
}

void TRowWindow::SetPinRow(int index, const TRow& row) {
    TPin& pin = m_pins[index];
    pin.row = TPackedRow(row);
    pin.serial = NextSerial();
}

void TRowWindow::PinBaseRow(int position, const TRow& row) {
    // Inserting at the lower bound keeps pins sorted. The row leaves the base, so every base row
    // after it moves up one: the cached pages no longer line up and the known count drops by one.
    m_pins.insert(FirstPinAtOrAfter(m_pins, position), TPin{position, TPackedRow(row), false, NextSerial()});
    ClearPages();
    if (m_baseCount >= 0) {
        --m_baseCount;
    }
}

// Removing a pin leaves the base untouched, while removing a base row shifts it the same way
// PinBaseRow does. In both cases every pin after the place moves up one.
void TRowWindow::RemoveAt(int position) {
    const int pin = PinIndexAt(position);
    if (pin >= 0) {
        m_pins.removeAt(pin);
    } else {
        ClearPages();
        if (m_baseCount >= 0) {
            --m_baseCount;
        }
    }
    for (TPin& other : m_pins) {
        if (other.position > position) {
            --other.position;
        }
    }
}
