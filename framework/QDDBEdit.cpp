/*
 * Keeps data-aware controls in step with their dataset and binds the plain edit to a column.
 * FollowDataSet points the query's row, state, reset and field signals at LoadFromField, so Bind
 * runs it after the link knows its source. The edit writes each typed change back through
 * StoreToField, and Escape restores the value remembered on focus-in.
 */
#include "framework/QDDBEdit.h"

#include <QKeyEvent>

void FollowDataSet(QObject* control, TQDDataAware* aware, const TFieldLink& link) {
    TQDQuery* query = link.DataSet();
    if (!query) {
        // A link without a dataset gets no connections, so the control loads only when Bind calls
        // LoadFromField.
        return;
    }
    QObject::connect(query, &TQDQuery::CurrentChanged, control, [aware] { aware->LoadFromField(); });
    QObject::connect(query, &TQDQuery::StateChanged, control, [aware] { aware->LoadFromField(); });
    QObject::connect(query, &TQDQuery::RowsReset, control, [aware] { aware->LoadFromField(); });
    QObject::connect(query, &TQDQuery::FieldChanged, control, [aware, &link](const QString& field) {
        // A change that this link's own store causes is ignored, so the edit is not reloaded while
        // it is being typed in.
        if (!link.IsStoring() && field.compare(link.Field(), Qt::CaseInsensitive) == 0)
            aware->LoadFromField();
    });
}

TQDDBEdit::TQDDBEdit(QWidget* parent) : TQDEdit(parent) {
    setReadOnly(true);
    connect(this, &QLineEdit::textEdited, this, [this] { StoreToField(); });
}

void TQDDBEdit::Bind(TQDDataSource* source, const QString& field) {
    m_link.Bind(source, field);
    FollowDataSet(this, this, m_link);
    LoadFromField();
}

void TQDDBEdit::focusInEvent(QFocusEvent* event) {
    m_link.Remember();
    TQDEdit::focusInEvent(event);
}

void TQDDBEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && m_link.Restore(this)) {
        return;
    }
    TQDEdit::keyPressEvent(event);
}
