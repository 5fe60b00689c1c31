/*
 * Holds the row twice, one copy to change and one as it stood, along with its pin index and the
 * row to go back to after a cancelled insert. BeginEdit or BeginInsert fills it, SetValue changes
 * only the working copy, and Clear empties it.
 */
#include "data/dataset/EditBuffer.h"

void TEditBuffer::BeginEdit(const TRow& row, int pin) {
    m_active = true;
    m_values = row;
    m_old = row;
    m_pin = pin;
    // An edit has no row to go back to, so the insert's return point is reset.
    m_currentBeforeInsert = -1;
}

void TEditBuffer::BeginInsert(int columns, int pin, int current) {
    m_active = true;
    m_values = TRow(columns);
    m_old = TRow(columns);
    m_pin = pin;
    m_currentBeforeInsert = current;
}

void TEditBuffer::Clear() {
    m_active = false;
    m_values.clear();
    m_old.clear();
    // m_currentBeforeInsert is left as it was, so it can still be read after Clear.
    m_pin = -1;
}

bool TEditBuffer::IsDirty() const {
    if (!m_active) {
        return false;
    }
    for (int i = 0; i < m_values.size(); ++i) {
        const QVariant& now = m_values.at(i);
        const QVariant& before = m_old.value(i);
        // Values are compared by nullness and text, so int 5 and string "5" count as unchanged,
        // while null and empty text differ.
        if (now.isNull() != before.isNull() || now.toString() != before.toString()) {
            return true;
        }
    }
    return false;
}

void TEditBuffer::SetValue(int column, const QVariant& value) {
    // A column out of range is ignored.
    if (column >= 0 && column < m_values.size()) {
        m_values[column] = value;
    }
}
