#include <QtTest>

#include "data/SqlHelpers.h"
#include "data/TableMaintenance.h"
#include "tests/support/TestDatabase.h"

class TestMaintenance : public QObject {
    Q_OBJECT

private slots:
    // Every table of a sound database is rebuilt with all its rows and
    // indexes, and the log stays empty.
    void aSoundDatabaseRepairsCleanly() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES "
                           "('V1', '1'), ('V2', '2')")));
        const QString indexesBefore =
            ValueText(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                                     "type = 'index' ORDER BY name)"));
        const QStringList tables = TTableMaintenance::Tables();
        QVERIFY(tables.contains(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")));
        QList<int> steps;
        QCOMPARE(TTableMaintenance::Repair(tables, [&steps](int index) { steps.append(index); }),
                 QStringList{});
        QCOMPARE(steps.size(), tables.size());
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")), 2.0);
        QCOMPARE(
            ValueText(QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                                     "type = 'index' ORDER BY name)")),
            indexesBefore);
        QCOMPARE(ValueText(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        QString error;
        QVERIFY2(TTableMaintenance::PackAll(&error), qPrintable(error));
    }

    // A table whose definition cannot be read gives exactly its two lines.
    void anUndescribableTableGivesTwoLines() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QCOMPARE(TTableMaintenance::Repair({QStringLiteral("SYS_GONE_TABLE")}),
                 (QStringList{QStringLiteral("SYS_GONE_TABLE 数据文件数据结构错误，不能修复！"),
                              TTableMaintenance::Separator()}));
        QCOMPARE(TTableMaintenance::Separator().size(), 51);
    }
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
