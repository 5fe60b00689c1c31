#include <QDir>
#include <QFile>
#include <QtTest>

#include "data/DM.h"
#include "data/DatabaseBackup.h"
#include "data/QDGlobal.h"
#include "data/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

class TestDatabaseBackup : public QObject {
    Q_OBJECT

private slots:
    void names() {
        const QDateTime now(QDate(2015, 3, 25), QTime(9, 5));
        QCOMPARE(TDatabaseBackup::BackupName(QStringLiteral("/b"), QStringLiteral("某单位"), now),
                 QStringLiteral("/b/某单位档案单机版2015-03-25 09.05备份文件"));
        QCOMPARE(TDatabaseBackup::DocumentsName(QStringLiteral("/b/"), QStringLiteral("某单位"), now, true),
                 QStringLiteral("/b/某单位档案2015-03-25 09.05电子文档备份文件"));
    }

    // The organisation's name is part of the backup's file name: what a file
    // name cannot hold becomes "_", and a long name gives way to the date.
    void theOrganisationsNameFitsAFileName_data() {
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("part");
        QTest::newRow("as typed") << "某单位"
                                  << "某单位";
        QTest::newRow("slash") << "财务处/档案室"
                               << "财务处_档案室";
        QTest::newRow("backslash and colon") << "A\\B:C"
                                             << "A_B_C";
        QTest::newRow("stick-refused") << "a*b?c\"d<e>f|g"
                                       << "a_b_c_d_e_f_g";
        QTest::newRow("line break") << "一\n二"
                                    << "一_二";
        QTest::newRow("only a slash") << "/"
                                      << "_";
    }
    void theOrganisationsNameFitsAFileName() {
        QFETCH(QString, company);
        QFETCH(QString, part);
        const QDateTime now(QDate(2015, 3, 25), QTime(9, 5));
        const QString name = TDatabaseBackup::BackupName(QStringLiteral("/b"), company, now);
        QCOMPARE(name, QStringLiteral("/b/") + part + QStringLiteral("档案单机版2015-03-25 09.05备份文件"));
        QCOMPARE(TDatabaseBackup::DocumentsName(QStringLiteral("/b"), company, now, false),
                 QStringLiteral("/b/") + part + QStringLiteral("档案单机版2015-03-25 09.05电子文档备份文件"));
        // And the backup really is written under it.
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QString written = TDatabaseBackup::BackupName(db.Root(), company, now);
        const TDatabaseBackup::TResult saved = TDatabaseBackup::Backup(db.Folder(), written);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QVERIFY(QFileInfo(written).isFile());
        QCOMPARE(QFileInfo(written).absolutePath(), QFileInfo(db.Root()).absoluteFilePath());
    }

    void aLongNameGivesWayAtACharactersEnd() {
        const QDateTime now(QDate(2015, 3, 25), QTime(9, 5));
        const QString company(200, QChar(0x6863));  // 档 x 200: 600 bytes
        const QString name =
            QFileInfo(TDatabaseBackup::DocumentsName(QStringLiteral("/b"), company, now, false)).fileName();
        QVERIFY(QFile::encodeName(name).size() <= 255);
        QVERIFY(name.endsWith(QStringLiteral("档案单机版2015-03-25 09.05电子文档备份文件")));
        QVERIFY(name.startsWith(QStringLiteral("档档档")));
        QCOMPARE(QString::fromUtf8(QFile::encodeName(name)), name);
    }

    // A backup taken while the program works restores the rows it held; the
    // folder it replaces is kept beside it.
    void backupAndRestoreTheWorkingDatabase() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('备份前', '1')")));
        const QString backup = db.Root() + QStringLiteral("/backup");
        const TDatabaseBackup::TResult saved = TDatabaseBackup::Backup(db.Folder(), backup);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('备份后', '2')")));
        db.DataModule()->Disconnect();
        const TDatabaseBackup::TResult restored = TDatabaseBackup::Restore(backup, db.Folder());
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QVERIFY(QFileInfo(restored.keptFolder).isDir());
        db.DataModule()->Connect();
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '备份前'")),
                 1.0);
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '备份后'")),
                 0.0);
    }

    // A backup that does not hold a sound database of ours never replaces
    // the working one.
    void anUnsoundBackupLeavesTheDatabase() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('留下', '1')")));
        const QString other = db.Root() + QStringLiteral("/other");
        QDir().mkpath(other);
        QFile junk(TDM::DatabaseFile(other));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a database at all");
        junk.close();
        const QString backup = db.Root() + QStringLiteral("/junk-backup");
        QVERIFY(TDatabaseBackup::Backup(other, backup).ok);
        db.DataModule()->Disconnect();
        const TDatabaseBackup::TResult restored = TDatabaseBackup::Restore(backup, db.Folder());
        QVERIFY(!restored.ok);
        QCOMPARE(restored.message, QStringLiteral("无效的备份文件"));
        QVERIFY(QDir(db.Root() + QStringLiteral("/QDArchives"))
                    .entryList({QStringLiteral("*恢复*")}, QDir::Dirs)
                    .isEmpty());
        db.DataModule()->Connect();
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '留下'")),
                 1.0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
