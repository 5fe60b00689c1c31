#pragma once

#include <QPair>

#include "data/dataset/QueryRules.h"

// The statement and the field lists of the item query: every item joined
// with its volume (items as A, volumes as B), narrowed by a search
// condition and by a type with its sub-types.
class TItemQuery {
public:
    static const QString Base;
    // Matches nothing: what the list shows when no search was made.
    static const QString NoRows;

    // No node selected: no volume; the root: every type; a type: it and its
    // sub-types.
    static QString TypeCondition(bool nodeSelected, const QString& typeId);
    // Base, then the search condition and the type condition joined with
    // AND where present, then the order clause.
    static QString Statement(const QString& searchCondition, const QString& typeCondition,
                             const QString& order);

    // The item definitions on alias A with their footers ("合计", count,
    // sums), the audit stamps, then the hidden keys and the volume's type.
    static TFieldsDataArray ItemFields();
    // The volume definitions on alias B, no footers, the audit stamps and the
    // hidden keys.
    static TFieldsDataArray VolumeFields();
};
