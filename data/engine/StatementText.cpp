#include "data/engine/StatementText.h"

#include <QList>

namespace {

// Comments, so a statement that was never split still runs, whole.
const QString OpenMark = QStringLiteral("/*QD count only*/");
const QString CloseMark = QStringLiteral("/*QD end count only*/");

// What a walk over the statement found outside quotes and comments.
struct TParts {
    qsizetype lastOrder = -1;                          // "ORDER" of the last ORDER BY outside brackets
    bool limit = false;                                // a LIMIT outside brackets
    QList<std::pair<qsizetype, qsizetype>> countOnly;  // marked spans, marks included
    bool balanced = true;
};

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Skips a quoted text or name opened at `at`; a doubled closing quote is
// read as two texts side by side, which skips the same characters.
qsizetype SkipQuoted(const QString& text, qsizetype at, QChar close) {
    const qsizetype end = text.indexOf(close, at + 1);
    return end < 0 ? text.size() : end + 1;
}

TParts Walk(const QString& text) {
    TParts parts;
    int depth = 0;
    qsizetype openAt = -1;
    QString previousWord;
    qsizetype previousAt = -1;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            i = SkipQuoted(text, i, c);
        } else if (c == QLatin1Char('[')) {
            i = SkipQuoted(text, i, QLatin1Char(']'));
        } else if (c == QLatin1Char('-') && text.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? text.size() : end + 1;
        } else if (c == QLatin1Char('/') && text.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype next = end < 0 ? text.size() : end + 2;
            const QStringView comment = QStringView(text).mid(i, next - i);
            if (comment == OpenMark) {
                parts.balanced = parts.balanced && openAt < 0;
                openAt = i;
            } else if (comment == CloseMark) {
                if (openAt < 0) {
                    parts.balanced = false;
                } else {
                    parts.countOnly.append({openAt, next});
                    openAt = -1;
                }
            }
            i = next;
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (IsWordCharacter(c)) {
            qsizetype end = i;
            while (end < text.size() && IsWordCharacter(text.at(end))) {
                ++end;
            }
            const QString word = text.mid(i, end - i).toUpper();
            if (depth == 0) {
                if (word == QLatin1String("BY") && previousWord == QLatin1String("ORDER")) {
                    parts.lastOrder = previousAt;
                } else if (word == QLatin1String("LIMIT")) {
                    parts.limit = true;
                }
            }
            previousWord = word;
            previousAt = i;
            i = end;
        } else {
            ++i;
        }
    }
    parts.balanced = parts.balanced && openAt < 0 && depth == 0;
    return parts;
}

}  // namespace

QString TStatementText::CountOnly(const QString& text) {
    return OpenMark + text + CloseMark;
}

QString TStatementText::ForRows(const QString& statement) {
    const TParts parts = Walk(statement);
    if (parts.countOnly.isEmpty() || !parts.balanced) {
        // Unsure where a part ends: the whole statement reads the same rows.
        return statement;
    }
    QString rows;
    qsizetype from = 0;
    for (const auto& [start, end] : parts.countOnly) {
        rows += QStringView(statement).mid(from, start - from);
        from = end;
    }
    rows += QStringView(statement).mid(from);
    return rows;
}

QString TStatementText::ForCount(const QString& statement) {
    const TParts parts = Walk(statement);
    if (parts.lastOrder < 0 || parts.limit || !parts.balanced) {
        return statement;
    }
    return statement.left(parts.lastOrder).trimmed();
}

std::optional<TStatementText::TOrderSplit> TStatementText::ClosingOrder(const QString& statement) {
    const TParts parts = Walk(statement);
    if (parts.lastOrder < 0 || parts.limit || !parts.balanced) {
        return std::nullopt;
    }
    QString order = statement.mid(parts.lastOrder).trimmed();
    // "ORDER" then "BY", with anything but a word between them.
    order = order.mid(5).trimmed();
    if (!order.startsWith(QLatin1String("BY"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    order = order.mid(2);
    // Brackets, quotes and comments could hold a comma of their own.
    for (const QChar c : order) {
        if (c == QLatin1Char('(') || c == QLatin1Char('\'') || c == QLatin1Char('"') ||
            c == QLatin1Char('`') || c == QLatin1Char('[') || c == QLatin1Char('/') ||
            c == QLatin1Char('-')) {
            return std::nullopt;
        }
    }
    TOrderSplit split{statement.left(parts.lastOrder).trimmed(), {}};
    for (const QString& term : order.split(QLatin1Char(','))) {
        if (term.trimmed().isEmpty()) {
            return std::nullopt;
        }
        split.terms.append(term.trimmed());
    }
    return split;
}
