/*
 * Table-driven Qt tests for the search-condition builder and the helpers around it. Each `_data`
 * slot fills rows of inputs with the exact SQL or error text expected, and its partner slot
 * fetches one row, calls TSearchCondition::Build and compares the result. Rows cover the
 * urStandard, urSql_Server, urAccess and urPostgreSQL dialects, quote doubling, number, date and
 * year-month forms, subqueries, chosen values and templates. Other slots run the built SQL on a
 * fresh TTestDatabase, where the counts expect only the rows that test inserts. They also check
 * where OrderClause and PickValues::ListStatement put empty values, the typed-text cleaner, and
 * how TSearchConditionList joins and removes entries.
 */
#include <QtTest>

#include "data/PickValues.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

// Lets the dialect enum be stored in QTest data columns and read back by QFETCH, which both go
// through QVariant.
Q_DECLARE_METATYPE(TSqlType)

namespace {
// Builds a field description from short kind codes, with the display label equal to the column
// name. Prefix and search text default to empty, so most rows produce an unqualified column with
// no extra search text.
TFieldsData Field(const QString& name, const QString& kind, const QString& searchKind,
                  const QString& prefix = {}, const QString& searchText = {}) {
    TFieldsData field;
    field.FieldName = name;
    field.DisplayLabel = name;
    // The value kind is parsed from a one-letter code, as in "C", "N" and "D" below, rather than
    // set as an enum.
    field.Kind = ParseValueKind(kind);
    field.SearchKind = searchKind;
    field.TablePrefix = prefix;
    field.SearchText = searchText;
    return field;
}
// A search value with only the typed text set; the year, month and chosen fields keep their
// defaults.
TSearchValue Text(const QString& text) {
    TSearchValue value;
    value.text = text;
    return value;
}
}  // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // Each row is dialect, field, operator, value and the exact SQL fragment expected; Build must
    // succeed on every row.
    void conditions_data() {
        QTest::addColumn<TSqlType>("type");
        QTest::addColumn<TFieldsData>("field");
        QTest::addColumn<QString>("op");
        QTest::addColumn<TSearchValue>("value");
        QTest::addColumn<QString>("sql");
        // One-letter shorthands for three dialects, so each row stays on a few lines.
        const auto L = TSqlType::urStandard, S = TSqlType::urSql_Server, A = TSqlType::urAccess;
        const TFieldsData name = Field(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("C"),
                                       QStringLiteral("T"), QStringLiteral("B"));
        const TFieldsData pages =
            Field(QStringLiteral("NUMBER_FIELD1"), QStringLiteral("N"), QStringLiteral("T"));
        const TFieldsData date =
            Field(QStringLiteral("DATE_FIELD1"), QStringLiteral("D"), QStringLiteral("D"));
        // Same column as `date`, but search kind "Y" switches Build to the year-month form that
        // reads `year` and `month` instead of `text`.
        const TFieldsData month =
            Field(QStringLiteral("DATE_FIELD1"), QStringLiteral("D"), QStringLiteral("Y"));
        TSearchValue january;
        january.year = QStringLiteral("2001");
        january.month = QStringLiteral("01");
        // The Like and equal-text rows must come out the same in all three dialects; the row name
        // carries the enum's integer so the three names differ.
        for (TSqlType type : {L, S, A}) {
            const QString d = QString::number(int(type));
            QTest::addRow("like %s", qPrintable(d))
                << type << name << "Like" << Text(QStringLiteral("合同")) << "B.ARCHIVE_NAME Like '%合同%'";
            // A single quote in the value is doubled inside the literal, turning O'Neil into
            // 'O''Neil'.
            QTest::addRow("equal text %s", qPrintable(d))
                << type << name << "=" << Text(QStringLiteral("O'Neil")) << "B.ARCHIVE_NAME = 'O''Neil'";
        }
        QTest::newRow("number local")
            << L << pages << ">=" << Text(QStringLiteral("5")) << "NUMBER_FIELD1 >= 5";
        // On urSql_Server a number column is wrapped in ISNULL(...,0), so a row with no value is
        // compared as 0; the other dialects leave the column bare.
        QTest::newRow("number server null")
            << S << pages << ">=" << Text(QStringLiteral("5")) << "ISNULL(NUMBER_FIELD1,0) >= 5";
        QTest::newRow("number access")
            << A << pages << ">=" << Text(QStringLiteral("5")) << "NUMBER_FIELD1 >= 5";
        // Text that is not a plain number is compared as a quoted literal even on a number field,
        // so it never becomes part of the statement.
        QTest::newRow("number typed as text is quoted")
            << L << pages << "=" << Text(QStringLiteral("5 OR 1=1")) << "NUMBER_FIELD1 = '5 OR 1=1'";
        // The month is reduced to one integer, year times 100 plus month: 2001 and 01 give 100 *
        // 2001 + 1 = 200101, and the column gets the same reduction in each dialect's own
        // functions.
        QTest::newRow("year-month local") << L << month << "=" << january
                                          << "(100 * CAST(strftime('%Y',DATE_FIELD1) AS INTEGER) + "
                                             "CAST(strftime('%m',DATE_FIELD1) AS INTEGER)) = 200101";
        QTest::newRow("year-month server")
            << S << month << ">=" << january
            << "(100 * Datepart(yy,DATE_FIELD1) + Datepart(mm,DATE_FIELD1)) >= 200101";
        QTest::newRow("year-month access")
            << A << month << "=" << january << "(100 * YEAR(DATE_FIELD1) + MONTH(DATE_FIELD1)) = 200101";
        QTest::newRow("date local") << L << date << "<=" << Text(QStringLiteral("2000-08-08"))
                                    << "DATE_FIELD1 <= '2000-08-08'";
        QTest::newRow("date server") << S << date << "<=" << Text(QStringLiteral("2000-08-08"))
                                     << "DATE_FIELD1 <= '2000-08-08'";
        // On urAccess a day is compared as the integer yyyymmdd: 10000 * 2000 + 100 * 8 + 8 =
        // 20000808. The standard and server dialects compare the quoted text instead.
        QTest::newRow("date access")
            << A << date << "=" << Text(QStringLiteral("2000-08-08"))
            << "(10000 * YEAR(DATE_FIELD1) +100 * MONTH(DATE_FIELD1)) + DAY(DATE_FIELD1) = 20000808";
        // Here the field name holds the start of a subquery and SearchText names the column inside
        // it. The expected output appends the condition on that column and a closing ')'.
        TFieldsData inner = Field(
            QStringLiteral("ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_LEND_TABLE WHERE"),
            QStringLiteral("D"), QStringLiteral("DLS"), {}, QStringLiteral("LEND_DATE"));
        QTest::newRow("inner date") << L << inner << ">=" << Text(QStringLiteral("2015-01-01"))
                                    << "ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM "
                                       "QD_ARCHIVE_LEND_TABLE WHERE LEND_DATE >= '2015-01-01')";
        // A field with a fixed value list in SearchText still yields a plain equality on the
        // chosen entry.
        TFieldsData list = Field(QStringLiteral("TEXT_FIELD1"), QStringLiteral("C"), QStringLiteral("B"));
        list.SearchText = QStringLiteral("绝密;机密;秘密");
        QTest::newRow("value list") << L << list << "=" << Text(QStringLiteral("机密"))
                                    << "TEXT_FIELD1 = '机密'";
        TFieldsData closed = Field(QStringLiteral("TEXT_FIELD2"), QStringLiteral("C"), QStringLiteral("LS"));
        // Search kind "LS" appends ") " after the condition, so the fragment closes a parenthesis
        // opened elsewhere.
        QTest::newRow("closing kind")
            << L << closed << "Like" << Text(QStringLiteral("x")) << "TEXT_FIELD2 Like '%x%') ";
        // Search kind "DS" builds `column IN (SELECT LookupColumn FROM LookupTable WHERE LookupKey
        // ...)` from the three lookup fields.
        TFieldsData sub =
            Field(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("C"), QStringLiteral("DS"));
        sub.LookupTable = QStringLiteral("QD_ARCHIVE_LEND_TABLE");
        sub.LookupColumn = QStringLiteral("ARCHIVE_RECORD_ID");
        sub.LookupKey = QStringLiteral("LEND_NAME");
        // Quote doubling also applies inside the subquery's literal.
        QTest::newRow("sub-select") << L << sub << "=" << Text(QStringLiteral("张'三"))
                                    << "ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM "
                                       "QD_ARCHIVE_LEND_TABLE WHERE LEND_NAME = '张''三') ";
        TFieldsData contains = Field(QStringLiteral("NOTE"), QStringLiteral("C"), QStringLiteral("BT"));
        QTest::newRow("contains") << L << contains << "=" << Text(QStringLiteral("a%b"))
                                  << "NOTE LIKE '%a%b%'";
        const auto P = TSqlType::urPostgreSQL;
        // On urPostgreSQL, Like becomes ILIKE over the column under COLLATE "C", with ESCAPE '' so
        // no character in the value acts as an escape.
        QTest::newRow("like pg") << P << name << "Like" << Text(QStringLiteral("合同"))
                                 << "(B.ARCHIVE_NAME) COLLATE \"C\" ILIKE '%合同%' ESCAPE ''";
        // The C++ literal holds one backslash; with ESCAPE '' it stays in the pattern as an
        // ordinary character.
        QTest::newRow("contains pg") << P << contains << "=" << Text(QStringLiteral("a\\b"))
                                     << "(NOTE) COLLATE \"C\" ILIKE '%a\\b%' ESCAPE ''";
        QTest::newRow("number pg") << P << pages << ">=" << Text(QStringLiteral("5")) << "NUMBER_FIELD1 >= 5";
        // On urPostgreSQL a date is passed as a typed DATE literal rather than bare text.
        QTest::newRow("date pg") << P << date << "<=" << Text(QStringLiteral("2000-08-08"))
                                 << "DATE_FIELD1 <= DATE '2000-08-08'";
        QTest::newRow("year-month pg") << P << month << "=" << january
                                       << "(100 * CAST(EXTRACT(YEAR FROM DATE_FIELD1) AS INTEGER) + "
                                          "CAST(EXTRACT(MONTH FROM DATE_FIELD1) AS INTEGER)) = 200101";
        QTest::newRow("sub-select like pg")
            << P << sub << "Like" << Text(QStringLiteral("张"))
            << "ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM "
               "QD_ARCHIVE_LEND_TABLE WHERE (LEND_NAME) COLLATE \"C\" ILIKE '%张%' ESCAPE '') ";
        // The same subquery on urStandard keeps the plain Like form, so the dialect choice reaches
        // into the subquery's condition.
        QTest::newRow("sub-select like local") << L << sub << "Like" << Text(QStringLiteral("张"))
                                               << "ARCHIVE_RECORD_ID IN (SELECT ARCHIVE_RECORD_ID FROM "
                                                  "QD_ARCHIVE_LEND_TABLE WHERE LEND_NAME Like '%张%') ";
        // Search kind "ES" with a picked value: the displayed text matches chosenText, so the SQL
        // uses chosenValue '001', not the text.
        TFieldsData chosen = Field(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("C"),
                                   QStringLiteral("ES"), {}, QStringLiteral("ARCHIVE_TYPE_ID"));
        TSearchValue picked;
        picked.text = picked.chosenText = QStringLiteral("文书档案");
        picked.chosenValue = QStringLiteral("001");
        picked.chosen = true;
        QTest::newRow("chosen value") << L << chosen << "=" << picked << "ARCHIVE_TYPE_ID = '001'";
        TFieldsData templ = Field(QStringLiteral("TEXT_FIELD3"), QStringLiteral("C"), QStringLiteral("BF"));
        TSearchValue wrapped = Text(QStringLiteral("甲"));
        wrapped.chosen = true;
        // A chosen value used as a template: '*' is replaced by the built condition, and the part
        // from '@' does not appear in the expected SQL.
        wrapped.chosenValue = QStringLiteral("(* AND X = 1)@fixed");
        QTest::newRow("template") << L << templ << "=" << wrapped << "(TEXT_FIELD3 = '甲' AND X = 1)";
    }

    // Runs one row of conditions_data. The error text is printed if Build fails, before the SQL is
    // compared.
    void conditions() {
        QFETCH(TSqlType, type);
        QFETCH(TFieldsData, field);
        QFETCH(QString, op);
        QFETCH(TSearchValue, value);
        QFETCH(QString, sql);
        const TSearchCondition::TResult result = TSearchCondition::Build(type, field, op, value);
        QVERIFY2(result.Ok(), qPrintable(result.error));
        QCOMPARE(result.sql, sql);
    }

    // Each row gives a search kind, an operator, a value and the exact error message Build must
    // return for it.
    void refusals_data() {
        QTest::addColumn<QString>("searchKind");
        QTest::addColumn<QString>("op");
        QTest::addColumn<TSearchValue>("value");
        QTest::addColumn<QString>("message");
        // A two-digit year is refused even though the month is well formed.
        TSearchValue year;
        year.year = QStringLiteral("01");
        year.month = QStringLiteral("08");
        TSearchValue month;
        month.year = QStringLiteral("2001");
        // A one-digit month is refused; months must have two digits, as "01" in the accepted rows.
        month.month = QStringLiteral("8");
        TSearchValue noMonth;
        noMonth.year = QStringLiteral("2001");
        // Chosen, but the text no longer equals chosenText, so the picked value is refused rather
        // than used.
        TSearchValue changed;
        changed.text = QStringLiteral("改过的");
        changed.chosenText = QStringLiteral("文书档案");
        changed.chosenValue = QStringLiteral("001");
        changed.chosen = true;
        QTest::newRow("no operator") << "T"
                                     << "" << Text(QStringLiteral("x")) << "必须有一个查找关系";
        QTest::newRow("no value") << "T"
                                  << "=" << Text(QString()) << "必须有一个查找的值";
        QTest::newRow("no date") << "D"
                                 << "=" << Text(QString()) << "必须有一个查找的日期";
        // A date without zero padding is refused, so the date form needs yyyy-mm-dd with two-digit
        // month and day.
        QTest::newRow("bad date") << "D"
                                  << "=" << Text(QStringLiteral("2000-8-8"))
                                  << "错误的日期格式,正确的日期格式如2000年8月8日是:“2000-08-08”";
        QTest::newRow("no year") << "Y"
                                 << "=" << TSearchValue{} << "必须有一个查找的年份";
        QTest::newRow("short year") << "Y"
                                    << "=" << year << "错误的年份,正确的年份如2000年是:“2000”";
        QTest::newRow("one-digit month") << "Y"
                                         << "=" << month << "错误的月份,正确的月份如8月是:“08”";
        QTest::newRow("no month") << "Y"
                                  << "=" << noMonth << "必须有一个查找的月份";
        QTest::newRow("not chosen") << "ES"
                                    << "=" << Text(QStringLiteral("x")) << "必须从弹出的窗口里选择一个值";
        QTest::newRow("chosen then changed") << "ES"
                                             << "=" << changed << "选择出来的值不能改变";
    }

    void refusals() {
        QFETCH(QString, searchKind);
        QFETCH(QString, op);
        QFETCH(TSearchValue, value);
        QFETCH(QString, message);
        // Every refusal uses the same date column on urStandard; only the search kind changes
        // which check applies.
        const TFieldsData field = Field(QStringLiteral("DATE_FIELD1"), QStringLiteral("D"), searchKind);
        QCOMPARE(TSearchCondition::Build(TSqlType::urStandard, field, op, value).error, message);
    }

    // A number column searched with what the number reader takes but the
    // engine does not ("inf", "nan", a group separator, a number too large)
    // compares as text: the statement runs and finds nothing; plain numbers
    // stay numbers.
    void numbersTheEngineCannotReadAreText_data() {
        // The table holds two rows, R1 = 5 and R2 = 0. "found" is the count of rows meeting the
        // condition, so a quoted text form that finds nothing gives 0.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<double>("found");
        QTest::newRow("inf") << "inf"
                             << "NUMBER_FIELD1 >= 'inf'" << 0.0;
        QTest::newRow("minus infinity") << "-Infinity"
                                        << "NUMBER_FIELD1 >= '-Infinity'" << 0.0;
        QTest::newRow("nan") << "nan"
                             << "NUMBER_FIELD1 >= 'nan'" << 0.0;
        QTest::newRow("too large") << "1e999"
                                   << "NUMBER_FIELD1 >= '1e999'" << 0.0;
        QTest::newRow("group separator") << "1,000"
                                         << "NUMBER_FIELD1 >= '1,000'" << 0.0;
        // Blanks around a number are trimmed and 5 stays numeric: only R1 (5 >= 5) matches.
        QTest::newRow("plain") << " 5 "
                               << "NUMBER_FIELD1 >= 5" << 1.0;
        // -.5 stays numeric and both rows, 5 and 0, are at least -0.5, so the count is 2.
        QTest::newRow("signed fraction") << "-.5"
                                         << "NUMBER_FIELD1 >= -.5" << 2.0;
        // 1E+1 is 10, above both stored values, so nothing matches even though the text stays a
        // number.
        QTest::newRow("exponent") << "1E+1"
                                  << "NUMBER_FIELD1 >= 1E+1" << 0.0;
    }
    void numbersTheEngineCannotReadAreText() {
        QFETCH(QString, typed);
        QFETCH(QString, sql);
        QFETCH(double, found);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, NUMBER_FIELD1) "
                                   "VALUES ('R1', 5), ('R2', 0)")));
        const TFieldsData pages =
            Field(QStringLiteral("NUMBER_FIELD1"), QStringLiteral("N"), QStringLiteral("T"));
        // Uses the dialect of the running edition, so the same row exercises whichever engine the
        // test database is on.
        const TSearchCondition::TResult result =
            TSearchCondition::Build(MainEdition(), pages, QStringLiteral(">="), Text(typed));
        QVERIFY2(result.Ok(), qPrintable(result.error));
        // The exact SQL text is checked only off the server; the count below is checked on both
        // editions.
        if (!TTestDatabase::OnServer()) {
            QCOMPARE(result.sql, sql);
        }
        // Running the condition proves the statement is accepted by the engine, not only that its
        // text is as expected.
        QSqlQuery query(MainDatabase());
        QVERIFY2(
            query.exec(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE ") + result.sql),
            qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toDouble(), found);
    }

    // The January 2001 search against stored dates.
    void yearMonthSelectsTheMonth() {
        // Five dates around January 2001 are stored as R1 to R5 and counted with the year-month
        // condition.
        TTestDatabase db;
        QVERIFY(db.IsReady());
        int n = 0;
        // Reduced as year * 100 + month these are 200012, 200101, 200101, 200102 and 200201.
        for (const char* day : {"2000-12-31", "2001-01-01", "2001-01-31", "2001-02-01", "2002-01-15"}) {
            QVERIFY(Execute(
                QStringLiteral(
                    "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, DATE_FIELD1) VALUES (?, ?)"),
                {QStringLiteral("R%1").arg(++n), QLatin1String(day)}));
        }
        TSearchValue january;
        january.year = QStringLiteral("2001");
        january.month = QStringLiteral("01");
        const TFieldsData month =
            Field(QStringLiteral("DATE_FIELD1"), QStringLiteral("D"), QStringLiteral("Y"));
        auto count = [&](const QString& op) {
            return ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE ") +
                              TSearchCondition::Build(MainEdition(), month, op, january).sql)
                .Value();
        };
        // Only the two January 2001 dates equal 200101. For ">=" the four from 200101 on match,
        // leaving out 2000-12-31.
        QCOMPARE(count(QStringLiteral("=")), 2.0);
        QCOMPARE(count(QStringLiteral(">=")), 4.0);
    }

    // A character field with search kind "T" offers Like; number and date fields with the plain
    // kinds do not.
    void likeIsOfferedByKind() {
        QVERIFY(TSearchCondition::OffersLike(
            Field(QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("T"))));
        QVERIFY(!TSearchCondition::OffersLike(
            Field(QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("T"))));
        QVERIFY(!TSearchCondition::OffersLike(
            Field(QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("D"))));
        // Search kind "S" offers Like even on a number field, so the search kind can override the
        // value kind.
        QVERIFY(TSearchCondition::OffersLike(
            Field(QStringLiteral("A"), QStringLiteral("N"), QStringLiteral("S"))));
        QVERIFY(TSearchCondition::FixedOperator(QStringLiteral("BT")));
    }

    // The cleaner trims blanks, drops everything from a '?' on, and keeps only the text after the
    // last semicolon.
    void typedTextIsCleaned_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clean");
        QTest::newRow("blanks") << "  合同  "
                                << "合同";
        QTest::newRow("question mark") << "abc?def"
                                       << "abc";
        QTest::newRow("semicolons") << "a;b;c;d"
                                    << "d";
        // Full-width semicolons split the text the same way as ASCII ones.
        QTest::newRow("full-width") << "一；二；三"
                                    << "三";
    }

    void typedTextIsCleaned() {
        QFETCH(QString, typed);
        QFETCH(QString, clean);
        QCOMPARE(TSearchCondition::CleanTypedText(typed), clean);
    }

    // Empty values come first in ascending order and last in descending
    // order on both editions, the direction belonging to the last column.
    void orderPutsEmptyValuesWhereTheFileDoes_data() {
        // Rows are R1 (b, 1), R2 (b, 2) and R3 (b, NULL); "order" is the record ids as read back.
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("order");
        // Ascending puts the NULL R3 first, then 1 and 2. Descending reverses that to 2, 1 and
        // R3's NULL last.
        QTest::newRow("ascending") << "NUMBER_FIELD1" << false << "R3,R1,R2";
        QTest::newRow("descending") << "NUMBER_FIELD1" << true << "R2,R1,R3";
        // R4 (NULL name, 5) comes first because the name column sorts ascending with its NULL
        // first. The other rows share 'b' and follow by number descending.
        QTest::newRow("two columns, the last descending")
            << "ARCHIVE_NAME, NUMBER_FIELD1" << true << "R4,R2,R1,R3";
    }
    void orderPutsEmptyValuesWhereTheFileDoes() {
        QFETCH(QString, columns);
        QFETCH(bool, descending);
        QFETCH(QString, order);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_NAME, NUMBER_FIELD1) VALUES "
            "('R1', 'b', 1), ('R2', 'b', 2), ('R3', 'b', NULL)")));
        // R4 is inserted only for the two-column row, so the one-column rows see just three
        // records.
        if (columns.contains(u',')) {
            QVERIFY(
                Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, "
                                       "ARCHIVE_NAME, NUMBER_FIELD1) VALUES ('R4', NULL, 5)")));
        }
        TRead<QSqlQuery> rows =
            ReadQuery(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE") +
                      OrderClause(columns, descending));
        QVERIFY(rows.Ok());
        QStringList keys;
        while (rows->next()) {
            keys.append(rows->value(0).toString());
        }
        QCOMPARE(keys.join(u','), order);
    }

    // A pick list shows an empty value first, on both editions, as a list
    // ordered through OrderClause does.
    void pickValuesListAnEmptyValueFirst() {
        // The NULL among three stored values must come back first from the pick-list statement.
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_TEXT_FIELD1_TABLE (TEXT_FIELD1) VALUES ('乙'), (NULL), ('甲')")));
        TRead<QSqlQuery> rows = ReadQuery(
            PickValues::ListStatement(QStringLiteral("QD_TEXT_FIELD1_TABLE"), QStringLiteral("TEXT_FIELD1")));
        QVERIFY(rows.Ok());
        QStringList values;
        while (rows->next()) {
            // A NULL is shown as a placeholder so the comparison can tell it from an empty string.
            values.append(rows->value(0).isNull() ? QStringLiteral("(空)") : rows->value(0).toString());
        }
        QCOMPARE(values, (QStringList{QStringLiteral("(空)"), QStringLiteral("乙"), QStringLiteral("甲")}));
    }

    // Covers the rule that only the first entry may have no logic, and what removing the first
    // entry does to the next one.
    void conditionListJoinsAndRemoves() {
        TSearchConditionList list;
        QStringList fragments;
        // Confirming an empty list returns a message instead of fragments.
        QCOMPARE(list.Confirm(&fragments), QStringLiteral("没有查找表达式"));
        QCOMPARE(list.Add(QStringLiteral("A = 1"), QStringLiteral("甲 等于 1"),
                          TSearchConditionList::TLogic::None),
                 QString());
        // A second entry without logic is refused with a message.
        QCOMPARE(list.Add(QStringLiteral("B = 2"), QStringLiteral("乙 等于 2"),
                          TSearchConditionList::TLogic::None),
                 QStringLiteral("必须有一个查找逻辑"));
        list.Add(QStringLiteral("B = 2"), QStringLiteral("乙 等于 2"), TSearchConditionList::TLogic::And);
        list.Add(QStringLiteral("C = 3"), QStringLiteral("丙 等于 3"), TSearchConditionList::TLogic::Or);
        // Three entries show, so the refused Add above left nothing in the list.
        QCOMPARE(list.DisplayText(), QStringLiteral(" 甲 等于 1 并且 乙 等于 2 或着 丙 等于 3"));
        list.Remove(0);
        // After removing the first entry the former second one is first, and its "and" is no
        // longer shown.
        QCOMPARE(list.DisplayLines().first(), QStringLiteral(" 乙 等于 2"));
        QCOMPARE(list.Confirm(&fragments), QString());
        // The new first fragment has no logic prefix, while later ones carry theirs, here " or ".
        QCOMPARE(fragments, (QStringList{QStringLiteral("B = 2"), QStringLiteral(" or C = 3")}));
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // Replacing B with 2 and C with 0 gives "(2 = 2 or 0 = 3)", which is true, so the SELECT
        // returns a row only if the joined fragments form a valid expression.
        QVERIFY(ReadRow(QStringLiteral("SELECT 1 WHERE (") +
                        fragments.join(QString())
                            .replace(QLatin1Char('B'), QLatin1Char('2'))
                            .replace(QLatin1Char('C'), QLatin1Char('0')) +
                        QLatin1Char(')'))
                    .Value()
                    .isValid());
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
