/*
 * Builds a record card's widgets once and places them from a TRecordCardLayout. The constructor
 * makes 21 labels and one editor per layout editor, keyed by column and kind. Apply runs the
 * layout over the field definitions, sizes the rows from the editors' size hints, then places and
 * binds the editors, chains the tab order and puts each label on its field's line. Date and drop
 * editors open a calendar or a value list, and these write back only while the bound query is
 * editing.
 */
#include "records/RecordCard.h"

#include <algorithm>

#include <QLabel>

#include "data/QDGlobal.h"
#include "framework/LookupValueForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBComboEdit.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"
#include "framework/SelectDateForm.h"
#include "records/SelectEditForm.h"

using TKind = TRecordCardLayout::TKind;

namespace {
// Joins the upper-cased column with the kind's number, so a text column's plain and drop editors
// get separate entries and lookups ignore the column's case.
QString EditorKey(const QString& column, TKind kind) {
    return column.toUpper() + QLatin1Char('#') + QString::number(int(kind));
}
}  // namespace

TRecordCard::TRecordCard(const QString& prefix, bool intake, int height, QWidget* parent)
    : QWidget(parent), m_prefix(prefix), m_layout(prefix, intake) {
    setObjectName(QStringLiteral("RecordCard"));
    m_designHeight = height;
    // The width is fixed at 807; the height given is only a minimum, which Apply may raise to fit
    // the placed rows.
    setFixedSize(807, height);
    QFont font(QStringLiteral("宋体"));
    font.setPointSize(9);
    for (int slot = 1; slot <= TRecordCardLayout::NoteSlot; ++slot) {
        auto* label = new QLabel(TRecordCardLayout::Undefined, this);
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labels.append(label);
    }
    for (const TRecordCardLayout::TEditor& editor : m_layout.Editors()) {
        QWidget* widget = nullptr;
        if (editor.kind == TKind::Drop || editor.kind == TKind::Date) {
            auto* drop = new TQDDBComboEdit(this);
            drop->SetEditType(editor.kind == TKind::Date ? TEditTypes::etDate : TEditTypes::etString);
            widget = drop;
        } else {
            auto* plain = new TQDDBEdit(this);
            if (editor.kind == TKind::Number) {
                plain->SetEditType(TEditTypes::etFloat);
                plain->setMaxLength(12);
            }
            widget = plain;
        }
        widget->setObjectName(QStringLiteral("Card_") + editor.column +
                              (editor.kind == TKind::Drop ? QStringLiteral("_Drop") : QString()));
        widget->setFocusPolicy(Qt::NoFocus);  // not reachable until bound
        m_editors.insert(EditorKey(editor.column, editor.kind), widget);
    }
}

// Maps a design top on the 20-pixel grid starting at 10 onto rows of the measured height plus 4,
// keeping any offset inside the row. With a row height of 24, design top 50 is row 2 and becomes
// 10 + 2 × 28 = 66; design top 114 is row 5 with offset 4, giving 10 + 5 × 28 + 4 = 154. Tops at
// or past OutOfSight pass unchanged.
int TRecordCard::RowTop(int designTop) const {
    if (designTop >= TRecordCardLayout::OutOfSight) {
        return designTop;
    }
    constexpr int first = 10, step = 20;
    const int rows = (designTop - first) / step;
    return first + rows * (m_rowHeight + 4) + (designTop - first - rows * step);
}

QWidget* TRecordCard::Editor(const QString& column, TKind kind) const {
    return m_editors.value(EditorKey(column, kind));
}

QList<TCardDefinition> TRecordCard::ReadDefinitions(const QString& table) {
    return TRecordCardLayout::ReadDefinitions(table);
}

// Runs the layout first and sets m_rowHeight before anything is placed, because RowTop reads it;
// every editor the layout lists was created by the constructor, so the lookups here find one.
void TRecordCard::Apply(const QList<TCardDefinition>& definitions, TQDDataSource* source) {
    m_source = source;
    m_layout.Layout(definitions);
    QHash<QString, QString> labels;
    for (const TCardDefinition& definition : definitions)
        labels.insert(definition.fieldName.toUpper(), definition.displayName);
    QList<std::pair<int, QWidget*>> order;
    // Rows are at least 20 pixels, the design step, and grow to the tallest editor's hint so none
    // is clipped.
    m_rowHeight = 20;
    for (const TRecordCardLayout::TEditor& editor : m_layout.Editors()) {
        m_rowHeight = std::max(m_rowHeight, Editor(editor.column, editor.kind)->sizeHint().height());
    }
    int bottom = 0;
    for (const TRecordCardLayout::TEditor& editor : m_layout.Editors()) {
        QWidget* widget = Editor(editor.column, editor.kind);
        widget->setGeometry(editor.left, RowTop(editor.top), editor.width, m_rowHeight);
        // Editors parked at OutOfSight still get geometry there but do not stretch the card.
        if (editor.top < TRecordCardLayout::OutOfSight)
            bottom = std::max(bottom, widget->geometry().bottom());
        if (!editor.bound)
            continue;
        if (auto* drop = qobject_cast<TQDDBComboEdit*>(widget)) {
            drop->Bind(source, editor.column);
            const QString column = editor.column;
            if (editor.kind == TKind::Date) {
                drop->OnButtonClick = [this, drop, column] { PickDate(drop, column); };
                // Enter in a blank date opens the calendar.
                drop->OnSelect = [this, drop, column](bool& handled) {
                    if (drop->text().trimmed().isEmpty()) {
                        PickDate(drop, column);
                        handled = true;
                    }
                };
            } else {
                // The value list is titled with the field's display name, found by upper-cased
                // column; a column without a definition gives an empty name.
                const QString name = labels.value(column.toUpper());
                drop->OnButtonClick = [this, column, name] { PickValue(column, name); };
                drop->OnSelect = [this, column, name](bool& handled) {
                    PickValue(column, name);
                    handled = true;
                };
            }
        } else if (auto* plain = qobject_cast<TQDDBEdit*>(widget)) {
            plain->Bind(source, editor.column);
        }
        widget->setFocusPolicy(Qt::StrongFocus);
        if (editor.tabOrder > 0)
            order.append({editor.tabOrder, widget});
    }
    // The stable sort keeps layout order among editors with the same tab order; only editors with
    // a positive order join the chain, linked pairwise from the lowest.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1].second, order[i].second);
    for (int slot = 1; slot <= TRecordCardLayout::NoteSlot; ++slot) {
        const TRecordCardLayout::TLabel& place = m_layout.Label(slot);
        QLabel* label = m_labels[slot - 1];
        label->setText(place.caption);
        label->adjustSize();
        // On its field's line (the label's design top is 4 pixels below the
        // row's), with a gap before the field so the two never touch.
        constexpr int gap = 4;
        label->setGeometry(place.rightEdge - gap - label->width(), RowTop(place.top - 4), label->width(),
                           m_rowHeight);
        label->setVisible(place.visible);
        // A label's buddy is the bound editor whose tab order equals its slot, or 21 for the note
        // row.
        for (const TRecordCardLayout::TEditor& editor : m_layout.Editors()) {
            const bool here =
                slot == TRecordCardLayout::NoteSlot ? editor.tabOrder == 21 : editor.tabOrder == slot;
            if (editor.bound && here)
                label->setBuddy(Editor(editor.column, editor.kind));
        }
    }
    // The card ends 10 pixels below its lowest visible editor but never shrinks under its design
    // height.
    setFixedSize(807, std::max(m_designHeight, bottom + 10));
}

// The calendar starts from the editor's current text and QDGlobal::StartDateText; an empty answer
// leaves the field unchanged.
void TRecordCard::PickDate(QWidget* editor, const QString& column) {
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    if (!query || !query->IsEditing()) {
        return;  // the button works only while a record is added or edited
    }
    const QString day =
        SelectDate(static_cast<TQDDBComboEdit*>(editor)->text(), QDGlobal::StartDateText, this);
    if (!day.isEmpty()) {
        query->SetValue(column, day);
    }
}

// The value list reads the column's value table; only an accepted choice is written, and nothing
// opens unless the card's data source has a query that is editing.
void TRecordCard::PickValue(const QString& column, const QString& displayName) {
    TQDQuery* query = m_source ? m_source->DataSet() : nullptr;
    if (!query || !query->IsEditing()) {
        return;
    }
    TSelectEditForm list(column, displayName, TLookupValueForm::ValueTable(column), this);
    if (TModalSeam::Exec(list) == QDialog::Accepted) {
        query->SetValue(column, list.ChosenValue());
    }
}
