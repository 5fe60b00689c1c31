#pragma once

#include <functional>

#include <QPair>

#include "data/NumberingScope.h"
#include "data/dataset/QueryRules.h"

class TQDQuery;

// What the volume register hands its list and the volume editor: the insert
// and edit fills, the duplicate checks and the columns, built from the
// volume field definitions.
class TVolumeRegisterRules {
public:
    // The complete rules for volumes counted and checked within scope, for a
    // volume of the given type (empty: no type yet, nothing scoped), new or
    // edited. A repeated number of a new volume that the system numbers gets
    // the next free number; an edited volume's number never changes by itself.
    static TRuleSet Rules(TNumberingScope scope, const QString& typeId, bool autoNumbering, bool newRow);
    // The same for a volume added or corrected in staging: its key starts
    // with "B", and its number is counted over the staged and the registered
    // volumes, since a staged volume leaves staging once it is filed.
    static TRuleSet StagingRules(TNumberingScope scope, const QString& typeId, bool autoNumbering,
                                 bool newRow);

    // Time-stamp key, and the per-year archive number when
    // the system numbers volumes itself.
    static TInsertDataArray InsertData(bool autoNumbering);
    // The archive number (unless numbers are not checked at all), every text
    // column defined as not repeatable (the user may save anyway), the key.
    static TCheckDataArray CheckData(bool autoNumbering, TNumberingScope scope);
    // The type name first, the defined columns in their order, the stamps,
    // then the hidden key and type id.
    static TFieldsDataArray Columns();
    // A volume needs its number and its name, whether typed or filed from the
    // intake: the message for the first of them that is empty in the row
    // (field: the column), or nothing.
    static QString MissingValue(const std::function<QString(const QString&)>& text, QString* field = nullptr);
    // Display names and columns of the definitions offered for sorting.
    static QList<QPair<QString, QString>> SortCandidates();

    // The list's table, update statements, texts for the running numbers and
    // the unscoped rules.
    static void Configure(TQDQuery& list, bool autoNumbering, TNumberingScope scope);
};
