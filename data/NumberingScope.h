#pragma once

// How volume numbers are counted and checked for repeats (the numbering
// setting "分类编号", stored as its option index).
enum class TNumberingScope {
    Whole = 0,      // one range for all volumes
    TopType = 1,    // a range per first-level archive type
    OwnType = 2,    // a range per archive type
    Unchecked = 3,  // numbers are not checked for repeats
};

// The stored option index; anything outside 0-3 counts as one range for all.
inline TNumberingScope NumberingScopeOf(int stored) {
    return stored >= 1 && stored <= 3 ? static_cast<TNumberingScope>(stored) : TNumberingScope::Whole;
}
