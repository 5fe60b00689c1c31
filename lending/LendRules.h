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

    // The statement of the lending query: lendings with their volumes, a
    // search and a type condition (either may be empty) and an order.
    static QString QueryStatement(const QString& searchCondition, const QString& typeCondition,
                                  const QString& order);
    // The four orders the lending query offers, 1-based; anything else: none.
    static QString QueryOrder(int choice);
    // Their captions, in the same order.
    static QStringList QueryOrderCaptions();
    // The columns of the lending query, and the status it searches by
    // ("已归还" or "未归还"), which no column carries.
    static TFieldsDataArray QueryColumns();
    static const QString Returned;
    static const QString Out;
    static QString StatusCondition(bool returned);
    // A search condition no lending meets.
    static const QString NoLendingCondition;

    // The overdue lendings of today: the condition, their number, and the question.
    static QString OverdueCondition(const QDate& today);
    static TRead<int> OverdueCount(const QDate& today);
    static QString OverdueQuestion(const QDate& today, int count);
    static QString OverdueCaption(const QDate& today);
};
