/*
 * Converts between typed input, stored values and display text. StorageValue turns empty values
 * into typed nulls. Otherwise it uses ParseDate and DateText for dates and ParseNumber for
 * numbers. DisplayText applies NumberText only to numeric values of number columns. ParseDate and
 * DateText each take a fast path for the yyyy-MM-dd stored form before the general handling.
 */
#include "data/dataset/FieldValues.h"

#include <cmath>

#include <QLocale>
#include <QRegularExpression>

namespace TFieldValues {

bool IsEmpty(const QVariant& value) {
    if (value.isNull()) {
        return true;
    }
    if (value.typeId() == QMetaType::QString) {
        // A QString variant is checked through constData without converting it.
        return static_cast<const QString*>(value.constData())->isEmpty();
    }
    return value.toString().isEmpty();
}

QDate ParseDate(const QString& input) {
    // The stored form, yyyy-MM-dd, is by far the most frequent: read it
    // without the pattern.
    if (input.size() == 10 && input.at(4) == QLatin1Char('-') && input.at(7) == QLatin1Char('-')) {
        int parts[3] = {0, 0, 0};
        bool digits = true;
        // Positions 4 and 7 hold the dashes and move on to the next part, so "2015-03-05" gives
        // parts 2015, 3 and 5.
        for (int i = 0, part = 0; i < 10 && digits; ++i) {
            if (i == 4 || i == 7) {
                ++part;
                continue;
            }
            const char16_t c = input.at(i).unicode();
            digits = c >= u'0' && c <= u'9';
            // A non-digit still adds to the part here, but digits turns false, the loop stops and
            // the general handling below runs.
            parts[part] = parts[part] * 10 + (c - u'0');
        }
        if (digits) {
            // An impossible day, such as month 13, gives an invalid QDate, which is returned
            // without trying the pattern.
            return QDate(parts[0], parts[1], parts[2]);
        }
    }
    const QString text = input.trimmed();
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{2}|\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (match.hasMatch()) {
        int year = match.captured(1).toInt();
        if (match.captured(1).size() == 2) {
            // For example, 15 becomes 2015 and 85 becomes 1985.
            year += year < 70 ? 2000 : 1900;
        }
        return QDate(year, match.captured(2).toInt(), match.captured(3).toInt());
    }
    // Eight characters that failed the pattern are read as yyyyMMdd; anything else is invalid.
    if (text.size() == 8) {
        return QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    }
    return {};
}

std::optional<double> ParseNumber(const QString& input) {
    bool ok = false;
    // The C locale fixes '.' as the decimal point whatever the user's locale. Infinities and NaN
    // are refused.
    const double value = QLocale::c().toDouble(input.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QString NumberText(double value) {
    // Fixed notation with eight decimals, then trailing zeros and a bare point are cut. So 2.5
    // gives 2.5 and 3.0 gives 3, while -0.000000001 gives -0.00000000, then -0, and is returned as
    // 0.
    QString text = QString::number(value, 'f', 8);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString DisplayText(TFieldKind kind, const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    const int type = value.typeId();
    // A number column holding text falls through to toString unchanged.
    if ((kind == TFieldKind::Float || kind == TFieldKind::Integer) &&
        (type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int)) {
        return NumberText(value.toDouble());
    }
    return value.toString();
}

QString DateText(const QDate& date) {
    // Written digit by digit: every saved row has its dates put in this form.
    const int year = date.year();
    // Outside years 1 to 9999 the fixed layout does not fit, so Qt's ISO form is used; for an
    // invalid date that is empty text.
    if (!date.isValid() || year < 1 || year > 9999) {
        return date.toString(Qt::ISODate);
    }
    // Four two-digit pairs go in at positions 0, 2, 5 and 8 of a string prefilled with dashes,
    // which leaves the dashes at 4 and 7.
    const int parts[] = {year / 100, year % 100, date.month(), date.day()};
    QString text(10, QLatin1Char('-'));
    for (int i = 0, at = 0; i < 4; ++i) {
        text[at] = QLatin1Char(static_cast<char>('0' + parts[i] / 10));
        text[at + 1] = QLatin1Char(static_cast<char>('0' + parts[i] % 10));
        at += i == 0 ? 2 : 3;
    }
    return text;
}

QVariant StorageValue(TFieldKind kind, const QVariant& value) {
    if (IsEmpty(value)) {
        // Most columns of a saved row are empty: their nulls are made once.
        static const QVariant number = QVariant(QMetaType::fromType<double>());
        static const QVariant integer = QVariant(QMetaType::fromType<qlonglong>());
        static const QVariant text = QVariant(QMetaType::fromType<QString>());
        // Each null carries its column's type: double for Float, qlonglong for Integer and QString
        // for every other kind.
        return kind == TFieldKind::Float ? number : kind == TFieldKind::Integer ? integer : text;
    }
    switch (kind) {
        case TFieldKind::Text:
            return value.typeId() == QMetaType::Bool
                       ? QVariant(value.toBool() ? QStringLiteral("是") : QStringLiteral("否"))
                       : QVariant(value.toString());
        case TFieldKind::Date: {
            if (value.typeId() == QMetaType::QDate) {
                return DateText(value.toDate());
            }
            const QString text = value.toString();
            const QDate date = ParseDate(text);
            // Text that does not parse as a date is kept as typed.
            return date.isValid() ? DateText(date) : text;
        }
        case TFieldKind::Float:
        case TFieldKind::Integer: {
            const std::optional<double> number = value.typeId() == QMetaType::QString
                                                     ? ParseNumber(value.toString())
                                                     : std::optional<double>(value.toDouble());
            if (!number) {
                return value;
            }
            // Integer columns round half away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            return kind == TFieldKind::Integer ? QVariant(static_cast<qlonglong>(std::llround(*number)))
                                               : QVariant(*number);
        }
        case TFieldKind::Blob:
            return value;
    }
    return value;
}

QString LiteralText(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace TFieldValues
