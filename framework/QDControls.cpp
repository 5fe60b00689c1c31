/*
 * Data-aware list and combo controls that keep one field of the current row in step with their
 * selection, plus a bevelled panel. Each bound control links to a data source and field through
 * m_link, follows the dataset through FollowDataSet and loads the field at once. LoadFromField
 * sets the control while m_loading is on, so the change signal does not write the value back. The
 * user's changes are stored only while the dataset is editing. The lookup controls show one field
 * of a lookup dataset and store the matching key field.
 */
#include "framework/QDControls.h"

#include <QKeyEvent>
#include <QPainter>

#include "framework/ControlTags.h"
#include "framework/FocusColors.h"
#include "framework/QDDBEdit.h"
#include "framework/UiHelpers.h"

TQDListBox::TQDListBox(QWidget* parent) : QListWidget(parent), m_colors(new TFocusColors(this)) {
    setProperty("Tag", TTag::None);
}

TQDDBComboBox::TQDDBComboBox(QWidget* parent) : QComboBox(parent), m_colors(new TFocusColors(this)) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    SetDataReadOnly(true);
    // Any text change, typed or chosen, goes to the field unless it came from loading.
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading)
            StoreToField();
    });
}

void TQDDBComboBox::Bind(TQDDataSource* source, const QString& field) {
    m_link.Bind(source, field);
    FollowDataSet(this, this, m_link);
    LoadFromField();
}

void TQDDBComboBox::SetListOnly() {
    setEditable(false);
    LoadFromField();
}

void TQDDBComboBox::LoadFromField() {
    TQDQuery* query = m_link.DataSet();
    // A missing or inactive dataset shows empty text.
    const QString value = query && query->Active() ? query->Text(m_link.Field()) : QString();
    m_loading = true;
    // An editable box shows the stored text as it is; a list-only one selects the exact match, or
    // index -1 when there is none.
    if (isEditable()) {
        setEditText(value);
    } else {
        // A stored value that is not in the list shows as nothing chosen.
        setCurrentIndex(findText(value, Qt::MatchExactly));
    }
    m_loading = false;
}

bool TQDDBComboBox::StoreToField() {
    TQDQuery* query = m_link.DataSet();
    // Returns false without a dataset or when it is not editing; otherwise returns the result of
    // SetValue.
    return query && query->IsEditing() && query->SetValue(m_link.Field(), currentText());
}

void TQDDBComboBox::SetDataReadOnly(bool readOnly) {
    if (lineEdit())
        lineEdit()->setReadOnly(readOnly);
    m_readOnlyFlag = readOnly;
    // An open popup is closed, so no entry can be chosen from it once the box is read-only.
    if (readOnly)
        hidePopup();
}

// The choosing keys are the arrows, page keys, Home, End, Space and any printable text. They are
// dropped only when the box is both list-only and read-only.
void TQDDBComboBox::keyPressEvent(QKeyEvent* event) {
    // Arrows and letters choose another entry of a list-only box: not while
    // the row cannot be changed. Tab and the function keys still pass.
    const bool choosing = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown ||
                          event->key() == Qt::Key_Home || event->key() == Qt::Key_End ||
                          event->key() == Qt::Key_Space || !event->text().trimmed().isEmpty();
    if (!isEditable() && m_readOnlyFlag && choosing) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TQDDBComboBox::wheelEvent(QWheelEvent* event) {
    // Scrolling over a read-only list must not change the row's value.
    if (!m_readOnlyFlag)
        QComboBox::wheelEvent(event);
}

TQDDBLookupComboBox::TQDDBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            StoreToField();
    });
}

void TQDDBLookupComboBox::Bind(TQDDataSource* source, const QString& field) {
    m_link.Bind(source, field);
    FollowDataSet(this, this, m_link);
    LoadFromField();
}

void TQDDBLookupComboBox::SetLookup(TQDQuery* list, const QString& keyField, const QString& displayField) {
    m_list = list;
    m_keyField = keyField;
    m_displayField = displayField;
    Fill();
}

namespace {
// The (shown text, key) pairs of a lookup list.
QList<std::pair<QString, QVariant>> LookupEntries(TQDQuery* list, const QString& keyField,
                                                  const QString& displayField) {
    QList<std::pair<QString, QVariant>> entries;
    if (list && list->Active()) {
        const int key = list->FieldIndex(keyField), shown = list->FieldIndex(displayField);
        const int count = list->RecordCount();
        for (int row = 0; row < count; ++row) {
            entries.append({list->RowText(row, shown), list->RowValue(row, key)});
        }
    }
    return entries;
}
}  // namespace

void TQDDBLookupComboBox::Fill() {
    m_loading = true;
    // m_loading stays on while clearing and refilling, because both change the current index and
    // would otherwise write to the field.
    clear();
    for (const auto& [text, key] : LookupEntries(m_list, m_keyField, m_displayField)) {
        addItem(text, key);
    }
    m_loading = false;
    LoadFromField();
}

void TQDDBLookupComboBox::LoadFromField() {
    TQDQuery* query = m_link.DataSet();
    m_loading = true;
    // Selects the item whose data matches the stored value as text. No dataset, an inactive one,
    // or no match leaves nothing selected.
    setCurrentIndex(query && query->Active() ? findData(query->Value(m_link.Field()).toString()) : -1);
    m_loading = false;
}

bool TQDDBLookupComboBox::StoreToField() {
    TQDQuery* query = m_link.DataSet();
    // Stores the key of the chosen item, not its shown text.
    return query && query->IsEditing() && query->SetValue(m_link.Field(), currentData());
}

// Disabled while read-only unless tagged LookupAlwaysWritable.
void TQDDBLookupComboBox::SetDataReadOnly(bool readOnly) {
    // Tag 200 keeps the lookup writable always.
    setEnabled(property("Tag").toInt() == TTag::LookupAlwaysWritable || !readOnly);
}

TQDDBLookupListBox::TQDDBLookupListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (!m_loading)
            StoreToField();
    });
}

void TQDDBLookupListBox::Bind(TQDDataSource* source, const QString& field) {
    m_link.Bind(source, field);
    FollowDataSet(this, this, m_link);
    LoadFromField();
}

void TQDDBLookupListBox::SetLookup(TQDQuery* list, const QString& keyField, const QString& displayField) {
    m_list = list;
    m_keyField = keyField;
    m_displayField = displayField;
    m_loading = true;
    clear();
    for (const auto& [text, key] : LookupEntries(m_list, m_keyField, m_displayField)) {
        auto* item = new QListWidgetItem(text, this);
        item->setData(Qt::UserRole, key);
    }
    m_loading = false;
    LoadFromField();
}

void TQDDBLookupListBox::LoadFromField() {
    TQDQuery* query = m_link.DataSet();
    const QString key = query && query->Active() ? query->Value(m_link.Field()).toString() : QString();
    m_loading = true;
    // The current row is cleared first, so a key missing from the list leaves no row chosen; with
    // duplicate keys, the last matching row wins.
    setCurrentRow(-1);
    for (int row = 0; row < count(); ++row) {
        if (item(row)->data(Qt::UserRole).toString() == key)
            setCurrentRow(row);
    }
    m_loading = false;
}

bool TQDDBLookupListBox::StoreToField() {
    TQDQuery* query = m_link.DataSet();
    const QListWidgetItem* chosen = currentItem();
    // Nothing is stored when no row is chosen.
    return query && query->IsEditing() && chosen &&
           query->SetValue(m_link.Field(), chosen->data(Qt::UserRole));
}

void TQDDBLookupListBox::SetDataReadOnly(bool readOnly) {
    // A read-only list takes no selection unless tagged LookupAlwaysWritable.
    setSelectionMode(property("Tag").toInt() == TTag::LookupAlwaysWritable || !readOnly
                         ? QAbstractItemView::SingleSelection
                         : QAbstractItemView::NoSelection);
}

TQDPanel::TQDPanel(QWidget* parent) : QFrame(parent) {}

void TQDPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FaceColor.isValid())
        painter.fillRect(rect(), FaceColor);
    // The shadow's width is cut off the right and bottom of the frame. Example: a 100 by 50 panel
    // with ShadowWidth 3 gives a frame from (0,0) to (95,45). The shadow strips then cover x 96–98
    // from y 3, and y 46–48 from x 3.
    const QRect frame = rect().adjusted(0, 0, -1 - ShadowWidth, -1 - ShadowWidth);
    if (ShadowWidth > 0) {
        painter.fillRect(QRect(frame.right() + 1, ShadowWidth, ShadowWidth, frame.height()), ShadowColor);
        painter.fillRect(QRect(ShadowWidth, frame.bottom() + 1, frame.width(), ShadowWidth), ShadowColor);
    }
    // Each of the BorderLine rings sits one pixel further in, drawn in Color_High on top and left
    // and Color_Low on bottom and right.
    for (int i = 0; i < BorderLine; ++i) {
        const QRect r = frame.adjusted(i, i, -i, -i);
        painter.setPen(Color_High);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(Color_Low);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
}
