#pragma once

#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/QueryResult.h"
#include "framework/QueryActions.h"

// Deletes the list's current row after its cascade (a volume's or an item's
// dependants) has run inside the cascade's savepoint: the row's failure rolls
// the cascade back, and stored files go only once everything has committed.
template <class TCascade>
bool DeleteRowWithCascade(TCascade& cascade, TQDQuery& list, QObject* owner) {
    if (!cascade.Run()) {
        Information(cascade.Message(), owner);
        return false;
    }
    const TQueryResult deleted = list.Delete(TDeleteMode::NoDeleteConfirm);
    if (!deleted) {
        // The row's dependants stay as they were.
        cascade.Rollback();
        Present(list, deleted, owner);
        return false;
    }
    if (!cascade.Commit()) {
        Information(cascade.Message(), owner);
        return false;
    }
    return true;
}
