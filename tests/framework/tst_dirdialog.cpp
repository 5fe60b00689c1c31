/*
 * Tests the folder chooser by queuing handlers through TModalSeam; each handler drives the
 * TDirOpenForm that the next Execute of TOpenDirDialog shows, and the test then checks what the
 * dialog reports. The folders are real, made under a QTemporaryDir with non-ASCII names. The tests
 * cover the chosen path ending in exactly one separator (the root included), Close making Execute
 * return false, Enter opening a listed folder while Enter on the open folder chooses it, and the
 * drive list holding the root and the home directory.
 */
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "framework/DirOpenForm.h"
#include "framework/ModalSeam.h"
#include "tests/support/RecordingPresenter.h"

class TestDirDialog : public QObject {
    Q_OBJECT

private slots:
    void chosenFolderEndsWithOneSeparator() {
        QTemporaryDir dir;
        // mkpath makes both levels, so that 备份 has a sub-folder to list.
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("备份/2015"))));
        TOpenDirDialog dialog;
        // The handler takes the dialog by reference so it can reach the temporary folder; it runs
        // inside the Execute call below.
        TModalSeam::QueueHandler([&](QDialog& form) {
            auto& chooser = static_cast<TDirOpenForm&>(form);
            QCOMPARE(chooser.windowTitle(), QStringLiteral("选择要保存的目录"));
            chooser.OpenFolder(dir.filePath(QStringLiteral("备份")));
            QCOMPARE(chooser.Edit1()->text(), dir.filePath(QStringLiteral("备份")));
            // The sub-folder is listed under it; choosing it shows its path.
            chooser.DirectoryListBox1()->setCurrentRow(chooser.DirectoryListBox1()->count() - 1);
            QCOMPARE(chooser.Edit1()->text(), dir.filePath(QStringLiteral("备份/2015")));
            chooser.OkButton()->click();
        });
        QVERIFY(dialog.Execute());
        // ChosenFolder appends one separator to the picked path, so <tmp>/备份/2015 is reported as
        // <tmp>/备份/2015/.
        QCOMPARE(dialog.ChosenFolder(), dir.filePath(QStringLiteral("备份/2015")) + QLatin1Char('/'));

        // The root of a drive: one separator, not two.
        TModalSeam::QueueHandler([](QDialog& form) {
            auto& chooser = static_cast<TDirOpenForm&>(form);
            // At the root the first list row is the open folder, so row 0 is current.
            chooser.OpenFolder(QStringLiteral("/"));
            QCOMPARE(chooser.DirectoryListBox1()->currentRow(), 0);
            chooser.SpeedButton1()->click();  // up on the first entry keeps it
            QCOMPARE(chooser.DirectoryListBox1()->currentRow(), 0);
            chooser.OkButton()->click();
        });
        QVERIFY(dialog.Execute());
        // The root already ends in a separator and is reported as "/", not "//".
        QCOMPARE(dialog.ChosenFolder(), QStringLiteral("/"));

        // Pressing Close cancels the chooser, and Execute returns false.
        TModalSeam::QueueHandler(
            [](QDialog& form) { static_cast<TDirOpenForm&>(form).CloseButton()->click(); });
        QVERIFY(!dialog.Execute());
    }

    // Opening at the stored folder; Enter on another folder opens it rather
    // than choosing it, up leaves the folder the chooser opened at, and only
    // Enter on the open folder chooses it.
    void keysWalkTheFoldersBeforeChoosing() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("备份/2015"))));
        TOpenDirDialog dialog;
        dialog.StartFolder = dir.filePath(QStringLiteral("备份"));
        TModalSeam::QueueHandler([&](QDialog& form) {
            auto& chooser = static_cast<TDirOpenForm&>(form);
            QCOMPARE(chooser.CurrentFolder(), dir.filePath(QStringLiteral("备份")));
            QListWidget* list = chooser.DirectoryListBox1();
            list->setFocus();
            list->setCurrentRow(list->count() - 1);
            // Enter on a row other than the open folder opens that folder and keeps the form
            // visible.
            QTest::keyClick(list, Qt::Key_Return);
            QVERIFY(form.isVisible());
            QCOMPARE(chooser.CurrentFolder(), dir.filePath(QStringLiteral("备份/2015")));
            // Two ups from 备份/2015 pass 备份 and reach the temporary folder itself, above the
            // starting folder.
            chooser.SpeedButton1()->click();
            chooser.SpeedButton1()->click();
            QCOMPARE(chooser.CurrentFolder(), dir.path());
            // After reopening 备份, Enter chooses it, so Execute returns true and the path carries a
            // trailing separator.
            chooser.OpenFolder(dir.filePath(QStringLiteral("备份")));
            QTest::keyClick(list, Qt::Key_Return);
        });
        QVERIFY(dialog.Execute());
        QCOMPARE(dialog.ChosenFolder(), dir.filePath(QStringLiteral("备份")) + QLatin1Char('/'));
    }

    void theDrivesAreTheRootsAndHome() {
        // The form is built without Execute, because the drive combo is already filled when it is
        // constructed.
        TDirOpenForm form;
        QStringList drives;
        for (int i = 0; i < form.DriveComboBox1()->count(); ++i)
            drives.append(form.DriveComboBox1()->itemText(i));
        QVERIFY(drives.contains(QStringLiteral("/")));
        QVERIFY(drives.contains(QDir::homePath()));
    }
};

QTEST_MAIN(TestDirDialog)
#include "tst_dirdialog.moc"
