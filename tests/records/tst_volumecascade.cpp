/*
 * Tests the deletion of an archive volume, the SQL that lists volumes, and the batch move of
 * volumes to another type. Deleting a volume runs in three calls: Run, then DeleteVolume, then
 * Commit. The test expects the volume's child rows in five tables, and the stored copies of its
 * attachments, to be gone only after Commit. A step that fails must leave every row and file as it
 * was. Each test gets a fresh database that init seeds with two parallel volumes, V1 and V2, so
 * every check can also confirm that V2's rows survive.
 */
#include <QDir>
#include <QFile>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"
#include "records/VolumeCascade.h"
#include "records/VolumeMove.h"
#include "tests/support/RefusedWrites.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

class TestVolumeCascade : public QObject {
    Q_OBJECT

private slots:
    // Each test builds a new TTestDatabase, and cleanup drops it, so rows written or refused by
    // one test never reach the next. Stored copies live under the program folder beneath the
    // database root and are named by their record ids.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        m_program = m_db->Root() + QStringLiteral("/QDArchives");
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES "
                           "('V1', '1'), ('V2', '2')"));
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID) VALUES "
                           "('C1', 'V1'), ('C2', 'V2')"));
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME) VALUES "
                           "('A1', 'V1', '合同.pdf'), ('A2', 'V2', '其它.pdf')"));
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, "
                           "ARCHIVE_RECORD_ID, PICTURE_TITLE_NAME) VALUES "
                           "('B1', 'V1', '封面.jpg')"));
        Execute(
            QStringLiteral("INSERT INTO QD_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, "
                           "FILE_TITLE_NAME) VALUES "
                           "('C9', 'C1', '附件.doc'), ('C8', 'C2', '留下.doc')"));
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', "
                           "'V1'), ('L2', 'V2')"));
        // Each file and picture record gets a stored copy with the same content. Deletion can then
        // be checked on disk for V1's copies (A1, B1, C9) against V2's (A2, C8).
        for (const char* id : {"A1", "A2", "B1", "C9", "C8"})
            QVERIFY(PutStoredFile(m_program, QLatin1String(id), "scan"));
    }
    void cleanup() { m_db.reset(); }

    // DeleteVolume returning true is not enough on its own: the A1 check before Commit shows that
    // the stored copies outlive it.
    void theVolumeTakesItsAttachmentsAndFiles() {
        TVolumeCascade cascade(QStringLiteral("V1"), QStringLiteral("档案明细资料"), m_program);
        QVERIFY(cascade.Run());
        QVERIFY(cascade.DeleteVolume());
        // Until it is final, every stored copy is still there.
        QVERIFY(IsStoredFile(m_program, QStringLiteral("A1")));
        QVERIFY(cascade.Commit());
        // C9 belongs to V1 only through its detail row C1, so its removal shows the cascade
        // follows detail rows down to their files.
        for (const char* gone : {"A1", "B1", "C9"})
            QVERIFY2(!IsStoredFile(m_program, QLatin1String(gone)), gone);
        for (const char* kept : {"A2", "C8"})
            QVERIFY2(IsStoredFile(m_program, QLatin1String(kept)), kept);
        // group_concat over the single remaining row yields just its key. "V2" therefore proves
        // that V1's row is gone and V2's row stayed.
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_MASTER_TABLE"))
                .Value(),
            QStringLiteral("V2"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(DETAIL_RECORD_ID) FROM QD_ARCHIVE_DETAIL_TABLE"))
                .Value(),
            QStringLiteral("C2"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(FILE_RECORD_ID) FROM QD_DARCHIVE_MASTER_FILE_TABLE"))
                .Value(),
            QStringLiteral("C8"));
        QCOMPARE(ReadText(QStringLiteral("SELECT group_concat(LEND_ID) FROM QD_ARCHIVE_LEND_TABLE")).Value(),
                 QStringLiteral("L2"));
        // The picture table held only B1, which belongs to V1, so an empty table is expected.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_MARCHIVE_MASTER_PICTURE_TABLE")).Value(),
                 0.0);
    }

    void aFailingStepLosesNothing() {
        // The refused DELETE on the lend table makes the cascade fail at that step. The expected
        // message names the lend records.
        QVERIFY(RefuseWrites(QStringLiteral("keep"), QStringLiteral("DELETE"),
                             QStringLiteral("QD_ARCHIVE_LEND_TABLE")));
        {
            TVolumeCascade cascade(QStringLiteral("V1"), QStringLiteral("档案明细资料"), m_program);
            QVERIFY(!cascade.Run());
            QCOMPARE(cascade.Message(), QStringLiteral("该档案借阅记录删除过程发生错误"));
        }
        // Both tables still hold two rows each, V1's included, and A1's stored copy is still on
        // disk.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_MARCHIVE_MASTER_FILE_TABLE")).Value(),
                 2.0);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE")).Value(), 2.0);
        QVERIFY(IsStoredFile(m_program, QStringLiteral("A1")));
    }

    void listStatements_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("sql");  // the order by number follows
        // The root code with a selection gives the bare select. Without a selection the list
        // narrows to ARCHIVE_TYPE_ID 'A'.
        QTest::newRow("root") << u"G001"_s << true << u""_s << VolumeListSelect;
        QTest::newRow("no selection")
            << u"G001"_s << false << u""_s << VolumeListSelect + u" WHERE ARCHIVE_TYPE_ID = 'A'"_s;
        // A six-digit code becomes a half-open range up to the next code, '002001' to '002002', so
        // every longer code that starts with it falls inside. Search text comes first, ANDed with
        // the range.
        QTest::newRow("level 2") << "002001" << true << "(ARCHIVE_NAME Like '%合同%')"
                                 << VolumeListSelect +
                                        " WHERE (ARCHIVE_NAME Like "
                                        "'%合同%') AND (ARCHIVE_TYPE_ID >= "
                                        u"'002001' AND ARCHIVE_TYPE_ID < '002002')"_s;
    }

    void listStatements() {
        QFETCH(QString, type);
        QFETCH(bool, selected);
        QFETCH(QString, search);
        QFETCH(QString, sql);
        // An empty fourth argument leaves the default order by ARCHIVE_ID. The data rows therefore
        // hold only the statement without its order clause.
        QCOMPARE(VolumeListStatement(type, selected, search, {}), sql + OrderClause(u"ARCHIVE_ID"_s));
    }

    // Without an order of its own the list goes by number, a volume without
    // one first, on either edition.
    void aVolumeWithoutANumberListsFirst() {
        // V0 gets no ARCHIVE_ID while V1 and V2 have '1' and '2'. The expected order V0, V1, V2
        // checks where the missing number sorts.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID) VALUES ('V0')")));
        TRead<QSqlQuery> listed = ReadQuery(VolumeListStatement(u"G001"_s, true, {}, {}));
        QVERIFY(listed);
        QStringList keys;
        while (listed->next())
            keys.append(listed->value(QStringLiteral("ARCHIVE_RECORD_ID")).toString());
        QCOMPARE(keys, (QStringList{u"V0"_s, u"V1"_s, u"V2"_s}));
    }

    void levelTwoListsTheSubtree() {
        // With V1 at 002001, V3 at 002001003 and V4 at 002002, the range for 002001 takes V1 and
        // V3 but not V4. V2 has no type at all.
        Execute(QStringLiteral(
            "UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = '002001' WHERE ARCHIVE_RECORD_ID = 'V1'"));
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) VALUES "
                           "('V3', '002001003'), ('V4', '002002')"));
        QCOMPARE(ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_RECORD_ID) FROM (") +
                          VolumeListStatement(QStringLiteral("002001"), true, {},
                                              QStringLiteral(" ORDER BY ARCHIVE_RECORD_ID")) +
                          QStringLiteral(") AS L"))
                     .Value(),
                 QStringLiteral("V1,V3"));
        // An empty type with no selection is expected to list no rows at all.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM (") +
                            VolumeListStatement({}, false, {}, {}) + QStringLiteral(") AS L"))
                     .Value(),
                 0.0);
    }

    void aBatchMoveIsWholeOrNothing_data() {
        QTest::addColumn<bool>("blocked");  // the second volume cannot be written
        QTest::addColumn<int>("stopAt");    // the progress window stops the move (0: never)
        QTest::addColumn<bool>("moved");
        QTest::newRow("moved") << false << 0 << true;
        QTest::newRow("a row fails") << true << 0 << false;
        QTest::newRow("stopped") << false << 2 << false;
    }
    void aBatchMoveIsWholeOrNothing() {
        QFETCH(bool, blocked);
        QFETCH(int, stopAt);
        QFETCH(bool, moved);
        // Every volume starts at type 001, so a volume that did not move reads "001/-/-", with '-'
        // standing for the NULL edit name and date.
        Execute(QStringLiteral("UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = '001'"));
        if (blocked) {
            // The trigger refuses only V2's update, yet V1 must also stay at 001 afterwards: the
            // move keeps all rows or none.
            QVERIFY(RefuseWrites(QStringLiteral("keep"), QStringLiteral("UPDATE"),
                                 QStringLiteral("QD_ARCHIVE_MASTER_TABLE"),
                                 QStringLiteral("OLD.ARCHIVE_RECORD_ID = 'V2'")));
        }
        QList<int> told;
        // The target type holds a quote, so the move must quote it correctly. The callback records
        // every count it is given and stops the move by returning false when the count equals
        // stopAt.
        const bool done = MoveVolumes({QStringLiteral("V1"), QStringLiteral("V2")}, QStringLiteral("002'1"),
                                      QStringLiteral("王"), QStringLiteral("2015-03-25"), [&](int count) {
                                          told.append(count);
                                          return count != stopAt;
                                      });
        QCOMPARE(done, moved);
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT group_concat(ARCHIVE_TYPE_ID || '/' || COALESCE(EDIT_NAME, '-') || '/' || "
                         "COALESCE(CAST(EDIT_DATE AS TEXT), '-'), ',') FROM (SELECT * FROM "
                         "QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID) AS L"))
                .Value(),
            moved ? QStringLiteral("002'1/王/2015-03-25,002'1/王/2015-03-25")
                  : QStringLiteral("001/-/-,001/-/-"));
        // When a row fails, the progress callback is never reached. Otherwise it is called once
        // with the count 2, and returning false at that point still undoes both rows.
        QCOMPARE(told, blocked ? QList<int>{} : QList<int>{2});
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
    QString m_program;
};

QTEST_GUILESS_MAIN(TestVolumeCascade)
#include "tst_volumecascade.moc"
