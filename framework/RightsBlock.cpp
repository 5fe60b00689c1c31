/*
 * Keeps a window's rights. They are looked up by function name, handed in by an opener, or copied
 * from the nearest ancestor widget that is also a rights block. StillHolds checks them again
 * against a fresh lookup when a record action starts.
 */
#include "framework/RightsBlock.h"

#include <QWidget>

#include "data/QDGlobal.h"
#include "framework/QDChild.h"

void TQDRightsBlock::HandRights(const TRights& rights) {
    Rights = rights;
    m_handed = true;
}

// Copies the rights and clears the five record rights; every other right keeps its value.
TRights TQDRightsBlock::BrowseOnly(const TRights& rights) {
    TRights reduced = rights;
    for (TRightIndex index : {AddRight, EditRight, DeleteRight, PrintRight, VerifyRight}) {
        reduced[index] = false;
    }
    return reduced;
}

// A named window always looks its rights up afresh and returns true. Handed rights or a null self
// stop the inheriting search. An inherited copy also returns false, and so does finding no
// rights-block ancestor, which leaves Rights unchanged.
bool TQDRightsBlock::ResolveRights(const QWidget* self) {
    if (!ComposeName.isEmpty() && !ProgramName.isEmpty()) {
        Rights = TQDChild::CheckRights(ComposeName, ProgramName, QDGlobal::CurrentUserId);
        return true;
    }
    if (m_handed || !self) {
        return false;
    }
    for (const QWidget* opener = self->parentWidget(); opener; opener = opener->parentWidget()) {
        if (const auto* block = dynamic_cast<const TQDRightsBlock*>(opener)) {
            Rights = block->Rights;
            return false;
        }
    }
    return false;
}

// The first rights block with both names set is the one asked: this one first, then up the parent
// widgets. Its rights from open time are compared with a fresh lookup.
bool TQDRightsBlock::StillHolds(TRightIndex index, const QWidget* self, QString* function) {
    const TQDRightsBlock* named = !ComposeName.isEmpty() && !ProgramName.isEmpty() ? this : nullptr;
    for (const QWidget* opener = self ? self->parentWidget() : nullptr; opener && !named;
         opener = opener->parentWidget()) {
        const auto* block = dynamic_cast<const TQDRightsBlock*>(opener);
        if (block && !block->ComposeName.isEmpty() && !block->ProgramName.isEmpty())
            named = block;
    }
    if (!named) {
        return Rights[index];  // no function to ask about: as the window was given
    }
    // Only a right the function had as its window opened and has lost since
    // is taken: rights handed to a pop-up beyond its opener's stay handed.
    const TRights now =
        TQDChild::CheckRights(named->ComposeName, named->ProgramName, QDGlobal::CurrentUserId);
    // Example: the opener had Edit when the pop-up opened and has lost it now. takenAway is true,
    // so the pop-up's Edit is cleared, false is returned, and *function gets the opener's
    // ProgramName.
    const bool takenAway = named->Rights[index] && !now[index];
    if (named == this) {
        Rights = now;
    } else if (takenAway) {
        Rights[index] = false;
    }
    if (takenAway && function) {
        *function = named->ProgramName;
    }
    return !takenAway && Rights[index];
}
