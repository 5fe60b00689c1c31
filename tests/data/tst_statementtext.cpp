/*
 * Checks TStatementText's rewriting of SELECT text: ForCount drops a closing ORDER BY, ForRows
 * removes the parts wrapped by CountOnly, and ClosingOrder splits a closing ORDER BY into the body
 * and its terms. The cases pin down that ORDER BY, LIMIT and the marks count only in plain SQL
 * text. Inside string literals, quoted names, comments, brackets and window clauses they are left
 * as typed. Where the text can't be followed to its end, as with an unclosed bracket or mark, the
 * statement comes back unchanged, or ClosingOrder gives nothing.
 */
#include <QtTest>

#include "data/engine/StatementText.h"

class TestStatementText : public QObject {
    Q_OBJECT

private slots:
    void countGoesWithoutTheOrder_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("counted");
        const QString base = QStringLiteral("SELECT A.* FROM T A WHERE A.X = 1");
        QTest::newRow("no order") << base << base;
        // Only the final ORDER BY goes, all its terms with it, together with the blank before it.
        QTest::newRow("closing order") << base + QStringLiteral(" ORDER BY A.Y DESC, A.Z") << base;
        // Keywords match in any case and across newlines and tabs.
        QTest::newRow("lower case over lines")
            << QStringLiteral("select * from T\n order\n\tby Y") << QStringLiteral("select * from T");
        // A LIMIT makes the order choose the rows: the totals need it.
        QTest::newRow("order with limit")
            << base + QStringLiteral(" ORDER BY Y LIMIT 5") << base + QStringLiteral(" ORDER BY Y LIMIT 5");
        // The inner ORDER BY with LIMIT is inside brackets and stays; only the outer, closing one
        // goes.
        QTest::newRow("order and limit inside brackets")
            << QStringLiteral("SELECT * FROM (SELECT * FROM T ORDER BY Y LIMIT 5) Q ORDER BY Z")
            << QStringLiteral("SELECT * FROM (SELECT * FROM T ORDER BY Y LIMIT 5) Q");
        // An ORDER BY inside OVER (...) belongs to the window function and is not a closing order.
        QTest::newRow("order of a window function")
            << QStringLiteral("SELECT ROW_NUMBER() OVER (ORDER BY Y) FROM T")
            << QStringLiteral("SELECT ROW_NUMBER() OVER (ORDER BY Y) FROM T");
        // A string holding ORDER BY and LIMIT, and a doubled quote in a later string, must not
        // confuse where each string ends.
        QTest::newRow("order and limit as typed text")
            << QStringLiteral("SELECT * FROM T WHERE N = ' ORDER BY Y LIMIT 1' AND M = 'it''s' ORDER BY Y")
            << QStringLiteral("SELECT * FROM T WHERE N = ' ORDER BY Y LIMIT 1' AND M = 'it''s'");
        // Names quoted with double quotes, square brackets or backticks are names, not keywords.
        QTest::newRow("order as a quoted name")
            << QStringLiteral("SELECT \"ORDER BY\", [LIMIT], `ORDER` FROM T ORDER BY 1")
            << QStringLiteral("SELECT \"ORDER BY\", [LIMIT], `ORDER` FROM T");
        // LIMIT inside a line comment or a block comment does not keep the order.
        QTest::newRow("limit in a comment")
            << QStringLiteral("SELECT * FROM T -- LIMIT 3\n/* LIMIT 4 */ ORDER BY Y")
            << QStringLiteral("SELECT * FROM T -- LIMIT 3\n/* LIMIT 4 */");
        // In a compound SELECT the closing ORDER BY belongs to the whole compound and goes.
        QTest::newRow("compound") << QStringLiteral("SELECT X FROM T UNION SELECT X FROM U ORDER BY 1")
                                  << QStringLiteral("SELECT X FROM T UNION SELECT X FROM U");
        // An unclosed bracket leaves the text unchanged, ORDER BY included.
        QTest::newRow("unclosed bracket left alone")
            << QStringLiteral("SELECT * FROM (T ORDER BY Y") << QStringLiteral("SELECT * FROM (T ORDER BY Y");
        // Marked parts stay in the count.
        const QString marked = QStringLiteral("SELECT * FROM T WHERE (") +
                               TStatementText::CountOnly(QStringLiteral("rowid IN (1) AND ")) +
                               QStringLiteral("X LIKE '%a%')");
        QTest::newRow("marked part") << marked + QStringLiteral(" ORDER BY Y") << marked;
    }
    void countGoesWithoutTheOrder() {
        QFETCH(QString, statement);
        QFETCH(QString, counted);
        QCOMPARE(TStatementText::ForCount(statement), counted);
    }

    // ForRows removes each marked part, marks and all, and leaves everything else as it was, ORDER
    // BY included.
    void rowsGoWithoutTheCountOnlyParts_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("rows");
        const QString lookUp =
            TStatementText::CountOnly(QStringLiteral("A.rowid IN (SELECT rowid FROM I) AND "));
        QTest::newRow("nothing marked")
            << QStringLiteral("SELECT * FROM T ORDER BY Y") << QStringLiteral("SELECT * FROM T ORDER BY Y");
        QTest::newRow("one part") << QStringLiteral("SELECT * FROM T A WHERE (") + lookUp +
                                         QStringLiteral("A.N LIKE '%a%') ORDER BY Y")
                                  << QStringLiteral("SELECT * FROM T A WHERE (A.N LIKE '%a%') ORDER BY Y");
        // Each marked part is removed, not only the first.
        QTest::newRow("two parts") << QStringLiteral("SELECT * FROM T A WHERE (") + lookUp +
                                          QStringLiteral("A.N LIKE '%a%') and (") + lookUp +
                                          QStringLiteral("A.M LIKE '%b%')")
                                   << QStringLiteral(
                                          "SELECT * FROM T A WHERE (A.N LIKE '%a%') and (A.M LIKE '%b%')");
        // The marks typed as a search term are text, not marks.
        const QString typed = QStringLiteral("SELECT * FROM T WHERE N LIKE '%") +
                              TStatementText::CountOnly(QStringLiteral("x")) + QStringLiteral("%'");
        QTest::newRow("marks inside a text") << typed << typed;
        // chopped(5) cuts the last five characters off the wrapped text, so its closing mark is no
        // longer whole and the opening mark has no end.
        const QString unclosed = QStringLiteral("SELECT * FROM T WHERE ") +
                                 TStatementText::CountOnly(QStringLiteral("rowid IN (1) AND ")).chopped(5) +
                                 QStringLiteral("N = 1");
        QTest::newRow("unclosed mark left alone") << unclosed << unclosed;
    }
    void rowsGoWithoutTheCountOnlyParts() {
        QFETCH(QString, statement);
        QFETCH(QString, rows);
        QCOMPARE(TStatementText::ForRows(statement), rows);
    }

    // The closing order comes apart only when its terms are a plain list;
    // "-" is no split.
    void closingOrderComesApart_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("terms");
        // Extra blanks between ORDER and BY are allowed. The terms are split at commas and
        // trimmed, and DESC stays with its term.
        QTest::newRow("two terms") << QStringLiteral("SELECT * FROM T A WHERE N = 1 order  by A.Y DESC, Z")
                                   << QStringLiteral("SELECT * FROM T A WHERE N = 1")
                                   << QStringList{QStringLiteral("A.Y DESC"), QStringLiteral("Z")};
        // From here on each row expects no split, shown as '-' and an empty list. The cases are:
        // an order only inside brackets, one followed by LIMIT, a term with brackets, a quoted
        // name with a comma, ORDER BY only inside a string, and a trailing empty term.
        QTest::newRow("order inside brackets only")
            << QStringLiteral("SELECT * FROM (SELECT * FROM T ORDER BY Y) Q") << QStringLiteral("-")
            << QStringList{};
        QTest::newRow("limited") << QStringLiteral("SELECT * FROM T ORDER BY Y LIMIT 5")
                                 << QStringLiteral("-") << QStringList{};
        QTest::newRow("a bracket in a term") << QStringLiteral("SELECT * FROM T ORDER BY COALESCE(Y, ''), Z")
                                             << QStringLiteral("-") << QStringList{};
        QTest::newRow("a quoted name")
            << QStringLiteral("SELECT * FROM T ORDER BY \"A,B\"") << QStringLiteral("-") << QStringList{};
        QTest::newRow("ORDER BY in a text") << QStringLiteral("SELECT * FROM T WHERE N = 'ORDER BY X'")
                                            << QStringLiteral("-") << QStringList{};
        QTest::newRow("an empty term")
            << QStringLiteral("SELECT * FROM T ORDER BY Y,") << QStringLiteral("-") << QStringList{};
    }
    void closingOrderComesApart() {
        QFETCH(QString, statement);
        QFETCH(QString, body);
        QFETCH(QStringList, terms);
        // The result tests as bool and has body and terms. When there is none, the comparisons use
        // '-' and an empty list, matching the data rows.
        const auto split = TStatementText::ClosingOrder(statement);
        QCOMPARE(split ? split->body : QStringLiteral("-"), body);
        QCOMPARE(split ? split->terms : QStringList{}, terms);
    }
};

QTEST_GUILESS_MAIN(TestStatementText)
#include "tst_statementtext.moc"
