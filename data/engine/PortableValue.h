#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlType.h"

// A stored value as the program reads it, in one form whatever the edition
// that stored it: the database file keeps dates as text and numbers as
// doubles, the server as date and exact numeric. Moving a database from one
// edition to the other reads every value into this form, writes it in the
// form of the other edition, and checks the copy by comparing these forms.
class TPortableValue {
public:
    // What the value is. A text in a date or number column of the file (the
    // engine keeps whatever it is given) stays a text: it is no date there.
    enum class TForm : char {
        Null = 'N',
        Text = 'T',
        Date = 'D',     // yyyy-MM-dd
        Number = 'F',   // a plain decimal, see Decimal()
        Integer = 'I',  // a decimal integer of 64 bits
        Bytes = 'B',
    };

    TPortableValue() = default;

    // The value of a column of the given kind as an edition's connection
    // hands it over (the server's with numbers in high precision).
    static TPortableValue Read(TFieldKind kind, TSqlType edition, const QVariant& stored);

    // The value to bind into a column of the given kind of an edition. A
    // value the column cannot hold exactly gives an invalid variant and, in
    // *problem, the words that end "the value … " in a message.
    QVariant Bound(TFieldKind kind, TSqlType edition, QString* problem) const;

    TForm Form() const { return m_form; }
    const QByteArray& Payload() const { return m_payload; }
    // The form, the payload's length and the payload: what a row's check
    // sum is made of, so that no two different rows give the same bytes.
    void AppendTo(QByteArray& row) const;
    // The value for a message, cut to a readable length.
    QString Shown() const;

    // The shortest plain decimal that reads back as exactly this double
    // ("0.30000000000000004", "12345678901234.568", never an exponent);
    // "Infinity", "-Infinity" and "NaN" as the server writes them.
    static QString DecimalOf(double value);
    // A number's text in the one form both editions compare: no exponent, no
    // leading zeros, no trailing zeros after the point, no "-0". Empty when
    // the text is no number.
    static QString Decimal(const QString& text);

    bool operator==(const TPortableValue& other) const = default;

private:
    TPortableValue(TForm form, QByteArray payload) : m_form(form), m_payload(std::move(payload)) {}

    TForm m_form = TForm::Null;
    QByteArray m_payload;
};
