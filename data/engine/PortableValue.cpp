/*
 * Turns values read from either edition's connection into one form-and-payload pair, and turns
 * that pair back into a value to bind. Read picks the form from the column kind and the variant's
 * type, normalizing numbers through Decimal and DecimalOf and dates through one text format. Bound
 * reverses this for a target edition and refuses, with a message, any value the target column
 * could not hold exactly. AppendTo and Shown serve row check sums and messages.
 */
#include "data/engine/PortableValue.h"

#include <charconv>
#include <cmath>

#include <QDate>
#include <QRegularExpression>

namespace {

// The one date text that both Read and Bound use, so a date from either edition gives the same
// payload bytes.
constexpr auto DateFormat = "yyyy-MM-dd";
// Characters of text that Shown keeps before it adds an ellipsis.
constexpr qsizetype ShownLength = 40;
// Beyond this the server's numeric holds no digits, and a text claiming
// more is no number of either edition.
constexpr int ExponentLimit = 200000;

bool IsServer(TSqlType edition) {
    return edition == TSqlType::urPostgreSQL;
}

// A date only in the form both editions store: the server answers every
// date so, and a file's text in any other form is a text, not a date.
bool IsDateText(const QString& text) {
    // Parsing and writing back must give the same text: "2024-02-30" fails as no valid date, and a
    // text the parser accepts but would write differently fails the comparison, so it stays Text.
    const QDate date = QDate::fromString(text, QLatin1String(DateFormat));
    return date.isValid() && date.toString(QLatin1String(DateFormat)) == text;
}

// A null that carries the column's type, so the driver binds a null of a matching type; dates and
// texts both get a string null.
QVariant TypedNull(TFieldKind kind) {
    switch (kind) {
        case TFieldKind::Float:
            return QVariant(QMetaType::fromType<double>());
        case TFieldKind::Integer:
            return QVariant(QMetaType::fromType<qlonglong>());
        case TFieldKind::Blob:
            return QVariant(QMetaType::fromType<QByteArray>());
        case TFieldKind::Text:
        case TFieldKind::Date:
            break;
    }
    return QVariant(QMetaType::fromType<QString>());
}

// An empty text stays an empty text: the drivers bind a null string as NULL.
QString TextOf(const QByteArray& payload) {
    // An empty payload may give a null QString, which would bind as NULL, so it is replaced by an
    // empty string that is not null.
    const QString text = QString::fromUtf8(payload);
    return text.isNull() ? QStringLiteral("") : text;
}

// The variant types that Read takes as exact whole numbers and passes through Decimal.
bool IsIntegerType(int type) {
    return type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Int ||
           type == QMetaType::UInt;
}

}  // namespace

// The special values are answered first because to_chars would write them in its own lower-case
// spelling; the fixed text then goes through Decimal, which turns "-0" into "0".
QString TPortableValue::DecimalOf(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    }
    // Fixed notation of the shortest digits that read back as the same
    // double; the longest (the smallest subnormal) has 326 characters.
    char buffer[400];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return Decimal(QString::fromLatin1(buffer, written.ptr - buffer));
}

QString TPortableValue::Decimal(const QString& text) {
    // Special names match in any case and come back in one spelling: "nan" gives "NaN" and
    // "-INFINITY" gives "-Infinity".
    for (const char* special : {"NaN", "Infinity", "-Infinity"}) {
        if (text.compare(QLatin1String(special), Qt::CaseInsensitive) == 0) {
            return QLatin1String(special);
        }
    }
    // An optional sign, integer digits, an optional fraction and an exponent of at most six
    // digits; a text such as "1,5" or "0x10" does not match.
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,6}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    // A sign or a point alone ("-", ".") matches the pattern but has no digit, so it is refused as
    // well.
    if (!match.hasMatch() || match.capturedLength(2) + match.capturedLength(3) == 0) {
        return {};
    }
    // An absent exponent captures nothing, which toInt reads as 0.
    const int exponent = match.captured(4).toInt();
    if (std::abs(exponent) > ExponentLimit) {
        return {};
    }
    // The digits with the point moved by the exponent.
    const QString digits = match.captured(2) + match.captured(3);
    // Where the point falls in the joined digits. For "12.5e-3" the digits are "125" and the point
    // is 2-3 = -1, so the fraction is "0125" and the result "0.0125". For "1.5e2" the point is 1+2
    // = 3, past both digits, so the whole part is padded to "150".
    const qsizetype point = match.capturedLength(2) + exponent;
    QString whole;
    QString fraction;
    if (point <= 0) {
        fraction = QString(-point, QLatin1Char('0')) + digits;
    } else if (point >= digits.size()) {
        whole = digits + QString(point - digits.size(), QLatin1Char('0'));
    } else {
        whole = digits.left(point);
        fraction = digits.mid(point);
    }
    // Leading zeros go; a whole part that was empty or all zeros becomes "0".
    qsizetype lead = 0;
    while (lead < whole.size() && whole.at(lead) == QLatin1Char('0')) {
        ++lead;
    }
    whole = lead == whole.size() ? QStringLiteral("0") : whole.mid(lead);
    qsizetype end = fraction.size();
    while (end > 0 && fraction.at(end - 1) == QLatin1Char('0')) {
        --end;
    }
    fraction.truncate(end);
    // Zero is returned before any sign is added, so "-0.00" and "+0" both give "0".
    if (whole == QLatin1String("0") && fraction.isEmpty()) {
        return whole;
    }
    // A plus sign is dropped and a minus sign kept.
    const QString sign = match.captured(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
    return sign + whole + (fraction.isEmpty() ? QString() : QLatin1Char('.') + fraction);
}

TPortableValue TPortableValue::Read(TFieldKind kind, TSqlType edition, const QVariant& stored) {
    // A null gives the Null form whatever the column kind.
    if (stored.isNull()) {
        return {};
    }
    const int type = stored.typeId();
    switch (kind) {
        case TFieldKind::Text:
            return {TForm::Text, stored.toString().toUtf8()};
        case TFieldKind::Date: {
            // A QDate variant gives the Date form directly; any other variant goes through
            // IsDateText, so a text that is not a date stays Text.
            if (type == QMetaType::QDate) {
                const QDate date = stored.toDate();
                if (date.isValid()) {
                    return {TForm::Date, date.toString(QLatin1String(DateFormat)).toLatin1()};
                }
            }
            const QString text = stored.toString();
            return {IsDateText(text) ? TForm::Date : TForm::Text, text.toUtf8()};
        }
        case TFieldKind::Float:
        case TFieldKind::Integer: {
            // A double becomes its shortest decimal, always in the Number form, even in an Integer
            // column.
            if (type == QMetaType::Double || type == QMetaType::Float) {
                return {TForm::Number, DecimalOf(stored.toDouble()).toLatin1()};
            }
            const bool integer = IsIntegerType(type);
            // The server hands exact numbers over as their text; a text in a
            // number column of the file is what the engine was given instead
            // of a number.
            if (integer || IsServer(edition)) {
                const QString decimal = Decimal(stored.toString());
                if (!decimal.isEmpty()) {
                    bool whole = false;
                    // Only an Integer column can give the Integer form, and only when the decimal
                    // fits 64 bits: "42" gives Integer, while "42.5" or a value past that range
                    // gives Number. A Float column gives Number even for "3", so both editions
                    // compare the same form.
                    if (kind == TFieldKind::Integer) {
                        decimal.toLongLong(&whole);
                    }
                    return {whole ? TForm::Integer : TForm::Number, decimal.toLatin1()};
                }
            }
            // Reached for a file text in a number column, or for a server value that Decimal does
            // not accept.
            return {TForm::Text, stored.toString().toUtf8()};
        }
        case TFieldKind::Blob:
            // A variant that is not a byte array is kept as its UTF-8 text.
            return {TForm::Bytes,
                    type == QMetaType::QByteArray ? stored.toByteArray() : stored.toString().toUtf8()};
    }
    // Not reached while every kind is handled above.
    return {TForm::Text, stored.toString().toUtf8()};
}

QVariant TPortableValue::Bound(TFieldKind kind, TSqlType edition, QString* problem) const {
    const bool server = IsServer(edition);
    // An invalid variant marks a refusal, while a typed null from TypedNull is still valid, so
    // callers can tell the two apart.
    const auto refuse = [problem](const QString& why) {
        if (problem) {
            *problem = why;
        }
        return QVariant();
    };
    switch (m_form) {
        case TForm::Null:
            return TypedNull(kind);
        // On the file edition any text goes into any column. The server refuses text in date and
        // number columns, and any text holding a NUL byte.
        case TForm::Text:
            if (server && kind == TFieldKind::Date) {
                return refuse(QStringLiteral("不是日期（日期要写成 年-月-日，例如 2024-05-06）"));
            }
            if (server && (kind == TFieldKind::Float || kind == TFieldKind::Integer)) {
                return refuse(QStringLiteral("不是数字"));
            }
            if (server && m_payload.contains('\0')) {
                return refuse(QStringLiteral("含有空字符（代码为 0 的字符）"));
            }
            return TextOf(m_payload);
        case TForm::Date:
            // Only a server date column takes a QDate; every other column gets the date as its
            // text.
            if (server && kind == TFieldKind::Date) {
                return QDate::fromString(QString::fromLatin1(m_payload), QLatin1String(DateFormat));
            }
            return QString::fromLatin1(m_payload);
        case TForm::Number: {
            // On the server a Number goes as text into a Float column, which is numeric there;
            // every other column refuses it, including an Integer column given "42.5".
            if (server) {
                if (kind != TFieldKind::Float) {
                    return refuse(QStringLiteral("不是整数"));
                }
                return QString::fromLatin1(m_payload);
            }
            const QString text = QString::fromLatin1(m_payload);
            double value = 0;
            // NaN is refused, the infinities become HUGE_VAL, and any other text is parsed by
            // from_chars.
            if (text == QLatin1String("NaN")) {
                return refuse(QStringLiteral("不是一个数（NaN）"));
            }
            if (text.endsWith(QLatin1String("Infinity"))) {
                value = text.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
            } else {
                std::from_chars(m_payload.constData(), m_payload.constData() + m_payload.size(), value);
            }
            // The file keeps a number as a double: one with more digits than
            // a double holds would come back as another number.
            if (DecimalOf(value) != text) {
                // For example, "0.12345678901234567891" has twenty significant digits, while
                // DecimalOf of the nearest double has at most seventeen, so the two texts differ
                // and the value is refused.
                return refuse(QStringLiteral("位数太多，单机版的数据库只能精确保存约十五位有效数字"));
            }
            return value;
        }
        case TForm::Integer:
            // Read chose this form only after the payload converted to 64 bits.
            return m_payload.toLongLong();
        case TForm::Bytes:
            // Empty stays empty, as for texts.
            return m_payload.isNull() ? QByteArray("", 0) : m_payload;
    }
    return {};
}

void TPortableValue::AppendTo(QByteArray& row) const {
    // The length keeps values apart when rows are joined: "ab" followed by "c" gives "T2:abT1:c",
    // and "a" followed by "bc" gives "T1:aT2:bc".
    row.append(static_cast<char>(m_form));
    row.append(QByteArray::number(m_payload.size()));
    row.append(':');
    row.append(m_payload);
}

// Null and Bytes show placeholders; other forms show their UTF-8 payload, cut to ShownLength
// characters with an ellipsis added.
QString TPortableValue::Shown() const {
    switch (m_form) {
        case TForm::Null:
            return QStringLiteral("（空值）");
        case TForm::Bytes:
            return QStringLiteral("（%1 字节的二进制数据）").arg(m_payload.size());
        default:
            break;
    }
    const QString text = QString::fromUtf8(m_payload);
    return text.size() > ShownLength ? text.left(ShownLength) + QStringLiteral("…") : text;
}
