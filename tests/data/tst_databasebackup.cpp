#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "data/DatabaseBackup.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/QDBackupFile.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Another program opens the database, tries to take it for itself (leaving
// the log mode needs every other user gone) and closes it again.
QString OtherProgramLeavesTheLog(const QString& databaseFile) {
    QProcess other;
    other.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                {databaseFile, QStringLiteral("PRAGMA journal_mode=DELETE;")});
    other.waitForFinished(30000);
    return QString::fromUtf8(other.readAllStandardOutput() + other.readAllStandardError()).trimmed();
}

int Rows(const QString& name) {
    return static_cast<int>(
        ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = ") + QuotedStr(name))
            .Value());
}

void TruncateDatabase(const QString& folder) {
    QFile file(TDM::DatabaseFile(folder));
    if (file.open(QIODevice::ReadWrite)) {
        file.resize(file.size() / 3);
    }
}

}  // namespace

class TestDatabaseBackup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QD_SKIP_ON_SERVER(
            "the backup and restore copy the database file; the server edition's backup is "
            "not there yet");
    }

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
        QVERIFY(db.DataModule()->Connect());
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '备份前'")).Value(),
            1.0);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '备份后'")).Value(),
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
        QVERIFY(db.DataModule()->Connect());
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '留下'")).Value(),
            1.0);
    }

    // Copying the database must not cost the program its hold on the file:
    // another program that opens and closes it afterwards would otherwise
    // take the log away, and the next save would go into a deleted file.
    void copiesKeepTheProgramsHoldOnTheDatabase_data() {
        QTest::addColumn<bool>("beforeRepair");
        QTest::newRow("backup") << false;
        QTest::newRow("copy before a repair") << true;
    }
    void copiesKeepTheProgramsHoldOnTheDatabase() {
        QFETCH(bool, beforeRepair);
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty());
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('复制前', '1')")));
        const QString target = db.Root() + QStringLiteral("/copy");
        const TDatabaseBackup::TResult copied = beforeRepair
                                                    ? TDatabaseBackup::CopyFolder(db.Folder(), target)
                                                    : TDatabaseBackup::Backup(db.Folder(), target);
        QVERIFY2(copied.ok, qPrintable(copied.message));
        const QString file = TDM::DatabaseFile(db.Folder());
        QVERIFY2(OtherProgramLeavesTheLog(file).contains(QStringLiteral("locked")),
                 "another program took the database while this one was connected");
        QVERIFY(QFileInfo::exists(file + QStringLiteral("-wal")));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('复制后', '2')")));
        // The program ends; what it saved is there when it starts again.
        db.DataModule()->Disconnect();
        QVERIFY(db.DataModule()->Connect());
        QCOMPARE(Rows(QStringLiteral("复制前")), 1);
        QCOMPARE(Rows(QStringLiteral("复制后")), 1);
        // The copy holds the rows saved before it, including those still in the log.
        if (beforeRepair) {
            QVERIFY(TDatabaseBackup::IsSoundDatabase(TDM::DatabaseFile(target)));
        }
    }

    // A backup is under its name only when it is complete: a stopped one
    // leaves the earlier file of that name as it was, and no scratch files.
    void aStoppedBackupLeavesNothingUnderItsName() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QString target = db.Root() + QStringLiteral("/backup");
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier backup");
        earlier.close();
        int calls = 0;
        const TDatabaseBackup::TResult stopped = TDatabaseBackup::Backup(
            db.Folder(), target, [&calls](int percent) { return ++calls < 3 && percent < 90; });
        QVERIFY(!stopped.ok);
        QVERIFY(stopped.message.isEmpty());
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier backup"));
        earlier.close();
        QVERIFY(!QFileInfo::exists(TQDBackupFile::PartialName(target)));
        QCOMPARE(QDFun::DeleteTableFiles(QDGlobal::ProgramFolder), 0);

        const TDatabaseBackup::TResult saved = TDatabaseBackup::Backup(db.Folder(), target);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QVERIFY(QFileInfo(target).size() > 1000);
        QVERIFY(!QFileInfo::exists(TQDBackupFile::PartialName(target)));
        QCOMPARE(QDFun::DeleteTableFiles(QDGlobal::ProgramFolder), 0);
    }

    // A restore stopped at any step (power cut, killed program), then the
    // program started again: the user works on one whole database, is told
    // which, and is never sent to reinstall while a copy is there.
    void aStoppedRestoreIsPutRightAtStart_data() {
        QTest::addColumn<int>("stoppedAfter");  // 0 unpacking, 1 first rename, 2 both renames
        QTest::addColumn<bool>("unpackedWhole");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("restored");
        QTest::newRow("while unpacking")
            << 0 << false << QStringLiteral("上次的数据恢复没有完成就中断了") << false;
        QTest::newRow("after unpacking")
            << 0 << true << QStringLiteral("上次的数据恢复没有完成就中断了") << false;
        QTest::newRow("between the renames")
            << 1 << true << QStringLiteral("程序已经把它完成：现在使用的是恢复的数据库") << true;
        QTest::newRow("between the renames, copy damaged")
            << 1 << false << QStringLiteral("程序已经把数据库还原成恢复以前的样子") << false;
        QTest::newRow("after both renames") << 2 << true << QString() << true;
    }
    void aStoppedRestoreIsPutRightAtStart() {
        QFETCH(int, stoppedAfter);
        QFETCH(bool, unpackedWhole);
        QFETCH(QString, told);
        QFETCH(bool, restored);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('备份前', '1')")));
        const QString backup = db.Root() + QStringLiteral("/backup");
        QVERIFY(TDatabaseBackup::Backup(db.Folder(), backup).ok);
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('备份后', '2')")));
        db.DataModule()->Disconnect();

        const QString folder = db.Folder();
        const QString stamp = QStringLiteral("20261213101500");
        const QString unpacked = TDatabaseBackup::UnpackedFolder(folder, stamp);
        const QString kept = TDatabaseBackup::KeptFolder(folder, stamp);
        TQDBackupFile file;
        QVERIFY(file.Restore(backup, unpacked));
        if (!unpackedWhole) {
            TruncateDatabase(unpacked);
        }
        if (stoppedAfter >= 1) {
            QVERIFY(QDir().rename(folder, kept));
        }
        if (stoppedAfter >= 2) {
            QVERIFY(QDir().rename(unpacked, folder));
        }

        TRecordingPresenter messages;
        TDM started;
        QVERIFY(!started.Terminated());
        QCOMPARE(messages.Texts().size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty()) {
            QVERIFY2(messages.LastText().contains(told), qPrintable(messages.LastText()));
        }
        QVERIFY(started.Connect());
        QCOMPARE(Rows(QStringLiteral("备份前")), 1);
        QCOMPARE(Rows(QStringLiteral("备份后")), restored ? 0 : 1);
        QVERIFY(!QFileInfo::exists(unpacked));
        QCOMPARE(QFileInfo::exists(kept), restored);
        started.Disconnect();
    }

    // With the database folder gone and only a folder an earlier restore
    // kept beside it, the user is told where that copy is, not to reinstall.
    void aKeptCopyIsNamedWhenTheDatabaseIsMissing() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        db.DataModule()->Disconnect();
        const QString kept = TDatabaseBackup::KeptFolder(db.Folder(), QStringLiteral("20261213101500"));
        QVERIFY(QDir().rename(db.Folder(), kept));
        TRecordingPresenter messages;
        TDM started;
        QVERIFY(started.Terminated());
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY(messages.LastText().contains(kept));
        QVERIFY(!messages.LastText().contains(QStringLiteral("重新安装")));
        QVERIFY(QFileInfo::exists(kept));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseBackup)
#include "tst_databasebackup.moc"
