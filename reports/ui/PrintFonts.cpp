#include "reports/ui/PrintFonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QSet>

namespace {

// The radicals (supplement and Kangxi) and the unified ideographs of the
// basic block, whose glyphs a font may share.
constexpr char32_t kRadicalsFirst = 0x2E80, kRadicalsLast = 0x2FDF;
constexpr char32_t kIdeographsFirst = 0x4E00, kIdeographsLast = 0x9FFF;

QString Range(char32_t first, char32_t last) {
    QString text;
    text.reserve(static_cast<qsizetype>(last - first + 1));
    for (char32_t c = first; c <= last; ++c) {
        text += QChar(static_cast<char16_t>(c));
    }
    return text;
}

struct TVerdict {
    bool hasIdeographs = false;
    bool readsBack = false;
};

TVerdict Judge(const QRawFont& raw) {
    TVerdict verdict;
    if (!raw.isValid()) {
        return verdict;
    }
    static const QString ideographs = Range(kIdeographsFirst, kIdeographsLast);
    static const QString radicals = Range(kRadicalsFirst, kRadicalsLast);
    const QList<quint32> ideographGlyphs = raw.glyphIndexesForString(ideographs);
    QSet<quint32> used;
    for (const quint32 glyph : ideographGlyphs) {
        if (glyph != 0) {
            used.insert(glyph);
        }
    }
    // Most of the block: a font with a few ideographs would print gaps.
    verdict.hasIdeographs = used.size() > ideographs.size() / 2;
    verdict.readsBack = true;
    for (const quint32 glyph : raw.glyphIndexesForString(radicals)) {
        if (glyph != 0 && used.contains(glyph)) {
            verdict.readsBack = false;
            break;
        }
    }
    return verdict;
}

// Judged once per face: the key is the family the font resolves to and its style.
QString FaceKey(const QRawFont& raw) {
    return raw.familyName() + QLatin1Char('/') + raw.styleName();
}

const TVerdict& VerdictOf(const QFont& font) {
    static QHash<QString, TVerdict> verdicts;
    const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
    const QString key = FaceKey(raw);
    auto found = verdicts.find(key);
    if (found == verdicts.end()) {
        found = verdicts.insert(key, Judge(raw));
    }
    return found.value();
}

}  // namespace

bool TPrintFonts::ReadsBack(const QFont& font) {
    const TVerdict& verdict = VerdictOf(font);
    return verdict.hasIdeographs && verdict.readsBack;
}

QFont TPrintFonts::ForPaper(const QFont& font) {
    // Every cell of every page asks: the answer is kept per font.
    static QHash<QString, QFont> answered;
    const QString fontKey = font.key();
    if (const auto known = answered.constFind(fontKey); known != answered.cend()) {
        return known.value();
    }
    const QFont paper = Choose(font);
    answered.insert(fontKey, paper);
    return paper;
}

QFont TPrintFonts::Choose(const QFont& font) {
    const TVerdict& own = VerdictOf(font);
    // Latin-only faces are left alone: the ideographs they lack come from
    // the fallback, judged on its own when a cell names it.
    if (!own.hasIdeographs || own.readsBack) {
        return font;
    }
    static QHash<QString, QString> chosen;
    const QString key = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese).familyName();
    auto found = chosen.find(key);
    if (found == chosen.end()) {
        QString replacement;
        for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
            QFont candidate(font);
            candidate.setFamilies({family});
            if (QFontDatabase::isPrivateFamily(family) || !ReadsBack(candidate)) {
                continue;
            }
            replacement = family;
            break;
        }
        found = chosen.insert(key, replacement);
    }
    if (found.value().isEmpty()) {
        return font;
    }
    QFont replaced(font);
    replaced.setFamilies({found.value()});
    return replaced;
}
