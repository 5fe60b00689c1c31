#pragma once

#include <utility>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "data/dataset/QueryRules.h"

class TQDQuery;

// Who added a row and when, who changed it last and when: the four columns a
// stamped table carries. A dataset whose rules say Stamped fills them itself
// from the signed-on user and the clock; code that writes rows by statement
// takes the columns and values from here.
class TAuditStamps {
public:
    using TValues = QList<std::pair<QString, QVariant>>;

    static QString CreatorColumn() { return QStringLiteral("CREATE_NAME"); }
    static QString CreatedColumn() { return QStringLiteral("CREATE_DATE"); }
    static QString EditorColumn() { return QStringLiteral("EDIT_NAME"); }
    static QString EditedColumn() { return QStringLiteral("EDIT_DATE"); }
    // All four, in the order lists show them.
    static QStringList Columns();

    // Column and value for a row added now by the signed-on user.
    static TValues ForInsert();
    // Column and value for a row changed now by the signed-on user.
    static TValues ForUpdate();

    // The four as list columns ("建档人员", "建档日期", "修改人员", "修改日期").
    static TFieldsDataArray ListColumns();

    // Fills the stamps of a new or changed row in the dataset, those of its
    // columns it has.
    static void StampInsert(TQDQuery& query);
    static void StampUpdate(TQDQuery& query);

    // For datasets that still carry the stamps as plain value rules: those
    // rules take the values of this moment.
    static void RefreshValueRules(TQDQuery& query);
};
