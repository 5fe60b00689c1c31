#include <algorithm>

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/dataset/PinnedKeys.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// A list's table of `count` rows: A is 'K<i>', B is i % 7.
bool FillTable(int count) {
    return Execute(QStringLiteral("CREATE TABLE PINNED_BASE (A TEXT, B INTEGER)")) &&
           Execute(
               QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < "
                              "%1) INSERT INTO PINNED_BASE SELECT 'K' || i, i % 7 FROM n")
                   .arg(count));
}

QVariantList KeyOf(int i, int columns) {
    QVariantList key{QStringLiteral("K%1").arg(i)};
    if (columns == 2) {
        key.append(i % 7);
    }
    return key;
}

QStringList KeyColumns(int columns) {
    return columns == 2 ? QStringList{QStringLiteral("A"), QStringLiteral("B")}
                        : QStringList{QStringLiteral("A")};
}

}  // namespace

class TestPinnedKeys : public QObject {
    Q_OBJECT

private slots:
    // A list that filed a great many rows: every key is kept once, the list's
    // statement leaves exactly those rows out of the base, and a key taken
    // back returns its row to the base.
    void manyKeysStayApart_data() {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("pinned");
        QTest::addColumn<int>("timesEach");
        QTest::addColumn<int>("removeEvery");  // 0: none removed
        QTest::addColumn<int>("keysKept");
        QTest::addColumn<int>("baseLeft");
        QTest::newRow("one column, 100,000 keys") << 1 << 100000 << 1 << 0 << 100000 << 50;
        QTest::newRow("two columns") << 2 << 2000 << 1 << 0 << 2000 << 50;
        QTest::newRow("every key written twice") << 1 << 2000 << 2 << 0 << 2000 << 50;
        QTest::newRow("every hundredth key taken back") << 2 << 2000 << 1 << 100 << 1980 << 70;
    }
    void manyKeysStayApart() {
        QFETCH(int, columns);
        QFETCH(int, pinned);
        QFETCH(int, timesEach);
        QFETCH(int, removeEvery);
        QFETCH(int, keysKept);
        QFETCH(int, baseLeft);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(FillTable(pinned + 50));
        TStatementCache statements;
        TPinnedKeys keys(statements);
        const QStringList keyColumns = KeyColumns(columns);
        for (int time = 0; time < timesEach; ++time) {
            for (int i = 0; i < pinned; ++i) {
                QVERIFY(keys.Add(keyColumns, KeyOf(i, columns)));
            }
        }
        for (int i = 0; removeEvery > 0 && i < pinned; i += removeEvery) {
            keys.Remove(KeyOf(i, columns));
        }
        const QList<QVariantList> kept = keys.Keys();
        QCOMPARE(kept.size(), keysKept);
        QCOMPARE(kept.last(), KeyOf(pinned - 1, columns));
        const QString base = QStringLiteral("SELECT * FROM PINNED_BASE");
        const QString without = keys.Without(base, keyColumns);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM (") + without + QStringLiteral(") LEFT_ROWS"))
                .Value(),
            double(baseLeft));
        // The rows past the pinned ones are the base's own, never left out.
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM (") + without +
                       QStringLiteral(") LEFT_ROWS WHERE CAST(SUBSTR(A, 2) AS INTEGER) >= %1").arg(pinned))
                .Value(),
            50.0);
    }

    // The keys handed to the footers are the ones kept, in the order the
    // rows were written, and each only once.
    void keysComeInTheOrderWritten() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TStatementCache statements;
        TPinnedKeys keys(statements);
        const QStringList columns{QStringLiteral("A")};
        for (const char* key : {"C", "A", "B", "A", "C"}) {
            QVERIFY(keys.Add(columns, {QString::fromLatin1(key)}));
        }
        keys.Remove({QStringLiteral("A")});
        QCOMPARE(keys.Keys(), (QList<QVariantList>{{QStringLiteral("C")}, {QStringLiteral("B")}}));
    }

    // Without key columns nothing can be kept apart: the list must be read
    // again, and its statement stays as it was.
    void noKeyColumnsKeepNothing() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TStatementCache statements;
        TPinnedKeys keys(statements);
        QVERIFY(!keys.Add({}, {QStringLiteral("K1")}));
        QVERIFY(keys.Keys().isEmpty());
        const QString base = QStringLiteral("SELECT * FROM SYS_ARCHIVE_FIELD_TABLE");
        QCOMPARE(keys.Without(base, {}), base);
    }

    // The rows left keep the statement's order even when the engine joins
    // the pinned keys in a way that sorts by the key: here the server is
    // made to take a merge join, which reads the base in key order. A term
    // that is not a plain column of the rows leaves the statement as it was.
    void rowsLeftKeepTheStatementsOrder_data() {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("reordered");
        QTest::newRow("qualified, descending") << u"ORDER BY PB.B DESC, PB.A DESC"_s << true;
        QTest::newRow("empty values placed") << u"ORDER BY B NULLS FIRST, A DESC NULLS LAST"_s << true;
        QTest::newRow("an expression") << u"ORDER BY B + 0 DESC, A DESC"_s << false;
    }
    void rowsLeftKeepTheStatementsOrder() {
        QFETCH(QString, order);
        QFETCH(bool, reordered);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(FillTable(3000));
        if (TTestDatabase::OnServer()) {
            QVERIFY(Execute(u"SET enable_hashjoin = off"_s) && Execute(u"SET enable_nestloop = off"_s) &&
                    Execute(u"ANALYZE PINNED_BASE"_s));
        }
        TStatementCache statements;
        TPinnedKeys keys(statements);
        const QStringList columns{u"A"_s};
        for (int i = 0; i < 3000; i += 3) {
            QVERIFY(keys.Add(columns, {u"K%1"_s.arg(i)}));
        }
        const QString base = u"SELECT PB.A, PB.B FROM PINNED_BASE PB "_s + order;
        const QString without = keys.Without(base, columns, {u"A"_s, u"B"_s});
        QCOMPARE(without.contains(base), !reordered);
        QSqlQuery read(MainDatabase());
        QVERIFY2(read.exec(without), qPrintable(read.lastError().text()));
        QList<std::pair<int, QString>> rows;
        while (read.next()) {
            rows.append({read.value(1).toInt(), read.value(0).toString()});
        }
        QCOMPARE(rows.size(), 2000);
        // B either way, then A descending.
        const bool ascending = order.contains(u"B NULLS FIRST"_s);
        QList<std::pair<int, QString>> expected = rows;
        std::sort(expected.begin(), expected.end(), [ascending](const auto& a, const auto& b) {
            if (a.first != b.first) {
                return ascending ? a.first < b.first : a.first > b.first;
            }
            return a.second > b.second;
        });
        if (reordered || !TTestDatabase::OnServer()) {
            QCOMPARE(rows, expected);
        }
    }

    // A list read again starts without pins.
    void droppedKeysAreGone() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(FillTable(10));
        TStatementCache statements;
        TPinnedKeys keys(statements);
        const QStringList columns{QStringLiteral("A")};
        QVERIFY(keys.Add(columns, {QStringLiteral("K1")}));
        keys.Drop();
        QVERIFY(keys.Keys().isEmpty());
        const QString base = QStringLiteral("SELECT * FROM PINNED_BASE");
        QCOMPARE(keys.Without(base, columns), base);
        QVERIFY(keys.Add(columns, {QStringLiteral("K2")}));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM (") + keys.Without(base, columns) +
                            QStringLiteral(") LEFT_ROWS"))
                     .Value(),
                 9.0);
    }
};

QTEST_MAIN(TestPinnedKeys)
#include "tst_pinnedkeys.moc"
