#include "framework/QueryActions.h"

#include <QStringList>
#include <QWidget>

#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "framework/DataAware.h"
#include "framework/QDBaseForm.h"
#include "framework/RightsBlock.h"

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

// A row another desk saved or deleted meanwhile is not shown as a plain
// refusal: it is kept aside for OfferReload, and Settle shows nothing.
TQueryResult WithoutStale(const TQueryResult& result, TQueryResult& stale) {
    if (!result.Stale) {
        return result;
    }
    stale = result;
    return TQueryResult::Declined();
}

// The user chooses between the edit in the window, which stays as typed,
// and the row as the other desk left it.
void OfferReload(TQDQuery& query, const TQueryResult& stale, QWidget* form) {
    if (Question(stale.Message + QStringLiteral("\n\n是否放弃本窗口中的修改,重新读取该记录"), form)) {
        query.Reload();
    }
}

// A window's rights are read again as it adds, changes or deletes a row: a
// right taken away at another desk meanwhile applies without a new start.
// A window that never had the right keeps its buttons off already, and what
// it does on its own (a pop-up editor its opener started) stays as it was.
bool StillAllowed(QWidget* form) {
    auto* block = dynamic_cast<TQDRightsBlock*>(form);
    QString function;
    if (!block || !block->Rights[AddRight] || block->StillHolds(AddRight, form, &function)) {
        return true;
    }
    Information(QStringLiteral("您没有在程序\"%1\"中的权限").arg(function), form);
    return false;
}

void Prepare(TQDQuery& query) {
    TDM::Today();
    TQDBaseForm::PrepareQuery(query);
}

}  // namespace

void Present(TQDQuery& query, const TQueryResult& result, QObject* owner) {
    if (result.Outcome != TQueryOutcome::Refused) {
        return;
    }
    if (!result.Collected && !result.Message.isEmpty()) {
        if (result.Kind == TMessageKind::Error) {
            Error(result.Message, owner);
        } else {
            Information(result.Message, owner);
        }
    }
    if (!result.Field.isEmpty() && query.View()) {
        query.View()->FocusField(result.Field);
    }
}

TQueryResult Settle(TQDQuery& query, const std::function<TQueryResult()>& action, QObject* owner) {
    QStringList answered;
    for (;;) {
        const TQueryResult result = action();
        if (result.Outcome == TQueryOutcome::Question) {
            // A question that comes back after its yes would be asked forever.
            if (answered.contains(result.Confirmation)) {
                return TQueryResult::Declined();
            }
            answered.append(result.Confirmation);
            if (!Question(result.Message, owner)) {
                return TQueryResult::Declined();
            }
            query.Confirm(result);
            continue;
        }
        Present(query, result, owner);
        return result;
    }
}

namespace TQueryActions {

TQueryResult Add(TQDQuery& query, QWidget* form) {
    if (!StillAllowed(form)) {
        return TQueryResult::Declined();
    }
    Prepare(query);
    const TQueryResult result = Settle(
        query, [&query] { return query.Insert(); }, form);
    if (result.Ok()) {
        FocusActiveControl(query, form);
    }
    return result;
}

TQueryResult Edit(TQDQuery& query, QWidget* form) {
    if (!StillAllowed(form)) {
        return TQueryResult::Declined();
    }
    Prepare(query);
    const TQueryResult result = Settle(
        query, [&query] { return query.Edit(); }, form);
    if (result.Ok()) {
        FocusActiveControl(query, form);
    }
    return result;
}

TQueryResult Save(TQDQuery& query, QWidget* form) {
    // The edit stays in the window: it can be copied or given up.
    if (!StillAllowed(form)) {
        return TQueryResult::Declined();
    }
    TQueryResult stale;
    const TQueryResult result = Settle(
        query, [&query, &stale] { return WithoutStale(query.Save(), stale); }, form);
    if (stale.Stale) {
        OfferReload(query, stale, form);
        return stale;
    }
    // Saved under another number than the one shown (another desk took it).
    if (result.Ok() && !result.Message.isEmpty()) {
        Information(result.Message, form);
    }
    return result;
}

TQueryResult Delete(TQDQuery& query, QWidget* form) {
    if (!StillAllowed(form)) {
        return TQueryResult::Declined();
    }
    TQueryResult stale;
    const TQueryResult result = Settle(
        query, [&query, &stale] { return WithoutStale(query.Delete(), stale); }, form);
    if (stale.Stale) {
        OfferReload(query, stale, form);
        return stale;
    }
    return result;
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
