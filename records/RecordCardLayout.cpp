/*
 * Computes where a record card's editors and labels go, from field-definition rows and without any
 * widget. The constructor lists every possible editor, all out of sight except the record key, and
 * 21 labels. Layout binds the editor each definition picks and moves it to the slot its order
 * names; Tidy then hides empty labels, widens text editors over empty neighbours and lifts the
 * note row. ReadDefinitions supplies the rows from a field table.
 */
#include "records/RecordCardLayout.h"

#include <QRegularExpression>
#include <QtSql/QSqlQuery>

#include "data/QDFun.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"

TRecordCardLayout::TRecordCardLayout(const QString& prefix, bool intake)
    : m_prefix(prefix), m_intake(intake) {
    // The record key is the only editor placed from the start, in slot 1 with tab order 1; it is
    // bound only when a definition names it.
    m_editors.append({prefix + QStringLiteral("ARCHIVE_ID"), TKind::Plain, 63, 10, 135, 1, false});
    m_editors.append({prefix + QStringLiteral("ARCHIVE_NAME"), TKind::Plain});
    if (!intake) {
        m_editors.append({prefix + QStringLiteral("ARCHIVE_NAME"), TKind::Drop});
    }
    for (int i = 1; i <= 12; ++i) {
        m_editors.append({prefix + QStringLiteral("TEXT_FIELD%1").arg(i), TKind::Plain});
        m_editors.append({prefix + QStringLiteral("TEXT_FIELD%1").arg(i), TKind::Drop});
    }
    for (int i = 1; i <= 4; ++i) {
        m_editors.append({prefix + QStringLiteral("DATE_FIELD%1").arg(i), TKind::Date});
    }
    for (int i = 1; i <= 6; ++i) {
        m_editors.append({prefix + QStringLiteral("NUMBER_FIELD%1").arg(i), TKind::Number});
    }
    m_editors.append({prefix + QStringLiteral("TEXT_NOTE"), TKind::Plain, 63, OutOfSight, 738, 0, false});
    for (int slot = 1; slot <= NoteSlot; ++slot) {
        // A label's design top is 4 pixels below its slot's row; the note label sits at 114, 4
        // below the note row's 110.
        const int top = slot == NoteSlot ? 114 : SlotTop(slot) + 4;
        m_labels.append({Undefined, LabelRightEdge(slot), top, true});
    }
}

// Slots run left to right in rows of 4; rows 3 and 4 (slots 13 to 20) use slightly different right
// edges. Slot 14 is column 1, row 3, edge 262; the note label takes column 0 of the upper set, 61.
int TRecordCardLayout::LabelRightEdge(int slot) {
    const int column = slot == NoteSlot ? 0 : (slot - 1) % 4;
    const int row = slot == NoteSlot ? 0 : (slot - 1) / 4;
    static const int upper[4] = {61, 262, 463, 664};
    static const int lower[4] = {60, 262, 462, 663};
    return row >= 3 ? lower[column] : upper[column];
}

TRecordCardLayout::TEditor* TRecordCardLayout::FindEditor(const QString& column, TKind kind) {
    for (TEditor& editor : m_editors) {
        if (editor.kind == kind && editor.column.compare(column, Qt::CaseInsensitive) == 0)
            return &editor;
    }
    return nullptr;
}

const TRecordCardLayout::TEditor* TRecordCardLayout::Find(const QString& column, TKind kind) const {
    return const_cast<TRecordCardLayout*>(this)->FindEditor(column, kind);
}

const TRecordCardLayout::TEditor* TRecordCardLayout::BoundEditor(const QString& column) const {
    for (const TEditor& editor : m_editors) {
        if (editor.bound && editor.column.compare(column, Qt::CaseInsensitive) == 0)
            return &editor;
    }
    return nullptr;
}

// The prefix is matched ignoring case and stripped by its length; the rest must be ARCHIVE_NAME or
// TEXT_FIELD1 to TEXT_FIELD12, so TEXT_FIELD13 and TEXT_NOTE are not text columns.
bool TRecordCardLayout::IsTextColumn(const QString& column) const {
    static const QRegularExpression text(QStringLiteral("^TEXT_FIELD([1-9]|1[0-2])$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString bare = column.mid(m_prefix.size());
    return column.startsWith(m_prefix, Qt::CaseInsensitive) &&
           (bare.compare(QLatin1String("ARCHIVE_NAME"), Qt::CaseInsensitive) == 0 ||
            text.match(bare).hasMatch());
}

// "D" on DATE_FIELD1-4 gives the date editor, "DT" on a text column the drop editor, "T" on a text
// column the plain one and "T" on NUMBER_FIELD1-6 the number editor; other pairs give null. For a
// text column the unchosen editor comes back through twin so Layout can hide it, even when, as for
// the intake card's name, no drop editor exists.
TRecordCardLayout::TEditor* TRecordCardLayout::Pick(const TCardDefinition& definition, TEditor** twin) {
    *twin = nullptr;
    const QString& column = definition.fieldName;
    const QString bare = column.mid(m_prefix.size());
    static const QRegularExpression date(QStringLiteral("^DATE_FIELD[1-4]$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral("^NUMBER_FIELD[1-6]$"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (!column.startsWith(m_prefix, Qt::CaseInsensitive)) {
        return nullptr;
    }
    if (definition.findType == QLatin1String("D") && date.match(bare).hasMatch()) {
        return FindEditor(column, TKind::Date);
    }
    if (IsTextColumn(column) && definition.findType == QLatin1String("DT")) {
        *twin = FindEditor(column, TKind::Plain);
        return FindEditor(column, TKind::Drop);  // none for the intake editor's name
    }
    if (IsTextColumn(column) && definition.findType == QLatin1String("T")) {
        *twin = FindEditor(column, TKind::Drop);
        return FindEditor(column, TKind::Plain);
    }
    if (definition.findType == QLatin1String("T") && number.match(bare).hasMatch()) {
        return FindEditor(column, TKind::Number);
    }
    return nullptr;
}

// Orders 2 to 20 choose the slot; the record key always takes slot 1 and the note the row under
// the grid, whatever their order.
void TRecordCardLayout::Layout(const QList<TCardDefinition>& definitions) {
    const QString id = m_prefix + QStringLiteral("ARCHIVE_ID");
    const QString note = m_prefix + QStringLiteral("TEXT_NOTE");
    for (const TCardDefinition& definition : definitions) {
        if (definition.fieldName.compare(id, Qt::CaseInsensitive) == 0) {
            m_labels[0].caption = definition.displayName;
            TEditor* editor = FindEditor(id, TKind::Plain);
            editor->bound = true;
            editor->tabOrder = 1;
        }
        if (definition.fieldName.compare(note, Qt::CaseInsensitive) == 0) {
            m_labels[NoteSlot - 1].caption = definition.displayName;
            TEditor* editor = FindEditor(note, TKind::Plain);
            editor->bound = true;
            editor->tabOrder = 21;
            editor->left = 63;
            editor->top = 110;
        }
        TEditor* twin = nullptr;
        TEditor* editor = Pick(definition, &twin);
        if (twin) {
            twin->top = OutOfSight;
        }
        if (!editor) {
            continue;
        }
        editor->bound = true;
        // A picked editor whose order lies outside 2 to 20 is still bound but keeps its place, out
        // of sight by default, with no tab order or caption.
        const int slot = definition.order;
        if (slot >= 2 && slot <= 20) {
            editor->left = SlotLeft(slot);
            editor->top = SlotTop(slot);
            editor->tabOrder = slot;
            m_labels[slot - 1].caption = definition.displayName;
            if (IsTextColumn(definition.fieldName)) {
                // Stores the editor's index plus one, so zero marks a slot without a text editor;
                // Tidy widens only these.
                m_textSlot[slot] = static_cast<int>(editor - m_editors.data()) + 1;
            }
        }
    }
    Tidy();
}

bool TRecordCardLayout::RowEmpty(int row) const {
    for (int column = 0; column < 4; ++column) {
        if (!IsEmptySlot(row * 4 + column + 1))
            return false;
    }
    return true;
}

void TRecordCardLayout::Tidy() {
    // Labels of empty slots, the note row's included, are hidden; slot 1's label stays visible
    // even when undefined.
    for (int slot = 2; slot <= NoteSlot; ++slot) {
        if (IsEmptySlot(slot))
            m_labels[slot - 1].visible = false;
    }
    if (IsEmptySlot(2)) {
        FindEditor(m_prefix + QStringLiteral("ARCHIVE_ID"), TKind::Plain)->width = 336;
    }
    // A text editor spans the empty slots to its right up to the row's end, stopping at the first
    // filled one: slot 5 with 6 and 7 empty and 8 filled gets 135 + 201 × 2 = 537 pixels.
    for (int slot = 2; slot <= 20; ++slot) {
        if (!m_textSlot[slot])
            continue;
        const int column = (slot - 1) % 4;
        int cells = 0;
        for (int next = slot + 1; next <= slot + (3 - column) && IsEmptySlot(next); ++next)
            ++cells;
        m_editors[m_textSlot[slot] - 1].width = 135 + 201 * cells;
    }
    TLabel& noteLabel = m_labels[NoteSlot - 1];
    TEditor* noteEditor = FindEditor(m_prefix + QStringLiteral("TEXT_NOTE"), TKind::Plain);
    const bool captioned = noteLabel.caption != Undefined;
    auto move = [&](int labelTop, int editorTop) {
        noteLabel.top = labelTop;
        noteEditor->top = editorTop;
    };
    // Only a captioned note moves, and only upward; the first branch that holds, checked from the
    // bottom row up, wins. With row 3 filled and row 4 empty the editor goes to 90, row 4's line,
    // its label to 94; with rows 1 and 2 both empty it goes to row 1's line at 30.
    if (captioned && RowEmpty(4) && !RowEmpty(3) && noteLabel.top > 94) {
        move(94, 90);
    } else if (captioned && RowEmpty(3) && !RowEmpty(2) && noteLabel.top > 74) {
        move(74, 70);
    } else if (captioned && RowEmpty(2) && !RowEmpty(1) && noteLabel.top > 54) {
        move(54, 50);
    } else if (captioned && RowEmpty(1) && RowEmpty(2)) {
        move(34, 30);
    }
}

// Rows come in FIELD_ORDER order, each order parsed from text and truncated to an int; a failed
// read leaves the list empty or ending at the failure.
QList<TCardDefinition> TRecordCardLayout::ReadDefinitions(const QString& table) {
    QList<TCardDefinition> definitions;
    // A card whose definitions cannot be read shows no fields; the record's
    // own read of the same database says what is wrong.
    TRead<QSqlQuery> rows = ReadQuery(
        QStringLiteral("SELECT FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_ORDER, FIELD_FIND_TYPE FROM ") + table +
        OrderClause(QStringLiteral("FIELD_ORDER")));
    while (rows && rows->next()) {
        definitions.append({rows->value(0).toString(), rows->value(1).toString(),
                            static_cast<int>(ParseNumber(rows->value(2).toString())),
                            rows->value(3).toString()});
    }
    return definitions;
}
