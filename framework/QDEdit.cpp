/*
 * Implements the program's line edit. After every text change it drops unpaired UTF-16 surrogates.
 * It filters printable keystrokes by the edit type, and it sets the length limit on focus-in and
 * on a first minus sign. The type given to SetEditType drives Accepts, the focus-in limit and the
 * comma handling. It also sets the QDNumeric property and turns input methods off for number and
 * date types.
 */
#include "framework/QDEdit.h"

#include <algorithm>

#include <QKeyEvent>

#include "framework/ControlTags.h"
#include "framework/FocusColors.h"

namespace {
// The text without halves of characters: a length limit counts 16-bit units
// and may keep only the first half of a character that needs two.
QString WithoutBrokenPairs(const QString& text) {
    QString whole;
    whole.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate is kept only together with the low one after it, and a lone surrogate
        // of either kind is dropped. For example, a pair cut to its first unit by maxLength leaves
        // only the high unit, which is removed here.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            whole.append(c);
            whole.append(text.at(++i));
        } else if (!c.isSurrogate()) {
            whole.append(c);
        }
    }
    return whole;
}
}  // namespace

TQDEdit::TQDEdit(QWidget* parent) : QLineEdit(parent), m_colors(new TFocusColors(this)) {
    setProperty("Tag", TTag::None);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString whole = WithoutBrokenPairs(text);
        // Only a change in size means a unit was dropped. setText raises textChanged again, but
        // nothing is left to strip, so this runs just once more. The cursor is clamped to the
        // shorter text.
        if (whole.size() != text.size()) {
            const int cursor = std::min<int>(cursorPosition(), whole.size());
            setText(whole);
            setCursorPosition(cursor);
        }
    });
}

void TQDEdit::SetPasswordChar() {
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TQDEdit::SetEditType(TEditTypes type) {
    m_type = type;
    const bool number =
        type == TEditTypes::etInteger || type == TEditTypes::etFloat || type == TEditTypes::etDate;
    setProperty("QDNumeric", number);
    setAttribute(Qt::WA_InputMethodEnabled, !number);
}

bool TQDEdit::Accepts(const QString& typed) const {
    // String, time and phone edits accept anything.
    if (m_type != TEditTypes::etInteger && m_type != TEditTypes::etFloat && m_type != TEditTypes::etDate) {
        return true;
    }
    // A selection from the first character is about to be replaced: the
    // number filters let anything start it anew.
    if (m_type != TEditTypes::etDate && hasSelectedText() && selectionStart() == 0) {
        return true;
    }
    const QString current = text();
    for (QChar c : typed) {
        // Only ASCII digits pass. Full-width or other-script digits, for which isDigit is also
        // true, are refused.
        if (c.isDigit() && c.unicode() < 0x80) {
            continue;
        }
        if (c == QLatin1Char('-')) {
            // A number takes at most one minus, at any position. A date accepts any number of
            // them.
            if (m_type != TEditTypes::etDate && current.contains(QLatin1Char('-')))
                return false;
            continue;
        }
        // Comma and period count as the same decimal mark, so a float accepts one of either.
        if (m_type == TEditTypes::etFloat && (c == QLatin1Char('.') || c == QLatin1Char(','))) {
            if (current.contains(QLatin1Char('.')) || current.contains(QLatin1Char(',')))
                return false;
            continue;
        }
        if (m_type == TEditTypes::etDate && c == QLatin1Char('/')) {
            continue;
        }
        // One character outside these rules refuses the whole key text.
        return false;
    }
    return true;
}

void TQDEdit::focusInEvent(QFocusEvent* event) {
    // 32767 is QLineEdit's default and means no limit was set. A float edit without a limit gets
    // 16 characters. A date edit always gets 10, which replaces any limit it had.
    const bool unlimited = maxLength() == 32767;
    if (m_type == TEditTypes::etFloat && unlimited) {
        setMaxLength(16);
    } else if (m_type == TEditTypes::etDate) {
        setMaxLength(10);
    }
    QLineEdit::focusInEvent(event);
}

void TQDEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Only printable key text goes through the filter, so Backspace, arrows and shortcuts pass
    // unchecked.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !Accepts(typed)) {
        event->accept();  // refused: the key never reaches the edit
        return;
    }
    // An integer edit with no limit is capped at 11 characters when a minus is typed.
    if (m_type == TEditTypes::etInteger && typed == QStringLiteral("-") && maxLength() == 32767) {
        setMaxLength(11);
    }
    if (m_type == TEditTypes::etFloat && typed == QStringLiteral(",")) {
        // Stored as the decimal separator.
        QKeyEvent point(event->type(), Qt::Key_Period, event->modifiers(), QStringLiteral("."));
        QLineEdit::keyPressEvent(&point);
        return;
    }
    // The upper-case copy keeps the key, modifiers, repeat flag and count; only its text changes.
    if (m_upper && !event->text().isEmpty() && event->text() != event->text().toUpper()) {
        QKeyEvent upper(event->type(), event->key(), event->modifiers(), event->text().toUpper(),
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QLineEdit::keyPressEvent(&upper);
        return;
    }
    QLineEdit::keyPressEvent(event);
}
