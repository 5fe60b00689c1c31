/*
 * Builds the result records that dataset operations return. Each factory starts from a default
 * Done result and sets only the outcome and the fields that outcome uses, so Collected and Stale
 * stay false.
 */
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

// Declined carries no message, because the user has already answered and the window has nothing to
// show.
TQueryResult TQueryResult::Declined() {
    TQueryResult result;
    result.Outcome = TQueryOutcome::Declined;
    return result;
}

// Without a window to ask, a save that asks a question does not go through.
bool TQDQueryView::SaveBeforeMoving(TQDQuery& query) {
    return query.Save().Ok();
}
