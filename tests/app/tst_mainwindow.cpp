/*
 * Drives the main window and the functions it opens, checking menus, rights, the window registry,
 * reminders, temporary folders, single-copy start, error messages and help. Each test makes its
 * own TTestDatabase where it needs one. init signs on ADMIN as administrator and clears
 * TModalSeam, and cleanup fails any test that queued a modal handler no dialog used. A
 * TRecordingPresenter made before an action captures its messages, TModalSeam hands the next modal
 * dialog to a queued handler, and TFileDialogs and TShell take preset answers in place of the
 * user's choice or an outside viewer. Several checks switch between server and file expectations
 * on TTestDatabase::OnServer.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "admin/CompanyForm.h"
#include "admin/PasswordChangeForm.h"
#include "app/EnrolForm.h"
#include "app/HelpTopics.h"
#include "app/MainForm.h"
#include "app/QDMain.h"
#include "attachments/EditAttachmentForm.h"
#include "catalogue/FieldDefinitions.h"
#include "catalogue/SetAutoIDForm.h"
#include "data/Clock.h"
#include "data/Parameters.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ErrorMsgForm.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDChild.h"
#include "framework/QDDBEdit.h"
#include "framework/QDEdit.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "framework/Shell.h"
#include "lending/LendRules.h"
#include "lending/QueryArchiveLendForm.h"
#include "records/ArchiveForm.h"
#include "stats/StatisticsForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// A function window as later windows will be: a form with its child component.
QWidget* MakeChild(const QString& name) {
    // The widget has no parent. The line edit gives it a focusable field before TQDChild::Attach
    // adds its child component.
    auto* form = new QWidget;
    form->setObjectName(name);
    form->resize(300, 200);
    new QLineEdit(form);
    TQDChild::Attach(form);
    return form;
}

// Writes one rights row with add and browse set to 是. In these tests group 1 is 档案管理, used with
// programs 1, 2, 5, 7 and 8.
void Grant(const QString& user, int compose, int program) {
    Execute(
        QStringLiteral(
            "INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, BROWSE_RIGHT) VALUES "
            "(?, ?, ?, '是', '是')"),
        {user, compose, program});
}

// What a read that fails reports, for the same statement.
TReadFailure ReadFailureOf(const QString& statement) {
    // ReadQuery runs the statement, and its failure part describes the engine error it met;
    // callers pass only statements that are meant to fail.
    const TRead<QSqlQuery> read = ReadQuery(statement);
    return read.Failure();
}

QList<std::pair<TMessageKind, QString>> Shown(const TRecordingPresenter& messages) {
    QList<std::pair<TMessageKind, QString>> shown;
    for (const auto& entry : messages.Entries())
        shown.append({entry.kind, entry.text});
    return shown;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TModalSeam::Clear();
        QDGlobal::CurrentUserId = QStringLiteral("ADMIN");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        QDGlobal::CurrentUserIsAdministrator = true;
    }
    // A handler still pending means a dialog the test expected never opened.
    void cleanup() { QCOMPARE(TModalSeam::PendingHandlers(), 0); }

    void menusToolBarAndIcons() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // Renaming program 3 of group 1 before the form is built shows that the detail title, the
        // archives menu entry and the DetailQueryButton tooltip are all taken from the program
        // table.
        QVERIFY(
            Execute(QStringLiteral("UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = '卷内文件查询管理' WHERE "
                                   "COMPOSE_ID = 1 AND PROGRAM_ID = 3")));
        TMainForm form;
        QCOMPARE(QDGlobal::DetailTitle, QStringLiteral("卷内文件"));
        const QList<QAction*> top = form.menuBar()->actions();
        // Four top-level entries; the last one is hidden.
        QCOMPARE(top.size(), 4);
        QCOMPARE(top[0]->text(), QStringLiteral("档案管理"));
        QCOMPARE(top[1]->text(), QStringLiteral("系统管理"));
        QCOMPARE(top[2]->text(), QStringLiteral("帮助[F1]"));
        QVERIFY(!top[3]->isVisible());
        QStringList archives;
        for (QAction* item : top[0]->menu()->actions())
            archives.append(item->text());
        QCOMPARE(archives,
                 (QStringList{QStringLiteral("档案类别资料录入编辑"), QStringLiteral("档案资料录入编辑管理"),
                              QStringLiteral("卷内文件查询管理"), QStringLiteral("档案借阅记录查询管理"),
                              QStringLiteral("档案统计分析"), QStringLiteral("EXCEL资料导入管理"),
                              QStringLiteral("单位名称录入编辑")}));
        // The entries carry numeric Tag properties: 100 for the archive register, 300 for the
        // numbering settings.
        QCOMPARE(form.Item(QStringLiteral("ArchiveItem"))->property("Tag").toInt(), 100);
        QCOMPARE(form.Item(QStringLiteral("AutoIdItem"))->property("Tag").toInt(), 300);
        QCOMPARE(form.Item(QStringLiteral("ExitItem"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QCOMPARE(form.Item(QStringLiteral("HelpItem"))->shortcut(), QKeySequence(Qt::Key_F1));
        QVERIFY(!form.Item(QStringLiteral("ImeItem"))->isVisible());
        QVERIFY(form.Item(QStringLiteral("AutoIdItem"))->isEnabled());
        QVERIFY(form.Item(QStringLiteral("ArchiveItem"))->isEnabled());
        QCOMPARE(form.Item(QStringLiteral("DetailQueryButton"))->toolTip(),
                 QStringLiteral("卷内文件查询管理"));
        QVERIFY(form.Item(QStringLiteral("ArchiveButton"))->isEnabled());
        QVERIFY(form.Item(QStringLiteral("ExitButton"))->isEnabled());

        TRecordingPresenter messages;
        // The intake icon opens its function, which asks for the right to it.
        form.IconDoubleClicked(form.Item(QStringLiteral("ImportItem")));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("您没有在程序\"EXCEL资料导入管理\"中的权限")});
        QCOMPARE(form.IconPanel()->objectName(), QStringLiteral("MainPanel"));
        QCOMPARE(form.IconPanel()->size(), QSize(800, 580));
        // The status bar names the edition the workstation works on.
        QStringList status;
        for (const QLabel* panel : form.statusBar()->findChildren<QLabel*>()) {
            status.append(panel->text());
        }
        // The edition label follows the kind of database the test runs on; on failure, all panel
        // texts are joined with | for the message.
        QVERIFY2(status.contains(TTestDatabase::OnServer() ? QStringLiteral("QD档案管理系统 网络版")
                                                           : QStringLiteral("QD档案管理系统 单机版")),
                 qPrintable(status.join(QLatin1Char('|'))));
    }

    void numberingSettingsForAdministratorsOnly() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TMainForm form;
        TRecordingPresenter messages;
        // Administrator standing is read when the item fires, so clearing it after the form is
        // built is enough to be refused.
        QDGlobal::CurrentUserIsAdministrator = false;
        form.Item(QStringLiteral("AutoIdItem"))->trigger();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("只有系统管理员才能有设置修改编号方式的权限")});

        QDGlobal::CurrentUserIsAdministrator = true;
        // With 不自动数据备份 on, the dialog's backup box starts unchecked, and leaving it unchecked
        // keeps the parameter on. 分类编号 3 selects mode 3, and checking LendBox turns 档案借阅编号 on
        // after OK.
        SetParameter(QStringLiteral("不自动数据备份"), QStringLiteral("是"));
        SetParameter(QStringLiteral("分类编号"), QStringLiteral("3"));
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& numbering = static_cast<TSetAutoIDForm&>(dialog);
            QVERIFY(!numbering.BackupBox()->isChecked());
            QVERIFY(numbering.Mode(3)->isChecked());
            numbering.LendBox()->setChecked(true);
            numbering.BackupBox()->setChecked(false);
            numbering.OkButton()->click();
        });
        form.Item(QStringLiteral("AutoIdItem"))->trigger();
        QVERIFY(IsParameterOn(QStringLiteral("档案借阅编号")));
        QVERIFY(IsParameterOn(QStringLiteral("不自动数据备份")));
        QCOMPARE(ParameterValue(QStringLiteral("分类编号")), QStringLiteral("3"));
    }

    // The administrators' own functions refuse everyone else with their own words.
    void administratorsOnlyFunctionsRefuse_data() {
        // Each row gives a menu item's object name and the one refusal expected. The restore
        // function uses its own administrator wording; the other two use the no-rights message.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("said");
        QTest::newRow("用户管理") << "UserItem"
                                  << "您没有在程序\"人员管理\"中的权限";
        QTest::newRow("数据恢复管理") << "RestoreItem"
                                      << "只有系统管理员才能有恢复数据库的权限";
        QTest::newRow("数据修复管理") << "RebuildItem"
                                      << "您没有在程序\"数据修复\"中的权限";
    }
    void administratorsOnlyFunctionsRefuse() {
        QFETCH(QString, item);
        QFETCH(QString, said);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TMainForm form;
        QDGlobal::CurrentUserIsAdministrator = false;
        TRecordingPresenter messages;
        QAction* action = form.Item(item);
        QVERIFY2(action, qPrintable(item));
        action->trigger();
        QCOMPARE(messages.Texts(), QStringList{said});
        // Nothing is registered as open after a refusal.
        QCOMPARE(form.QDMain()->OpenCount(), 0);
    }

    // Viewed attachments go to a folder of this run's own under the system's
    // temporary folder, which only this user can open, and which goes with
    // everything in it when the program ends.
    void viewedCopiesHaveAFolderOfTheirOwn() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QString folder;
        {
            TMainForm form;
            folder = QDGlobal::TempFolder;
            QVERIFY(!folder.isEmpty());
            const QFileInfo info(folder);
            QVERIFY(info.isDir());
            // The folder sits directly inside the system temporary folder.
            QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
            // Masks out the group and other bits; all of them must be clear, leaving only owner
            // bits.
            QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                           QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                     QFile::Permissions{});
            // A file left inside shows the folder is removed together with its contents, not only
            // when empty.
            QFile viewed(folder + QStringLiteral("/合同.pdf"));
            QVERIFY(viewed.open(QIODevice::WriteOnly));
            viewed.write("body");
        }
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(QDGlobal::TempFolder.isEmpty());
    }

    // A run that was stopped leaves its folder; the next start removes it,
    // but never the folder of a copy that is still running.
    void aStoppedRunsViewedCopiesGoAtTheNextStart() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // Both folders come from the program's own template, so start-up sees them as viewed-copy
        // folders of other runs.
        QTemporaryDir stopped(QDFun::ViewFolderTemplate());
        QTemporaryDir running(QDFun::ViewFolderTemplate());
        QVERIFY(stopped.isValid() && running.isValid());
        // stopped must outlive its object to stand for a run that ended without cleaning up;
        // running is still removed at the end of the test.
        stopped.setAutoRemove(false);
        QFile left(stopped.path() + QStringLiteral("/合同.pdf"));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        // The lock held in running stands for a copy still running; tryLock(0) takes it without
        // waiting.
        QLockFile held(running.path() + QLatin1Char('/') + QDFun::ViewFolderLockName());
        QVERIFY(held.tryLock(0));
        {
            TMainForm form;
            // Start removes the unlocked folder, keeps the locked one and makes this run's own
            // folder.
            QVERIFY(form.Started());
            QVERIFY(!QFileInfo::exists(stopped.path()));
            QVERIFY(QFileInfo(running.path()).isDir());
            QVERIFY(QFileInfo(QDGlobal::TempFolder).isDir());
        }
        // Removes stopped if start did not, so a failed check leaves nothing behind.
        if (QFileInfo::exists(stopped.path())) {
            QDir(stopped.path()).removeRecursively();
        }
    }

    void openingFollowsRightsAndTheRegistry() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // An administrator without a rights row is refused like anyone.
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, SYS_USER) VALUES ('ADMIN', 'A', '是')")));
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TRecordingPresenter messages;
        int created = 0;
        auto factory = [&] {
            ++created;
            return MakeChild(QStringLiteral("ArchiveTypeForm"));
        };
        const QString group = QStringLiteral("档案管理"), function = QStringLiteral("档案类别资料录入编辑");
        QVERIFY(!form.OpenFunction(QStringLiteral("ArchiveTypeForm"), group, function, factory, function));
        QCOMPARE(messages.Texts(),
                 QStringList{QStringLiteral("您没有在程序\"档案类别资料录入编辑\"中的权限")});
        QCOMPARE(created, 0);

        Grant(QStringLiteral("ADMIN"), 1, 1);
        // The second OpenFunction under the same name finds the registered window and returns true
        // without calling the factory, so created and OpenCount both stay at 1.
        QVERIFY(form.OpenFunction(QStringLiteral("ArchiveTypeForm"), group, function, factory, function));
        QVERIFY(form.OpenFunction(QStringLiteral("ArchiveTypeForm"), group, function, factory, function));
        QCOMPARE(created, 1);
        QCOMPARE(form.QDMain()->OpenCount(), 1);
        // The open-windows menu shows one entry per open window, titled with the caption given to
        // OpenFunction, and the icon panel hides.
        QMenu* open = form.QDMain()->OpenWindowsMenu();
        QVERIFY(open->menuAction()->isVisible());
        QCOMPARE(open->menuAction()->text(), QStringLiteral("打开的窗口"));
        QCOMPARE(open->actions().size(), 1);
        QCOMPARE(open->actions().first()->text(), function);
        QVERIFY(!form.IconPanel()->isVisible());

        // The main window does not close over an open child.
        messages.Clear();
        QVERIFY(!form.close());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("请先关闭打开的全部子程序后,才能退出系统")});
        QVERIFY(form.isVisible());

        // The numbering settings wait until the children are closed.
        messages.Clear();
        form.Item(QStringLiteral("AutoIdItem"))->trigger();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("请先关闭其它的窗口")});

        // Choosing the window in the menu brings it forward without a second one.
        open->actions().first()->trigger();
        QCOMPARE(created, 1);

        QMdiSubWindow* frame = form.ChildArea()->subWindowList().first();
        QPointer<QWidget> child = frame->widget();
        // Closing the frame deletes the child later, so QTRY waits for the pointer to clear.
        // Afterwards the count, the menu and the icon panel are back where they started, and the
        // main window closes without a message.
        QVERIFY(frame->close());
        QTRY_VERIFY(!child);
        QCOMPARE(form.QDMain()->OpenCount(), 0);
        QVERIFY(!open->menuAction()->isVisible());
        QVERIFY(form.IconPanel()->isVisible());
        messages.Clear();
        QVERIFY(form.close());
        QVERIFY(messages.Entries().isEmpty());
    }

    void theDateReminderOpensTheRegisterOnDueVolumes() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TFieldDefinitions().SeedIfEmpty();
        // V1's date of 2000-01-01 is long past with a 30-day window, and V2 has no date, so the
        // reminder counts one volume.
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, DATE_FIELD1) VALUES "
            "('V1', '1', '2000-01-01'), ('V2', '2', NULL)")));
        Grant(QStringLiteral("ADMIN"), 1, 2);
        SetParameter(QStringLiteral("提醒字段"), QStringLiteral("DATE_FIELD1"));
        SetParameter(QStringLiteral("提醒天数"), QStringLiteral("30"));
        SetParameter(QStringLiteral("不自动数据备份"), QStringLiteral("是"));  // no backup offered first
        TMainForm form;
        TRecordingPresenter messages;
        // Yes answers the reminder's question, and the queued handler accepts the ordering dialog
        // the register shows as it opens.
        messages.QueueAnswer(true);
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });  // the order of the list
        form.show();  // the first showing runs the reminder
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QDGlobal::ReminderField.clear();
        QCOMPARE(messages.Texts().size(), 1);
        QVERIFY(messages.Texts().first().startsWith(QStringLiteral("有 1 个档案的档案日期到了设定的提醒日")));
        QCOMPARE(form.QDMain()->OpenCount(), 1);
        auto* frame = form.ChildArea()->subWindowList().first();
        auto* reg = qobject_cast<TArchiveForm*>(frame->widget());
        QVERIFY(reg);
        // The register opens filtered down to the one due volume.
        QCOMPARE(reg->Query()->RecordCount(), 1);
        QVERIFY(reg->ConditionLabel()->text().startsWith(QStringLiteral("查找条件：(档案日期 - ")));
        // While the register is open its own entry and the numbering are locked.
        const char* locked[] = {"ArchiveItem", "ArchiveButton", "AutoIdItem"};
        for (const char* name : locked)
            QVERIFY2(!form.Item(QLatin1String(name))->isEnabled(), name);
        QVERIFY(form.Item(QStringLiteral("ArchiveTypeItem"))->isEnabled());
        QVERIFY(frame->close());
        for (const char* name : locked)
            QTRY_VERIFY2(form.Item(QLatin1String(name))->isEnabled(), name);
    }

    // The overdue reminder counts by the working date: on the server the
    // server's, whatever this workstation's clock says (five days behind
    // here); with the database file this workstation's.
    void theOverdueReminderCountsByTheWorkingDate() {
        // The clock reads 25 March while the database is made, then 20 March when the form starts;
        // on the server the working date does not follow this workstation's clock.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES ('V1', '1')")));
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
            "RETURN_LIMIT_DATE) VALUES ('L1', 'V1', '张三', '2015-03-01', '2015-03-10'), "
            "('L2', 'V1', '李四', '2015-03-02', '2015-03-22')")));
        Grant(QStringLiteral("ADMIN"), 1, 5);
        SetParameter(QStringLiteral("过期未还提醒"), QStringLiteral("是"));
        SetParameter(QStringLiteral("不自动数据备份"), QStringLiteral("是"));  // no backup offered first
        TClock::SetFixed(QDateTime(QDate(2015, 3, 20), QTime(9, 0)));
        const bool onServer = TTestDatabase::OnServer();
        TMainForm form;
        TRecordingPresenter messages;
        // No declines the question, so no lending window opens.
        messages.QueueAnswer(false);
        form.show();  // the first showing runs the reminder
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TClock::Reset();
        QCOMPARE(messages.Texts().size(), 1);
        // L1 is due 2015-03-10 and L2 is due 2015-03-22. On the server the date is 2015-03-25,
        // both are past and the count is 2. With the file the date is 2015-03-20, only L1 has
        // passed and the count is 1.
        QVERIFY2(
            messages.LastText().startsWith(onServer ? TLendRules::OverdueQuestion(QDate(2015, 3, 25), 2)
                                                    : TLendRules::OverdueQuestion(QDate(2015, 3, 20), 1)),
            qPrintable(messages.LastText()));
    }

    void aStaleRecordIsForgotten() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        Grant(QStringLiteral("ADMIN"), 1, 1);
        TMainForm form;
        auto* orphan = new QWidget;
        form.QDMain()->Register(QStringLiteral("Gone"), orphan, {}, QStringLiteral("消失的窗口"));
        QCOMPARE(form.QDMain()->OpenCount(), 1);
        // Deleted without the registry being told; IsOpen and OpenCount must still drop it.
        delete orphan;  // gone without saying so
        QVERIFY(!form.QDMain()->IsOpen(QStringLiteral("Gone")));
        QCOMPARE(form.QDMain()->OpenCount(), 0);
        QVERIFY(!form.QDMain()->OpenWindowsMenu()->menuAction()->isVisible());
    }

    void rightsOfAFunction() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // Positional values: user, group 1, program 2, then seven flags. RightsOf maps each 是 to
        // true in the same order, giving true, false, false, true, false, false, true.
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO SYS_RIGHT_TABLE VALUES ('U1', 1, 2, '是', '否', '否', '是', '否', '否', '是')")));
        TMainForm form;
        const TRights rights = form.QDMain()->RightsOf(
            QStringLiteral("档案管理"), QStringLiteral("档案资料录入编辑管理"), QStringLiteral("U1"));
        QCOMPARE(rights, (TRights{true, false, false, true, false, false, true}));
        // A user without a row, a function with no program entry, and values carrying quotes and
        // SQL keywords all match nothing and are refused.
        QVERIFY(!form.QDMain()->CanBrowse(QStringLiteral("档案管理"), QStringLiteral("档案资料录入编辑管理"),
                                          QStringLiteral("U2")));
        QVERIFY(!form.QDMain()->CanBrowse(QStringLiteral("档案管理"), QStringLiteral("不存在的功能"),
                                          QStringLiteral("U1")));
        QVERIFY(!form.QDMain()->CanBrowse(QStringLiteral("x' OR '1'='1"), QStringLiteral("x' OR '1'='1"),
                                          QStringLiteral("' OR 1=1 --")));
    }

    void aSecondCopyIsRefused() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TMainForm first;
        QVERIFY(first.Started());
        // RaiseRequested on the first copy is how a refused copy asks it to come forward; QTRY
        // allows the signal to arrive later.
        QSignalSpy raised(first.QDMain(), &TQDMain::RaiseRequested);
        TRecordingPresenter messages;
        QMainWindow other;
        // Attaching a second component to a plain main window; its Start fails with the
        // already-running message.
        TQDMain* second = TQDMain::Attach(&other);
        QVERIFY(!second->Start());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("程序已经运行")});
        QTRY_COMPARE(raised.count(), 1);
        // One component per window, however often it is asked for.
        QCOMPARE(TQDMain::Attach(&other), second);
        // A second main window leaves the first copy's scratch files alone.
        const QString scratch = QDGlobal::ProgramFolder + QStringLiteral("/WORK.DB");
        QFile file(scratch);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        messages.Clear();
        {
            TMainForm secondWindow;
            QVERIFY(!secondWindow.Started());
        }
        QVERIFY(QFile::exists(scratch));
        QFile::remove(scratch);
    }

    void backgroundPictureSetting() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TMainForm form;
        TRecordingPresenter messages;
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("背景.bmp"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(picture));
        // SetNextFileName answers the next file dialog. A missing file is refused with a message
        // and ChoosePicture returns an empty path.
        TFileDialogs::SetNextFileName(dir.filePath(QStringLiteral("missing.jpg")));
        QCOMPARE(form.QDMain()->ChoosePicture(), QString());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("图像文件不存在")});
        TFileDialogs::SetNextFileName(picture);
        QCOMPARE(form.QDMain()->ChoosePicture(), picture);
        QCOMPARE(form.QDMain()->PicturePath(), picture);
        QFile::remove(picture);
        // Once the file is deleted, PicturePath reports none. Neither that nor ClearPicture adds
        // to the single message so far.
        QCOMPARE(form.QDMain()->PicturePath(), QString());  // no picture, no message
        form.QDMain()->ClearPicture();
        QCOMPARE(messages.Entries().size(), 1);

        // Through the menu: the option chooser, then clearing.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& chooser = static_cast<TSelectOptionForm&>(dialog);
            QCOMPARE(chooser.Group()->title(), QStringLiteral("操作选择窗口"));
            chooser.SetSelected(2);
            chooser.OkButton()->click();
        });
        form.Item(QStringLiteral("PictureItem"))->trigger();
    }

    // The engine's own codes, as it reports them, map to the short messages.
    void engineErrorsGetShortMessages() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The row already exists, so running the same insert again through ReadQuery fails on the
        // key.
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('a')")));
        TRecordingPresenter messages;
        ShowReadFailure(ReadFailureOf(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('a')")));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("数据库主键重复")});

        QVERIFY(Execute(QStringLiteral("CREATE TABLE PARENT (ID TEXT PRIMARY KEY)")));
        QVERIFY(Execute(QStringLiteral("CREATE TABLE CHILD (P TEXT REFERENCES PARENT(ID))")));
        // The server always keeps references; the file only when asked.
        const bool onServer = TTestDatabase::OnServer();
        QVERIFY(onServer || Execute(QStringLiteral("PRAGMA foreign_keys = ON")));
        QVERIFY(Execute(QStringLiteral("INSERT INTO PARENT VALUES ('p')")));
        QVERIFY(Execute(QStringLiteral("INSERT INTO CHILD VALUES ('p')")));
        messages.Clear();
        // CHILD still refers to PARENT's only row, so the delete fails with the reference message.
        ShowReadFailure(ReadFailureOf(QStringLiteral("DELETE FROM PARENT")));
        QCOMPARE(messages.Texts(),
                 QStringList{QStringLiteral("其它的数据库表中存在对该纪录的引用,纪录不能删除")});
        QVERIFY(onServer || Execute(QStringLiteral("PRAGMA foreign_keys = OFF")));

        // A code without a short message: the general one, then the technical
        // box with the code (the server's error state) and the engine's words.
        messages.Clear();
        ShowReadFailure(ReadFailureOf(QStringLiteral("SELECT * FROM NO_SUCH_TABLE")));
        QCOMPARE(messages.Entries().size(), 2);
        QCOMPARE(messages.Entries()[0].text, QStringLiteral("数据库操作错误"));
        QCOMPARE(messages.Entries()[1].kind, TMessageKind::Error);
        // The technical text starts with the engine's code in brackets followed by a tab, then
        // carries the engine's own words, which name the missing table.
        QVERIFY2(messages.Entries()[1].text.startsWith(
                     onServer ? QStringLiteral("TDatabaseError:ErrorCode: (42P01)\t")
                              : QStringLiteral("TDatabaseError:ErrorCode: (1,1,0,1)\t")),
                 qPrintable(messages.Entries()[1].text));
        QVERIFY(messages.Entries()[1].text.contains(QStringLiteral("NO_SUCH_TABLE"), Qt::CaseInsensitive));
    }

    void friendlyMessagesByMeaning_data() {
        // Each row pairs an engine code with its short message; an empty message means the code
        // has none.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("foreign key") << 787 << "其它的数据库表中存在对该纪录的引用,纪录不能删除";
        QTest::newRow("cannot open") << 14 << "数据库打开过程发生错误";
        QTest::newRow("not a database") << 26 << "数据库打开过程发生错误";
        QTest::newRow("primary key") << 1555 << "数据库主键重复";
        QTest::newRow("unique") << 2067 << "数据库主键重复";
        QTest::newRow("changed by another")
            << 517 << "数据已被其它用户修改,请重新查找刷新该记录,查看其它用户修改后的数据";
        QTest::newRow("too big") << 18 << "数据太大,不能保存数据";
        QTest::newRow("busy") << 5 << "有未关闭的数据表";
        QTest::newRow("locked table") << 262 << "有未关闭的数据表";
        QTest::newRow("syntax") << 1 << "";
    }

    void friendlyMessagesByMeaning() {
        QFETCH(int, code);
        QFETCH(QString, message);
        QCOMPARE(FriendlyDatabaseMessage(code), message);
        // A failed read with the code says it in one box; without a short
        // message, the general one and the engine's words.
        TRecordingPresenter read;
        // The failure is built directly: a statement error whose native code is the row's number
        // as text, with the other part left empty.
        ShowReadFailure(
            {QSqlError(QStringLiteral("x"), {}, QSqlError::StatementError, QString::number(code)), {}});
        if (!message.isEmpty()) {
            QCOMPARE(read.Texts(), QStringList{message});
        } else {
            QCOMPARE(read.Entries().size(), 2);
            QCOMPARE(read.Entries().at(0).text, QStringLiteral("数据库操作错误"));
        }
    }

    void organisationWindowRenamesTheCaption() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO SYS_COMPANY_TABLE (COMPANY_ID, COMPANY_NAME) VALUES ('000001', '市档案馆')")));
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The caption is the organisation's name followed by 档案管理系统.
        QCOMPARE(form.windowTitle(), QStringLiteral("市档案馆档案管理系统"));
        TRecordingPresenter messages;
        QAction* item = form.Item(QStringLiteral("CompanyItem"));
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("您没有在程序\"单位名称录入编辑\"中的权限")});
        // Program 7 of group 1 is the organisation window; the first trigger was refused because
        // this row was missing.
        Grant(QStringLiteral("ADMIN"), 1, 7);
        messages.Clear();
        item->trigger();
        QVERIFY(messages.Entries().isEmpty());
        auto* company = form.findChild<TCompanyForm*>();
        QVERIFY(company);
        QCOMPARE(company->windowTitle(), QStringLiteral("单位资料编辑窗口"));
        QCOMPARE(company->Query()->RecordCount(), 1);
        QVERIFY(!company->Grid()->IsColumnShown(QStringLiteral("NO_SUCH")));
        QVERIFY(company->Grid()->IsColumnShown(QStringLiteral("COMPANY_NAME")));
        QCOMPARE(company->Grid()
                     ->model()
                     ->headerData(company->Query()->FieldIndex(QStringLiteral("COMPANY_ID")), Qt::Horizontal,
                                  Qt::DisplayRole)
                     .toString(),
                 QStringLiteral("单位编号"));

        // Adding a second organisation is refused, and the query stays in browse.
        company->ToolButton(QStringLiteral("button_add"))->trigger();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("单位名称只能有一个")});
        QCOMPARE(company->Query()->State(), TDataSetState::Browse);

        company->ToolButton(QStringLiteral("button_edit"))->trigger();
        // Chinese text arrives as an input-method commit, as a user's typing does.
        company->NameEdit()->setFocus();
        company->NameEdit()->selectAll();
        // The commit replaces the selected text, since selectAll ran first, so the whole name
        // becomes 县档案局.
        QInputMethodEvent typing;
        typing.setCommitString(QStringLiteral("县档案局"));
        QApplication::sendEvent(company->NameEdit(), &typing);
        // Saving renames the main caption at once and stores the current user's name as EDIT_NAME.
        company->ToolButton(QStringLiteral("button_save"))->trigger();
        QCOMPARE(company->Query()->State(), TDataSetState::Browse);
        QCOMPARE(form.windowTitle(), QStringLiteral("县档案局档案管理系统"));
        QCOMPARE(ReadText(QStringLiteral("SELECT COMPANY_NAME || '|' || EDIT_NAME FROM SYS_COMPANY_TABLE"))
                     .Value(),
                 QStringLiteral("县档案局|") + QDGlobal::CurrentUserName);
        // Searching the organisation list.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            // The search looks for 市 in the organisation name, which the new name 县档案局 lacks, so
            // no row is found and the query is left empty.
            auto& find = static_cast<TQDFindForm&>(dialog);
            QCOMPARE(find.windowTitle(), QStringLiteral("单位资料查找窗口"));
            find.ChooseField(QStringLiteral("单位名称"));
            find.ChooseOperator(QStringLiteral("相似"));
            find.TextEdit()->setText(QStringLiteral("市"));
            find.DownButton()->click();
            find.SureButton()->click();
        });
        messages.Clear();
        company->ToolButton(QStringLiteral("button_find"))->trigger();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有找到符合条件的纪录")});
        QCOMPARE(company->Query()->RecordCount(), 0);
        // Emptied by the search, the table still has its one row.
        messages.Clear();
        // F5 sent to the main window reaches the organisation window because focus sits inside it,
        // and the refusal repeats even though the query now shows no rows.
        QTRY_VERIFY(form.isActiveWindow());
        QVERIFY(company->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(form.windowHandle(), Qt::Key_F5);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("单位名称只能有一个")});
        QCOMPARE(company->Query()->State(), TDataSetState::Browse);
        company->ToolButton(QStringLiteral("button_close"))->trigger();
        QTRY_COMPARE(form.QDMain()->OpenCount(), 0);
    }

    // The keys reach a window just opened from the menu, and again after a
    // message box has closed, without a click into it. They are sent to the
    // main window as the window system sends a user's key presses.
    void keysReachAWindowOpenedFromTheMenu() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO SYS_COMPANY_TABLE (COMPANY_ID, COMPANY_NAME) VALUES ('000001', '市档案馆')")));
        Grant(QStringLiteral("ADMIN"), 1, 7);
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Focus starts on the menu bar, so only the opening itself can move it into the new
        // window.
        form.menuBar()->setFocus();
        form.Item(QStringLiteral("CompanyItem"))->trigger();
        auto* company = form.findChild<TCompanyForm*>();
        QVERIFY(company);
        QTRY_VERIFY(company->isAncestorOf(QApplication::focusWidget()));
        TRecordingPresenter messages;
        // F5 adding is refused, F6 edits, F9 returns to browse, and F12 closes the window.
        QTest::keyClick(form.windowHandle(), Qt::Key_F5);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("单位名称只能有一个")});
        QTest::keyClick(form.windowHandle(), Qt::Key_F6);
        QCOMPARE(company->Query()->State(), TDataSetState::Edit);
        QTest::keyClick(form.windowHandle(), Qt::Key_F9);
        QCOMPARE(company->Query()->State(), TDataSetState::Browse);
        QTest::keyClick(form.windowHandle(), Qt::Key_F12);
        QTRY_COMPARE(form.QDMain()->OpenCount(), 0);
    }

    // F1 shows the manual in a window of the program when no other program
    // can show it, and says "missing" only when the file is missing.
    void theManualShowsWithoutAViewer() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TMainForm form;
        const QString manual = TEnrolForm::ManualPath();
        QFile::remove(manual);
        TRecordingPresenter messages;
        // The opener stands in for outside viewers and answers false, so ShowHelp must fall back
        // to its own window or to the missing-file message.
        TShell::SetOpener([](const QString&) { return false; });
        form.ShowHelp();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有找到帮助文件: ") + manual});
        QVERIFY(!form.ManualWindow());
        QFile file(manual);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><head><title>使用说明</title></head><body><h1>第一章</h1></body></html>");
        file.close();
        messages.Clear();
        form.ShowHelp();
        // The opener is reset and the file removed before the checks, so neither carries into
        // later tests.
        TShell::SetOpener({});
        QFile::remove(manual);
        QVERIFY(messages.Entries().isEmpty());
        // The window's title is taken from the page's title element.
        QVERIFY(form.ManualWindow() && form.ManualWindow()->isVisible());
        auto* browser = form.ManualWindow()->findChild<QTextBrowser*>();
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("第一章")));
        QCOMPARE(form.ManualWindow()->windowTitle(), QStringLiteral("使用说明"));
    }

    // The statistics open with their right like any function; the overdue
    // lendings they count go to the lending query, open or not, which then
    // lists exactly those.
    void theStatisticsSendTheOverdueLendingsToTheLendingQuery() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // On 2015-06-30, L1 and L2, both due 2015-04-01, are overdue and L3, due 2015-07-01, is
        // not, so the use page counts 2.
        TClock::SetFixed(QDateTime(QDate(2015, 6, 30), QTime(9, 0)));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, "
                                   "PRIOR_ID, ORDER_ID) VALUES "
                                   "('001', '文书类', 'G001', 1), ('002', '科技类', 'G001', 2)")));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                   "ARCHIVE_ID) VALUES ('A1', '001', 'K-1'), ('A2', '002', 'K-2')")));
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
            "RETURN_LIMIT_DATE, RETURN_DATE) VALUES ('L1', 'A1', '张三', '2015-03-01', '2015-04-01', NULL), "
            "('L2', 'A2', '李四', '2015-03-01', '2015-04-01', NULL), "
            "('L3', 'A2', '王五', '2015-03-01', '2015-07-01', NULL)")));
        TMainForm form;
        form.show();
        TRecordingPresenter messages;
        form.Item(QStringLiteral("StatisticsItem"))->trigger();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("您没有在程序\"档案统计分析\"中的权限")});
        messages.Clear();
        // Rights for programs 8 and 5: the statistics window and the lending query it sends the
        // overdue lendings to.
        Grant(QStringLiteral("ADMIN"), 1, 8);
        Grant(QStringLiteral("ADMIN"), 1, 5);
        form.Item(QStringLiteral("StatisticsItem"))->trigger();
        auto* statistics = form.findChild<TStatisticsForm*>();
        QVERIFY(statistics);
        QCOMPARE(HelpTopic(statistics), QStringLiteral("statistics"));
        statistics->Pages()->setCurrentIndex(TStatisticsForm::UsePage);
        // Counting runs while Busy is true, so the result is read only once it has ended.
        QTRY_VERIFY(!statistics->Busy());
        QCOMPARE(statistics->Result(TStatisticsForm::UsePage).overdue, 2);
        // The lending query asks for its order once, as it opens.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            QVERIFY(qobject_cast<TSelectOptionForm*>(&dialog));
            dialog.accept();
        });
        statistics->ShowOverdue();
        auto* lendings = form.findChild<TQueryArchiveLendForm*>();
        QVERIFY(lendings);
        QCOMPARE(lendings->Query()->RecordCount(), 2);
        QCOMPARE(lendings->ConditionLabel()->text(),
                 QStringLiteral("查找条件：归还期限 小于 2015年06月30日"));

        // Narrowed to one type, the open query lists that type's only.
        statistics->Tree()->setCurrentItem(statistics->Tree()->FindKey(QStringLiteral("002")));
        QTRY_VERIFY(!statistics->Busy());
        QCOMPARE(statistics->Result(TStatisticsForm::UsePage).overdue, 1);
        statistics->ShowOverdue();
        QCOMPARE(form.findChildren<TQueryArchiveLendForm*>().size(), 1);
        QCOMPARE(lendings->Query()->RecordCount(), 1);
        QCOMPARE(lendings->Query()->Text(QStringLiteral("LEND_ID")), QStringLiteral("L2"));
        QVERIFY(messages.Entries().isEmpty());
        for (QMdiSubWindow* frame : form.ChildArea()->subWindowList()) {
            frame->close();
        }
        TClock::Reset();
    }

    // Every chapter a window's F1 goes to is in the manual the program ships.
    void everyHelpTopicHasItsChapter() {
        // QD_MANUAL_SOURCE names the manual file to read. Each anchor from HelpTopicAnchors must
        // appear in it as a name attribute.
        QFile file(QStringLiteral(QD_MANUAL_SOURCE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString manual = QString::fromUtf8(file.readAll());
        for (const QString& anchor : HelpTopicAnchors()) {
            QVERIFY2(manual.contains(QStringLiteral("name=\"%1\"").arg(anchor)), qPrintable(anchor));
        }
    }

    // F1 in a modal window opened from the menu opens the manual at that
    // window's chapter, in a window the user can read while the modal one
    // stays open; a derived window finds its base's chapter.
    void f1InAModalWindowOpensItsChapter() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TMainForm form;
        form.show();
        const QString manual = TEnrolForm::ManualPath();
        QFile file(manual);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A manual holding only the password chapter, marked with an id attribute.
        file.write(
            "<html><head><title>使用说明</title></head><body><h2 id=\"password\">口令</h2></body></html>");
        file.close();
        TShell::SetOpener([](const QString&) { return false; });
        bool opened = false;
        TModalSeam::QueueHandler([&opened](QDialog& dialog) {
            QCOMPARE(HelpTopic(&dialog), QStringLiteral("password"));
            // F1 goes to the dialog's focused widget if it has one. The manual is then looked for
            // as a visible ManualForm child of the modal dialog, which is what lets it be read
            // while the dialog stays open.
            QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_F1);
            auto* shown = dialog.findChild<QDialog*>(QStringLiteral("ManualForm"));
            opened = shown && shown->isVisible();
            if (shown)
                shown->close();
            dialog.reject();
        });
        // PasswordItem opens the password dialog modally and the queued handler takes over; opened
        // is read only after the trigger returns.
        form.findChild<QAction*>(QStringLiteral("PasswordItem"))->trigger();
        TShell::SetOpener({});
        QFile::remove(manual);
        QVERIFY(opened);
        // TEditArchivesFileForm answers attacheditor and the main form answers main.
        TEditArchivesFileForm files(false);
        QCOMPARE(HelpTopic(&files), QStringLiteral("attacheditor"));
        QCOMPARE(HelpTopic(&form), QStringLiteral("main"));
    }

    void messageLogSavesItsLines() {
        QTemporaryDir dir;
        TErrorMsgForm log;
        QCOMPARE(log.windowTitle(), QStringLiteral("信息显示窗口"));
        log.AddLine(QStringLiteral("第 1 行: 导入成功"));
        log.AddLine(QStringLiteral("第 2 行: 档案编号重复"));
        log.SetDefaultFileName(QStringLiteral("导入结果.txt"));
        const QString target = dir.filePath(QStringLiteral("结果.txt"));
        // The save dialog answers this path. The file receives every line followed by a newline,
        // read back here as UTF-8.
        TFileDialogs::SetNextFileName(target);
        log.SaveButton()->click();
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("第 1 行: 导入成功\n第 2 行: 档案编号重复\n"));
        // An empty name stands for a cancelled dialog; Pending 0 shows the second save took the
        // queued answer.
        TFileDialogs::SetNextFileName(QString());  // cancelled
        log.SaveButton()->click();
        QCOMPARE(TFileDialogs::Pending(), 0);
    }
};

int main(int argc, char* argv[]) {
    // A QApplication is made here instead of using QTEST_MAIN; qExec then runs every slot, with
    // init and cleanup around each.
    QApplication application(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
