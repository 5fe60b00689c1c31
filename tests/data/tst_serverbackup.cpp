/*
 * Tests the server edition's backup and restore against a PostgreSQL cluster. init builds a fresh
 * test database holding sample rows, a detail row and a file stored in pieces, and cleanup drops
 * every database a restore kept beside it. Dump turns each table into sorted text rows so states
 * can be compared whole. Maintenance and LeftBeside query the cluster through a short-lived
 * connection to see which databases a restore left. Before each Restore the tests close their open
 * connections to the database and reopen them afterwards.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest>

#include "data/ServerBackup.h"
#include "data/SignOnRegister.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/DatabaseFileStorage.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// Every table of a database, each as its rows in a fixed order, every value
// as text (binary values as hex, empty ones as NULL).
QMap<QString, QStringList> Dump(const QSqlDatabase& db) {
    // A table whose SELECT fails gets the error text as its only row, so comparing dumps still
    // shows the failure.
    QMap<QString, QStringList> dump;
    for (const QString& table : db.tables()) {
        QSqlQuery query(db);
        if (!query.exec(u"SELECT * FROM "_s + table)) {
            dump.insert(table, {query.lastError().text()});
            continue;
        }
        QStringList rows;
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                // Binary values are reduced to a SHA-256 hash so large file pieces compare as
                // short strings.
                values.append(value.isNull() ? u"NULL"_s
                              : value.typeId() == QMetaType::QByteArray
                                  ? QString::fromLatin1(QCryptographicHash::hash(value.toByteArray(),
                                                                                 QCryptographicHash::Sha256)
                                                            .toHex())
                                  : value.toString());
            }
            rows.append(values.join(QLatin1Char('|')));
        }
        // Sorting makes the dump independent of the order the engine returns rows in.
        rows.sort();
        dump.insert(table, rows);
    }
    return dump;
}

// Statements on the cluster's maintenance database.
QStringList Maintenance(const QString& statement) {
    // A fresh connection name each call avoids clashing with a connection already registered under
    // the same name.
    const QString name = u"QDTestMaintenance-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList rows;
    QString error;
    if (TServerConnection::Open(name, TServerTestDatabase::Cluster(), &error)) {
        {
            QSqlQuery query(QSqlDatabase::database(name, false));
            if (!query.exec(statement)) {
                rows.append(query.lastError().text());
            }
            // A statement that is not a SELECT has no rows to read, so nothing beyond a possible
            // error is returned.
            while (query.isSelect() && query.next()) {
                rows.append(query.value(0).toString());
            }
        }
        // The query has gone out of scope by here, so the connection is no longer in use when it
        // is closed and removed.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    } else {
        // A failed connection is reported as a row, so a comparison with the expected list fails
        // and shows why.
        rows.append(error);
    }
    return rows;
}

// The databases a restore of this test's database made beside it, kept or
// left over (other tests' restores on the cluster have other names).
QStringList LeftBeside(const QString& database) {
    // The backslashes make each '_' literal, since in LIKE a bare underscore matches any one
    // character; ORDER BY keeps the list stable for comparison.
    return Maintenance(
        u"SELECT datname FROM pg_database WHERE datname LIKE '%1\\_restore\\_%' OR datname "
        "LIKE '%1\\_before\\_%' ORDER BY datname"_s.arg(database));
}

// Reopening is followed by the session setup, which a connection needs again after a restore
// closed it.
bool Reopen(QSqlDatabase db) {
    QString error;
    return db.open() && TServerConnection::SetUpSession(db, &error);
}

// The fixed seed 7 gives the same bytes every run, and bounded(256) reaches every byte value.
QByteArray Noise(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

}  // namespace

class TestServerBackup : public QObject {
    Q_OBJECT

private slots:
    // Backup and restore through the server's tools are the server's alone.
    void initTestCase() { qputenv("QD_TEST_EDITION", "server"); }
    // Each test starts from a new database with the same content and its own scratch folder.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        m_scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(m_scratch->isValid());
        // Backup and Restore are given this address, so they act on this test's database only.
        m_address = m_db->Server()->Address();
        // A little of everything a database holds: texts in Chinese, dates,
        // exact numbers, a file in pieces, a sign-on.
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                    "ARCHIVE_NAME, DATE_FIELD1, NUMBER_FIELD1) VALUES (?, '001', ?, ?, ?, ?)"_s,
                    {u"V1"_s, u"WS-1"_s, u"关于档案整理的通知"_s, QDate(2015, 3, 25), u"12.345"_s}));
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                    "DETAIL_ARCHIVE_NAME) VALUES ('C1', 'V1', '附件一')"_s));
        const QString source = m_scratch->filePath(u"scan.pdf"_s);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Two full chunks and 11 bytes more, so the file is stored as three pieces with a partial
        // last one.
        file.write(Noise(TDatabaseFileStorage::ChunkSize * 2 + 11));
        file.close();
        QVERIFY(TDatabaseFileStorage().Store(source, u"A1"_s));
    }
    // Kept databases are dropped first, forcing off any connection still on them, before the test
    // database itself is released.
    void cleanup() {
        for (const QString& kept : std::as_const(m_kept)) {
            Maintenance(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(kept));
        }
        m_kept.clear();
        m_db.reset();
    }

    // What was backed up comes back table for table, whatever changed
    // meanwhile; the database it replaced is kept under another name with
    // those changes.
    void backupThenRestoreGivesIdenticalTables() {
        const QMap<QString, QStringList> before = Dump(MainDatabase());
        const QString backup =
            TServerBackup::BackupName(m_scratch->path(), u"测试档案室"_s, QDateTime::currentDateTime());
        QList<int> shares;
        // Returning true lets the backup go on; each reported share is recorded to check progress.
        const TServerBackup::TResult saved = TServerBackup::Backup(m_address, backup, [&shares](int share) {
            shares.append(share);
            return true;
        });
        QVERIFY2(saved.ok, qPrintable(saved.message));
        // A finished backup leaves no ".part" file, and the written file starts with the "PGDMP"
        // signature of a pg_dump archive.
        QVERIFY(!QFile::exists(backup + u".part"_s));
        QFile written(backup);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.read(5), QByteArray("PGDMP"));
        // The reported shares never go down and end at 100.
        QVERIFY(std::is_sorted(shares.cbegin(), shares.cend()));
        QCOMPARE(shares.last(), 100);

        QVERIFY(Execute(u"DELETE FROM QD_ARCHIVE_DETAIL_TABLE"_s));
        QVERIFY(Execute(u"UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改过的题名'"_s));
        QVERIFY(TDatabaseFileStorage().Remove(u"A1"_s));
        const QMap<QString, QStringList> changed = Dump(MainDatabase());
        QVERIFY(changed != before);

        // Both connections are closed first, since a restore that still meets a connection is
        // refused.
        MainDatabase().close();
        m_db->Server()->Database().close();
        const TServerBackup::TResult restored = TServerBackup::Restore(m_address, backup);
        // Connections are reopened before the result is checked, so a failed restore still leaves
        // them usable for the checks and for cleanup.
        QVERIFY(Reopen(MainDatabase()));
        QVERIFY(Reopen(m_db->Server()->Database()));
        QVERIFY2(restored.ok, qPrintable(restored.message));
        // Recorded at once, so cleanup drops the kept database even if a later check fails.
        m_kept.append(restored.keptDatabase);
        QVERIFY(restored.keptDatabase.startsWith(m_address.database + u"_before_"_s));
        const QMap<QString, QStringList> after = Dump(MainDatabase());
        QCOMPARE(after.keys(), before.keys());
        for (auto table = before.cbegin(); table != before.cend(); ++table) {
            QCOMPARE(after.value(table.key()), table.value());
        }
        // The replaced database, as it was.
        TServerAddress kept = m_address;
        kept.database = restored.keptDatabase;
        QString error;
        QVERIFY2(TServerConnection::Open(u"QDTestKept"_s, kept, &error), qPrintable(error));
        QCOMPARE(Dump(QSqlDatabase::database(u"QDTestKept"_s, false)), changed);
        QSqlDatabase::database(u"QDTestKept"_s, false).close();
        QSqlDatabase::removeDatabase(u"QDTestKept"_s);
        // Exactly one database is left beside this one, the kept one; the restore leaves no
        // working copy behind.
        QCOMPARE(LeftBeside(m_address.database), QStringList{restored.keptDatabase});
    }

    // A restore that is stopped, given a file that is no backup, or meets a
    // connection still on the database changes nothing and leaves no new
    // database behind.
    void aRestoreThatComesToNothingChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("said");
        QTest::newRow("stopped") << u"stopped"_s << QString();
        QTest::newRow("no backup") << u"no backup"_s << u"所选文件不是网络版数据库的备份文件"_s;
        QTest::newRow("still connected")
            << u"still connected"_s << u"还有其它连接正在使用数据库，请所有工作站退出程序后再恢复"_s;
    }
    void aRestoreThatComesToNothingChangesNothing() {
        QFETCH(QString, how);
        QFETCH(QString, said);
        QString backup = m_scratch->filePath(u"backup"_s);
        // A file that starts with the right signature but holds nothing more must still be
        // refused.
        if (how == u"no backup"_s) {
            QFile text(backup);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("PGDMP is not enough");
        } else {
            QVERIFY(TServerBackup::Backup(m_address, backup).ok);
        }
        QVERIFY(Execute(u"UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改过的题名'"_s));
        const QMap<QString, QStringList> before = Dump(MainDatabase());
        MainDatabase().close();
        // For "still connected" the server's own connection stays open, which is what makes the
        // restore refuse.
        if (how != u"still connected"_s) {
            m_db->Server()->Database().close();
        }
        const TServerBackup::TResult restored =
            TServerBackup::Restore(m_address, backup, [&how](int) { return how != u"stopped"_s; });
        QVERIFY(Reopen(MainDatabase()));
        if (!m_db->Server()->Database().isOpen()) {
            QVERIFY(Reopen(m_db->Server()->Database()));
        }
        QVERIFY(!restored.ok);
        QCOMPARE(restored.stopped, how == u"stopped"_s);
        // The message only has to start with the expected text; more may follow it.
        QVERIFY2(restored.message.startsWith(said), qPrintable(restored.message));
        QCOMPARE(Dump(MainDatabase()), before);
        QCOMPARE(LeftBeside(m_address.database), QStringList{});
    }

    // A stopped backup leaves no file, not even part of one.
    void aStoppedBackupLeavesNoFile() {
        const QString backup = m_scratch->filePath(u"backup"_s);
        // The callback refuses at once, so the backup stops at its first report.
        const TServerBackup::TResult saved =
            TServerBackup::Backup(m_address, backup, [](int) { return false; });
        QVERIFY(!saved.ok);
        QVERIFY(saved.stopped);
        QVERIFY(!QFile::exists(backup));
        QVERIFY(!QFile::exists(backup + u".part"_s));
    }

    // The sign-ons a backup caught are not brought back as if those
    // workstations were on.
    void aRestoreClearsTheSignOns() {
        // A non-empty return is taken as a successful sign-on, which the backup then captures.
        QVERIFY(!TSignOnRegister::SignOn(u"U2"_s, u"张三"_s, u"档案室-2"_s).isEmpty());
        const QString backup = m_scratch->filePath(u"backup"_s);
        QVERIFY(TServerBackup::Backup(m_address, backup).ok);
        MainDatabase().close();
        m_db->Server()->Database().close();
        const TServerBackup::TResult restored = TServerBackup::Restore(m_address, backup);
        QVERIFY(Reopen(MainDatabase()));
        QVERIFY(Reopen(m_db->Server()->Database()));
        QVERIFY2(restored.ok, qPrintable(restored.message));
        m_kept.append(restored.keptDatabase);
        // The sign-on captured in the backup is not present after the restore.
        QCOMPARE(ReadNumber(u"SELECT COUNT(*) FROM SYS_SIGN_ON_TABLE"_s).Value(), 0.0);
    }

private:
    // The test database of the running test, made in init and released in cleanup.
    std::unique_ptr<TTestDatabase> m_db;
    // A folder of each test's own for its backups.
    std::unique_ptr<QTemporaryDir> m_scratch;
    TServerAddress m_address;
    // Databases that successful restores kept, dropped in cleanup.
    QStringList m_kept;
};

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
