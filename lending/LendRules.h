#pragma once

#include <QColor>
#include <QDate>

#include "data/dataset/QueryRules.h"
#include "data/engine/ReadResult.h"

class TQDQuery;

// The lendings of volumes: what the lending register and the lending query
// hand their lists, the state of a lending row and its colours, and the
// overdue reminder at start.
class TLendRules {
public:
    enum class TState { Returned, OutNoDueDate, OutDue, Overdue };

    // The state for the colours of the register and the query: due today
    // already counts as overdue here (the reminder counts from tomorrow on).
    static TState StateOf(const QString& returnDate, const QString& limitDate, const QDate& today);
    // The background and text of a row in its state; the selected row keeps
    // its highlight and only takes the text colour. Invalid: the normal ones.
    static void Colours(TState state, bool selected, QColor& background, QColor& text);

    // The fills (the lending date of today, the year number when automatic
    // numbering is on), the stamps and the check of the lending number.
    static TRuleSet Rules(bool autoNumbering);
    static TFieldsDataArray Columns();
    static void Configure(TQDQuery& list, bool autoNumbering);
    static QString ListStatement(const QString& volumeId);

    // The overdue lendings of today: the condition, their number, and the question.
    static QString OverdueCondition(const QDate& today);
    static TRead<int> OverdueCount(const QDate& today);
    static QString OverdueQuestion(const QDate& today, int count);
    static QString OverdueCaption(const QDate& today);
};
