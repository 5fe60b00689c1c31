#pragma once

#include "data/dataset/RowWindow.h"

// The row being inserted or edited: the values as the user changes them and
// the values the row had when editing began (what :OLD_ parameters and the
// "changed?" tests of the checks compare against).
class TEditBuffer {
public:
    // Editing an existing row; pin is its pin index in the window, or -1.
    void BeginEdit(const TRow& row, int pin);
    // A new, empty row of the given width, pinned at pin; current is the row
    // the list stood on before, to go back to when the insert is cancelled.
    void BeginInsert(int columns, int pin, int current);
    void Clear();

    bool IsActive() const { return m_active; }
    bool IsDirty() const;

    const TRow& Values() const { return m_values; }
    const TRow& Old() const { return m_old; }
    QVariant Value(int column) const { return m_values.value(column); }
    QVariant OldValue(int column) const { return m_old.value(column); }
    void SetValue(int column, const QVariant& value);

    int Pin() const { return m_pin; }
    void SetPin(int pin) { m_pin = pin; }
    int CurrentBeforeInsert() const { return m_currentBeforeInsert; }

private:
    bool m_active = false;
    TRow m_values;
    TRow m_old;
    int m_pin = -1;
    int m_currentBeforeInsert = -1;
};
