/*
 * Drives the backup, repair and restore windows end to end against a fresh test database for each
 * test, answering their dialogs through queued modal handlers and a recording presenter instead of
 * a user. Each test queues one handler per modal dialog it expects, in the order the dialogs
 * appear. `cleanup` then fails the test if any handler was never used. Folder-database cases are
 * skipped on server runs, and the server case is skipped otherwise; only the cancelled-repair case
 * runs on both. Results are checked through the presenter's message texts, the files left in the
 * folders, the stored backup-folder setting and rows read back from the database.
 */
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "admin/DataRebuildForm.h"
#include "app/MainForm.h"
#include "data/Clock.h"
#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "data/SignOnRegister.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"
#include "framework/DirOpenForm.h"
#include "framework/ErrorMsgForm.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Queues a handler for the next modal dialog that requires it to be the folder chooser, types the
// folder into its edit and accepts it. A failing QVERIFY inside the lambda returns only from the
// lambda.
void ChooseFolder(const QString& folder) {
    TModalSeam::QueueHandler([folder](QDialog& dialog) {
        auto* chooser = qobject_cast<TDirOpenForm*>(&dialog);
        QVERIFY(chooser);
        chooser->Edit1()->setText(folder);
        dialog.accept();
    });
}

}  // namespace

class TestBackupWindows : public QObject {
    Q_OBJECT

private slots:
    // The program folder is the parent of the database folder, so a backup that is moved out of
    // the database folder lands there. Setting the parameter keeps automatic backups from adding
    // files that the tests count.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QDGlobal::DatabaseFolder = m_db->Folder();
        QDGlobal::ProgramFolder = QFileInfo(m_db->Folder()).path();
        QDGlobal::CurrentCompanyName = QStringLiteral("某单位");
        QDGlobal::CurrentUserIsAdministrator = true;
        SetParameter(QStringLiteral("不自动数据备份"), QStringLiteral("是"));
    }
    // The pending count is read before `Clear` so that leftover handlers cannot reach the next
    // test, and a leftover still fails this one. The database is released before that check.
    void cleanup() {
        RemoveSetting(QLatin1String(SettingNames::BackupFolder));
        m_db.reset();
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // The database folder chosen as the backup's folder: the backup goes to
    // the folder above it, never into the folder it saves.
    void theDatabaseFolderIsNeverTheBackupsFolder() {
        // The chooser is given the database folder itself. The test then requires exactly one
        // backup in the parent folder, none inside the database folder, a success message naming
        // the parent, and the parent stored as the backup folder.
        QD_SKIP_ON_SERVER("a backup copies the database folder; the server's database is refused");
        TMainForm form;
        TRecordingPresenter messages;
        ChooseFolder(QDGlobal::DatabaseFolder);
        QVERIFY(form.BackUp(false));
        const QStringList made =
            QDir(QDGlobal::ProgramFolder).entryList({QStringLiteral("*档案单机版*备份文件")}, QDir::Files);
        // On failure, every recorded message is joined with '|' into the report, to show why no
        // file was made.
        QVERIFY2(made.size() == 1, qPrintable(messages.Texts().join(QLatin1Char('|'))));
        QVERIFY(
            QDir(QDGlobal::DatabaseFolder).entryList({QStringLiteral("*备份文件")}, QDir::Files).isEmpty());
        QVERIFY(
            messages.LastText().startsWith(QStringLiteral("数据库成功备份到：") + QDGlobal::ProgramFolder));
        QCOMPARE(ReadSetting(QLatin1String(SettingNames::BackupFolder)), QDGlobal::ProgramFolder);
    }

    // A stored folder that has gone away: one message says so, and nothing
    // is written anywhere.
    void aVanishedFolderIsToldOnce() {
        // The stored folder lies under the program folder but is never created. Answering yes
        // keeps it, so the two messages are that question and the error. The folder must still not
        // exist afterwards.
        QD_SKIP_ON_SERVER("a backup copies the database folder; the server's database is refused");
        const QString gone = QDGlobal::ProgramFolder + QStringLiteral("/已删除的目录");
        WriteSetting(QLatin1String(SettingNames::BackupFolder), gone);
        TMainForm form;
        TRecordingPresenter messages;
        messages.QueueAnswer(true);  // keep the stored folder
        QVERIFY(!form.BackUp(false));
        QCOMPARE(messages.Texts().size(), 2);
        QVERIFY(messages.LastText().endsWith(QStringLiteral("此路径不存在,不能保存数据备份文件")));
        QVERIFY(!QFileInfo::exists(gone));
        QVERIFY(
            QDir(QDGlobal::ProgramFolder).entryList({QStringLiteral("*备份文件")}, QDir::Files).isEmpty());
    }

    // A repair of a sound database copies it first and ends without a log.
    void aSoundRepairEndsCleanly() {
        // The inserted row must survive the repair. The copy goes into a separate `copies` folder,
        // which must end up holding exactly one subfolder. The messages must come in order: the
        // prompt to choose a location, the copy's success, then the repair's completion.
        QD_SKIP_ON_SERVER("a repair mends the database file; the server's database is refused");
        Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('留下', '1')"));
        TDataRebuildForm form;
        form.show();
        const QString copies = m_db->Root() + QStringLiteral("/copies");
        QDir().mkpath(copies);
        TRecordingPresenter messages;
        ChooseFolder(copies);
        form.RepairButton()->click();
        QCOMPARE(messages.Texts().first(),
                 QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"));
        QVERIFY(messages.Texts().at(1).startsWith(QStringLiteral("数据库文件成功备份到：")));
        QCOMPARE(messages.LastText(), QStringLiteral("数据库文件修复完成"));
        QVERIFY(form.LogLines().isEmpty());
        QCOMPARE(QDir(copies).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        QCOMPARE(ReadText(QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE WHERE AUTO_ID = '1'")).Value(),
                 QStringLiteral("留下"));
    }

    // What a repair could not mend is listed in the message log, which can
    // be saved as a text file and closed.
    void aRepairThatFindsFaultsShowsTheMessageLog() {
        // The table's stored definition is swapped so that B becomes abs(1 - 9223372036854775807 -
        // 2), which is abs(-9223372036854775808). SQLite's abs raises an integer overflow error on
        // that value, so every read of the row fails. Raising schema_version by one makes open
        // connections reload the edited definition.
        QD_SKIP_ON_SERVER("a repair mends the database file; the server's database is refused");
        // Every read of the table's rows fails: its definition was changed under them.
        QVERIFY(Execute(QStringLiteral("CREATE TABLE SYS_BAD_READ (A INTEGER, B AS (abs(A)))")));
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_BAD_READ (A) VALUES (1)")));
        const int version = int(ReadNumber(QStringLiteral("PRAGMA schema_version")).Value());
        QVERIFY(Execute(QStringLiteral("PRAGMA writable_schema = ON")));
        QVERIFY(
            Execute(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE SYS_BAD_READ (A INTEGER, "
                                   "B AS (abs(A - 9223372036854775807 - 2)))' WHERE name = 'SYS_BAD_READ'")));
        QVERIFY(Execute(QStringLiteral("PRAGMA writable_schema = OFF")));
        QVERIFY(Execute(QStringLiteral("PRAGMA schema_version = %1").arg(version + 1)));
        TDataRebuildForm form;
        form.show();
        const QString copies = m_db->Root() + QStringLiteral("/copies");
        QDir().mkpath(copies);
        const QString saved = m_db->Root() + QStringLiteral("/修复信息.txt");
        TRecordingPresenter messages;
        ChooseFolder(copies);
        bool shown = false;
        // This handler is queued after the chooser's, so it serves the second modal dialog: the
        // message log. Setting the next file name first lets Save write without a file dialog.
        // `shown` proves the handler ran at all, since a failed check inside it returns only from
        // the lambda.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* log = qobject_cast<TErrorMsgForm*>(&dialog);
            QVERIFY(log);
            QCOMPARE(log->windowTitle(), QStringLiteral("信息显示窗口"));
            QCOMPARE(log->SaveButton()->text(), QStringLiteral("保存"));
            QCOMPARE(log->CloseButton()->text(), QStringLiteral("关闭"));
            QVERIFY(log->Memo()->toPlainText().contains(QStringLiteral("SYS_BAD_READ 数据文件修复失败！")));
            TFileDialogs::SetNextFileName(saved);
            log->SaveButton()->click();
            log->CloseButton()->click();
            shown = true;
        });
        form.RepairButton()->click();
        QVERIFY(shown);
        // The saved text file and the form's own log lines must both name the table that could not
        // be mended.
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(
            QString::fromUtf8(file.readAll()).contains(QStringLiteral("SYS_BAD_READ 数据文件修复失败！")));
        QVERIFY(form.LogLines().contains(QStringLiteral("SYS_BAD_READ 数据文件修复失败！")));
    }

    // Cancelling the folder chooser ends it: nothing copied, nothing repaired.
    void aCancelledCopyRepairsNothing() {
        // Not skipped on either kind of run. Rejecting the chooser must leave only the prompt
        // message, with the progress bar never shown.
        TDataRebuildForm form;
        form.show();
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.RepairButton()->click();
        QCOMPARE(messages.Texts(),
                 QStringList{QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置")});
        QVERIFY(!form.Progress()->isVisible());
    }

    // On the server the backup window saves the server's database with its
    // tool into the chosen folder; a restore is refused while another
    // workstation is signed on, naming it, and while anything else is still
    // connected to the database, which then stays as it was; repair, which
    // works on the database folder, says why it cannot.
    void theServersDatabaseThroughTheSameWindows() {
        // On the server the backup file name carries a different pattern than the folder
        // database's, and it must start with "PGDMP", the header of a PostgreSQL custom-format
        // dump.
        if (!TTestDatabase::OnServer()) {
            QSKIP("the database file is backed up, restored and repaired: the cases above");
        }
        QTemporaryDir folder;
        QVERIFY(WriteSetting(QLatin1String(SettingNames::BackupFolder), folder.path()));
        TMainForm form;
        TRecordingPresenter messages;
        messages.QueueAnswer(true);  // into the folder chosen before
        QVERIFY(form.BackUp(false));
        const QStringList saved =
            QDir(folder.path()).entryList({QStringLiteral("*档案网络版*备份文件")}, QDir::Files);
        QCOMPARE(saved.size(), 1);
        const QString backup = QDir(folder.path()).filePath(saved.first());
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("是否备份文件保存到:\r") + folder.path() + QStringLiteral(" ?"),
                              QStringLiteral("数据库成功备份到：") + backup}));
        QFile file(backup);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(5), QByteArray("PGDMP"));

        // Another sign-on must block the restore with a single message that names that user and
        // workstation. It is signed off by the id that SignOn returned, so later steps see no
        // other workstation.
        messages.Clear();
        const QString other =
            TSignOnRegister::SignOn(QStringLiteral("U2"), QStringLiteral("张三"), QStringLiteral("档案室-2"));
        QVERIFY(!other.isEmpty());
        form.Item(QStringLiteral("RestoreItem"))->trigger();
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY2(
            messages.Texts().first().startsWith(QStringLiteral("其它工作站还有用户登录，不能恢复数据库。")) &&
                messages.Texts().first().contains(QStringLiteral("张三（工作站 档案室-2，")),
            qPrintable(messages.Texts().first()));
        QVERIFY(TSignOnRegister::SignOff(other));

        // The test's own connections stay on the database.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) "
                                   "VALUES ('V9', 'after the backup')")));
        // This row is written after the backup, while the test's own connections are still open.
        // The restore must fail after its question, and the row's survival shows the database was
        // left as it was.
        messages.Clear();
        messages.QueueAnswer(true);
        TFileDialogs::SetNextFileName(backup);
        form.Item(QStringLiteral("RestoreItem"))->trigger();
        QCOMPARE(messages.Texts().size(), 2);
        QVERIFY2(messages.Texts().last().startsWith(QStringLiteral("备份的数据库文件恢复失败")),
                 qPrintable(messages.Texts().last()));
        QCOMPARE(ReadText(QStringLiteral("SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE "
                                         "ARCHIVE_RECORD_ID = 'V9'"))
                     .Value(),
                 QStringLiteral("after the backup"));

        messages.Clear();
        form.Item(QStringLiteral("RebuildItem"))->trigger();
        QCOMPARE(messages.Texts(), QStringList{TDM::ServerRepairMessage()});
    }

private:
    // Created anew in `init` for every test and released in `cleanup`.
    std::unique_ptr<TTestDatabase> m_db;
};

// The .moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
