/*
 * Tests how TPortableValue carries one stored value between the file edition and the server
 * edition, and how TTableChecksum sums rows. Decimal and DecimalOf give the single decimal text
 * that a server's exact number and a file's double are compared in. Read turns a stored QVariant
 * of a given kind and edition into a portable value. Bound turns that value back into a QVariant
 * for a target edition; when it refuses, the result is invalid and the problem text says why.
 * AppendTo gives the bytes a value adds to the sum.
 */
#include <QDate>
#include <QtTest>

#include "data/engine/PortableValue.h"
#include "data/engine/TableChecksum.h"

using namespace Qt::StringLiterals;

namespace {
// The two editions values move between; the refusal test stores one as an int in its data row and
// takes the other as the target.
constexpr TSqlType File = TSqlType::urStandard;
constexpr TSqlType Server = TSqlType::urPostgreSQL;
}  // namespace

class TestPortableValue : public QObject {
    Q_OBJECT

private slots:
    // The server's exact text and the file's double meet in one form.
    void decimalForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decimal");
        // Trailing zeros of the server's scale are dropped, so "1.50" and a file's 1.5 give the
        // same text "1.5".
        QTest::newRow("scale kept by the server") << u"1.50"_s << u"1.5"_s;
        QTest::newRow("whole number with a point") << u"100.000"_s << u"100"_s;
        QTest::newRow("negative zero") << u"-0.000"_s << u"0"_s;
        QTest::newRow("leading zeros") << u"007.25"_s << u"7.25"_s;
        QTest::newRow("no digit before the point") << u"-.5"_s << u"-0.5"_s;
        // An exponent is written out in full, so 1e+20 becomes a 1 followed by twenty zeros.
        QTest::newRow("exponent") << u"1e+20"_s << u"100000000000000000000"_s;
        QTest::newRow("negative exponent") << u"12.5E-3"_s << u"0.0125"_s;
        QTest::newRow("many digits") << u"12345678901234.5678"_s << u"12345678901234.5678"_s;
        QTest::newRow("infinity") << u"infinity"_s << u"Infinity"_s;
        QTest::newRow("not a number") << u"NaN"_s << u"NaN"_s;
        // A null QString from Decimal means the text is not a number; a leading blank is enough to
        // refuse it.
        QTest::newRow("text") << u"abc"_s << QString();
        QTest::newRow("point alone") << u"."_s << QString();
        QTest::newRow("blank") << u" 1"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void decimalForm() {
        QFETCH(QString, text);
        QFETCH(QString, decimal);
        QCOMPARE(TPortableValue::Decimal(text), decimal);
    }

    void decimalOfDouble_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("decimal");
        // 0.1 + 0.2 is not the double nearest 0.3, so its text keeps the digits that tell the two
        // apart.
        QTest::newRow("sum that is no tenth") << 0.1 + 0.2 << u"0.30000000000000004"_s;
        QTest::newRow("tenth") << 0.1 << u"0.1"_s;
        // The literal has more digits than a double holds, so the value is already rounded to
        // 12345678901234.568 before DecimalOf sees it.
        QTest::newRow("beyond a double's digits") << 12345678901234.5678 << u"12345678901234.568"_s;
        QTest::newRow("large") << 1e21 << u"1000000000000000000000"_s;
        QTest::newRow("small") << 1e-7 << u"0.0000001"_s;
        QTest::newRow("negative zero") << -0.0 << u"0"_s;
        QTest::newRow("negative") << -2.5 << u"-2.5"_s;
        QTest::newRow("infinite") << -HUGE_VAL << u"-Infinity"_s;
    }
    void decimalOfDouble() {
        QFETCH(double, value);
        QFETCH(QString, decimal);
        QCOMPARE(TPortableValue::DecimalOf(value), decimal);
        // The file gets the very same double back.
        const TPortableValue portable = TPortableValue::Read(TFieldKind::Float, File, value);
        QString problem;
        const QVariant bound = portable.Bound(TFieldKind::Float, File, &problem);
        QVERIFY2(problem.isEmpty(), qUtf8Printable(problem));
        QCOMPARE(bound.toDouble(), value);
    }

    // The same value read from either edition is the same portable value.
    void sameOnBothEditions_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("fromFile");
        QTest::addColumn<QVariant>("fromServer");
        // Kinds travel through the data table as int and are cast back to TFieldKind in the test
        // function.
        const auto kind = [](TFieldKind k) { return static_cast<int>(k); };
        QTest::newRow("date") << kind(TFieldKind::Date) << QVariant(u"2024-02-29"_s)
                              << QVariant(QDate(2024, 2, 29));
        // A file's double and the server's text for the same number must read as equal portable
        // values.
        QTest::newRow("number") << kind(TFieldKind::Float) << QVariant(0.1 + 0.2)
                                << QVariant(u"0.30000000000000004"_s);
        QTest::newRow("number with the server's scale")
            << kind(TFieldKind::Float) << QVariant(2.5) << QVariant(u"2.500"_s);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it matches only if the
        // integer is kept as an integer on both sides.
        QTest::newRow("big integer") << kind(TFieldKind::Integer) << QVariant(qlonglong(9007199254740993))
                                     << QVariant(qulonglong(9007199254740993));
        QTest::newRow("empty text") << kind(TFieldKind::Text) << QVariant(u""_s) << QVariant(QString(u""_s));
        // A null QString from the file and a null QDate from the server read as the same null
        // value.
        QTest::newRow("null date") << kind(TFieldKind::Date) << QVariant(QMetaType::fromType<QString>())
                                   << QVariant(QMetaType::fromType<QDate>());
        QTest::newRow("bytes") << kind(TFieldKind::Blob) << QVariant(QByteArray("\0a\0", 3))
                               << QVariant(QByteArray("\0a\0", 3));
    }
    void sameOnBothEditions() {
        QFETCH(int, kind);
        QFETCH(QVariant, fromFile);
        QFETCH(QVariant, fromServer);
        const auto k = static_cast<TFieldKind>(kind);
        QCOMPARE(TPortableValue::Read(k, File, fromFile), TPortableValue::Read(k, Server, fromServer));
    }

    // NULL and empty are told apart in the sum, and stay apart when bound.
    void nullIsNotEmpty() {
        // An invalid QVariant reads as NULL, while an empty string reads as empty text.
        const TPortableValue null = TPortableValue::Read(TFieldKind::Text, File, QVariant());
        const TPortableValue empty = TPortableValue::Read(TFieldKind::Text, File, QVariant(u""_s));
        QByteArray a, b;
        null.AppendTo(a);
        empty.AppendTo(b);
        QVERIFY(a != b);
        QString problem;
        const QVariant boundEmpty = empty.Bound(TFieldKind::Text, Server, &problem);
        QVERIFY(!boundEmpty.toString().isNull());
        QVERIFY(boundEmpty.toString().isEmpty());
        QVERIFY(null.Bound(TFieldKind::Text, Server, &problem).isNull());
        // An empty byte array bound for the server must stay non-null, or empty bytes would be
        // written as NULL.
        const TPortableValue noBytes = TPortableValue::Read(TFieldKind::Blob, File, QVariant(QByteArray()));
        QVERIFY(!noBytes.Bound(TFieldKind::Blob, Server, &problem).toByteArray().isNull());
    }

    // What one edition keeps and the other cannot hold is refused, never changed.
    void refusedWhereItCannotGo_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("from");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("problem");
        const auto kind = [](TFieldKind k) { return static_cast<int>(k); };
        const auto edition = [](TSqlType t) { return static_cast<int>(t); };
        // A date column in the file edition can hold any text, but the server edition takes only a
        // zero-padded year-month-day date, so "2024-3-5" is refused as well.
        QTest::newRow("text in a date column")
            << kind(TFieldKind::Date) << edition(File) << QVariant(u"2024-13-45"_s)
            << u"不是日期（日期要写成 年-月-日，例如 2024-05-06）"_s;
        QTest::newRow("date not written as the program writes it")
            << kind(TFieldKind::Date) << edition(File) << QVariant(u"2024-3-5"_s)
            << u"不是日期（日期要写成 年-月-日，例如 2024-05-06）"_s;
        QTest::newRow("empty text in a date column")
            << kind(TFieldKind::Date) << edition(File) << QVariant(u""_s)
            << u"不是日期（日期要写成 年-月-日，例如 2024-05-06）"_s;
        QTest::newRow("text in a number column")
            << kind(TFieldKind::Float) << edition(File) << QVariant(u"abc"_s) << u"不是数字"_s;
        QTest::newRow("fraction in an integer column")
            << kind(TFieldKind::Integer) << edition(File) << QVariant(1.5) << u"不是整数"_s;
        QTest::newRow("text with a zero character")
            << kind(TFieldKind::Text) << edition(File) << QVariant(QString(u"a\0b"_s))
            << u"含有空字符（代码为 0 的字符）"_s;
        // The server keeps exact decimals, but a file's double keeps only about fifteen
        // significant digits, so this value has no faithful form in the file.
        QTest::newRow("more digits than a double holds")
            << kind(TFieldKind::Float) << edition(Server) << QVariant(u"12345678901234.5678"_s)
            << u"位数太多，单机版的数据库只能精确保存约十五位有效数字"_s;
        QTest::newRow("not a number")
            << kind(TFieldKind::Float) << edition(Server) << QVariant(u"NaN"_s) << u"不是一个数（NaN）"_s;
    }
    void refusedWhereItCannotGo() {
        QFETCH(int, kind);
        QFETCH(int, from);
        QFETCH(QVariant, stored);
        QFETCH(QString, problem);
        const auto k = static_cast<TFieldKind>(kind);
        const auto source = static_cast<TSqlType>(from);
        // The target is always the other edition, so each row tests one direction of the move.
        const TSqlType target = source == File ? Server : File;
        const TPortableValue value = TPortableValue::Read(k, source, stored);
        QString why;
        QVERIFY(!value.Bound(k, target, &why).isValid());
        QCOMPARE(why, problem);
        // Within its own edition the value goes as it came.
        why.clear();
        // Binding back into the edition the value came from must pass with no problem text, since
        // that edition already held the value.
        QVERIFY(value.Bound(k, source, &why).isValid());
        QVERIFY2(why.isEmpty(), qUtf8Printable(why));
    }

    // The sum is the same in any order, and a repeated row counts again.
    void checksumOfRows() {
        // Each row is given as raw bytes, so the sum depends only on the bytes added.
        const QList<QByteArray> rows{"T1:a", "T1:b", "T1:c"};
        TTableChecksum forward, backward, twice;
        for (const QByteArray& row : rows) {
            forward.AddRow(row);
        }
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            backward.AddRow(*row);
        }
        // The same rows added in reverse order give the same sum, so the sum does not depend on
        // the order in which rows are read.
        QCOMPARE(backward.Hex(), forward.Hex());
        QCOMPARE(forward.Rows(), 3);
        // Here row "T1:a" is added twice and "T1:c" not at all, and the sum must differ from the
        // forward one.
        twice.AddRow(rows[0]);
        twice.AddRow(rows[0]);
        twice.AddRow(rows[1]);
        QVERIFY(twice.Hex() != forward.Hex());
        // Hex gives 64 characters, the hex digits of a 32-byte sum.
        QCOMPARE(forward.Hex().size(), 64);
    }
};

QTEST_GUILESS_MAIN(TestPortableValue)
#include "tst_portablevalue.moc"
