/*
 * Checks the SQL fragments that TDialect builds for each engine type (standard, SQL Server, Access
 * and PostgreSQL) against fixed expected strings, through one data-driven slot. The remaining
 * slots run fragments against a TTestDatabase opened fresh in each test. They check that the range
 * form of the archive-type condition selects the same rows as the substring form, that the range
 * form is answered through an index, and that year, month and day extraction and date literals
 * match a stored date. Queries go through the Execute, ReadQuery and ReadNumber helpers.
 */
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

// Registers TSqlType with Qt's meta-type system so values of it can be carried in QVariant-based
// machinery such as test data.
Q_DECLARE_METATYPE(TSqlType)

class TestDialect : public QObject {
    Q_OBJECT

private slots:
    // Every row pairs a fragment built at data time with the exact text expected, so spacing and
    // case are part of each expectation. The shared column name and the date 2015-03-25 keep the
    // engine variants comparable row by row.
    void fragments_data() {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("expected");
        const QString col = QStringLiteral("ARCHIVE_ID");
        const QDate date(2015, 3, 25);
        QTest::newRow("substring local")
            << TDialect::SubString(TSqlType::urStandard, col, 5, 6) << "SUBSTR(ARCHIVE_ID,5,6)";
        QTest::newRow("substring server")
            << TDialect::SubString(TSqlType::urSql_Server, col, 5, 6) << "SubString(ARCHIVE_ID,5,6)";
        QTest::newRow("substring access")
            << TDialect::SubString(TSqlType::urAccess, col, 5, 6) << "MID(ARCHIVE_ID,5,6)";
        // The standard and Access engines expect an empty clock statement, while SQL Server
        // expects a getdate() query.
        QTest::newRow("stamp clock local") << TDialect::TimeStampClockStatement(TSqlType::urStandard) << "";
        QTest::newRow("stamp clock server")
            << TDialect::TimeStampClockStatement(TSqlType::urSql_Server) << "SELECT getdate() As GDATE ";
        QTest::newRow("stamp clock access") << TDialect::TimeStampClockStatement(TSqlType::urAccess) << "";
        QTest::newRow("today local") << TDialect::TodayStatement(TSqlType::urStandard) << "";
        QTest::newRow("today server") << TDialect::TodayStatement(TSqlType::urSql_Server)
                                      << "SELECT convert(char(10),getdate(),111) As GDATE ";
        QTest::newRow("today access") << TDialect::TodayStatement(TSqlType::urAccess) << "";
        // The same date is expected as ISO text for the standard engine and as month/day/year for
        // SQL Server and Access.
        QTest::newRow("date local") << TDialect::DateLiteral(TSqlType::urStandard, date) << "'2015-03-25'";
        QTest::newRow("date server") << TDialect::DateLiteral(TSqlType::urSql_Server, date) << "'03/25/2015'";
        QTest::newRow("date access") << TDialect::DateLiteral(TSqlType::urAccess, date) << "'03/25/2015'";
        QTest::newRow("year local") << TDialect::YearOf(TSqlType::urStandard, QStringLiteral("LEND_DATE"))
                                    << "CAST(strftime('%Y',LEND_DATE) AS INTEGER)";
        QTest::newRow("year server") << TDialect::YearOf(TSqlType::urSql_Server, QStringLiteral("LEND_DATE"))
                                     << "Datepart(yy,LEND_DATE)";
        QTest::newRow("year access") << TDialect::YearOf(TSqlType::urAccess, QStringLiteral("LEND_DATE"))
                                     << "YEAR(LEND_DATE)";
        QTest::newRow("month server")
            << TDialect::MonthOf(TSqlType::urSql_Server, QStringLiteral("D")) << "Datepart(mm,D)";
        QTest::newRow("month access")
            << TDialect::MonthOf(TSqlType::urAccess, QStringLiteral("D")) << "MONTH(D)";
        QTest::newRow("day local") << TDialect::DayOf(TSqlType::urStandard, QStringLiteral("D"))
                                   << "CAST(strftime('%d',D) AS INTEGER)";
        QTest::newRow("day access") << TDialect::DayOf(TSqlType::urAccess, QStringLiteral("D")) << "DAY(D)";
        QTest::newRow("days server") << TDialect::DaysBetween(TSqlType::urSql_Server, QStringLiteral("A"),
                                                              QStringLiteral("B"))
                                     << "DATEDIFF(day,A,B)";
        QTest::newRow("days access") << TDialect::DaysBetween(TSqlType::urAccess, QStringLiteral("A"),
                                                              QStringLiteral("B"))
                                     << "DateDiff('d',A,B)";
        // Only SQL Server wraps the column in ISNULL, and the standard, Access and PostgreSQL rows
        // expect the column name unchanged.
        QTest::newRow("null server") << TDialect::NullAsZero(TSqlType::urSql_Server, QStringLiteral("N"))
                                     << "ISNULL(N,0)";
        QTest::newRow("null local") << TDialect::NullAsZero(TSqlType::urStandard, QStringLiteral("N")) << "N";
        QTest::newRow("null access") << TDialect::NullAsZero(TSqlType::urAccess, QStringLiteral("N")) << "N";
        // The SUBSTRING length follows the prefix length, so the 6-character prefix gives FOR 6.
        QTest::newRow("type server") << TDialect::ArchiveTypeCondition(TSqlType::urSql_Server,
                                                                       QStringLiteral("002001"))
                                     << " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  6) = '002001'";
        QTest::newRow("type access alias")
            << TDialect::ArchiveTypeCondition(TSqlType::urAccess, QStringLiteral("002"), QStringLiteral("A"))
            << " SUBSTRING(A.ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '002'";
        // A 4-character prefix is expected with FOR 3, so the length is rounded down to a multiple
        // of three while the compared literal stays 'G001'.
        QTest::newRow("type rounds length")
            << TDialect::ArchiveTypeCondition(TSqlType::urSql_Server, QStringLiteral("G001"))
            << " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = 'G001'";
        // An empty prefix yields no condition at all, so callers can skip the clause.
        QTest::newRow("type empty prefix")
            << TDialect::ArchiveTypeCondition(TSqlType::urSql_Server, QString()) << "";
        QTest::newRow("type local empty")
            << TDialect::ArchiveTypeCondition(TSqlType::urStandard, QString()) << "";
        // The standard engine turns the prefix into a half-open range whose upper bound is the
        // prefix with its last character raised by one. For example, '002001' gives '002002', and
        // '009' gives '00:' because ':' follows '9'.
        QTest::newRow("type local range")
            << TDialect::ArchiveTypeCondition(TSqlType::urStandard, QStringLiteral("002001"))
            << " (ARCHIVE_TYPE_ID >= '002001' AND ARCHIVE_TYPE_ID < '002002')";
        QTest::newRow("type local alias")
            << TDialect::ArchiveTypeCondition(TSqlType::urStandard, QStringLiteral("009"),
                                              QStringLiteral("M"))
            << " (M.ARCHIVE_TYPE_ID >= '009' AND M.ARCHIVE_TYPE_ID < '00:')";
        const TSqlType pg = TSqlType::urPostgreSQL;
        QTest::newRow("substring pg") << TDialect::SubString(pg, col, 5, 6) << "SUBSTR(ARCHIVE_ID,5,6)";
        QTest::newRow("stamp clock pg")
            << TDialect::TimeStampClockStatement(pg)
            << "SELECT to_char(clock_timestamp(),'YYYY-MM-DD\"T\"HH24:MI:SS') AS GDATE";
        QTest::newRow("today pg") << TDialect::TodayStatement(pg)
                                  << "SELECT to_char(clock_timestamp(),'YYYY/MM/DD') AS GDATE";
        QTest::newRow("date pg") << TDialect::DateLiteral(pg, date) << "DATE '2015-03-25'";
        QTest::newRow("year pg") << TDialect::YearOf(pg, QStringLiteral("LEND_DATE"))
                                 << "CAST(EXTRACT(YEAR FROM LEND_DATE) AS INTEGER)";
        QTest::newRow("month pg") << TDialect::MonthOf(pg, QStringLiteral("D"))
                                  << "CAST(EXTRACT(MONTH FROM D) AS INTEGER)";
        QTest::newRow("day pg") << TDialect::DayOf(pg, QStringLiteral("D"))
                                << "CAST(EXTRACT(DAY FROM D) AS INTEGER)";
        QTest::newRow("null pg") << TDialect::NullAsZero(pg, QStringLiteral("N")) << "N";
        QTest::newRow("like local") << TDialect::Like(TSqlType::urStandard, QStringLiteral("B.NAME"),
                                                      QStringLiteral("'%a%'"))
                                    << "B.NAME LIKE '%a%'";
        // The last argument supplies the operator's spelling, so 'Like' is kept exactly as passed
        // instead of being upper-cased.
        QTest::newRow("like server keeps the spelling")
            << TDialect::Like(TSqlType::urSql_Server, QStringLiteral("NAME"), QStringLiteral("?"),
                              QStringLiteral("Like"))
            << "NAME Like ?";
        // For PostgreSQL the column is wrapped in parentheses and given COLLATE "C" with ILIKE.
        // The backslash in the pattern passes through untouched because ESCAPE '' is appended.
        QTest::newRow("like pg") << TDialect::Like(pg, QStringLiteral("B.NAME"), QStringLiteral("'%a\\%'"))
                                 << "(B.NAME) COLLATE \"C\" ILIKE '%a\\%' ESCAPE ''";
        // A list of small numbers alone would be read as integer[].
        QTest::newRow("pieces pg") << TDialect::ArrayContainsAll(pg, QStringLiteral("A.QD_PIECES"),
                                                                 {97, 1LL << 42})
                                   << "A.QD_PIECES @> ARRAY[97,4398046511104]::bigint[]";
        // 1LL << 42 is 4398046511104, which is too large for a 32-bit integer. The standard engine
        // gets an empty string because it has no array containment form.
        QTest::newRow("pieces local")
            << TDialect::ArrayContainsAll(TSqlType::urStandard, QStringLiteral("P"), {97}) << "";
        // For PostgreSQL a 6-character prefix uses the same range form as the standard engine.
        QTest::newRow("type pg range")
            << TDialect::ArchiveTypeCondition(pg, QStringLiteral("002001"), QStringLiteral("M"))
            << " (M.ARCHIVE_TYPE_ID >= '002001' AND M.ARCHIVE_TYPE_ID < '002002')";
        // A prefix whose length is not a multiple of three falls back to SUBSTR on PostgreSQL
        // rather than a range.
        QTest::newRow("type pg rounds length") << TDialect::ArchiveTypeCondition(pg, QStringLiteral("G001"))
                                               << " SUBSTR(ARCHIVE_TYPE_ID,1,3) = 'G001'";
        QTest::newRow("type pg empty") << TDialect::ArchiveTypeCondition(pg, QString()) << "";
        // The single quote in the prefix is doubled inside the literal, and the length of 3 counts
        // the original three characters.
        QTest::newRow("type quote doubled")
            << TDialect::ArchiveTypeCondition(TSqlType::urSql_Server, QStringLiteral("0'1"))
            << " SUBSTRING(ARCHIVE_TYPE_ID  FROM 1  FOR  3) = '0''1'";
    }

    // Runs once per row of fragments_data.
    void fragments() {
        QFETCH(QString, fragment);
        QFETCH(QString, expected);
        QCOMPARE(fragment, expected);
    }

    // Checks that ProgramSqlType() is urStandard and that neither statement it produces contains a
    // server-side getdate() call.
    void localEditionNeverAsksTheServerClock() {
        QVERIFY(!TDialect::TimeStampClockStatement(ProgramSqlType()).contains(QStringLiteral("getdate()")));
        QVERIFY(!TDialect::TodayStatement(ProgramSqlType()).contains(QStringLiteral("getdate()")));
        QCOMPARE(ProgramSqlType(), TSqlType::urStandard);
    }

    // The range form the local engine uses must select exactly what the text
    // comparison selects, for every kind of prefix.
    void typeConditionFormsSelectTheSameRows_data() {
        // The prefixes cover lengths of 2 to 9 characters, a non-digit start, a last character of
        // '9' and an embedded quote.
        QTest::addColumn<QString>("prefix");
        for (const char* prefix :
             {"001", "002", "002001", "009", "099", "G001", "00", "0020", "00200", "002001001", "00'1"}) {
            QTest::newRow(prefix) << QString::fromLatin1(prefix);
        }
    }

    // Inserts 19 rows with ids A1 to A19, including types that differ from a prefix by one
    // character and an empty type. It then selects them once with the range condition and once
    // with the substring condition, and requires identical id lists.
    void typeConditionFormsSelectTheSameRows() {
        QFETCH(QString, prefix);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QStringList types{u"001"_s,    u"001001"_s,    u"002"_s,     u"002001"_s, u"002001001"_s,
                                u"002002"_s, u"0020"_s,      u"00200"_s,   u"009"_s,    u"009999"_s,
                                u"00:"_s,    u"010"_s,       u"099"_s,     u"100"_s,    u"G001"_s,
                                u"00'1"_s,   u"002001002"_s, u"0020010"_s, u""_s};
        int n = 0;
        for (const QString& type : types) {
            // The ++n runs before each insert, so the first row gets id A1.
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) "
                               "VALUES (?, ?)"),
                {QStringLiteral("A%1").arg(++n), type}));
        }
        // The condition is appended directly after WHERE, so this relies on the fragments starting
        // with a space, as every non-empty expectation in fragments_data does.
        auto select = [](const QString& condition) {
            QStringList ids;
            QSqlQuery query =
                ReadQuery(QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE M WHERE") +
                          condition + QStringLiteral(" ORDER BY ARCHIVE_RECORD_ID"))
                    .Value();
            // Both lists are ordered by the same text key, so they compare equal only when the two
            // conditions pick the same rows.
            while (query.next()) {
                ids.append(query.value(0).toString());
            }
            return ids;
        };
        // Both forms use the alias M, which matches the alias given to the table in the lambda's
        // query.
        const QString fast =
            TDialect::ArchiveTypeCondition(TSqlType::urStandard, prefix, QStringLiteral("M"));
        const QString plain =
            TDialect::ArchiveTypeConditionBySubString(TSqlType::urStandard, prefix, QStringLiteral("M"));
        QCOMPARE(select(fast), select(plain));
    }

    // Asks SQLite for the query plan of the range condition on prefix '002' and requires the word
    // USING INDEX in it. The full plan text is printed on failure.
    void rangeFormIsAnsweredFromTheIndex() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QSqlQuery plan =
            ReadQuery(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM QD_ARCHIVE_MASTER_TABLE WHERE") +
                      TDialect::ArchiveTypeCondition(TSqlType::urStandard, QStringLiteral("002")))
                .Value();
        QString details;
        while (plan.next()) {
            // Column 3 of a SQLite EXPLAIN QUERY PLAN row is the detail text, and all rows are
            // joined so the index may appear on any step.
            details += plan.value(3).toString();
        }
        QVERIFY2(details.contains(QStringLiteral("USING INDEX")), qPrintable(details));
    }

    void yearMonthDayExtractionOnStoredDates() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The date is stored as ISO text, which the strftime-based extraction of the standard
        // engine reads.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_DATE) "
                           "VALUES ('L1', 'A1', '2015-03-25')")));
        const QString col = QStringLiteral("LEND_DATE");
        // Combines the three parts into one number so a single query checks them all. For
        // 2015-03-25 this gives 10000 × 2015 + 100 × 3 + 25 = 20150325.
        const QString expression =
            QStringLiteral("10000 * %1 + 100 * %2 + %3")
                .arg(TDialect::YearOf(ProgramSqlType(), col), TDialect::MonthOf(ProgramSqlType(), col),
                     TDialect::DayOf(ProgramSqlType(), col));
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM QD_ARCHIVE_LEND_TABLE"))
                .Value(),
            20150325.0);
        // Checks that the date literal of the program's engine compares equal to the stored text,
        // so exactly one row is counted.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_DATE = ") +
                            TDialect::DateLiteral(ProgramSqlType(), QDate(2015, 3, 25)))
                     .Value(),
                 1.0);
    }
};

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(TestDialect)
#include "tst_dialect.moc"
