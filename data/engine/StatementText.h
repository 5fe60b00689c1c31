#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// A list's statement is read for two purposes: its rows in their order, and
// the count and sums of its footers. Each reads a form of its own. The count
// goes without the order, which does not change a total but keeps the engine
// from folding the statement into the count (it would sort every row first).
// A part that only helps the count (an index look-up that would make the
// first rows slower) is marked, and the rows go without it.
class TStatementText {
public:
    // Marks text that the count and sums read but the rows do not. The text
    // must not change which rows the statement gives, only how fast.
    static QString CountOnly(const QString& text);
    // The statement for reading rows: without its count-only parts.
    static QString ForRows(const QString& statement);
    // The statement for a count and sums: without its closing order, unless a
    // LIMIT makes the order choose the rows.
    static QString ForCount(const QString& statement);

    // A statement's closing order apart from the rest, for a statement that
    // is wrapped in another one: the order of a wrapped statement does not
    // promise the order of the rows around it, so it has to go outside.
    // Nothing when there is no closing order, a LIMIT makes the order choose
    // the rows, or a term is more than a plain list of terms.
    struct TOrderSplit {
        QString body;
        QStringList terms;
    };
    static std::optional<TOrderSplit> ClosingOrder(const QString& statement);
};
