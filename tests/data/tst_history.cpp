/*
 * Tests the change history kept for database writes. Each insert, update or delete of a covered
 * table leaves an entry stamped with user, workstation and time, with the old and new values of
 * the columns that changed. The entry is written in the same transaction as the change, and a
 * THistoryBatch groups the rows written while it lives. THistoryLog reads entries back per record,
 * by page under a filter, or as a batch's rows, and VersionAfter rebuilds a record's earlier
 * values from a list of entries. SignOn sets the global user later entries are stamped with; init
 * signs on user 0002 before each test, and each test opens its own TTestDatabase.
 */
#include <QCryptographicHash>
#include <QtTest>

#include "data/QDGlobal.h"
#include "data/engine/History.h"
#include "data/engine/HistoryBatch.h"
#include "data/engine/SqlHelpers.h"
#include "data/history/HistoryLog.h"
#include "tests/support/TestDatabase.h"

namespace {

// Changes only the user stamped on later writes; entries already written keep the user they were
// made under.
void SignOn(const QString& id, const QString& name) {
    QDGlobal::CurrentUserId = id;
    QDGlobal::CurrentUserName = name;
}

// TEXT_FIELD1 starts as 长期, so a later edit of that column has an old value to show.
bool AddVolume(const QString& id, const QString& number, const QString& title) {
    return Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                  "ARCHIVE_ID, ARCHIVE_NAME, TEXT_FIELD1) VALUES (?, 'A', ?, ?, '长期')"),
                   {id, number, title});
}

// Entries for one volume, newest first: the tests read index 0 as the latest change. A failed read
// is logged with its statement.
QList<THistoryEntry> VolumeHistory(const QString& id) {
    const TRead<QList<THistoryEntry>> read =
        THistoryLog::ForRecord(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), id);
    if (!read) {
        qWarning() << read.Failure().Error.text() << read.Failure().Statement;
    }
    return *read;
}

// Renders each change as FIELD:old->new, joined by spaces, with <null> for an invalid value; for
// example ARCHIVE_NAME:会议纪要->年度会议纪要.
QString Pairs(const THistoryEntry& entry) {
    QStringList pairs;
    for (const THistoryChange& change : entry.Changes) {
        pairs << change.Field + QLatin1Char(':') +
                     (change.Old.isValid() ? change.Old.toString() : QStringLiteral("<null>")) +
                     QStringLiteral("->") +
                     (change.New.isValid() ? change.New.toString() : QStringLiteral("<null>"));
    }
    return pairs.join(QLatin1Char(' '));
}

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void init() { SignOn(QStringLiteral("0002"), QStringLiteral("王芳")); }

    // The stamps of who edited when change with every edit; the entry says
    // who and when itself, so they are not among the listed columns.
    void editOfThreeFieldsIsOneEntryWithThreePairs() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(AddVolume(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("会议纪要")));
        SignOn(QStringLiteral("0003"), QStringLiteral("李明"));
        // Changes three covered columns, sets both edit stamps, and writes ARCHIVE_ID with the
        // value it already holds.
        QVERIFY(Execute(QStringLiteral(
            "UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '年度会议纪要', TEXT_FIELD1 = NULL, "
            "DATE_FIELD1 = '2024-03-05', EDIT_NAME = '李明', EDIT_DATE = '2024-03-06', ARCHIVE_ID = '001' "
            "WHERE ARCHIVE_RECORD_ID = 'V1'")));

        const QList<THistoryEntry> entries = VolumeHistory(QStringLiteral("V1"));
        QCOMPARE(entries.size(), 2);
        const THistoryEntry& edit = entries[0];
        QCOMPARE(edit.Operation, QLatin1String(THistory::Updated));
        QCOMPARE(edit.UserId, QStringLiteral("0003"));
        QCOMPARE(edit.UserName, QStringLiteral("李明"));
        QCOMPARE(edit.Workstation, THistory::Workstation());
        QVERIFY2(QDateTime::fromString(edit.Time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(),
                 qPrintable(edit.Time));
        // Only the three real changes appear, ordered by column name rather than by the SET
        // clause. The stamps and the unchanged ARCHIVE_ID are left out.
        QCOMPARE(Pairs(edit),
                 QStringLiteral("ARCHIVE_NAME:会议纪要->年度会议纪要 DATE_FIELD1:<null>->2024-03-05 "
                                "TEXT_FIELD1:长期-><null>"));
        // The insert entry has no pairs and keeps the user who was signed on when it was written.
        QCOMPARE(entries[1].Operation, QLatin1String(THistory::Inserted));
        QCOMPARE(entries[1].UserName, QStringLiteral("王芳"));
        QVERIFY(entries[1].Changes.isEmpty());
    }

    void writesThatChangeNothingListedLeaveNoEntry() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(AddVolume(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("会议纪要")));
        // The name is written with its current value, and the only other column set is a stamp, so
        // nothing covered changes and only the insert entry remains.
        QVERIFY(
            Execute(QStringLiteral("UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '会议纪要', "
                                   "EDIT_NAME = '王芳' WHERE ARCHIVE_RECORD_ID = 'V1'")));
        QCOMPARE(VolumeHistory(QStringLiteral("V1")).size(), 1);
    }

    void deleteAndRolledBackChangesAreNoted_data() {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("rolled back") << false;
    }

    // The history is written in the change's own transaction: what is
    // rolled back leaves no trace either.
    void deleteAndRolledBackChangesAreNoted() {
        QFETCH(bool, commit);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(AddVolume(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("会议纪要")));
        {
            // The delete runs in a transaction. Leaving the block without Commit rolls back the
            // delete together with its history entry.
            TTransaction transaction;
            QVERIFY(transaction.IsActive());
            QVERIFY(Execute(
                QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'")));
            if (commit) {
                QVERIFY(transaction.Commit());
            }
        }
        const QList<THistoryEntry> entries = VolumeHistory(QStringLiteral("V1"));
        // Committed gives the delete entry and then the insert; rolled back leaves only the
        // insert.
        QCOMPARE(entries.size(), commit ? 2 : 1);
        QCOMPARE(entries[0].Operation, QLatin1String(commit ? THistory::Deleted : THistory::Inserted));
    }

    // A pick list has no key column: its value names the row.
    void rowsAreKeyedByTheirKeyColumns_data() {
        // key is what ForRecord looks the row up by. It is one key column's value, or several key
        // values in column order joined by the 0x1f character, or for a pick list the value
        // itself.
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::newRow("one key") << "INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('提醒天数', '30')"
                                 << "SYS_ID_TABLE"
                                 << "提醒天数";
        QTest::newRow("three keys")
            << "INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, "
               "ADD_RIGHT) VALUES ('0009', 1, 4, '是')"
            << "SYS_RIGHT_TABLE"
            << QStringList{QStringLiteral("0009"), QStringLiteral("1"), QStringLiteral("4")}.join(
                   QChar(0x1f));
        QTest::newRow("pick list") << "INSERT INTO QD_TEXT_FIELD3_TABLE (TEXT_FIELD3, CREATE_NAME) VALUES "
                                      "('永久', '王芳')"
                                   << "QD_TEXT_FIELD3_TABLE"
                                   << "永久";
    }

    void rowsAreKeyedByTheirKeyColumns() {
        QFETCH(QString, insert);
        QFETCH(QString, table);
        QFETCH(QString, key);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY2(Execute(insert), qPrintable(LastStatementError().text()));
        const TRead<QList<THistoryEntry>> entries = THistoryLog::ForRecord(table, key);
        QVERIFY(entries.Ok());
        QCOMPARE(entries->size(), 1);
        QCOMPARE(entries->first().Operation, QLatin1String(THistory::Inserted));
    }

    // A stored file is kept by its size and digest, a password not at all.
    void blobsAndPasswordsAreNotKeptAsValues() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // FILE_SAVE_NAME is written as bytes, first 3 of them and then 4.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_DETAIL_FILE_TABLE (FILE_RECORD_ID, FILE_SAVE_NAME) "
                           "VALUES ('F1', ?)"),
            {QByteArray("abc")}));
        QVERIFY2(Execute(QStringLiteral("UPDATE QD_MARCHIVE_DETAIL_FILE_TABLE SET FILE_SAVE_NAME = ? WHERE "
                                        "FILE_RECORD_ID = 'F1'"),
                         {QByteArray("abcd")}),
                 qPrintable(LastStatementError().text()));
        const TRead<QList<THistoryEntry>> files =
            THistoryLog::ForRecord(QStringLiteral("QD_MARCHIVE_DETAIL_FILE_TABLE"), QStringLiteral("F1"));
        QVERIFY(files.Ok());
        QCOMPARE(files->size(), 2);
        const auto digest = [](const char* bytes) {
            return QString::fromLatin1(
                QCryptographicHash::hash(QByteArray(bytes), QCryptographicHash::Sha256).toHex());
        };
        // Each side of a bytes column is recorded as its length and its hex SHA-256, never as the
        // bytes themselves.
        QCOMPARE(Pairs(files->first()), QStringLiteral("FILE_SAVE_NAME:3 字节 SHA-256 %1->4 字节 SHA-256 %2")
                                            .arg(digest("abc"), digest("abcd")));

        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD) VALUES "
                                   "('0007', '孙丽', 'old-hash')")));
        // Changing the password still leaves an entry, but both sides are masked the same way.
        QVERIFY(Execute(
            QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = 'new-hash' WHERE USE_ID = '0007'")));
        const TRead<QList<THistoryEntry>> users =
            THistoryLog::ForRecord(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("0007"));
        QVERIFY(users.Ok());
        QCOMPARE(users->size(), 2);
        QCOMPARE(Pairs(users->first()), QStringLiteral("USE_PASSWORD:******->******"));
    }

    // An import or a batch filing lists as one entry with its rows under it.
    void batchIsOneEntryWithItsRows() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(AddVolume(QStringLiteral("V0"), QStringLiteral("000"), QStringLiteral("之前")));
        {
            // The batch is declared before the transaction and destroyed after it, so every row
            // inserted inside the transaction is tied to its Id.
            THistoryBatch batch(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("导入"));
            QVERIFY(batch.Id() > 0);
            TTransaction transaction;
            for (int i = 1; i <= 3; ++i) {
                QVERIFY(AddVolume(QStringLiteral("V%1").arg(i), QStringLiteral("00%1").arg(i),
                                  QStringLiteral("导入的案卷")));
            }
            QVERIFY(transaction.Commit());
        }
        QVERIFY(AddVolume(QStringLiteral("V9"), QStringLiteral("009"), QStringLiteral("之后")));

        // An empty filter pages over everything, newest first: the later volume, then the batch as
        // a single entry, then the earlier volume. at(1) is therefore the batch.
        const TRead<QList<THistoryEntry>> page = THistoryLog::Page({});
        QVERIFY(page.Ok());
        QCOMPARE(page->size(), 3);
        const THistoryEntry& batch = page->at(1);
        QCOMPARE(batch.Operation, QLatin1String(THistory::Batch));
        QCOMPARE(batch.Note, QStringLiteral("导入"));
        QCOMPARE(batch.Rows, 3);
        QCOMPARE(batch.UserName, QStringLiteral("王芳"));
        // BatchRows lists the three inserts in the order they were written, starting with V1.
        const TRead<QList<THistoryEntry>> rows = THistoryLog::BatchRows(batch.Id);
        QVERIFY(rows.Ok());
        QCOMPARE(rows->size(), 3);
        QCOMPARE(rows->first().Key, QStringLiteral("V1"));
        // The row's own history still has it.
        QCOMPARE(VolumeHistory(QStringLiteral("V2")).size(), 1);
        // Each row's own entry carries the batch Id, so a record's history links back to its
        // batch.
        QCOMPARE(VolumeHistory(QStringLiteral("V2")).first().Batch, batch.Id);
    }

    void batchThatKeptNothingLeavesNoEntry() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        {
            THistoryBatch batch(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("导入"));
            TTransaction transaction;
            QVERIFY(AddVolume(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("失败的导入")));
            transaction.Rollback();
        }
        // The rollback leaves no entries at all, not even an empty batch entry.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM QD_HISTORY_TABLE")), 0.0);
        QVERIFY(AddVolume(QStringLiteral("V2"), QStringLiteral("002"), QStringLiteral("之后")));
        // A write outside any batch has Batch 0.
        QCOMPARE(VolumeHistory(QStringLiteral("V2")).first().Batch, 0);
    }

    void pageIsNarrowedByTheFilter_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("entries");
        // The fixture writes three entries: an insert by 0002, an update by 0005, and an insert
        // into SYS_ID_TABLE by 0005. Each row gives how many entries its filter keeps; for
        // example, user 0005 alone keeps 2.
        QTest::newRow("everything") << ""
                                    << ""
                                    << "" << 3;
        QTest::newRow("one user") << "0005"
                                  << ""
                                  << "" << 2;
        QTest::newRow("one table") << ""
                                   << "SYS_ID_TABLE"
                                   << "" << 1;
        QTest::newRow("updates") << ""
                                 << ""
                                 << "U" << 1;
        QTest::newRow("user and operation") << "0002"
                                            << ""
                                            << "U" << 0;
    }

    void pageIsNarrowedByTheFilter() {
        QFETCH(QString, user);
        QFETCH(QString, table);
        QFETCH(QString, operation);
        QFETCH(int, entries);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(AddVolume(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("会议纪要")));
        SignOn(QStringLiteral("0005"), QStringLiteral("赵强"));
        QVERIFY(
            Execute(QStringLiteral("UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '纪要' WHERE "
                                   "ARCHIVE_RECORD_ID = 'V1'")));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('提醒天数', '30')")));
        THistoryFilter filter;
        filter.UserId = user;
        filter.Table = table;
        filter.Operation = operation;
        // A window from yesterday to tomorrow holds entries written now, whatever the time of day.
        filter.From = QDate::currentDate().addDays(-1);
        filter.To = QDate::currentDate().addDays(1);
        const TRead<QList<THistoryEntry>> page = THistoryLog::Page(filter);
        QVERIFY(page.Ok());
        QCOMPARE(page->size(), entries);
    }

    // Three edits of a record: the version after each entry is the values
    // the later entries changed, as they were before them.
    void versionAfterAnEntry_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("version");
        // Index 0 is the newest entry, so nothing comes after it and the result is empty. Index 1
        // leaves only the newest entry, which took ARCHIVE_NAME from B, so the result is B. Index
        // 2 takes the oldest old value per column among middle and newest: ARCHIVE_NAME A and
        // TEXT_FIELD1 null, both from middle.
        QTest::newRow("newest") << 0 << "";
        QTest::newRow("middle") << 1 << "ARCHIVE_NAME=B";
        QTest::newRow("oldest") << 2 << "ARCHIVE_NAME=A TEXT_FIELD1=<null>";
    }

    void versionAfterAnEntry() {
        QFETCH(int, index);
        QFETCH(QString, version);
        THistoryEntry newest;
        newest.Changes = {{QStringLiteral("ARCHIVE_NAME"), QStringLiteral("B"), QStringLiteral("C")}};
        THistoryEntry middle;
        middle.Changes = {{QStringLiteral("ARCHIVE_NAME"), QStringLiteral("A"), QStringLiteral("B")},
                          {QStringLiteral("TEXT_FIELD1"), QVariant(), QStringLiteral("长期")}};
        THistoryEntry oldest;
        oldest.Changes = {{QStringLiteral("ARCHIVE_NAME"), QStringLiteral("0"), QStringLiteral("A")}};
        // The entries are passed newest first, with the index of the entry whose after-state is
        // wanted.
        const QMap<QString, QVariant> values = THistoryLog::VersionAfter({newest, middle, oldest}, index);
        QStringList shown;
        // QMap iterates in key order, so the expected strings list columns alphabetically.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            shown << it.key() + QLatin1Char('=') +
                         (it->isValid() ? it->toString() : QStringLiteral("<null>"));
        }
        QCOMPARE(shown.join(QLatin1Char(' ')), version);
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
