#pragma once

#include <QString>

#include "data/MessageBoxes.h"

class TQDQuery;

// What a dataset operation did. The dataset never shows, asks or focuses
// anything itself: it says what happened, and the window acts on it.
enum class TQueryOutcome {
    Done,      // the operation happened
    Refused,   // nothing happened; Message says why, Field names the column at fault
    Question,  // nothing happened yet; the user must answer Message first
    Declined,  // the user answered no; nothing happened
};

struct TQueryResult {
    TQueryOutcome Outcome = TQueryOutcome::Done;
    QString Message;
    QString Field;
    // How a refusal is shown: most are information, a failed fill is an error.
    TMessageKind Kind = TMessageKind::Information;
    // What the dataset needs to hear back (through Confirm) to go on after a
    // question answered yes.
    QString Confirmation;
    // Already gathered in the dataset's collected messages: not shown again.
    bool Collected = false;
    // The row was saved or deleted at another desk or window since this list
    // read it: the window may offer to read it again (the edit stays).
    bool Stale = false;

    static TQueryResult Done() { return {}; }
    static TQueryResult Refused(const QString& message, const QString& field = {},
                                TMessageKind kind = TMessageKind::Information);
    static TQueryResult Question(const QString& question, const QString& confirmation);
    static TQueryResult Declined();

    bool Ok() const { return Outcome == TQueryOutcome::Done; }
    explicit operator bool() const { return Ok(); }
};
