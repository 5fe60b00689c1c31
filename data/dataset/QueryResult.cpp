#include "data/dataset/QueryResult.h"

#include <QStringList>

#include "data/dataset/QDQuery.h"

TQueryResult TQueryResult::Refused(const QString& message, const QString& field, TMessageKind kind) {
    TQueryResult result;
    result.Outcome = TQueryOutcome::Refused;
    result.Message = message;
    result.Field = field;
    result.Kind = kind;
    return result;
}

TQueryResult TQueryResult::Question(const QString& question, const QString& confirmation) {
    TQueryResult result;
    result.Outcome = TQueryOutcome::Question;
    result.Message = question;
    result.Confirmation = confirmation;
    return result;
}

TQueryResult TQueryResult::Declined() {
    TQueryResult result;
    result.Outcome = TQueryOutcome::Declined;
    return result;
}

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

bool TQDQueryView::SaveBeforeMoving(TQDQuery& query) {
    return Settle(query, [&query] { return query.Save(); }).Ok();
}
