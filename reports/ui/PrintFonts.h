#pragma once

#include <QFont>
#include <QString>

// The font that puts a cell's text on paper. A PDF (and a print job, which
// is a PDF on its way to the printer) names each drawn glyph by the lowest
// code point the font maps to it; fonts that draw the Kangxi radicals with
// the glyphs of the common ideographs would make 日, 一 or 页 read back as
// radicals from the saved file. For such a font the printout uses an
// installed font that draws the same characters without that sharing.
class TPrintFonts {
public:
    // The font to print with in place of `font`: itself when its glyphs
    // read back as what was drawn, otherwise the same size and weight in a
    // font whose glyphs do; itself when no installed font does.
    static QFont ForPaper(const QFont& font);
    // Whether the family reads back as drawn (no radical shares a glyph with
    // a unified ideograph) and has the common ideographs at all.
    static bool ReadsBack(const QFont& font);

private:
    static QFont Choose(const QFont& font);
};
