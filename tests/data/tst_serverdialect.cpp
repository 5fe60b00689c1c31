/*
 * Checks that the SQL text made by the dialect layer gives the same rows on the local engine and
 * on the PostgreSQL server, and that the server answers list orders, running numbers and type
 * ranges from its indexes. initTestCase recreates the two archive tables on both engines from the
 * schema catalogue and fills them with the same rows, which mix case, accents, full-width letters,
 * wildcards, quotes, backslashes and nulls. Each comparing test builds its statement once per
 * edition and compares the rows after Canonical has evened out their values. Plan checks go
 * through PlanOf, which turns sequential scans off around an EXPLAIN. The clock tests change the
 * process TZ and the server session, then put both back so later tests see the usual zone.
 */
#include <ctime>
#include <functional>

#include <QTimeZone>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest>

#include "data/AutoNumber.h"
#include "data/engine/Dialect.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

// Statement text of one edition.
using TFragment = std::function<QString(TSqlType)>;
// Registers the fragment type so a QTest data column can carry one builder function per row.
Q_DECLARE_METATYPE(TFragment)

namespace {

// A value as both engines can be compared on: dates as yyyy-MM-dd (the
// local engine keeps that text), numbers by their value.
QString Canonical(const QVariant& value) {
    if (value.isNull()) {
        return u"NULL"_s;
    }
    switch (value.typeId()) {
        case QMetaType::QDate:
            // The server hands back a QDate while the local engine hands back its text; both end
            // up as the same yyyy-MM-dd string.
            return value.toDate().toString(Qt::ISODate);
        case QMetaType::Double:
            // Fifteen significant digits hide tiny binary differences between the engines'
            // doubles, so 4.99 prints as "4.99" on both.
            return QString::number(value.toDouble(), 'g', 15);
        default:
            return value.toString();
    }
}

// Runs a statement, prepared with its values when it has any (the server
// prepares only statements that read or write rows).
bool Exec(QSqlQuery& query, const QString& statement, const QVariantList& values) {
    if (values.isEmpty()) {
        return query.exec(statement);
    }
    // A failed prepare still takes the bindings, but the && below skips exec, so the result
    // reports the failure.
    bool ok = query.prepare(statement);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    return ok && query.exec();
}

// Every row of a statement, each as its values joined; the statement's
// failure as the only row.
QStringList Rows(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery query(db);
    // Rows are only read once, front to back, so the result need not be kept for scrolling back.
    query.setForwardOnly(true);
    const bool ok = Exec(query, statement, values);
    if (!ok) {
        // The failure takes the place of the rows, so a QCOMPARE against the other engine prints
        // the error and the statement text.
        return {u"failed: "_s + query.lastError().text() + u": "_s + statement};
    }
    QStringList rows;
    while (query.next()) {
        QStringList row;
        // Each column goes through Canonical and the columns are joined by '|'. For example,
        // record, year, month and day give "R01|2015|3|25" or similar.
        for (int i = 0; i < query.record().count(); ++i) {
            row.append(Canonical(query.value(i)));
        }
        rows.append(row.join(u'|'));
    }
    return rows;
}

// Runs a statement that returns no rows of interest (DDL, inserts, settings). It logs the error
// and the statement on failure and reports only success.
bool Run(QSqlDatabase db, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery query(db);
    const bool ok = Exec(query, statement, values);
    if (!ok) {
        qWarning("%s: %s", qUtf8Printable(query.lastError().text()), qUtf8Printable(statement));
    }
    return ok;
}

// The tables the statements read, as each edition creates them.
bool CreateTables(QSqlDatabase db, TSqlType type) {
    // Stops at the first table or index statement that fails, so a false result means the schema
    // may be half made.
    for (const char* name : {"QD_ARCHIVE_MASTER_TABLE", "QD_ARCHIVE_LEND_TABLE"}) {
        const TTableDef* table = TSchemaCatalogue::Table(QLatin1String(name));
        if (!Run(db, TSchemaCatalogue::CreateTableStatement(*table, type))) {
            return false;
        }
        for (const QString& index : TSchemaCatalogue::CreateIndexStatements(*table, type)) {
            if (!Run(db, index)) {
                return false;
            }
        }
    }
    return true;
}

// One row of the master table as Fill writes it. A null pointer or a null QString stands for NULL,
// and number may be a typed null double.
struct TVolume {
    const char* record;
    const char* type;
    const char* id;
    QString name;
    const char* date;
    QVariant number;
};

// A null pointer becomes a typed null string, so the column gets NULL. "" stays an empty text,
// which is how R11's ARCHIVE_ID differs from R07's NULL.
QVariant Text(const char* text) {
    return text ? QVariant(QString::fromUtf8(text)) : QVariant(QMetaType::fromType<QString>());
}

// The same rows on either engine; dates go in as the local engine keeps
// them, the server reads that text as a date.
bool Fill(QSqlDatabase db) {
    // Typed nulls, so the binding knows the column kind even when no value is given.
    const QVariant noName(QMetaType::fromType<QString>());
    const QVariant noNumber(QMetaType::fromType<double>());
    const QList<TVolume> volumes{
        {"R01", "001", "A2015000001", u"Abc合同"_s, "2015-03-25", 1.5},
        {"R02", "001001", "A2015000012", u"aBC"_s, "2016-12-31", noNumber},
        {"R03", "002", "A2016000003", u"Ärger über ä"_s, "2015-01-01", 0.0},
        {"R04", "002001", "B2015000099", u"ÄRGER"_s, nullptr, -2.0},
        {"R05", "002001001", "2015000007", u"50%折扣"_s, "2015-03-31", 10.0},
        {"R06", "0020", "A2015000002", u"a_b"_s, "2015-03-25", 4.99},
        {"R07", "00:", nullptr, u"aXb"_s, "2014-12-31", 5.0},
        {"R08", "G001", "A2015000003x", u"a\\b 反斜杠"_s, "2015-02-28", noNumber},
        {"R09", "00'1", "AB2015000001", u"ＡＢＣ 全角"_s, "2016-02-29", 3.0},
        {"R10", nullptr, "A201", u"abc"_s, "2015-03-24", 7.0},
        {"R11", "002002", "", u"合同书"_s, "2015-11-11", noNumber},
        {"R12", "009", "A2015000010", u""_s, "2015-03-26", 2.0},
        {"R13", "002", "A2014999999", QString(), "2015-06-15", 1.0},
        {"R14", "099", "a2015000005", u"O'Brien"_s, "2015-03-25", 6.0},
    };
    // Each row is inserted with the same bound statement, and the first failing insert ends the
    // fill with false.
    for (const TVolume& volume : volumes) {
        if (!Run(db,
                 u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                 "ARCHIVE_NAME, DATE_FIELD1, NUMBER_FIELD1) VALUES (?, ?, ?, ?, ?, ?)"_s,
                 {Text(volume.record), Text(volume.type), Text(volume.id),
                  volume.name.isNull() ? noName : QVariant(volume.name), Text(volume.date), volume.number})) {
            return false;
        }
    }
    return true;
}

// Builds a running-number rule on ARCHIVE_ID. The kind letter is parsed by ParseInsertKind, and
// the caption is just the field name.
TInsertData Rule(const QString& kind, int length, const QString& prefix, const QString& condition = {}) {
    TInsertData rule;
    rule.FieldName = u"ARCHIVE_ID"_s;
    rule.FieldCaption = rule.FieldName;
    rule.Kind = ParseInsertKind(kind);
    rule.Length = length;
    rule.Prefix = prefix;
    rule.Condition = condition;
    return rule;
}

QString PlanOf(QSqlDatabase db, const QString& statement, const QVariantList& values = {}) {
    // The tables are tiny: reading them whole would always be cheaper, so
    // the planner is told to use an index where one can serve.
    // EXPLAIN cannot be prepared: the values go in as literals.
    QString text = statement;
    for (const QVariant& value : values) {
        // Each '?' is replaced in turn, left to right, by the quoted text of the next value. This
        // expects as many placeholders as values.
        text.replace(text.indexOf(u'?'), 1, QuotedStr(value.toString()));
    }
    // The setting holds for the whole session, so it is reset right after. Otherwise later queries
    // on the same connection would keep avoiding sequential scans.
    Run(db, u"SET enable_seqscan = off"_s);
    // The plan's lines are joined into one text for contains() checks. A failed EXPLAIN comes back
    // as a "failed: ..." line, which then fails those checks.
    const QString plan = Rows(db, u"EXPLAIN "_s + text).join(u'\n');
    Run(db, u"RESET enable_seqscan"_s);
    return plan;
}

}  // namespace

class TestServerDialect : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_local;
    std::unique_ptr<TServerTestDatabase> m_server;

private slots:
    void initTestCase() {
        m_local = std::make_unique<TTestDatabase>();
        QVERIFY(m_local->IsReady());
        m_server = std::make_unique<TServerTestDatabase>();
        QVERIFY2(m_server->IsReady(), qPrintable(m_server->Problem()));
        // The local database has every table already; these are made afresh
        // the same way on both.
        for (const char* table : {"QD_ARCHIVE_MASTER_TABLE", "QD_ARCHIVE_LEND_TABLE"}) {
            QVERIFY(Run(MainDatabase(), u"DROP TABLE "_s + QLatin1String(table)));
        }
        // Each engine gets the statements of its own edition, so the index forms differ while the
        // rows stay the same.
        QVERIFY(CreateTables(MainDatabase(), TSqlType::urStandard));
        QVERIFY(CreateTables(m_server->Database(), TSqlType::urPostgreSQL));
        QVERIFY(Fill(MainDatabase()));
        QVERIFY(Fill(m_server->Database()));
    }

    void cleanupTestCase() {
        // The server connection is released before the local one.
        m_server.reset();
        m_local.reset();
    }

    // Every piece of text the dialect makes, in a statement that reads rows:
    // the local engine and the server answer alike.
    void sameRowsOnBothEngines_data() {
        // Each row pairs a statement pattern holding %1 with a builder. The builder is called once
        // per edition to make the text for %1.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<TFragment>("fragment");
        // Ordering by the record id fixes the row order, so the two lists can be compared element
        // by element.
        const QString where =
            u"SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE %1 ORDER BY ARCHIVE_RECORD_ID"_s;
        const QString select = u"SELECT ARCHIVE_RECORD_ID, %1 FROM QD_ARCHIVE_MASTER_TABLE ORDER BY 1"_s;
        const auto like = [](const QString& pattern) {
            return TFragment([pattern](TSqlType type) {
                // The pattern is quoted first, so patterns holding a quote (like "o'brien" or
                // "%'%") reach Like as valid literals.
                return TDialect::Like(type, u"ARCHIVE_NAME"_s, QuotedStr(pattern));
            });
        };
        for (const QString& pattern :
             {u"%abc%"_s, u"ABC"_s, u"%ärger%"_s, u"%ÄRGER%"_s, u"ärger%"_s, u"%ａｂｃ%"_s, u"%ＡＢＣ%"_s,
              u"a_b"_s, u"%\\%"_s, u"a\\b%"_s, u"%50%%"_s, u"%合同%"_s, u"合同_"_s, u"%'%"_s, u"%"_s, u""_s,
              u"o'brien"_s}) {
            QTest::addRow("like %s", qUtf8Printable(pattern)) << where << like(pattern);
        }
        // The prefixes test prefix matching at its edges. "00" is a prefix of many types, "0020"
        // must not match "002001", and "00'1" carries a quote.
        for (const QString& prefix : {u"001"_s, u"002"_s, u"002001"_s, u"009"_s, u"099"_s, u"G001"_s, u"00"_s,
                                      u"0020"_s, u"002001001"_s, u"00'1"_s}) {
            QTest::addRow("type %s", qUtf8Printable(prefix)) << where << TFragment([prefix](TSqlType type) {
                // The condition text is trimmed of the blanks that surround it before it goes into
                // %1.
                return TDialect::ArchiveTypeCondition(type, prefix, {}).trimmed();
            });
            QTest::addRow("type by text %s", qUtf8Printable(prefix))
                << where << TFragment([prefix](TSqlType type) {
                       return TDialect::ArchiveTypeConditionBySubString(type, prefix, {}).trimmed();
                   });
        }
        QTest::newRow("substring") << select << TFragment([](TSqlType type) {
            return TDialect::SubString(type, u"ARCHIVE_ID"_s, 2, 4);
        });
        // Most ids are shorter than 9 characters, and R11's is empty, so this checks that both
        // engines return the same empty-or-null value past the end.
        QTest::newRow("substring past the end")
            << select
            << TFragment([](TSqlType type) { return TDialect::SubString(type, u"ARCHIVE_ID"_s, 9, 10); });
        QTest::newRow("year month day") << select << TFragment([](TSqlType type) {
            const QString column = u"DATE_FIELD1"_s;
            return TDialect::YearOf(type, column) + u", "_s + TDialect::MonthOf(type, column) + u", "_s +
                   TDialect::DayOf(type, column);
        });
        // For example, 2015-03-25 gives 201503, which passes, while 2014-12-31 gives 201412, which
        // fails. R04's null date gives NULL and drops out on both engines.
        QTest::newRow("year and month as the search writes it") << where << TFragment([](TSqlType type) {
            return u"(100 * %1 + %2) >= 201503"_s.arg(TDialect::YearOf(type, u"DATE_FIELD1"_s),
                                                      TDialect::MonthOf(type, u"DATE_FIELD1"_s));
        });
        for (const char* op : {"=", ">=", "<", "<>"}) {
            // R01, R06 and R14 share 2015-03-25. The local engine holds the date as text, so the
            // literal must compare correctly against that text too.
            QTest::addRow("date %s", op) << where << TFragment([op](TSqlType type) {
                return u"DATE_FIELD1 "_s + QLatin1String(op) + u' ' +
                       TDialect::DateLiteral(type, QDate(2015, 3, 25));
            });
        }
        QTest::newRow("date on a leap day") << where << TFragment([](TSqlType type) {
            return u"DATE_FIELD1 = "_s + TDialect::DateLiteral(type, QDate(2016, 2, 29));
        });
        for (const char* condition : {">= 0", "< 5", "= 0", "<> 2"}) {
            // The null numbers of R02, R08 and R11 count as 0. So "= 0" matches them and R03, and
            // "<> 2" keeps them.
            QTest::addRow("null replacement %s", condition) << where << TFragment([condition](TSqlType type) {
                return TDialect::NullAsZero(type, u"NUMBER_FIELD1"_s) + u' ' + QLatin1String(condition);
            });
        }
        // Names mixing case, accents, full-width and CJK text must sort the same way on the server
        // as locally.
        QTest::newRow("order of texts") << u"SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE %1 "
                                           "ORDER BY ARCHIVE_NAME, ARCHIVE_RECORD_ID"_s
                                        << TFragment([](TSqlType) { return u"ARCHIVE_NAME IS NOT NULL"_s; });
        // Ids include the empty one and the lower-case "a2015000005", so this checks that the
        // server's text order matches the local one for them too.
        QTest::newRow("order of ids")
            << u"SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE %1 ORDER BY ARCHIVE_ID"_s
            << TFragment([](TSqlType) { return u"ARCHIVE_ID IS NOT NULL"_s; });
    }

    void sameRowsOnBothEngines() {
        QFETCH(QString, pattern);
        QFETCH(TFragment, fragment);
        // Only the local run is checked for failure. A failing server run shows up as a row that
        // differs in the comparison below.
        const QStringList local = Rows(MainDatabase(), pattern.arg(fragment(TSqlType::urStandard)));
        const QStringList server = Rows(m_server->Database(), pattern.arg(fragment(TSqlType::urPostgreSQL)));
        QVERIFY2(!local.value(0).startsWith(u"failed"_s), qUtf8Printable(local.value(0)));
        QCOMPARE(server, local);
    }

    // The case rule of LIKE itself, spelt out: ASCII letters fold, nothing else.
    void likeFoldsAsciiOnly() {
        // COUNT(*) always yields exactly one row, so value(0) is the count or the failure text.
        const auto count = [&](const QString& pattern) {
            return Rows(m_server->Database(),
                        u"SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE "_s +
                            TDialect::Like(TSqlType::urPostgreSQL, u"ARCHIVE_NAME"_s, QuotedStr(pattern)))
                .value(0);
        };
        QCOMPARE(count(u"ABC%"_s), u"3"_s);      // Abc合同, aBC, abc
        QCOMPARE(count(u"ärger%"_s), u"0"_s);    // Ärger does not fold
        QCOMPARE(count(u"ÄRGER"_s), u"1"_s);     // only itself
        QCOMPARE(count(u"%ＡＢＣ%"_s), u"1"_s);  // full-width letters only as themselves
        QCOMPARE(count(u"a\\b%"_s), u"1"_s);     // a backslash is an ordinary character
    }

    // The largest running number read from the index agrees with the plain
    // statement, and the server serves it from the index without sorting.
    void runningNumberFromTheIndex_data() {
        // The rows vary kind and prefix. "a" has to find R14's lower-case id, and the condition
        // row limits the search to type 001.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("condition");
        QTest::newRow("prefix") << u"C"_s << 10 << u"A"_s << QString();
        QTest::newRow("prefix and year") << u"Y"_s << 10 << u"A"_s << QString();
        QTest::newRow("year only") << u"Y"_s << 10 << QString() << QString();
        QTest::newRow("two-letter prefix") << u"C"_s << 10 << u"AB"_s << QString();
        QTest::newRow("lower-case prefix") << u"C"_s << 10 << u"a"_s << QString();
        QTest::newRow("no prefix") << u"C"_s << 10 << QString() << QString();
        QTest::newRow("with a condition") << u"Y"_s << 10 << u"A"_s << u"ARCHIVE_TYPE_ID = '001'"_s;
    }

    // A list ordered as the lists order (empty values first going up, last
    // going down) reads the server's index in its order, without sorting.
    void listOrdersReadTheIndex_data() {
        // columns is a comma list and scan is text the EXPLAIN output must contain.
        QTest::addColumn<QString>("columns");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("scan");
        QTest::newRow("number, going up") << u"ARCHIVE_ID"_s << false << u"Index Scan using"_s;
        QTest::newRow("number, going down") << u"ARCHIVE_ID"_s << true << u"Index Scan Backward using"_s;
        QTest::newRow("type then number") << u"ARCHIVE_TYPE_ID,ARCHIVE_ID"_s << false
                                          << u"Index Scan using ix_qd_archive_master_table_archive_type_id"_s;
    }
    void listOrdersReadTheIndex() {
        QFETCH(QString, columns);
        QFETCH(bool, descending);
        QFETCH(QString, scan);
        QStringList terms;
        const QStringList list = columns.split(u',');
        for (qsizetype i = 0; i < list.size(); ++i) {
            // Only the last column may go down; the earlier ones always go up.
            terms.append(
                TDialect::OrderTerm(TSqlType::urPostgreSQL, list[i], descending && i == list.size() - 1));
        }
        const QString plan =
            PlanOf(m_server->Database(), u"SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY "_s +
                                             terms.join(u", "_s) + u" LIMIT 100"_s);
        QVERIFY2(plan.contains(scan), qUtf8Printable(plan));
        // A Sort node would mean the index order did not match the ORDER BY terms.
        QVERIFY2(!plan.contains(u"Sort"_s), qUtf8Printable(plan));
    }

    void runningNumberFromTheIndex() {
        QFETCH(QString, kind);
        QFETCH(int, length);
        QFETCH(QString, prefix);
        QFETCH(QString, condition);
        const TInsertData rule = Rule(kind, length, prefix, condition);
        const QString table = u"QD_ARCHIVE_MASTER_TABLE"_s;
        // The date part is taken from the month "201503" or the day "20150325", as the kind
        // requires.
        const QString datePart = TAutoNumber::DatePart(rule.Kind, u"201503"_s, u"20150325"_s);
        const QString plainLocal = TAutoNumber::MaximumStatement(TSqlType::urStandard, rule, table, datePart);
        const QString plainServer =
            TAutoNumber::MaximumStatement(TSqlType::urPostgreSQL, rule, table, datePart);
        QVariantList values;
        // The indexed statement fills values with the bind values its placeholders need.
        const QString indexed =
            TAutoNumber::IndexedMaximumStatement(TSqlType::urPostgreSQL, rule, table, datePart, &values);
        QVERIFY(!indexed.isEmpty());
        const QStringList local = Rows(MainDatabase(), plainLocal);
        // The plain statement must give the same maximum on both engines before the indexed one is
        // checked against it.
        QCOMPARE(Rows(m_server->Database(), plainServer), local);
        const QStringList fromIndex = Rows(m_server->Database(), indexed, values);
        // The indexed read may return no row where the plain maximum returns one NULL row. So an
        // empty result counts as "NULL", the same text Canonical gives.
        QCOMPARE(fromIndex.isEmpty() ? u"NULL"_s : fromIndex.value(0), local.value(0));

        // Reading the ARCHIVE_ID index backward reaches the largest number first, so no Sort is
        // needed.
        const QString plan = PlanOf(m_server->Database(), indexed, values);
        QVERIFY2(plan.contains(u"Scan Backward using ix_qd_archive_master_table_archive_id"_s),
                 qUtf8Printable(plan));
        QVERIFY2(!plan.contains(u"Sort"_s), qUtf8Printable(plan));
    }

    void typeConditionIsAnIndexRange() {
        // The condition is appended straight after WHERE, so it must bring its own leading blank.
        const QString plan = PlanOf(m_server->Database(),
                                    u"SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE"_s +
                                        TDialect::ArchiveTypeCondition(TSqlType::urPostgreSQL, u"002"_s));
        // The server folds unquoted names to lower case in the plan. Type "002" has to become the
        // range from '002' up to but not including '003'.
        QVERIFY2(plan.contains(u"Index Cond: ((archive_type_id >= '002'"_s) &&
                     plan.contains(u"(archive_type_id < '003'"_s),
                 qUtf8Printable(plan));
    }

    // The server's clock, as statements of the dialect read it, is the
    // workstation's wall clock whatever zone either is in.
    void serverClockInTheWorkstationsZone_data() {
        // Zones on both sides of UTC, one with a quarter-hour offset, and UTC itself.
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai");
        QTest::newRow("New York") << QByteArray("America/New_York");
        QTest::newRow("Kathmandu") << QByteArray("Asia/Kathmandu");
        QTest::newRow("UTC") << QByteArray("UTC");
    }

    void serverClockInTheWorkstationsZone() {
        QFETCH(QByteArray, zone);
        // The workstation's zone is saved so it can be put back at the end.
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        // tzset makes the C runtime take up the new TZ before the session is set up from it.
        tzset();
        QSqlDatabase db = m_server->Database();
        QString error;
        QVERIFY2(TServerConnection::SetUpSession(db, &error), qPrintable(error));
        // SetUpSession must have given the server this very zone name.
        QCOMPARE(Rows(db, u"SHOW TIME ZONE"_s), QStringList{QString::fromLatin1(zone)});

        const QDateTime stamp = QDateTime::fromString(
            Rows(db, TDialect::TimeStampClockStatement(TSqlType::urPostgreSQL)).value(0), Qt::ISODate);
        const QDateTime here = QDateTime::currentDateTime();
        // Allows 30 seconds for the round trip and for clock drift between the server and the
        // workstation.
        QVERIFY2(std::abs(stamp.secsTo(here)) < 30,
                 qPrintable(stamp.toString(Qt::ISODate) + u" / "_s + here.toString(Qt::ISODate)));
        const QDate today = QDate::fromString(
            Rows(db, TDialect::TodayStatement(TSqlType::urPostgreSQL)).value(0), u"yyyy/MM/dd"_s);
        // The server's date is read first, so a test that crosses midnight may see it one day
        // behind.
        QVERIFY(today == QDate::currentDate() || today.addDays(1) == QDate::currentDate());
        // A moment kept by the server reads as the same moment here.
        QSqlQuery query(db);
        // Fixed moments in UTC. In Shanghai 23:30 UTC is already 2024-03-06, while in New York it
        // is still 2024-03-05. The session zone must give the same date as the local conversion.
        QVERIFY(query.exec(u"SELECT TIMESTAMPTZ '2024-03-05 12:00:00+00', "
                           "CAST(TIMESTAMPTZ '2024-03-05 23:30:00+00' AS date)"_s) &&
                query.next());
        QCOMPARE(query.value(0).toDateTime().toUTC(), QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
        QCOMPARE(query.value(1).toDate(),
                 QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::UTC).toLocalTime().date());
        // The open result is released before the session is changed again.
        query.finish();

        // The zone is restored and the session set up again, so later tests run in the usual zone.
        if (before.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", before);
        }
        tzset();
        QVERIFY(TServerConnection::SetUpSession(db, &error));
    }

    // A zone the server does not know by name is given by its offset: signs
    // and minutes as the workstation has them.
    void zoneByItsOffset_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("east with minutes") << QByteArray("Asia/Kathmandu");
        QTest::newRow("west with minutes") << QByteArray("America/St_Johns");
        QTest::newRow("west") << QByteArray("America/Los_Angeles");
        QTest::newRow("east") << QByteArray("Asia/Shanghai");
    }

    void zoneByItsOffset() {
        QFETCH(QByteArray, zone);
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        QSqlDatabase db = m_server->Database();
        // The offset statement is run in place of SetUpSession. The clock read below must then
        // still match the workstation's wall clock.
        const QString statement = TServerConnection::TimeZoneOffsetStatement();
        QVERIFY2(Run(db, statement), qPrintable(statement));
        const QDateTime stamp = QDateTime::fromString(
            Rows(db, TDialect::TimeStampClockStatement(TSqlType::urPostgreSQL)).value(0), Qt::ISODate);
        const QDateTime here = QDateTime::currentDateTime();
        QVERIFY2(std::abs(stamp.secsTo(here)) < 30,
                 qPrintable(statement + u": "_s + stamp.toString(Qt::ISODate) + u" / "_s +
                            here.toString(Qt::ISODate)));
        if (before.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", before);
        }
        tzset();
        QString error;
        // Puts the session back the usual way after the zone has been restored.
        QVERIFY(TServerConnection::SetUpSession(db, &error));
    }

    // Numbers come back exactly as the server keeps them, blobs byte for byte,
    // dates as dates.
    void valuesKeepTheirTypes() {
        QSqlDatabase db = m_server->Database();
        // A scratch table of its own, dropped at the end.
        QVERIFY(Run(db, u"CREATE TABLE T_VALUES (N numeric, B bytea, D date)"_s));
        QByteArray bytes;
        // All 256 byte values, so any byte that gets changed or cut off shows up.
        for (int i = 0; i < 256; ++i) {
            bytes.append(static_cast<char>(i));
        }
        // A trailing zero, 19 significant digits and a tiny fraction. These come back unchanged
        // only if the value is never turned into a double on the way.
        const QStringList numbers{u"0.1"_s, u"12345678901234567.89"_s, u"1.10"_s, u"-0.000000000000000001"_s};
        for (const QString& number : numbers) {
            // The number is bound as text and cast on the server, so its digits reach the column
            // as written.
            QVERIFY(Run(db, u"INSERT INTO T_VALUES (N, B, D) VALUES (CAST(? AS numeric), ?, ?)"_s,
                        {number, bytes, QDate(2016, 2, 29)}));
        }
        QSqlQuery query(db);
        QVERIFY(query.exec(u"SELECT N, B, D FROM T_VALUES"_s));
        QStringList read;
        while (query.next()) {
            read.append(query.value(0).toString());
            QCOMPARE(query.value(1).toByteArray(), bytes);
            QCOMPARE(query.value(2).typeId(), QMetaType::QDate);
            QCOMPARE(query.value(2).toDate(), QDate(2016, 2, 29));
        }
        QCOMPARE(read, numbers);
        // The open result is released before the table is dropped.
        query.finish();
        QVERIFY(Run(db, u"DROP TABLE T_VALUES"_s));
    }
};

QTEST_GUILESS_MAIN(TestServerDialect)
#include "tst_serverdialect.moc"
