#include "data/formats/SheetCellText.h"

#include <cmath>

#include <QDate>
#include <QLocale>

namespace {

// Larger whole numbers no longer fit the 15 significant digits spreadsheets
// keep, so they go through the shortest round-trip form like any other.
constexpr double LargestWholeNumber = 1e15;
// 9999-12-31, the last day spreadsheets show.
constexpr double LastSerial1900 = 2958465;
constexpr double LastSerial1904 = 2957003;

QString DateText(const QDate& date) {
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

bool IsElapsedTime(QStringView bracketed) {
    if (bracketed.isEmpty()) {
        return false;
    }
    const QChar first = bracketed.front().toLower();
    if (first != u'h' && first != u'm' && first != u's') {
        return false;
    }
    for (const QChar c : bracketed) {
        if (c.toLower() != first) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString TSheetCellText::Number(double value) {
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    const double magnitude = std::fabs(value);
    if (magnitude < LargestWholeNumber && value == std::floor(value)) {
        return QString::number(static_cast<qint64>(value));
    }
    // Exponents only where fixed notation would run to dozens of zeros.
    if (magnitude >= 1e-10 && magnitude < 1e21) {
        return QString::number(value, 'f', QLocale::FloatingPointShortest);
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString TSheetCellText::DateFromSerial(double serial, bool date1904) {
    if (!std::isfinite(serial)) {
        return {};
    }
    // Times are stored to the millisecond; a value a hair below midnight is
    // shown as the next day.
    const double day = std::floor(std::round(serial * 86400000.0) / 86400000.0);
    if (date1904) {
        if (day < 0 || day > LastSerial1904) {
            return {};
        }
        return DateText(QDate(1904, 1, 1).addDays(static_cast<qint64>(day)));
    }
    if (day < 1 || day > LastSerial1900) {
        return {};
    }
    // The 1900 system counts a 29 February 1900 that never was; spreadsheets
    // show it, so the user sees the same here, and the days before it keep
    // their own dates.
    if (day == 60) {
        return QStringLiteral("1900-02-29");
    }
    const QDate base = day < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    return DateText(base.addDays(static_cast<qint64>(day)));
}

bool TSheetCellText::IsDateFormatId(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool TSheetCellText::IsDateFormatCode(QStringView code) {
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0) {
                return false;
            }
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // The next character is shown, padded or repeated literally.
            ++i;
        } else if (c == u'[') {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0) {
                return false;
            }
            // Colours, conditions and locales are bracketed too; only
            // elapsed hours, minutes or seconds make it a time.
            if (IsElapsedTime(code.mid(i + 1, close - i - 1))) {
                return true;
            }
            i = close;
        } else {
            switch (c.toLower().unicode()) {
                case u'd':
                case u'm':
                case u'y':
                case u'h':
                case u's':
                    return true;
                default:
                    break;
            }
        }
    }
    return false;
}
