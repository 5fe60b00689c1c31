/*
 * Implements the record panel: a grid of record buttons with a key map onto them, and record
 * actions that become guarded calls to TQueryActions on the current dataset, with the form as
 * owner of every message. Navigable gates edit, delete and moves; Navigation also shows
 * EmptyMessage when there is no row. History builds the row's key from the table's key columns and
 * shows its past versions. On restore it puts the row in edit, writes the chosen values into the
 * columns the dataset has, and saves.
 */
#include "framework/RecordPanel.h"

#include <algorithm>

#include <QGridLayout>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "data/engine/History.h"
#include "data/history/HistoryLog.h"
#include "framework/DataAware.h"
#include "framework/HistoryForm.h"
#include "framework/QueryActions.h"

// m_ds is built with the form as its constructor argument, and the panel itself is a QObject child
// of the form.
TRecordPanel::TRecordPanel(QWidget* form) : QObject(form), m_form(form), m_ds(new TQDDataSource(form)) {
    m_ds->ActiveColor = true;
}

TRecordPanel::~TRecordPanel() {
    // The buttons' grid belongs to the window once the window lays it out; a
    // grid it never took is the panel's to free.
    if (m_rows && !m_rows->parent()) {
        delete m_rows;
    }
}

// The grid is created on the first button, so Rows() is null until then. Each button is recorded
// three ways: by name for Button(), in m_order for CompactButtons, and under its role in the data
// source. With autoDefault off, a focused button does not become the dialog's default for Enter.
QPushButton* TRecordPanel::AddButton(const char* name, const QString& caption, bool enabled,
                                     TQDDataSource::TButton role, int row, int column, int key) {
    if (!m_rows) {
        m_rows = new QGridLayout;
    }
    auto* button = new QPushButton(caption, m_form);
    button->setObjectName(QLatin1String(name));
    button->setEnabled(enabled);
    button->setAutoDefault(false);
    m_buttons.insert(QLatin1String(name), button);
    m_order.append(button);
    m_ds->SetButton(role, button);
    m_rows->addWidget(button, row, column);
    // Key 0 means no key. A later button given the same key takes it over in m_keys.
    if (key != 0) {
        m_keys.insert(key, QLatin1String(name));
    }
    return button;
}

// Returns true for any mapped key, even when its button is off, hidden or gone, so the key counts
// as consumed.
bool TRecordPanel::PressKey(int key) {
    if (!m_keys.contains(key)) {
        return false;
    }
    QPushButton* button = Button(m_keys.value(key));
    // A key acts only through a button the window shows.
    if (button && button->isEnabled() && !button->isHidden()) {
        button->click();
    }
    return true;
}

// Does nothing when no button is hidden. Otherwise every button is pulled out of the grid, and the
// visible ones are put back in order, row by row. Example: with columns 4 and the second of five
// buttons hidden, the rest land at (0,0), (0,1), (0,2) and (1,0). columns must be above 0.
void TRecordPanel::CompactButtons(int columns) {
    if (std::none_of(m_order.begin(), m_order.end(), [](QPushButton* b) { return b->isHidden(); })) {
        return;
    }
    for (QPushButton* button : m_order) {
        m_rows->removeWidget(button);
    }
    int place = 0;
    for (QPushButton* button : m_order) {
        if (!button->isHidden()) {
            m_rows->addWidget(button, place / columns, place % columns);
            ++place;
        }
    }
}

// Add checks only for an open dataset, not for a current row, so an empty list can still take a
// new one.
bool TRecordPanel::Add() {
    if (!m_dataSet || !m_dataSet->Active()) {
        return false;
    }
    return TQueryActions::Add(*m_dataSet, m_form).Ok();
}

bool TRecordPanel::Edit() {
    if (!Navigable()) {
        return false;
    }
    return TQueryActions::Edit(*m_dataSet, m_form).Ok();
}

void TRecordPanel::Delete() {
    if (Navigable()) {
        TQueryActions::Delete(*m_dataSet, m_form);
    }
}

void TRecordPanel::StoreFocused(QWidget* park) {
    if (auto* aware = dynamic_cast<TQDDataAware*>(m_form->focusWidget())) {
        aware->StoreToField();
    }
    if (park) {
        park->setFocus();
    }
}

// Save runs only while the dataset is editing; otherwise nothing is sent.
void TRecordPanel::Save() {
    if (m_dataSet && m_dataSet->IsEditing()) {
        TQueryActions::Save(*m_dataSet, m_form);
    }
}

void TRecordPanel::History(bool mayRestore) {
    if (!Navigation()) {
        return;
    }
    const QString table = m_dataSet->TableName();
    if (!THistory::IsRecorded(table)) {
        Information(QStringLiteral("这个窗口的资料没有历史记录"), m_form);
        return;
    }
    if (m_dataSet->IsEditing()) {
        Information(QStringLiteral("请先保存或取消正在编辑的记录，再查看历史记录"), m_form);
        return;
    }
    // The key is the row's values in the table's key columns, in their order. If the dataset lacks
    // any key column, the history cannot be matched, so the no-history message is shown.
    QStringList key;
    for (const QString& column : THistory::KeyColumns(table)) {
        if (!m_dataSet->HasField(column)) {
            Information(QStringLiteral("这个窗口的资料没有历史记录"), m_form);
            return;
        }
        key << m_dataSet->Text(column);
    }
    // The caption prefers the id and name columns that are present and not empty, joined by
    // spaces. Without any of them it falls back to the key values joined by " / ": key values 7
    // and 3 give "7 / 3".
    QStringList named;
    for (const char* column : {"ARCHIVE_ID", "DETAIL_ARCHIVE_ID", "ARCHIVE_NAME", "DETAIL_ARCHIVE_NAME"}) {
        if (m_dataSet->HasField(QLatin1String(column)) && !m_dataSet->Text(QLatin1String(column)).isEmpty()) {
            named << m_dataSet->Text(QLatin1String(column));
        }
    }
    const QString caption =
        THistoryLog::TableName(table) + QStringLiteral("：") +
        (named.isEmpty() ? key.join(QStringLiteral(" / ")) : named.join(QLatin1Char(' ')));
    // The lambda captures a plain pointer copied from the QPointer and tests it for null on each
    // call, falling back to the bare column name.
    TQDQuery* dataSet = m_dataSet;
    const auto label = [dataSet](const QString& column) {
        return dataSet && dataSet->HasField(column) ? dataSet->DisplayLabel(column) : column;
    };
    QMap<QString, QVariant> version;
    // The restore goes on only when Show returns true, with version as the column values to write
    // back.
    if (!THistoryForm::Show(table, THistoryLog::RecordKey(key), caption, label, mayRestore, m_form,
                            &version)) {
        return;
    }
    // The old values go back as an edit of the row: what no longer fits (a
    // number taken since) is refused with the rule's own message, and the
    // row stays in edit for the user to change or cancel.
    if (!TQueryActions::Edit(*m_dataSet, m_form).Ok()) {
        return;
    }
    // Columns of the old version that the dataset no longer has are skipped.
    for (auto it = version.cbegin(); it != version.cend(); ++it) {
        if (m_dataSet->HasField(it.key())) {
            m_dataSet->SetValue(it.key(), *it);
        }
    }
    TQueryActions::Save(*m_dataSet, m_form);
}

void TRecordPanel::Cancel() {
    if (m_dataSet) {
        m_dataSet->Cancel();
    }
}

// Navigable, plus telling the user why not when EmptyMessage is set. An empty EmptyMessage keeps
// the refusal silent.
bool TRecordPanel::Navigation() {
    if (Navigable()) {
        return true;
    }
    if (!EmptyMessage.isEmpty()) {
        Information(EmptyMessage, m_form);
    }
    return false;
}

void TRecordPanel::First() {
    if (Navigation()) {
        m_dataSet->First();
    }
}

void TRecordPanel::Last() {
    if (Navigation()) {
        m_dataSet->Last();
    }
}

void TRecordPanel::Prior() {
    if (!Navigation()) {
        return;
    }
    // RecNo at or below 0 counts as the first row, so Prior shows a message there instead of
    // moving.
    if (m_dataSet->RecNo() <= 0) {
        Information(QStringLiteral("已到第一个纪录"), m_form);
        return;
    }
    m_dataSet->Prior();
}

void TRecordPanel::Next() {
    if (!Navigation()) {
        return;
    }
    // The end is found by trying: if Next leaves RecNo unchanged, the last row was already
    // current.
    const int before = m_dataSet->RecNo();
    m_dataSet->Next();
    if (m_dataSet->RecNo() == before) {
        Information(QStringLiteral("已到最后一个纪录"), m_form);
    }
}

bool TRecordPanel::Confirmable() {
    if (!Navigable()) {
        Information(QStringLiteral("必须选择一个记录"), m_form);
        return false;
    }
    return true;
}

// Refuses (true) only while the dataset is editing. Without a dataset, closing is allowed.
bool TRecordPanel::RefuseClose(const QString& refusal) {
    if (!m_dataSet || !m_dataSet->IsEditing()) {
        return false;
    }
    Information(refusal, m_form);
    return true;
}

bool TRecordPanel::SaveBeforeMoving(TQDQuery& query) {
    // As the save button: a number taken by another desk meanwhile is told.
    return TQueryActions::Save(query, m_form).Ok();
}
