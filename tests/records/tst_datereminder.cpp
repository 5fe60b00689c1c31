/*
 * Checks the date reminder against five seeded volumes: which count as due by a cut-off some days
 * before a given date, how its condition, description and question read, and which inputs yield
 * nothing. Each test gets a fresh test database in init, with field definitions seeded so the
 * watched column has a display label, and drops it in cleanup.
 */
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "records/DateReminder.h"
#include "tests/support/TestDatabase.h"

class TestDateReminder : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        TFieldDefinitions().SeedIfEmpty();
        // Watched column DATE_FIELD1; 30 days before 2015-03-25 is 2015-02-23.
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, DATE_FIELD1) VALUES "
            "('V1', '1', '2014-12-31'), ('V2', '2', '2015-02-23'), ('V3', '3', '2015-02-24'), "
            "('V4', '4', NULL), ('V5', '5', '2015-03-25')"));
    }
    void cleanup() { m_db.reset(); }

    void dueVolumesAreCountedUpToTheCutOff() {
        const TRead<TDateReminder> read =
            TDateReminder::Check(QStringLiteral("DATE_FIELD1"), 30, QDate(2015, 3, 25));
        // The read itself must succeed before its fields mean anything.
        QVERIFY(read);
        const TDateReminder& reminder = *read;
        const QString label =
            ReadText(QStringLiteral("SELECT FIELD_DISPLAY_NAME FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME "
                                    "= 'DATE_FIELD1'"))
                .Value();
        QVERIFY(!label.isEmpty());
        QCOMPARE(reminder.Label, label);
        // Across a year end and on the cut-off day itself; no date is never due.
        QCOMPARE(reminder.Count, 2);
        // The date literal comes from the dialect, so the expected text matches whichever edition
        // the test database runs on.
        QCOMPARE(reminder.Condition, QStringLiteral("((NOT(DATE_FIELD1 IS NULL)) AND (DATE_FIELD1 <= %1))")
                                         .arg(TDialect::DateLiteral(MainEdition(), QDate(2015, 2, 23))));
        QCOMPARE(reminder.Description,
                 QStringLiteral("查找条件：(") + label + QStringLiteral(" - 2015年03月25日) 小于等于 30"));
        QCOMPARE(reminder.Question(), QStringLiteral("有 2 个档案的") + label +
                                          QStringLiteral("到了设定的提醒日\r\n是否去看看这些档案"));
        // Running the condition on the table gives the same count as the reminder, so the two
        // agree.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE ") +
                            reminder.Condition)
                     .Value(),
                 2.0);
    }

    void noReminder_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("days");
        // An empty field name turns the reminder off.
        QTest::newRow("off") << "" << 30;
        QTest::newRow("column without a definition") << "DATE_FIELD9" << 30;
        // A name carrying SQL text gives no label and no count, the same as an unknown column.
        QTest::newRow("not a column name") << "DATE_FIELD1) OR (1=1" << 30;
        // 4000 days before 2015-03-25 falls in 2004, earlier than every seeded date.
        QTest::newRow("nothing old enough") << "DATE_FIELD1" << 4000;
    }
    void noReminder() {
        QFETCH(QString, field);
        QFETCH(int, days);
        const TRead<TDateReminder> read = TDateReminder::Check(field, days, QDate(2015, 3, 25));
        // Even with nothing to remind of, the read succeeds; only the empty label and zero count
        // say so.
        QVERIFY(read);
        const TDateReminder& reminder = *read;
        QVERIFY(reminder.Label.isEmpty());
        QCOMPARE(reminder.Count, 0);
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestDateReminder)
#include "tst_datereminder.moc"
