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
