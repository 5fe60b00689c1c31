#include <QtTest>

#include "data/engine/SqlHelpers.h"
#include "data/engine/TableMaintenance.h"
#include "tests/support/TestDatabase.h"

namespace {
// The database's indexes by name, in name order.
QString IndexNames() {
    return ReadText(
               TTestDatabase::OnServer()
                   ? QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                                    "WHERE schemaname = current_schema()")
                   : QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                                    "type = 'index' ORDER BY name)"))
        .Value();
}
}  // namespace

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
        const QString indexesBefore = IndexNames();
        QVERIFY(!indexesBefore.isEmpty());
        const QStringList tables = TTableMaintenance::Tables();
        QVERIFY(tables.contains(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")));
        QList<int> steps;
        QCOMPARE(TTableMaintenance::Repair(tables, [&steps](int index) { steps.append(index); }),
                 QStringList{});
        QCOMPARE(steps.size(), tables.size());
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value(), 2.0);
        QCOMPARE(IndexNames(), indexesBefore);
        if (!TTestDatabase::OnServer()) {
            QCOMPARE(ReadText(QStringLiteral("PRAGMA integrity_check")).Value(), QStringLiteral("ok"));
        }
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

    // A table whose rows cannot be read is not replaced by an empty one: it
    // keeps its place and its rows, and the log says the repair failed.
    void anUnreadableTableKeepsItsRows() {
        QD_SKIP_ON_SERVER("the damage made here is the database file's; the server keeps its rows itself");
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The stored definition is changed under the rows so that reading the
        // generated column overflows: every read of a row fails.
        QVERIFY(Execute(QStringLiteral("CREATE TABLE SYS_BAD_READ (A INTEGER, B AS (abs(A)))")));
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_BAD_READ (A) VALUES (1)")));
        const int version = int(ReadNumber(QStringLiteral("PRAGMA schema_version")).Value());
        QVERIFY(Execute(QStringLiteral("PRAGMA writable_schema = ON")));
        QVERIFY(
            Execute(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE SYS_BAD_READ (A INTEGER, "
                                   "B AS (abs(A - 9223372036854775807 - 2)))' WHERE name = 'SYS_BAD_READ'")));
        QVERIFY(Execute(QStringLiteral("PRAGMA writable_schema = OFF")));
        QVERIFY(Execute(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1)));
        QVERIFY(!Execute(QStringLiteral("SELECT * FROM SYS_BAD_READ")));
        QCOMPARE(
            TTableMaintenance::Repair({QStringLiteral("SYS_BAD_READ")}),
            (QStringList{QStringLiteral("SYS_BAD_READ 数据文件修复失败！"), TTableMaintenance::Separator()}));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_BAD_READ")).Value(), 1.0);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'QD_REBUILD_%'"))
                .Value(),
            0.0);
    }
};

QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
