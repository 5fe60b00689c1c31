/*
 * Tests automatic numbering: the statements TAutoNumber builds to find the largest existing number
 * for each rule kind and database edition, and how NextNumber steps past that maximum. It also
 * tests how TQDQuery's insert rules fill fields from the table, from a constant or from another
 * dataset. init fixes the clock and the start date so the year, month, day and time parts are
 * predictable, and cleanup resets the clock. Most tests open their own TTestDatabase, and Generate
 * inserts through a query and then cancels, so only rows added on purpose stay in the table.
 * Refused inserts and the parameter table are tested as well.
 */
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/AutoNumber.h"
#include "data/Clock.h"
#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// The caption is set to the field name, and the kind is parsed from its letter. A lowercase "c"
// later gives the same result as "C".
TInsertData Rule(const QString& field, const QString& kind, int length, const QString& prefix = {},
                 const QString& condition = {}) {
    TInsertData rule;
    rule.FieldName = field;
    rule.FieldCaption = field;
    rule.Kind = ParseInsertKind(kind);
    rule.Length = length;
    rule.Prefix = prefix;
    rule.Condition = condition;
    return rule;
}

// Inserts a row through a query with the one rule and returns the value it got.
QString Generate(const QString& table, const TInsertData& rule,
                 const QString& period = QStringLiteral("201503"),
                 const QString& day = QStringLiteral("20150325")) {
    // The period and day texts feed the date part of Y, M and D rules; by default they are March
    // 2015 and the 25th.
    TQDQuery query;
    query.SetTableName(table);
    query.SqlType = MainEdition();
    query.PeriodText = period;
    query.DayText = day;
    query.InsertData = {rule};
    // Returning a marker instead of stopping lets the caller's QCOMPARE show which rule failed.
    if (!query.Open() || !query.Insert()) {
        return QStringLiteral("<failed>");
    }
    const QString value = query.Text(rule.FieldName);
    // Cancelling drops the inserted row, so the next Generate sees the same table. Otherwise each
    // call would count the last one's number.
    query.Cancel();
    return value;
}

// Writes a volume row directly, bypassing the numbering rules, to set up existing numbers.
void AddVolume(const QString& id, const QString& archiveId, const QString& type = QStringLiteral("001")) {
    QVERIFY(Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_TYPE_ID) "
                       "VALUES (?, ?, ?)"),
        {id, archiveId, type}));
}

}  // namespace

class TestAutoNumber : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The timestamp test expects stamps that begin with A1503250930, which comes from this
        // fixed time.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 30, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
    }
    void cleanup() { TClock::Reset(); }

    void maximumStatementsOfEveryEdition_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("statement");
        // Each edition spells substring differently in the expected text: SUBSTR for local,
        // SubString for server, MID for Access.
        const int local = int(TSqlType::urStandard), server = int(TSqlType::urSql_Server),
                  access = int(TSqlType::urAccess);
        // With width 0, the statement takes the maximum of the whole column, with no substring and
        // no filter.
        QTest::newRow("plain number") << server << "C" << 0 << ""
                                      << ""
                                      << "SELECT MAX(ORDER_ID) From T";
        // The prefix "A" is one character, so the counter starts at position 2 and takes 4
        // characters. Only rows whose first character is A are counted.
        QTest::newRow("counter with prefix")
            << server << "C" << 4 << "A"
            << ""
            << "SELECT MAX(SubString(ORDER_ID,2,4)) From T WHERE SubString(ORDER_ID,1,1) = 'A'";
        // Without a prefix, the counter starts at position 1, and the rule's condition becomes the
        // whole WHERE clause.
        QTest::newRow("counter without prefix, scoped")
            << server << "C" << 4 << ""
            << "ARCHIVE_RECORD_ID = 'A1'"
            << "SELECT MAX(SubString(ORDER_ID,1,4)) From T WHERE ARCHIVE_RECORD_ID = 'A1'";
        // The year 2015 fills positions 1 to 4, so the counter starts at 5. The rule's length of
        // 10 is passed as the substring length as it stands.
        QTest::newRow("year")
            << server << "Y" << 10 << ""
            << ""
            << "SELECT MAX(SubString(ORDER_ID,5,10)) From T WHERE SubString(ORDER_ID,1,4)= '2015'";
        // The prefix LY takes positions 1 to 2, the month 201503 takes 3 to 8, and the counter
        // starts at 9. The date test, the prefix test and the condition are joined with AND.
        QTest::newRow("month with prefix, scoped")
            << access << "M" << 10 << "LY"
            << "X = 1"
            << "SELECT MAX(MID(ORDER_ID,9,10)) From T WHERE MID(ORDER_ID,3,6)= '201503' AND  "
               "MID(ORDER_ID,1,2) = 'LY' AND X = 1";
        QTest::newRow("day local")
            << local << "D" << 11 << ""
            << ""
            << "SELECT MAX(SUBSTR(ORDER_ID,9,11)) From T WHERE SUBSTR(ORDER_ID,1,8)= '20150325'";
        // The quote in the prefix is doubled inside the literal, but the positions still count the
        // prefix as two characters.
        QTest::newRow("quote in prefix")
            << server << "C" << 3 << "0'"
            << ""
            << "SELECT MAX(SubString(ORDER_ID,3,3)) From T WHERE SubString(ORDER_ID,1,2) = '0'''";
    }

    void maximumStatementsOfEveryEdition() {
        QFETCH(int, type);
        QFETCH(QString, kind);
        QFETCH(int, length);
        QFETCH(QString, prefix);
        QFETCH(QString, condition);
        QFETCH(QString, statement);
        const TInsertData rule = Rule(QStringLiteral("ORDER_ID"), kind, length, prefix, condition);
        // DatePart turns the kind plus the period and day texts into 2015 for a year, 201503 for a
        // month and 20150325 for a day, as the expected statements show.
        QCOMPARE(TAutoNumber::MaximumStatement(
                     TSqlType(type), rule, QStringLiteral("T"),
                     TAutoNumber::DatePart(ParseInsertKind(kind), QStringLiteral("201503"),
                                           QStringLiteral("20150325"))),
                 statement);
    }

    void nextNumber_data() {
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("next");
        // With no maximum, the count starts at 1, padded to the width.
        QTest::newRow("empty table") << "" << 4 << "0001";
        QTest::newRow("after 0002") << "0002" << 4 << "0003";
        // The maximum "12" is padded with zeros on the right to 1200, then incremented to 1201.
        QTest::newRow("short maximum padded on the right") << "12" << 4 << "1201";
        // Width 0 means no padding: 9 simply becomes 10.
        QTest::newRow("plain number") << "9" << 0 << "10";
        QTest::newRow("plain first") << "" << 0 << "1";
        QTest::newRow("six digits") << "000041" << 6 << "000042";
    }

    void nextNumber() {
        QFETCH(QString, maximum);
        QFETCH(int, width);
        QFETCH(QString, next);
        QCOMPARE(TAutoNumber::NextNumber(maximum, width), next);
    }

    void runningNumbersFromTheTable() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QString volumes = QStringLiteral("QD_ARCHIVE_MASTER_TABLE");
        // On an empty table the first counter is 1, padded to 4 digits after the prefix.
        QCOMPARE(Generate(volumes,
                          Rule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("C"), 4, QStringLiteral("A"))),
                 QStringLiteral("A0001"));
        AddVolume(QStringLiteral("R1"), QStringLiteral("A0001"));
        AddVolume(QStringLiteral("R2"), QStringLiteral("A0002"));
        // B0009 fails the prefix test, so the maximum among A rows is 0002 and the next number is
        // A0003.
        AddVolume(QStringLiteral("R3"), QStringLiteral("B0009"));
        QCOMPARE(Generate(volumes,
                          Rule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("c"), 4, QStringLiteral("A"))),
                 QStringLiteral("A0003"));

        // The year sequence starts at 000001 and restarts with the next year.
        const TInsertData year = Rule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("Y"), 10);
        QCOMPARE(Generate(volumes, year), QStringLiteral("2015000001"));
        AddVolume(QStringLiteral("R4"), QStringLiteral("2015000001"));
        AddVolume(QStringLiteral("R5"), QStringLiteral("2015000007"));
        // The 2014 row fails the year test, so 2015000007 is the maximum and 2015000008 follows.
        AddVolume(QStringLiteral("R6"), QStringLiteral("2014000099"));
        QCOMPARE(Generate(volumes, year), QStringLiteral("2015000008"));
        // A 2016 period gives the date part 2016; no row matches it, so the sequence starts again
        // at 000001.
        QCOMPARE(Generate(volumes, year, QStringLiteral("201601")), QStringLiteral("2016000001"));

        // Month and day sequences with a prefix.
        QCOMPARE(Generate(volumes,
                          Rule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("M"), 9, QStringLiteral("J"))),
                 QStringLiteral("J201503001"));
        // In the same way, the length 10 here is the day 20150325 plus the two-digit counter 01
        // after the prefix R.
        QCOMPARE(Generate(volumes,
                          Rule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("D"), 10, QStringLiteral("R"))),
                 QStringLiteral("R2015032501"));

        // Width 0 over the numbers 1 to 9 of an integer column.
        for (int i = 1; i <= 9; ++i) {
            // Fills an integer ORDER_ID column with 1 to 9 under G001, with the type ids 001 to
            // 009.
            QVERIFY(Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, PRIOR_ID, "
                                           "ORDER_ID) VALUES (?, 'G001', ?)"),
                            {QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), i}));
        }
        // The maximum is read as 9, not as text padded to a width, so the next number is 10.
        QCOMPARE(Generate(QStringLiteral("QD_ARCHIVE_TYPE_TABLE"),
                          Rule(QStringLiteral("ORDER_ID"), QStringLiteral("C"), 0, {},
                               QStringLiteral("PRIOR_ID = 'G001'"))),
                 QStringLiteral("10"));
        // Type ids: three digits after the parent's id, among its children.
        QCOMPARE(Generate(QStringLiteral("QD_ARCHIVE_TYPE_TABLE"),
                          Rule(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("C"), 3, {},
                               QStringLiteral("PRIOR_ID = 'G001'"))),
                 QStringLiteral("010"));
        // The prefix 002 is prepended to the three-digit counter. No row has PRIOR_ID 002, so the
        // count starts at 001.
        QCOMPARE(Generate(QStringLiteral("QD_ARCHIVE_TYPE_TABLE"),
                          Rule(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("C"), 3,
                               QStringLiteral("002"), QStringLiteral("PRIOR_ID = '002'"))),
                 QStringLiteral("002001"));
    }

    void conditionCountsWithinTheParent() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QString items = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
        // QuotedStr doubles the quote in V'2, so the condition for that volume still matches its
        // own rows only.
        auto itemNumber = [&](const QString& volume) {
            return Generate(items, Rule(QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("C"), 4, {},
                                        QStringLiteral("ARCHIVE_RECORD_ID = ") + QuotedStr(volume)));
        };
        QCOMPARE(itemNumber(QStringLiteral("V1")), QStringLiteral("0001"));
        QCOMPARE(itemNumber(QStringLiteral("V'2")), QStringLiteral("0001"));
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "DETAIL_ARCHIVE_ID) VALUES ('C1', 'V1', '0001'), ('C2', 'V1', '0002'), "
                           "('C3', 'V''2', '12')")));
        // Only V1's rows count, and its maximum is 0002.
        QCOMPARE(itemNumber(QStringLiteral("V1")), QStringLiteral("0003"));
        // The short value 12 under V'2 is padded to 1200 and incremented, giving 1201, as in
        // nextNumber.
        QCOMPARE(itemNumber(QStringLiteral("V'2")), QStringLiteral("1201"));
        // A volume with no items starts again at 0001.
        QCOMPARE(itemNumber(QStringLiteral("V3")), QStringLiteral("0001"));
    }

    // A number counted over a second table is past the largest of both and
    // free in both, whichever holds the larger one.
    void aNumberCountedOverTwoTablesIsFreeInBoth_data() {
        QTest::addColumn<QStringList>("staged");
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QString>("next");
        QTest::newRow("both empty") << QStringList{} << QStringList{} << "2015000001";
        QTest::newRow("only registered") << QStringList{} << QStringList{u"2015000001"_s} << u"2015000002"_s;
        QTest::newRow("registered larger")
            << QStringList{u"2015000001"_s} << QStringList{u"2015000001"_s, u"2015000003"_s}
            << u"2015000004"_s;
        QTest::newRow("staged larger")
            << QStringList{u"2015000007"_s} << QStringList{u"2015000003"_s} << u"2015000008"_s;
        // The typed value 2015X doesn't move the series; the result follows 2015000002 from the
        // registered table.
        QTest::newRow("typed past the series")
            << QStringList{u"2015X"_s} << QStringList{u"2015000001"_s, u"2015000002"_s, u"2015X"_s}
            << u"2015000003"_s;
    }
    void aNumberCountedOverTwoTablesIsFreeInBoth() {
        QFETCH(QStringList, staged);
        QFETCH(QStringList, registered);
        QFETCH(QString, next);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // One running counter gives every inserted row a distinct record id across both loops.
        int key = 0;
        for (const QString& number : staged)
            QVERIFY(
                Execute(QStringLiteral("INSERT INTO QD_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) "
                                       "VALUES (?, ?)"),
                        {QString::number(++key), number}));
        for (const QString& number : registered)
            AddVolume(QString::number(++key), number);
        TInsertData rule = Rule(QStringLiteral("ARCHIVE_ID"), QStringLiteral("Y"), 10);
        // AlsoCountedIn adds the registered table to the tables whose largest number is taken.
        rule.AlsoCountedIn = QStringList{QStringLiteral("QD_ARCHIVE_MASTER_TABLE")};
        QCOMPARE(Generate(QStringLiteral("QD_TARCHIVE_MASTER_TABLE"), rule), next);
    }

    // The index-read form must give what the specified statement gives, for
    // every kind, with and without prefix and scope, over awkward data.
    void indexedFormAgreesWithTheSpecifiedForm_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("condition");
        // Four kinds, four prefixes and two conditions give 32 rows. The counter rule has length
        // 4, and the dated ones have length 12, which covers the date.
        for (const char* kind : {"C", "Y", "M", "D"}) {
            const int length = QString::fromLatin1(kind) == QLatin1String("C") ? 4 : 12;
            for (const char* prefix : {"", "A", "AB", "9"}) {
                for (const char* condition : {"", "ARCHIVE_TYPE_ID = '002'"}) {
                    QTest::addRow("%s %s [%s]", kind, prefix, condition)
                        << QString::fromLatin1(kind) << length << QString::fromLatin1(prefix)
                        << QString::fromLatin1(condition);
                }
            }
        }
    }

    void indexedFormAgreesWithTheSpecifiedForm() {
        QFETCH(QString, kind);
        QFETCH(int, length);
        QFETCH(QString, prefix);
        QFETCH(QString, condition);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The ids mix short and empty values, values that aren't numbers, other years and months,
        // and prefixes that overlap, so both forms meet the same awkward cases.
        const QStringList ids{u"A0001"_s,
                              u"A0010"_s,
                              u"A9"_s,
                              u"A"_s,
                              u"AB12"_s,
                              u"AB2"_s,
                              u"B0003"_s,
                              u"0042"_s,
                              u"42"_s,
                              u""_s,
                              u"2015000009"_s,
                              u"201500001"_s,
                              u"2015000010x"_s,
                              u"A2015000002"_s,
                              u"A201503000005"_s,
                              u"AB2015032500000012"_s,
                              u"A20150325000099"_s,
                              u"9201503"_s,
                              u"92015"_s,
                              u"2014999999"_s,
                              u"2015"_s,
                              u"A2016000001"_s,
                              u"20150325000003"_s,
                              u"AB201503009"_s,
                              u"A201503"_s};
        int n = 0;
        for (const QString& id : ids) {
            // Odd rows get type 002 and even rows 001, so the scoped condition selects about half
            // of them.
            AddVolume(QStringLiteral("R%1").arg(++n), id,
                      n % 2 ? QStringLiteral("002") : QStringLiteral("001"));
        }
        // The row is inserted with an empty id and then updated, leaving ARCHIVE_ID NULL.
        AddVolume(QStringLiteral("RNULL"), QString());
        QVERIFY(Execute(QStringLiteral(
            "UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_ID = NULL WHERE ARCHIVE_RECORD_ID = 'RNULL'")));

        const TInsertData rule = Rule(QStringLiteral("ARCHIVE_ID"), kind, length, prefix, condition);
        const QString datePart = TAutoNumber::DatePart(ParseInsertKind(kind), QStringLiteral("201503"),
                                                       QStringLiteral("20150325"));
        QVariantList values;
        // The indexed form also fills values with the parameters its statement binds, and they
        // must be passed along when it is read.
        const QString indexed = TAutoNumber::IndexedMaximumStatement(
            MainEdition(), rule, QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), datePart, &values);
        QVERIFY(!indexed.isEmpty());
        const QString plain = TAutoNumber::MaximumStatement(
            MainEdition(), rule, QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), datePart);
        // Both statements must return the same maximum text for every combination.
        QCOMPARE(ReadText(indexed, values).Value(), ReadText(plain).Value());
        if (TTestDatabase::OnServer()) {
            // The server's planner chooses by its figures of the table; this
            // small one is read whole.
            return;
        }

        // Column 3 of SQLite's EXPLAIN QUERY PLAN holds each step's detail. The plan must use an
        // index and must not sort through a temporary B-tree.
        QSqlQuery plan = ReadQuery(QStringLiteral("EXPLAIN QUERY PLAN ") + indexed, values).Value();
        QString details;
        while (plan.next()) {
            details += plan.value(3).toString() + QLatin1Char(';');
        }
        QVERIFY2(details.contains(QStringLiteral("INDEX")), qPrintable(details));
        QVERIFY2(!details.contains(QStringLiteral("TEMP B-TREE")), qPrintable(details));
    }

    void timeStampsWithinOneSecondDiffer() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // This record id is what a stamp at the fixed clock time would be, so the generated stamps
        // must avoid it.
        AddVolume(QStringLiteral("A150325093001"), QStringLiteral("taken by another workstation"));
        TQDQuery query;
        query.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"));
        query.SqlType = MainEdition();
        TInsertData stamp =
            Rule(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("T"), 12, QStringLiteral("A"));
        query.InsertData = {stamp};
        QVERIFY(query.Open());
        QStringList stamps;
        // Three saves within the same fixed second must each get a different stamp.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(query.Insert());
            stamps.append(query.Text(QStringLiteral("ARCHIVE_RECORD_ID")));
            QVERIFY(query.Save());
        }
        QCOMPARE(stamps.size(), 3);
        QCOMPARE(QSet<QString>(stamps.begin(), stamps.end()).size(), 3);
        for (const QString& value : stamps) {
            // Thirteen characters: the prefix A plus the rule's length of 12.
            QCOMPARE(value.size(), 13);
            // The server's stamps come from the server's clock, which the
            // test does not set.
            QVERIFY(TTestDatabase::OnServer() || value.startsWith(QStringLiteral("A1503250930")));
            QVERIFY(value != QStringLiteral("A150325093001"));
        }
        // The row added first plus the three saved ones.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value(), 4.0);
    }

    void constantAndCopiedValues() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery source;
        source.SetSql(QStringLiteral("SELECT 'V''1' AS ARCHIVE_RECORD_ID"));
        QVERIFY(source.Open());
        TQDQuery query;
        query.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"));
        // A "B" rule copies the named column from the current row of SourceDataSet, here the value
        // V'1.
        TInsertData owner = Rule(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("B"), 0);
        owner.Value = QStringLiteral("ARCHIVE_RECORD_ID");
        owner.SourceDataSet = &source;
        // An "a" rule writes its Value as a constant.
        TInsertData creator = Rule(QStringLiteral("CREATE_NAME"), QStringLiteral("a"), 0);
        creator.Value = QStringLiteral("张三");
        // An "L" rule given "是" stores a value that reads back as true.
        TInsertData flag = Rule(QStringLiteral("DETAIL_TEXT_FIELD1"), QStringLiteral("L"), 0);
        flag.Value = QStringLiteral("是");
        query.InsertData = {owner, creator, flag};
        QVERIFY(query.Open());
        QVERIFY(query.Insert());
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_RECORD_ID")), QStringLiteral("V'1"));
        QCOMPARE(query.Text(QStringLiteral("CREATE_NAME")), QStringLiteral("张三"));
        QCOMPARE(query.Value(QStringLiteral("DETAIL_TEXT_FIELD1")).toBool(), true);
    }

    void failingRulesCancelTheInsert_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("message");
        // An "A" rule with no Value is refused, and the message names the field by its caption.
        QTest::newRow("empty constant") << "QD_ARCHIVE_MASTER_TABLE"
                                        << "A"
                                        << "20150325"
                                        << "档案编号字段需插入的值是空的";
        // A day-based rule is refused when DayText is empty.
        QTest::newRow("no day text") << "QD_ARCHIVE_MASTER_TABLE"
                                     << "D"
                                     << ""
                                     << "没有Day值";
        // With no table name, the message names the query by its objectName, which is set to
        // "Query" below.
        QTest::newRow("no table") << ""
                                  << "C"
                                  << "20150325"
                                  << "Query必须有一个表名";
    }

    void failingRulesCancelTheInsert() {
        QFETCH(QString, table);
        QFETCH(QString, kind);
        QFETCH(QString, day);
        QFETCH(QString, message);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery query;
        query.setObjectName(QStringLiteral("Query"));
        query.SetTableName(table, false);
        query.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE"));
        query.DayText = day;
        TInsertData rule = Rule(QStringLiteral("ARCHIVE_ID"), kind, 12);
        rule.FieldCaption = QStringLiteral("档案编号");
        query.InsertData = {rule};
        QVERIFY(query.Open());
        const TQueryResult refused = query.Insert();
        // A refused insert leaves the query browsing with no records, so nothing half-filled
        // remains.
        QCOMPARE(refused.Outcome, TQueryOutcome::Refused);
        QCOMPARE(refused.Message, message);
        QCOMPARE(query.State(), TDataSetState::Browse);
        QCOMPARE(query.RecordCount(), 0);
    }

    void parameters() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TRecordingPresenter messages;
        // An unset parameter is off and has an empty value.
        QVERIFY(!IsParameterOn(QStringLiteral("档案编号")));
        QCOMPARE(ParameterValue(QStringLiteral("提醒天数")), QString());
        QVERIFY(SetParameter(QStringLiteral("档案编号"), QStringLiteral("是")));
        QVERIFY(IsParameterOn(QStringLiteral("档案编号")));
        QVERIFY(SetParameter(QStringLiteral("档案编号"), QStringLiteral("否")));
        QVERIFY(!IsParameterOn(QStringLiteral("档案编号")));
        // A name and a value with quotes must be stored and read back exactly as given.
        const QString hostile = QStringLiteral("x' OR '1'='1");
        QVERIFY(SetParameter(hostile, QStringLiteral("it's")));
        QCOMPARE(ParameterValue(hostile), QStringLiteral("it's"));
        QCOMPARE(ParameterValue(QStringLiteral("档案编号")), QStringLiteral("否"));
        // Two rows in all: changing the same name updated its row, and the quoted name added one
        // more.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE")).Value(), 2.0);
        QVERIFY(messages.Entries().isEmpty());

        // With the table gone, saving fails, and the presenter receives a single error message.
        QVERIFY(Execute(QStringLiteral("DROP TABLE SYS_ID_TABLE")));
        QVERIFY(!SetParameter(QStringLiteral("提醒天数"), QStringLiteral("7")));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("参数保存过程发生错误")});
    }
};

QTEST_GUILESS_MAIN(TestAutoNumber)
#include "tst_autonumber.moc"
