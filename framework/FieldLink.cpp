/*
 * Moves one field's text between the query and a line edit in both directions. Load fills the
 * edit, Store writes it back, and Restore puts back the value held in m_entered.
 */
#include "framework/FieldLink.h"

#include <QLineEdit>

void TFieldLink::Load(QLineEdit* edit) const {
    TQDQuery* query = DataSet();
    if (!query || !query->Active()) {
        edit->clear();
        return;
    }
    // The length limit applies only to text fields with a positive width.
    if (const TQDField* field = query->FindField(m_field);
        field && field->kind == TFieldKind::Text && field->width > 0) {
        edit->setMaxLength(field->width);
    }
    edit->setText(query->Text(m_field));
}

bool TFieldLink::Store(QLineEdit* edit) {
    TQDQuery* query = DataSet();
    if (!query || !query->IsEditing()) {
        return false;
    }
    // m_storing is true exactly while SetValue runs, and m_invalid records whether the last store
    // was refused.
    m_storing = true;
    const bool ok = query->SetValue(m_field, edit->text());
    m_storing = false;
    m_invalid = !ok;
    return ok;
}

bool TFieldLink::Restore(QLineEdit* edit) {
    TQDQuery* query = DataSet();
    if (edit->isReadOnly() || !query || !query->IsEditing()) {
        return false;
    }
    // After writing, the edit shows the query's own text for the field and selects it for
    // retyping. Read-only edits are refused.
    query->SetValue(m_field, m_entered);
    edit->setText(query->Text(m_field));
    edit->selectAll();
    return true;
}
