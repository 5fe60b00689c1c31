#include "framework/QueryActions.h"

#include <QWidget>

#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "framework/DataAware.h"
#include "framework/QDBaseForm.h"

namespace {

// A new or edited row starts in the control the window names.
void FocusActiveControl(TQDQuery& query, QWidget* form) {
    if (query.Silent || query.ActiveControl.isEmpty() || !form) {
        return;
    }
    if (auto* control = form->findChild<QWidget*>(query.ActiveControl)) {
        control->setFocus();
    }
}

void Prepare(TQDQuery& query) {
    TDM::Today();
    TQDBaseForm::PrepareQuery(query);
}

}  // namespace

namespace TQueryActions {

TQueryResult Add(TQDQuery& query, QWidget* form) {
    Prepare(query);
    const TQueryResult result = Settle(
        query, [&query] { return query.Insert(); }, form);
    if (result.Ok()) {
        FocusActiveControl(query, form);
    }
    return result;
}

TQueryResult Edit(TQDQuery& query, QWidget* form) {
    Prepare(query);
    const TQueryResult result = Settle(
        query, [&query] { return query.Edit(); }, form);
    if (result.Ok()) {
        FocusActiveControl(query, form);
    }
    return result;
}

TQueryResult Save(TQDQuery& query, QWidget* form) {
    return Settle(
        query, [&query] { return query.Save(); }, form);
}

TQueryResult Delete(TQDQuery& query, QWidget* form) {
    return Settle(
        query, [&query] { return query.Delete(); }, form);
}

TQueryResult Open(TQDQuery& query, QWidget* form) {
    return Settle(
        query, [&query] { return query.Open(); }, form);
}

void FocusField(QWidget* form, const QString& field) {
    if (!form || field.isEmpty()) {
        return;
    }
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (auto* aware = dynamic_cast<TQDDataAware*>(widget);
            aware && aware->DataField().compare(field, Qt::CaseInsensitive) == 0 && widget->isEnabled()) {
            widget->setFocus();
            return;
        }
    }
}

}  // namespace TQueryActions
