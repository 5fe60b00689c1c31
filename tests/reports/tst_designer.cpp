/*
 * Tests the report designer TCreportForm and the template chooser TSelectPrintTableForm by driving
 * their dialogs without a user. Each modal dialog is answered by the next handler queued on
 * TModalSeam, so handlers must be queued in the order the code under test opens its dialogs.
 * TRecordingPresenter records the messages shown and supplies queued answers to questions, and
 * TFileDialogs supplies the next file name. The tests cover saving templates to a register backed
 * by a folder or a table, writes that fail, closing, mouse and key editing with undo, placing
 * fields, preview, page settings, a start file, and the chooser's buttons.
 */
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/SelectOptionForm.h"
#include "reports/QueryDataSet.h"
#include "reports/ReportEditor.h"
#include "reports/ReportModel.h"
#include "reports/ReportStream.h"
#include "reports/ui/CreportForm.h"
#include "reports/ui/DesignerDialogs.h"
#include "reports/ui/PageSetupForms.h"
#include "reports/ui/PreviewForm.h"
#include "reports/ui/ReportControl.h"
#include "reports/ui/SelectPrintTableForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Answers the two-choice dialog with its first or second option.
void Choose(int option) {
    // In these tests Choose(1) comes before the title dialog of a save to the database, and
    // Choose(2) comes before a file name is taken. A failing QVERIFY returns only from the
    // handler, but the test is still marked failed.
    TModalSeam::QueueHandler([option](QDialog& dialog) {
        auto* choice = qobject_cast<TSelectOptionForm*>(&dialog);
        QVERIFY(choice);
        choice->SetSelected(option);
        choice->accept();
    });
}

// Names the title in the title dialog.
void Title(const QString& title) {
    TModalSeam::QueueHandler([title](QDialog& dialog) {
        auto* form = qobject_cast<TSavePrintTableForm*>(&dialog);
        QVERIFY(form);
        form->TitleEdit()->setText(title);
        form->accept();
    });
}

// A file that cannot be opened yields an empty array, which the TReportStream::Load comparisons
// then see.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestDesigner : public QObject {
    Q_OBJECT

private slots:
    // Designers made here read the start file when constructed, so it is cleared before any test
    // runs and again in cleanup after startedWithAFile sets it.
    void initTestCase() { TCreportForm::SetStartFile({}); }
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
    }
    void cleanup() {
        TCreportForm::SetStartFile({});
        m_db.reset();
        TFileDialogs::Clear();
        // The pending count is read before Clear. A handler left unused therefore fails the test
        // that queued it, not a later one.
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // Saving to the database twice while the designer stays open keeps one
    // register row, with the second title, and one content.
    void saveAsTwiceKeepsOneRow_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("template folder") << true;
        QTest::newRow("content table") << false;
    }
    void saveAsTwiceKeepsOneRow() {
        QFETCH(bool, folder);
        QTemporaryDir templates;
        TRecordingPresenter messages;
        TCreportForm designer;
        designer.Register.Key = QStringLiteral("ArchiveForm");
        designer.Register.Kind = QStringLiteral("M");
        if (folder) {
            // The folder case keeps the content as a file named by the print id. The table case
            // keeps it as a row in the content table.
            designer.Register.Folder = templates.path();
        } else {
            designer.Register.Table = QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE");
        }
        // NewTable opens TfrmNewTable first. Setting 3 by 3 here makes the line count checkable.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* table = qobject_cast<TfrmNewTable*>(&dialog);
            QVERIFY(table);
            table->LinesBox()->setValue(3);
            table->ColumnsBox()->setValue(3);
            table->accept();
        });
        designer.NewTable();
        QCOMPARE(designer.Control()->Page().LineCount(), 3);
        QVERIFY(designer.Changed());
        Choose(1);
        Title(QStringLiteral("第一个标题"));
        QVERIFY(designer.SaveAs());
        QVERIFY(!designer.Changed());
        const QString id = designer.PrintId();
        // The id is "BX" plus twelve more characters, fourteen in all.
        QVERIFY2(id.startsWith(QStringLiteral("BX")) && id.size() == 14, qPrintable(id));
        // Changing a cell between the saves lets the reloaded content show that the second save
        // rewrote it.
        designer.Control()->Page().Cell(0, 0)->Text = QStringLiteral("档案目录");
        Choose(1);
        Title(QStringLiteral("第二个标题"));
        QVERIFY(designer.SaveAs());
        // The same print id and a register count of one show that the second SaveAs updated the
        // row rather than adding another.
        QCOMPARE(designer.PrintId(), id);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE")).Value(), 1.0);
        QCOMPARE(
            ReadText(QStringLiteral("SELECT PRINT_NAME FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = ?"), {id})
                .Value(),
            QStringLiteral("第二个标题"));
        QByteArray content;
        if (folder) {
            QCOMPARE(QDir(templates.path()).entryList(QDir::Files), QStringList{id});
            content = FileBytes(QDir(templates.path()).filePath(id));
        } else {
            QCOMPARE(
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_ARCHIVE_MASTER_TABLE")).Value(),
                1.0);
            content = ReadRow(QStringLiteral("SELECT PRINT_TABLE FROM SYS_PRINT_ARCHIVE_MASTER_TABLE"))
                          .Value()
                          .toByteArray();
        }
        TReportPage saved;
        QCOMPARE(TReportStream::Load(content, saved), TReportStream::TError::None);
        QCOMPARE(saved.Cell(0, 0)->Text, QStringLiteral("档案目录"));
        // A cancelled title keeps nothing new and says so.
        Choose(1);
        // A rejected title dialog makes SaveAs return false and show the "not saved" message.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        QVERIFY(!designer.SaveAs());
        QCOMPARE(messages.LastText(), QStringLiteral("报表模板没有保存到数据库里"));
        // Another template of the key may not take the same title: the
        // chooser finds templates by their titles.
        TCreportForm second;
        // Sharing Key, Folder and Table puts the second designer on the same register, so a title
        // clash is detected across designers.
        second.Register.Key = designer.Register.Key;
        second.Register.Folder = designer.Register.Folder;
        second.Register.Table = designer.Register.Table;
        // Accepting the new-table dialog unchanged gives the default table, which
        // failedWritesKeepNothing shows to have ten lines.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        second.NewTable();
        QVERIFY(!second.SaveToDatabase(QStringLiteral("第二个标题")));
        QCOMPARE(messages.LastText(), TTemplateRegister::TitleTakenMessage(QStringLiteral("第二个标题")));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE")).Value(), 1.0);
        // The page opens again from the register.
        TCreportForm again;
        again.Register.Key = designer.Register.Key;
        again.Register.Folder = designer.Register.Folder;
        again.Register.Table = designer.Register.Table;
        QVERIFY(again.OpenRegister(id, QStringLiteral("第二个标题")));
        QCOMPARE(again.Control()->Page().Cell(0, 0)->Text, QStringLiteral("档案目录"));
        QVERIFY(again.windowTitle().contains(QStringLiteral("第二个标题")));
        // The title dialog itself refuses it and stays open for another.
        Choose(1);
        bool stayed = false;
        // This handler accepts twice. The taken title must leave the form visible with the
        // title-taken message. The new title then closes it, and the register grows to two rows.
        TModalSeam::QueueHandler([&stayed, &messages](QDialog& dialog) {
            auto* form = qobject_cast<TSavePrintTableForm*>(&dialog);
            form->TitleEdit()->setText(QStringLiteral("第二个标题"));
            form->accept();
            stayed = form->isVisible() && messages.LastText() == TTemplateRegister::TitleTakenMessage(
                                                                     QStringLiteral("第二个标题"));
            form->TitleEdit()->setText(QStringLiteral("第三个标题"));
            form->accept();
        });
        QVERIFY(second.SaveAs());
        QVERIFY(stayed);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE")).Value(), 2.0);
    }

    // A content that cannot be written takes the register row back with it:
    // a missing content table, a vanished template folder. The page and its
    // changed flag stay as they were.
    void failedWritesKeepNothing_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("no content table")
            << QString() << QStringLiteral("NO_SUCH_TABLE") << QStringLiteral("报表模板保存过程发生错误");
        QTest::newRow("vanished folder") << QStringLiteral("/nonexistent/templates") << QString()
                                         << QStringLiteral("报表模版文件:/nonexistent/templates/");
    }
    void failedWritesKeepNothing() {
        QFETCH(QString, folder);
        QFETCH(QString, table);
        QFETCH(QString, message);
        TRecordingPresenter messages;
        TCreportForm designer;
        designer.Register.Key = QStringLiteral("ArchiveForm");
        // "No content table" leaves the folder empty and names a table that does not exist.
        // "Vanished folder" names a path that is missing, and its message begins with that path.
        designer.Register.Folder = folder;
        designer.Register.Table = table;
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        designer.NewTable();
        QVERIFY(!designer.SaveToDatabase(QStringLiteral("目录")));
        QVERIFY2(messages.LastText().startsWith(message), qPrintable(messages.LastText()));
        // No register row remains, the page keeps its ten lines and its changed flag, and no print
        // id is given.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE")).Value(), 0.0);
        QVERIFY(designer.Changed());
        QCOMPARE(designer.Control()->Page().LineCount(), 10);
        QVERIFY(designer.PrintId().isEmpty());
    }

    // Closing the page asks one question only; closing the window asks to
    // save, and stays open when the save did not happen.
    void closingPageAndWindow() {
        TRecordingPresenter messages;
        TCreportForm designer;
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        // Adding a line after the current cell marks the page changed before ClosePage asks its
        // single question.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        designer.NewTable();
        designer.Control()->Editor().Select(designer.Control()->Page().Cell(0, 0));
        QVERIFY(designer.Control()->Editor().AddLine().done);
        messages.QueueAnswer(true);
        QVERIFY(designer.ClosePage());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("确实要关闭报表吗？")});
        // After closing, the page is empty and unchanged, the window title shows the no-report
        // mark, and no cell is current.
        QCOMPARE(designer.Control()->Page().LineCount(), 0);
        QVERIFY(!designer.Changed());
        QVERIFY(designer.windowTitle().contains(QStringLiteral("[无报表]")));
        QCOMPARE(designer.Control()->Editor().Current(), nullptr);
        // A changed page: "是" with a save dialog cancelled keeps the window.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        designer.NewTable();
        messages.Clear();
        // "Yes", then the file option, then an empty file name stands for a cancelled file dialog,
        // so close() leaves the window visible.
        messages.QueueChoice(TAnswer::Yes);
        Choose(2);
        TFileDialogs::SetNextFileName(QString());
        designer.close();
        QVERIFY(designer.isVisible());
        QCOMPARE(messages.Texts().value(0),
                 QStringLiteral("保存报表按“是”，不保存报表按“否”，取消本次操作按“取消”"));
        // "Cancel" needs no further dialog handlers, and the window stays open.
        messages.QueueChoice(TAnswer::Cancel);
        designer.close();
        QVERIFY(designer.isVisible());
        // "是" with a file: saved, then closed.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("目录.Rep"));
        // With a real path the save succeeds, so the same close() hides the window. The written
        // file holds the ten-line default table.
        messages.QueueChoice(TAnswer::Yes);
        Choose(2);
        TFileDialogs::SetNextFileName(path);
        designer.close();
        QVERIFY(!designer.isVisible());
        TReportPage saved;
        QCOMPARE(TReportStream::Load(FileBytes(path), saved), TReportStream::TError::None);
        QCOMPARE(saved.LineCount(), 10);
    }

    // A click on a page shown at 80 % only restores 100 %; a double click
    // opens the cell's text for typing, one undo step per edit.
    void clicksOnThePage() {
        TCreportForm designer;
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        designer.NewTable();
        TReportControl* control = designer.Control();
        control->SetZoom(80);
        // The center is in page coordinates. At zoom 80 the screen point is scaled by 80/100, so a
        // center at (150, 50) is clicked at (120, 40).
        const QPoint cell = control->Page().Cell(1, 1)->CellRect.ToRect().center();
        QTest::mouseClick(control, Qt::LeftButton, {}, cell * 80 / 100);
        // The first click only restores 100 % and selects nothing. The second click, at full size,
        // hits cell (1,1).
        QCOMPARE(control->Zoom(), 100);
        QVERIFY(control->Editor().Selection().empty());
        QTest::mouseClick(control, Qt::LeftButton, {}, cell);
        QCOMPARE(control->Editor().Current(), control->Page().Cell(1, 1));
        QTest::mouseDClick(control, Qt::LeftButton, {}, cell);
        QVERIFY(control->IsEditing());
        QTest::keyClicks(control->InPlaceEditor(), QStringLiteral("ABC"));
        QCOMPARE(control->Page().Cell(1, 1)->Text, QStringLiteral("ABC"));
        // Clicking another cell ends typing. A single Undo then clears all of "ABC", so the whole
        // typing counts as one step.
        QTest::mouseClick(control, Qt::LeftButton, {},
                          control->Page().Cell(2, 2)->CellRect.ToRect().center());
        QVERIFY(!control->IsEditing());
        designer.Undo();
        QCOMPARE(control->Page().Cell(1, 1)->Text, QString());
        designer.Redo();
        QCOMPARE(control->Page().Cell(1, 1)->Text, QStringLiteral("ABC"));
        // Keys: arrows move the current cell, Delete empties, Return types.
        control->Editor().ClearSelection();
        control->Editor().Select(control->Page().Cell(1, 1));
        control->setFocus();
        // Plain arrows move the current cell. Shift with an arrow extends the selection, and Up
        // brings the current cell back to (1,1).
        QTest::keyClick(control, Qt::Key_Right);
        QCOMPARE(control->Editor().Current(), control->Page().Cell(1, 2));
        QTest::keyClick(control, Qt::Key_Left);
        QTest::keyClick(control, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(control->Editor().Selection().size(), size_t(2));
        QTest::keyClick(control, Qt::Key_Up);
        QCOMPARE(control->Editor().Current(), control->Page().Cell(1, 1));
        // Delete empties the current cell as an undoable step.
        QTest::keyClick(control, Qt::Key_Delete);
        QCOMPARE(control->Page().Cell(1, 1)->Text, QString());
        designer.Undo();
        QCOMPARE(control->Page().Cell(1, 1)->Text, QStringLiteral("ABC"));
        control->Editor().ClearSelection();
        control->Editor().Select(control->Page().Cell(1, 1));
        // Shift+Right and then Shift+Down select the 2 by 2 block starting at (1,1).
        QTest::keyClick(control, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(control, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(control->Editor().Selection().size(), size_t(4));  // the rectangle
        QTest::keyClick(control, Qt::Key_Left);
        QTest::keyClick(control, Qt::Key_Up);
        QCOMPARE(control->Editor().Current(), control->Page().Cell(1, 1));
        // Typing started by Return and ended by Esc is one step at once.
        QTest::keyClick(control, Qt::Key_Return);
        QVERIFY(control->IsEditing());
        QTest::keyClicks(control->InPlaceEditor(), QStringLiteral("D"));
        QTest::keyClick(control->InPlaceEditor(), Qt::Key_Escape);
        QVERIFY(!control->IsEditing());
        // The undo is triggered through the window's EditUndo action. Its being enabled shows that
        // the Return–Esc edit left a step to undo.
        auto* undo = designer.findChild<QAction*>(QStringLiteral("EditUndo"));
        QVERIFY(undo && undo->isEnabled());
        undo->trigger();
        QCOMPARE(control->Page().Cell(1, 1)->Text, QStringLiteral("ABC"));
        // Text beyond what a template holds is not taken.
        TRecordingPresenter messages;
        control->EditCell(control->Page().Cell(1, 1));
        // 1600 copies of one character exceed what a template cell may hold. The editor shows
        // TooLongMessage and the cell keeps "ABC".
        control->InPlaceEditor()->setPlainText(QString(1600, QChar(0x6587)));
        QCOMPARE(messages.LastText(), TReportEditor::TooLongMessage());
        QCOMPARE(control->Page().Cell(1, 1)->Text, QStringLiteral("ABC"));
        control->CommitEditing();
        // Fields from the panel go into the selected cells.
        designer.Fields = {
            {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号"), QStringLiteral("M"), true, true}};
        designer.hide();
        designer.show();
        auto* master = designer.findChild<QListWidget*>(QStringLiteral("MasterListBox"));
        auto* add = designer.findChild<QPushButton*>(QStringLiteral("AddMasterButton"));
        auto* addDetail = designer.findChild<QPushButton*>(QStringLiteral("AddDetailButton"));
        QVERIFY(master && add && addDetail);
        QCOMPARE(master->count(), 1);
        // Clicking with no field chosen and clicking with no cell selected each show their own
        // message. Only with both does the field go into each selected cell, wrapped in braces.
        add->click();
        QCOMPARE(messages.LastText(), QStringLiteral("没有选择数据字段"));
        master->setCurrentRow(0);
        control->Editor().ClearSelection();
        add->click();
        QCOMPARE(messages.LastText(), QStringLiteral("请先选择单元格"));
        control->Editor().Select(control->Page().Cell(2, 0));
        control->Editor().Select(control->Page().Cell(2, 1));
        add->click();
        QCOMPARE(control->Page().Cell(2, 0)->Text, QStringLiteral("{档案编号}"));
        QCOMPARE(control->Page().Cell(2, 1)->Text, QStringLiteral("{档案编号}"));
        QCOMPARE(control->Editor().Selection().size(), size_t(2));
        designer.findChild<QListWidget*>(QStringLiteral("DetailListBox"))->setCurrentRow(0);
        // As the compared texts show, a detail field is written in square brackets and a variable
        // from PlaceVariable in angle brackets.
        addDetail->click();
        QCOMPARE(control->Page().Cell(2, 1)->Text, QStringLiteral("[档案编号]"));
        designer.PlaceVariable(QStringLiteral("PageNum/"));
        QCOMPARE(control->Page().Cell(2, 0)->Text, QStringLiteral("<PageNum/>"));
    }

    // The designer previews the page being drawn over the caller's rows,
    // its panel captions standing for their fields.
    void previewFillsTheRows() {
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME) VALUES (?, '001', ?, ?)"),
                {QStringLiteral("A%1").arg(i), QStringLiteral("WS-%1").arg(i),
                 QStringLiteral("卷%1").arg(i)}));
        }
        // Setting DataSets under "M", the same key as the third item of each field, is how the
        // designer finds the rows for the preview.
        TQDQuery list;
        list.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
        QVERIFY(list.Open());
        TCreportForm designer;
        designer.Fields = {
            {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号"), QStringLiteral("M"), true, true},
            {QStringLiteral("ARCHIVE_NAME"), QStringLiteral("档案名称"), QStringLiteral("M"), true, true}};
        designer.Query = &list;
        designer.DataSets = {{QStringLiteral("M"), &list}};
        // The new table has two lines: a title line and, from the next step, a line holding the
        // detail field.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            qobject_cast<TfrmNewTable*>(&dialog)->LinesBox()->setValue(2);
            dialog.accept();
        });
        designer.NewTable();
        TReportEditor& editor = designer.Control()->Editor();
        designer.Control()->Page().Cell(0, 0)->Text = QStringLiteral("目录");
        editor.Select(designer.Control()->Page().Cell(1, 0));
        QVERIFY(editor.SetTexts(QStringLiteral("[档案编号]"), TReportFont::Default()).done);
        QStringList seen;
        // The handler records the preview's status text and the first cell of each line on its
        // first page, then closes the preview.
        TModalSeam::QueueHandler([&seen](QDialog& dialog) {
            auto* preview = qobject_cast<TPreviewForm*>(&dialog);
            QVERIFY(preview);
            seen << preview->StatusText();
            TReportPage page;
            QCOMPARE(TReportStream::Load(preview->Pages().value(0), page), TReportStream::TError::None);
            for (int l = 0; l < page.LineCount(); ++l) {
                seen << page.Cell(l, 0)->Text;
            }
            dialog.reject();
        });
        designer.Preview();
        // A single page with the title line once and the detail line repeated for each of the
        // three rows, filled with their ARCHIVE_IDs.
        QCOMPARE(seen, (QStringList{QStringLiteral("第1／1页"), QStringLiteral("目录"),
                                    QStringLiteral("WS-1"), QStringLiteral("WS-2"), QStringLiteral("WS-3")}));
    }

    // The designer's page settings: a paper of the user's own size, margins,
    // a cancel that changes nothing, and one undo step for the change.
    void pageSettingsOfTheDesigner() {
        TCreportForm designer;
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        designer.NewTable();
        TReportPage& page = designer.Control()->Page();
        const QByteArray before = TReportStream::Save(page);
        // The margin form opens with a left margin of 20. On 100 mm of paper, margins of 60 and 60
        // leave no room, so the first accept is refused with a message. Margins of 10 and 10 are
        // then accepted.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* form = qobject_cast<TMarginkForm*>(&dialog);
            QVERIFY(form);
            QCOMPARE(form->MarginEdit(0)->text(), QStringLiteral("20"));
            form->UseOwnPaper(100, 100);
            form->MarginEdit(0)->setText(QStringLiteral("60"));
            form->MarginEdit(2)->setText(QStringLiteral("60"));
            TRecordingPresenter messages;
            form->accept();  // no room left between them on 100 mm
            QCOMPARE(messages.LastText(), QStringLiteral("左边距和右边距之和必须小于纸张宽度"));
            form->MarginEdit(0)->setText(QStringLiteral("10"));
            form->MarginEdit(2)->setText(QStringLiteral("10"));
            form->accept();
        });
        designer.PageSettings();
        QCOMPARE(QSize(page.PageWidth, page.PageHeight), QSize(361, 349));
        QCOMPARE(page.PaperSize, 256);
        QCOMPARE(page.LeftMarginMm, 10);
        // The table was wider than the new room: it is narrowed to it.
        const TReportLine* line = page.Line(0);
        const TReportCell* last = line->Cell(line->CellCount() - 1);
        QVERIFY(last->Left + last->Width <= page.PageWidth - page.RightMargin);
        // A rejected dialog keeps the page as it was, even after the paper was changed inside it.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            qobject_cast<TMarginkForm*>(&dialog)->UseOwnPaper(300, 300);
            dialog.reject();
        });
        designer.PageSettings();
        QCOMPARE(page.PageWidth, 361);
        // One Undo returns the exact bytes saved before the settings change, so the accepted
        // change was a single step and the rejected one added none.
        designer.Undo();
        QCOMPARE(TReportStream::Save(page), before);
    }

    // The file the program was started with: opened each time a designer
    // is made; a damaged one gives the stream's message and an empty page.
    void startedWithAFile() {
        QTemporaryDir folder;
        TReportPage page;
        page.NewTable(2, 2);
        page.Cell(0, 0)->Text = QStringLiteral("自由模板");
        const QString good = folder.filePath(QStringLiteral("自由.Rep"));
        {
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(TReportStream::Save(page));
        }
        // The start file is set statically and read by each designer when it is made. The designer
        // opens as FreeFile with the file's base name as its title.
        TCreportForm::SetStartFile(good);
        TCreportForm designer;
        QCOMPARE(designer.Kind(), TCreportForm::TKind::FreeFile);
        QCOMPARE(designer.Control()->Page().Cell(0, 0)->Text, QStringLiteral("自由模板"));
        QCOMPARE(designer.Title(), QStringLiteral("自由"));
        const QString damaged = folder.filePath(QStringLiteral("坏.Rep"));
        {
            QFile file(damaged);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a template");
        }
        // A damaged file shows the stream's format message and leaves the designer of no kind with
        // an empty page.
        TCreportForm::SetStartFile(damaged);
        TRecordingPresenter messages;
        TCreportForm other;
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("格式不正确")});
        QCOMPARE(other.Kind(), TCreportForm::TKind::None);
        QCOMPARE(other.Control()->Page().LineCount(), 0);
    }

    // The chooser's 新增报表 and 修改报表: their refusals, and the list read
    // again after the designer closed.
    void chooserOpensTheDesigner() {
        QTemporaryDir folder;
        TRecordingPresenter messages;
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.Templates.Folder = folder.path();
        chooser.Templates.SingleFields = {
            {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号"), QStringLiteral("M"), true, true}};
        chooser.show();
        // With no templates registered, changing a template is refused with a message.
        chooser.ChangeButton()->click();
        QCOMPARE(messages.LastText(), QStringLiteral("没有报表模版记录,不能修改报表模版"));
        // The designer runs as a modal dialog, so its handler queues the new-table handler itself,
        // ahead of NewTable. Once the designer closes, the chooser's list shows the new title.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* designer = qobject_cast<TCreportForm*>(&dialog);
            QVERIFY(designer);
            QCOMPARE(designer->Register.Kind, QStringLiteral("M"));
            TModalSeam::QueueHandler([](QDialog& table) { table.accept(); });
            designer->NewTable();
            Choose(1);
            Title(QStringLiteral("新目录"));
            QVERIFY(designer->SaveAs());
            dialog.reject();
        });
        chooser.AddButton()->click();
        QCOMPARE(chooser.Titles(), QStringList{QStringLiteral("新目录")});
        // 修改报表 opens the chosen template.
        QString opened;
        // The title and line count of the opened designer show that the saved template was loaded.
        TModalSeam::QueueHandler([&opened](QDialog& dialog) {
            auto* designer = qobject_cast<TCreportForm*>(&dialog);
            opened = designer->Title() + QString::number(designer->Control()->Page().LineCount());
            dialog.reject();
        });
        chooser.ChangeButton()->click();
        QCOMPARE(opened, QStringLiteral("新目录10"));
        // Seven more rows plus the one saved make eight for the key. A re-read list then refuses a
        // further new template.
        for (int i = 0; i < 7; ++i) {
            QVERIFY(
                Execute(QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_ID, PRINT_NAME, "
                                       "PRINT_TYPE) VALUES ('ArchiveForm', ?, ?, 'M')"),
                        {QStringLiteral("X%1").arg(i), QStringLiteral("模板%1").arg(i)}));
        }
        chooser.ReadTemplates();
        chooser.AddButton()->click();
        QCOMPARE(messages.LastText(), QStringLiteral("不能超过8个报表"));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
