/*
 * Tests the print-template chooser TSelectPrintTableForm and the report code behind it. Covered
 * are template registration in SYS_PRINT_NAME_TABLE, templates kept as files in a folder or as
 * rows in a table, previews, master-detail forming, paging keys, the paper and margin dialogs, the
 * list-report preview and its export, and a long print to PDF while the window keeps working.
 * Modal dialogs are driven through TModalSeam: a test queues a handler before the click that opens
 * the dialog, and cleanup asserts that every queued handler was used. Each test starts from a
 * fresh database holding 30 archive rows, A000 to A029, and an opened list over them.
 */
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/SheetReader.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/SelectOptionForm.h"
#include "framework/Shell.h"
#include "reports/DefaultTemplates.h"
#include "reports/ListReport.h"
#include "reports/QueryDataSet.h"
#include "reports/ReportModel.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"
#include "reports/ui/PageSetupForms.h"
#include "reports/ui/PrevForm.h"
#include "reports/ui/PreviewForm.h"
#include "reports/ui/SelectPrintTableForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Registers a template title under a key; type is the kind the chooser sorts by. A QVERIFY inside
// a void helper returns only from the helper, so a failed insert is reported but the calling test
// carries on.
void Register(const QString& key, const QString& id, const QString& name, const QString& type) {
    QVERIFY(Execute(
        QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_ID, PRINT_NAME, PRINT_TYPE) "
                       "VALUES (?, ?, ?, ?)"),
        {key, id, name, type}));
}

// The texts of every line of the previewed pages, cell by cell.
QStringList PreviewTexts(TSelectPrintTableForm& chooser) {
    // Queues a handler for the preview the click opens. The handler records the status line and
    // rejects the dialog so the modal call returns, and because it runs inside click, texts is
    // filled by the time it is returned. If no preview opens, the handler stays queued and
    // cleanup's PendingHandlers check fails.
    QStringList texts;
    TModalSeam::QueueHandler([&texts](QDialog& dialog) {
        auto* preview = qobject_cast<TPreviewForm*>(&dialog);
        QVERIFY(preview);
        texts << preview->StatusText();
        dialog.reject();
    });
    chooser.PreviewButton()->click();
    return texts;
}

}  // namespace

class TestPrintChooser : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        QDGlobal::CurrentCompanyName = QStringLiteral("测试档案室");
        // Ids are zero-padded to three digits, so ORDER BY ARCHIVE_RECORD_ID keeps insertion
        // order. Row i has code WS-i and name 卷i; for example, MoveTo(5) lands on A005 with WS-5.
        for (int i = 0; i < 30; ++i) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME) VALUES (?, '001', ?, ?)"),
                {QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("WS-%1").arg(i),
                 QStringLiteral("卷%1").arg(i)}));
        }
        m_list = std::make_unique<TQDQuery>();
        m_list->SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
        m_list->SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
        QVERIFY(m_list->Open());
    }
    void cleanup() {
        m_list.reset();
        m_db.reset();
        // A handler left over means a dialog the test expected never opened.
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    // Eight titles at most, in kind order; the first chosen.
    void titlesOfTheKey() {
        // Nine ArchiveForm titles, the first of kind MD and the others M, plus one under another
        // key that must not appear.
        for (int i = 0; i < 9; ++i) {
            Register(QStringLiteral("ArchiveForm"), QStringLiteral("ID%1").arg(i),
                     QStringLiteral("报表%1").arg(i), i == 0 ? QStringLiteral("MD") : QStringLiteral("M"));
        }
        Register(QStringLiteral("Other"), QStringLiteral("X"), QStringLiteral("别的"), QStringLiteral("M"));
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.show();
        // The kind "MD" sorts after "M": the ninth, not shown, is the one of that kind.
        QCOMPARE(chooser.Titles().size(), 8);
        QVERIFY(!chooser.Titles().contains(QStringLiteral("报表0")));
        QVERIFY(!chooser.Titles().contains(QStringLiteral("别的")));
        // On show, the first title of the shown list is selected.
        QCOMPARE(chooser.SelectedTitle(), chooser.Titles().first());
    }

    // Previewing through the delivered catalogue: the organisation's name,
    // the pages, and the list left on its row.
    void previewFromTheTemplateFolder() {
        QTemporaryDir folder;
        // The test treats an empty result as the delivered templates having been written into the
        // folder.
        QVERIFY(TDefaultTemplates::WriteMissing(folder.path()).isEmpty());
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("200700000007"), QStringLiteral("档案资料"),
                 QStringLiteral("M"));
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.Templates.Folder = folder.path();
        chooser.Query = m_list.get();
        // The dataset is bound under the same name, M, as the registered kind.
        chooser.DataSets = {{QStringLiteral("M"), m_list.get()}};
        chooser.show();
        // Moves to row 17 before previewing, so the later RecNo check shows that forming the
        // report leaves the list's position alone.
        QVERIFY(m_list->MoveTo(17));
        TRecordingPresenter messages;
        QCOMPARE(PreviewTexts(chooser), QStringList{QStringLiteral("第1／1页")});
        QCOMPARE(messages.Texts(), QStringList());
        QCOMPARE(m_list->RecNo(), 17);
        // The file gone: its path and the reason.
        QVERIFY(QFile::remove(QDir(folder.path()).filePath(QStringLiteral("200700000007"))));
        // No handler is queued: the missing file must be reported by message without opening a
        // preview.
        chooser.PreviewButton()->click();
        QCOMPARE(messages.LastText(), QStringLiteral("报表模版文件:") +
                                          QDir(folder.path()).filePath(QStringLiteral("200700000007")) +
                                          QStringLiteral("\n没有找到报表模版文件"));
    }

    // The delivered templates where the edition keeps them: files beside
    // the database file, and on the server rows of the template table with
    // nothing written into any workstation's folder; a window with a table
    // of its own keeps it on both.
    void deliveredTemplatesWhereTheEditionKeepsThem() {
        QTemporaryDir folder;
        // The second argument is a window's own table, empty here, so the location is chosen by
        // edition and database alone.
        const TPrintTemplates kept =
            TPrintTemplates::Kept(QStringLiteral("ArchiveForm"), {}, MainEdition(), folder.path());
        if (TTestDatabase::OnServer()) {
            QCOMPARE(kept.Folder, QString());
            QCOMPARE(kept.Table, TDefaultTemplates::SharedTable);
            // Called twice: the row count afterwards equals the number of delivered entries, not
            // twice that, so storing again adds nothing.
            QVERIFY(TDefaultTemplates::StoreMissing());
            QVERIFY(TDefaultTemplates::StoreMissing());
            QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_DATA_TABLE")).Value(),
                     static_cast<double>(TDefaultTemplates::Entries().size()));
        } else {
            QCOMPARE(kept.Folder, folder.path());
            QVERIFY(TDefaultTemplates::WriteMissing(folder.path()).isEmpty());
        }
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("200700000007"), QStringLiteral("档案资料"),
                 QStringLiteral("M"));
        TSelectPrintTableForm chooser;
        chooser.Templates = kept;
        chooser.Query = m_list.get();
        chooser.DataSets = {{QStringLiteral("M"), m_list.get()}};
        chooser.show();
        TRecordingPresenter messages;
        QCOMPARE(PreviewTexts(chooser), QStringList{QStringLiteral("第1／1页")});
        QCOMPARE(messages.Texts(), QStringList());
        // On the server nothing may be written into the folder; locally it holds the delivered
        // files.
        QCOMPARE(QDir(folder.path()).isEmpty(), TTestDatabase::OnServer());
        // A window with its own table, here the intake's, gets no folder and keeps that table in
        // both branches.
        const TPrintTemplates own = TPrintTemplates::Kept(
            TDefaultTemplates::IntakeKey, TDefaultTemplates::IntakeTable, MainEdition(), folder.path());
        QCOMPARE(own.Folder, QString());
        QCOMPARE(own.Table, TDefaultTemplates::IntakeTable);
    }

    // What an earlier program kept in the workstation's folder for a server
    // is taken into the template table once, the intake's own excepted; a
    // template the table has already is left as it is.
    void templatesOfTheFolderAreTakenIn() {
        QTemporaryDir folder;
        // QVERIFY inside the lambda returns only from the lambda.
        const auto write = [&folder](const char* id, const QByteArray& content) {
            QFile file(QDir(folder.path()).filePath(QLatin1String(id)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("BX1"), QStringLiteral("自己的"),
                 QStringLiteral("M"));
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("BX2"), QStringLiteral("已在表里"),
                 QStringLiteral("M"));
        Register(TDefaultTemplates::IntakeKey, QStringLiteral("IX1"), QStringLiteral("临时"),
                 QStringLiteral("M"));
        // BX1 exists only in the folder. BX2 is in both with different content, and IX1 belongs to
        // the intake key, which is excepted.
        write("BX1", "designed here");
        write("BX2", "older copy");
        write("IX1", "intake");
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_PRINT_DATA_TABLE (PRINT_ID, PRINT_TABLE) VALUES (?, ?)"),
                    {QStringLiteral("BX2"), QByteArray("kept in the table")}));
        // Run twice, and both runs return an empty list; the count below shows the second run
        // added no rows.
        QCOMPARE(TDefaultTemplates::TakeInFromFolder(folder.path()), QStringList());
        QCOMPARE(TDefaultTemplates::TakeInFromFolder(folder.path()), QStringList());
        const auto content = [](const char* id) {
            return ReadRow(QStringLiteral("SELECT PRINT_TABLE FROM SYS_PRINT_DATA_TABLE WHERE PRINT_ID = ?"),
                           {QLatin1String(id)})
                .Value()
                .toByteArray();
        };
        // BX1 is taken from the folder, and BX2 keeps the table's content over the older file.
        QCOMPARE(content("BX1"), QByteArray("designed here"));
        QCOMPARE(content("BX2"), QByteArray("kept in the table"));
        // IX1 has no row, which reads back as empty content. Together with the count of 2, this
        // shows only BX1 and BX2 are in the table.
        QCOMPARE(content("IX1"), QByteArray());
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_DATA_TABLE")).Value(), 2.0);
    }

    // A template kept in a table, and one whose content is missing there.
    void previewFromATemplateTable() {
        Register(QStringLiteral("IntoArchiveForm"), QStringLiteral("BX1"), QStringLiteral("临时档案"),
                 QStringLiteral("M"));
        Register(QStringLiteral("IntoArchiveForm"), QStringLiteral("BX2"), QStringLiteral("缺内容"),
                 QStringLiteral("M"));
        // Builds a two-row template in memory, with a placeholder cell and a cell bound to the
        // code, and stores it as BX1's content; BX2 gets no content row.
        TReportPage page;
        page.NewTable(2, 2);
        page.Cell(0, 0)->Text = QStringLiteral("<单位名称>");
        page.Cell(1, 0)->Text = QStringLiteral("[档案编号]");
        page.Layout();
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO SYS_PRINT_ARCHIVE_MASTER_TABLE (PRINT_ID, PRINT_TABLE) VALUES "
                           "('BX1', ?)"),
            {TReportStream::Save(page)}));
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("IntoArchiveForm");
        chooser.Templates.Table = QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE");
        chooser.Templates.SingleFields = {
            {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号"), QStringLiteral("M"), true, true}};
        chooser.Query = m_list.get();
        chooser.DataSets = {{QStringLiteral("M"), m_list.get()}};
        chooser.show();
        TRecordingPresenter messages;
        // 30 rows of about 20 pixels do not fit one page with the header.
        const QStringList status = PreviewTexts(chooser);
        QCOMPARE(status.size(), 1);
        // Only the start is checked, because the page count depends on row height.
        QVERIFY2(status[0].startsWith(QStringLiteral("第1／")), qPrintable(status[0]));
        // BX2 is chosen by title. Its missing content row is reported by message, and no preview
        // opens.
        QVERIFY(chooser.Select(QStringLiteral("缺内容")));
        chooser.PreviewButton()->click();
        QCOMPARE(messages.LastText(), QStringLiteral("数据库里没有找到报表模版文件"));
    }

    // A master-detail template shows the volume the list is on, with its items.
    void masterDetailShowsTheCurrentVolume() {
        // Three items belong to volume A005, with codes 0001 to 0003, so ORDER BY gives 件1 to 件3.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                               "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) VALUES (?, 'A005', ?, ?)"),
                {QStringLiteral("C%1").arg(i), QStringLiteral("000%1").arg(i + 1),
                 QStringLiteral("件%1").arg(i + 1)}));
        }
        TQDQuery items;
        items.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), false);
        items.SetSql(
            QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'A005' "
                           "ORDER BY DETAIL_ARCHIVE_ID"));
        QVERIFY(items.Open());
        QVERIFY(m_list->MoveTo(5));
        // Each query is wrapped for the runtime; the volume wraps the list, which MoveTo(5) puts
        // on A005.
        TQueryDataSet volume(*m_list), rows(items);
        TReportRunTime runtime;
        // Loads a delivered template straight from TDefaultTemplates; an empty string means it
        // loaded.
        QCOMPARE(runtime.LoadTemplate(
                     TReportStream::Save(*TDefaultTemplates::Make(QStringLiteral("200700000009")))),
                 QString());
        // The volume is bound to M and its items to D, and the items are also the default dataset.
        runtime.SetDataSet(QStringLiteral("M"), &volume);
        runtime.SetDataSet(QStringLiteral("D"), &rows);
        runtime.SetDefaultDataSet(&rows);
        QVERIFY(runtime.Form().ok);
        QCOMPARE(runtime.Pages().size(), 1);
        TReportPage page;
        QCOMPARE(TReportStream::Load(runtime.Pages()[0], page), TReportStream::TError::None);
        // Cells (2,1) and (2,3) hold the volume's code and name. Item rows start at row 4, and
        // (6,2) is the third item's name.
        QCOMPARE(page.Cell(2, 1)->Text, QStringLiteral("WS-5"));
        QCOMPARE(page.Cell(2, 3)->Text, QStringLiteral("卷5"));
        QCOMPARE(page.Cell(4, 1)->Text, QStringLiteral("0001"));
        QCOMPARE(page.Cell(6, 2)->Text, QStringLiteral("件3"));
        // Forming read the list without moving it off A005.
        QCOMPARE(m_list->RecNo(), 5);
    }

    // Paging keys page even while the page area has the keyboard.
    void previewPagesByKeys() {
        // 120 one-column rows, enough for at least three pages, as checked below.
        TRowsDataSet rows({QStringLiteral("TEXT")},
                          QList<QStringList>(120, QStringList{QStringLiteral("行")}));
        TReportRunTime runtime;
        QVERIFY(TListReport::Form(runtime, QStringLiteral("列表"),
                                  {{QStringLiteral("TEXT"), QStringLiteral("文字"), 0}}, rows,
                                  QStringLiteral("测试档案室"))
                    .ok);
        TPreviewForm preview(runtime.Pages(), runtime.Paper());
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QVERIFY(preview.PageCount() >= 3);
        auto* area = preview.findChild<QScrollArea*>();
        QVERIFY(area);
        // Keys go to the scroll area and its viewport rather than the form, to show that paging
        // works while they have the focus.
        area->setFocus();
        QTest::keyClick(area, Qt::Key_PageDown);
        QCOMPARE(preview.PageIndex(), 1);
        // End jumps to the last index, PageCount-1, and PageUp from there goes back one.
        QTest::keyClick(area->viewport(), Qt::Key_End);
        QCOMPARE(preview.PageIndex(), preview.PageCount() - 1);
        QCOMPARE(preview.StatusText(), TPreviewForm::Status(preview.PageCount(), preview.PageCount()));
        QTest::keyClick(area, Qt::Key_PageUp);
        QCOMPARE(preview.PageIndex(), preview.PageCount() - 2);
    }

    // "导到Excel" is offered with a report name; its file branch writes the
    // listed rows, numbered, as cell records in the container spreadsheet
    // programs open, which the .xls reader of the import reads back.
    void exportToAWorkbookFile() {
        TSelectPrintTableForm plain;
        plain.Templates.Key = QStringLiteral("ArchiveForm");
        plain.show();
        // This chooser has no report name, query or columns, so the export button stays hidden.
        QVERIFY(!plain.ExcelButton()->isVisible());
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.Query = m_list.get();
        chooser.ReportName = QStringLiteral("档案资料");
        chooser.ExportColumns = {{QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号")},
                                 {QStringLiteral("ARCHIVE_NAME"), QStringLiteral("档案名称")}};
        chooser.show();
        QVERIFY(chooser.ExcelButton()->isVisible());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("目录.xls"));
        // The next save dialog is answered with this path, and the queued handler picks option 1
        // in the option form, which is the file branch.
        TFileDialogs::SetNextFileName(file);
        TModalSeam::QueueHandler([](QDialog& choice) {
            qobject_cast<TSelectOptionForm*>(&choice)->SetSelected(1);
            choice.accept();
        });
        TRecordingPresenter messages;
        chooser.ExcelButton()->click();
        QCOMPARE(messages.LastText(), QStringLiteral("数据成功导出到：") + file);
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(file);
        QVERIFY(reader);
        QCOMPARE(reader->ColumnNames(), (QStringList{QStringLiteral("序号"), QStringLiteral("档案编号"),
                                                     QStringLiteral("档案名称")}));
        int rows = 0;
        QStringList cells;
        while (reader->NextRow(cells)) {
            ++rows;
        }
        // All 30 rows from init are exported, not only the current one.
        QCOMPARE(rows, 30);
    }

    // The page image of a paper size and back, and the paper dialog's refusals.
    void paperOfTheUsersOwnSize() {
        // A page image of 758×1037 maps to A4, 210×297 mm, and 100×100 mm maps to 361×349, so the
        // two axes use different scales.
        QCOMPARE(TReportPage::PaperOfPage(758, 1037), QSize(210, 297));
        QCOMPARE(TReportPage::PageOfPaper(100, 100), QSize(361, 349));
        TSetPrintPaperForm form;
        form.SetMillimetres(210, 297);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Enter goes on from box to box.
        form.WidthEdit()->setFocus();
        // Return in the width box moves the focus to height and does not accept the dialog.
        QTest::keyClick(form.WidthEdit(), Qt::Key_Return);
        QVERIFY(form.HeightEdit()->hasFocus());
        QVERIFY(form.isVisible());
        TRecordingPresenter messages;
        // Each case gives the two inputs, the expected message and the box that must get the focus
        // back; a width of one space counts as empty.
        const struct {
            QString width, height, message;
            QLineEdit* focus;
        } cases[] = {
            {QStringLiteral(" "), QStringLiteral("297"), QStringLiteral("必须输入纸张宽度"),
             form.WidthEdit()},
            {QStringLiteral("210"), QString(), QStringLiteral("必须输入纸张高度"), form.HeightEdit()},
            {QStringLiteral("0"), QStringLiteral("297"), QStringLiteral("纸张宽度和高度必须大于0"),
             form.WidthEdit()},
        };
        for (const auto& c : cases) {
            form.WidthEdit()->setText(c.width);
            form.HeightEdit()->setText(c.height);
            // Focus is moved to OK first, so the check below shows the form moves it back to the
            // box at fault and stays open.
            form.OkButton()->setFocus();
            form.OkButton()->click();
            QCOMPARE(messages.LastText(), c.message);
            QVERIFY(c.focus->hasFocus());
            QVERIFY(form.isVisible());
        }
        form.WidthEdit()->setText(QStringLiteral("100"));
        form.HeightEdit()->setText(QStringLiteral("100"));
        form.OkButton()->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Checks both values in one compare: 100*1000+100.
        QCOMPARE(form.WidthMm() * 1000 + form.HeightMm(), 100100);
    }

    // "打印设置" in the preview writes the margins into the template file and
    // forms the report again; margins that leave no room are refused and the
    // file stays; a template kept in the database has no file to set.
    void pageSetupRewritesTheTemplateFile() {
        QTemporaryDir folder;
        QVERIFY(TDefaultTemplates::WriteMissing(folder.path()).isEmpty());
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("200700000007"), QStringLiteral("档案资料"),
                 QStringLiteral("M"));
        // The path the preview must report as TemplateFile and that the margin dialog rewrites.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("200700000007"));
        const auto stored = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = stored();
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.Templates.Folder = folder.path();
        chooser.Query = m_list.get();
        chooser.DataSets = {{QStringLiteral("M"), m_list.get()}};
        chooser.show();
        TRecordingPresenter messages;
        QString status;
        int leftAfter = 0;
        // Outer handler for the preview. Inside it, a second handler is queued for the margin
        // dialog the setup button opens, so the handlers are used in the order the dialogs nest.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* preview = qobject_cast<TPreviewForm*>(&dialog);
            QVERIFY(preview);
            QCOMPARE(preview->TemplateFile, path);
            auto* setup = preview->findChild<QPushButton*>(QStringLiteral("SetupButton"));
            QVERIFY(setup && setup->isVisible());
            // First margins that leave no room: refused, the dialog stays.
            TModalSeam::QueueHandler([&](QDialog& margins) {
                auto* form = qobject_cast<TMarginForm*>(&margins);
                QVERIFY(form);
                // 20 is the left margin stored in the template.
                QCOMPARE(form->MarginEdit(0)->text(), QStringLiteral("20"));
                // Left 150 and right 60 make 210 mm, the full A4 width, so the sum is not less
                // than the paper width and the form refuses.
                form->MarginEdit(0)->setText(QStringLiteral("150"));
                form->MarginEdit(2)->setText(QStringLiteral("60"));
                form->accept();
                QCOMPARE(messages.LastText(), QStringLiteral("左边距和右边距之和必须小于纸张宽度"));
                QVERIFY(form->MarginEdit(0)->hasFocus());
                // The refusal leaves the file unchanged and the dialog open, so accept can be
                // called again with valid margins.
                QCOMPARE(stored(), before);
                form->MarginEdit(0)->setText(QStringLiteral("30"));
                form->MarginEdit(2)->setText(QStringLiteral("10"));
                form->accept();
            });
            preview->ShowPage(1);
            setup->click();
            // Read after setup returns, so it shows the report as formed again with the new
            // margins.
            status = preview->StatusText();
            dialog.reject();
        });
        chooser.PreviewButton()->click();
        QCOMPARE(status, QStringLiteral("第1／1页"));
        TReportPage page;
        QCOMPARE(TReportStream::Load(stored(), page), TReportStream::TError::None);
        QCOMPARE(page.LeftMarginMm, 30);
        // 30 mm becomes 108 page units: with 758 units for 210 mm, 30×758/210 is about 108.3.
        QCOMPARE(page.LeftMargin, 108);
        QCOMPARE(QSize(page.PageWidth, page.PageHeight), QSize(758, 1037));
        QCOMPARE(page.PaperSize, 9);
        // Confirming without a change writes the file all the same.
        QVERIFY(QFile::remove(path));
        {
            // Replaces the file with a bare one-cell page, so any change seen after Edit comes
            // from Edit itself.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            TReportPage old;
            old.NewTable(1, 1);
            QVERIFY(file.write(TReportStream::Save(old)) > 0);
        }
        const QByteArray plain = stored();
        // Accepting the margin dialog without changes still rewrites the file and gives it a paper
        // size.
        TModalSeam::QueueHandler([](QDialog& margins) { margins.accept(); });
        QVERIFY(TMarginForm::Edit(path, nullptr));
        QVERIFY(stored() != plain);
        QCOMPARE(TReportStream::Load(stored(), page), TReportStream::TError::None);
        QCOMPARE(page.PaperSize, 9);
        // No file: the template lies in the database.
        QVERIFY(!TMarginForm::Edit(QString(), nullptr));
        QCOMPARE(messages.LastText(),
                 QStringLiteral("这个报表模版保存在数据库中,没有报表模版文件,不能设置打印纸和边距"));
        // A damaged file is reported and left as it is.
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("damaged");
        }
        QVERIFY(!TMarginForm::Edit(path, nullptr));
        QCOMPARE(messages.LastText(),
                 QStringLiteral("报表模版文件:") + path + QStringLiteral("\n打开报表错误"));
        QCOMPARE(stored(), QByteArray("damaged"));
    }

    // The fixed list reports' preview: its status lines, paging, 1:1, zoom
    // keys, F4, and the export of the caller's rows.
    void listReportPreview() {
        // 120 two-column rows; only TEXT is offered for export, captioned 文字.
        QList<QStringList> lines(120, QStringList{QStringLiteral("行"), QStringLiteral("注")});
        TRowsDataSet rows({QStringLiteral("TEXT"), QStringLiteral("NOTE")}, lines);
        TReportRunTime runtime;
        QVERIFY(TListReport::Form(runtime, QStringLiteral("列表"),
                                  {{QStringLiteral("TEXT"), QStringLiteral("文字"), 300},
                                   {QStringLiteral("NOTE"), QStringLiteral("备注"), 0}},
                                  rows, QStringLiteral("测试档案室"))
                    .ok);
        TPrevForm preview(runtime.Pages(), runtime.Paper());
        // Export stays hidden until OfferExport hands the preview its rows.
        QVERIFY(!preview.ExportButton()->isVisibleTo(&preview));
        preview.OfferExport(QStringLiteral("列表"), {QStringLiteral("TEXT"), QStringLiteral("NOTE")}, lines,
                            {{QStringLiteral("TEXT"), QStringLiteral("文字")}}, true);
        preview.show();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        const int pages = preview.PageCount();
        QVERIFY(pages >= 3);
        // The first status has no space after the comma and the second has one; both are checked
        // exactly as the form writes them.
        QCOMPARE(preview.StatusText(), QStringLiteral("总共%1页,第1页").arg(pages));
        preview.findChild<QPushButton*>(QStringLiteral("NextButton"))->click();
        QCOMPARE(preview.StatusText(), QStringLiteral("总共%1页, 第2页").arg(pages));
        // 1:1 sets 100. Ctrl+Up adds one and each Ctrl+Down takes one away, giving 101 and then
        // 99, and WholePage goes below that.
        preview.findChild<QPushButton*>(QStringLiteral("ActualButton"))->click();
        QCOMPARE(preview.Zoom(), 100);
        QTest::keyClick(&preview, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(preview.Zoom(), 101);
        QTest::keyClick(&preview, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(&preview, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(preview.Zoom(), 99);
        preview.WholePage();
        QVERIFY(preview.Zoom() < 99);
        // The export writes the caller's rows, numbered, and opens the file.
        QString opened;
        // The opener records the path and reports success, so ExportRows returns an empty error.
        TShell::SetOpener([&opened](const QString& file) {
            opened = file;
            return true;
        });
        QVERIFY(preview.ExportButton()->isVisible());
        QCOMPARE(preview.ExportRows(), QString());
        // The opener is restored here because cleanup in this class does not reset it.
        TShell::SetOpener({});
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(opened);
        QVERIFY(reader);
        QCOMPARE(reader->ColumnNames(), (QStringList{QStringLiteral("序号"), QStringLiteral("文字")}));
        QStringList cells;
        int count = 0;
        while (reader->NextRow(cells)) {
            ++count;
            QCOMPARE(cells.value(1), QStringLiteral("行"));
        }
        QCOMPARE(count, 120);
        // The reader is released before the file is removed, so it no longer holds the file open.
        reader.reset();
        QFile::remove(opened);
        // F4 closes the preview.
        QTest::keyClick(&preview, Qt::Key_F4);
        QVERIFY(!preview.isVisible());
    }

    // With no templates registered, preview, print and delete each only show a message. Then two
    // templates are registered and re-read, and the second is deleted after a queued yes.
    void refusalsAndDeletion() {
        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.Query = m_list.get();
        chooser.show();
        TRecordingPresenter messages;
        chooser.PreviewButton()->click();
        chooser.PrintButton()->click();
        chooser.DeleteButton()->click();
        QCOMPARE(messages.Texts(), (QStringList{QStringLiteral("没有报表模版记录,不能预览报表"),
                                                QStringLiteral("没有报表模版记录,不能打印报表"),
                                                QStringLiteral("没有报表模版记录,不能删除报表模版")}));
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("ID1"), QStringLiteral("一"),
                 QStringLiteral("M"));
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("ID2"), QStringLiteral("二"),
                 QStringLiteral("M"));
        chooser.ReadTemplates();
        QVERIFY(chooser.Select(QStringLiteral("二")));
        messages.Clear();
        // The queued answer confirms the delete, which asks before removing the row.
        messages.QueueAnswer(true);
        chooser.DeleteButton()->click();
        QCOMPARE(chooser.Titles(), QStringList{QStringLiteral("一")});
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PRINT_NAME_TABLE WHERE PRINT_ID = 'ID2'"))
                .Value(),
            0.0);
        // The full-page choice is kept at once.
        chooser.FullPageBox()->click();
        // The parameter is written on each click, not when the form closes.
        QVERIFY(IsParameterOn(QStringLiteral("整页打印")));
        chooser.FullPageBox()->click();
        QVERIFY(!IsParameterOn(QStringLiteral("整页打印")));
    }

    // A print of 10,000 rows holds every one of them while the window goes
    // on working: whenever the print lets the window answer, the list moves
    // on in its grid and statements read and write on the program's
    // connection (the server's driver ended a read early when another
    // statement ran beside it).
    void aLongPrintHoldsEveryRowWhileTheWindowWorks() {
        constexpr int Rows = 10000;
        // Clears the 30 rows from init, so the list holds exactly Rows.
        QVERIFY(Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE")));
        // A recursive CTE makes rows 1 to 10000 with ids A100001 onward and codes N100001 onward.
        // All ids have six digits, so sorting by id keeps numeric order.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                           "ARCHIVE_ID, ARCHIVE_NAME) "
                           "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                           "SELECT 'A' || (100000 + I), '001', 'N' || (100000 + I), '卷' || I FROM N")
                .arg(Rows)));
        // Counter row that each timer tick rewrites during the print.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('打印中', '0')")));
        Register(QStringLiteral("ArchiveForm"), QStringLiteral("BX1"), QStringLiteral("目录"),
                 QStringLiteral("M"));
        // One-column template: a placeholder cell and a code cell, stored as BX1's content.
        TReportPage page;
        page.NewTable(2, 1);
        page.Cell(0, 0)->Text = QStringLiteral("<单位名称>");
        page.Cell(1, 0)->Text = QStringLiteral("[档案编号]");
        page.Layout();
        QVERIFY(Execute(
            QStringLiteral(
                "INSERT INTO SYS_PRINT_ARCHIVE_MASTER_TABLE (PRINT_ID, PRINT_TABLE) VALUES ('BX1', ?)"),
            {TReportStream::Save(page)}));

        TQDQuery list;
        list.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID"));
        QVERIFY(list.Open());
        QCOMPARE(list.RecordCount(), Rows);
        // The grid shows the same list the print reads, so moves made during printing go through a
        // visible grid.
        QWidget window;
        TQDDataSource source(&window);
        source.SetDataSet(&list);
        auto* grid = new TQDNDBGrid(&window);
        grid->SetDataSource(&source);
        grid->resize(600, 400);
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int answered = 0;
        QString problem;
        QTimer working;
        // Interval 0 fires whenever the event loop runs, that is, each time the print lets the
        // window answer.
        working.setInterval(0);
        QObject::connect(&working, &QTimer::timeout, [&] {
            ++answered;
            // Jumps around the list with a stride of 389. Row r holds code N(100001+r) and name
            // 卷(r+1); for example, tick 1 goes to row 389, N100390, 卷390.
            const int row = (answered * 389) % Rows;
            if (!list.MoveTo(row) ||
                list.Text(QStringLiteral("ARCHIVE_ID")) != QStringLiteral("N%1").arg(100001 + row)) {
                // Only the last problem is kept, and any problem fails the test.
                problem = QStringLiteral("the list did not move to row %1").arg(row);
            }
            if (ReadText(
                    QStringLiteral("SELECT ARCHIVE_NAME FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = ?"),
                    {QStringLiteral("N%1").arg(100001 + row)})
                        .Value() != QStringLiteral("卷%1").arg(row + 1) ||
                !Execute(QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = ? WHERE NAME_ID = '打印中'"),
                         {QString::number(answered)})) {
                problem = QStringLiteral("a statement beside the print failed");
            }
        });

        TSelectPrintTableForm chooser;
        chooser.Templates.Key = QStringLiteral("ArchiveForm");
        chooser.Templates.Table = QStringLiteral("SYS_PRINT_ARCHIVE_MASTER_TABLE");
        chooser.Templates.SingleFields = {
            {QStringLiteral("ARCHIVE_ID"), QStringLiteral("档案编号"), QStringLiteral("M"), true, true}};
        chooser.Query = &list;
        chooser.DataSets = {{QStringLiteral("M"), &list}};
        chooser.show();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("目录.pdf"));
        TFileDialogs::SetNextFileName(file);
        TRecordingPresenter messages;
        // The timer runs only around the click, which returns when the print is done, so ticks
        // happen only while the print hands control back.
        working.start();
        chooser.PrintButton()->click();
        working.stop();
        // The path comes from SetNextFileName, and the saved notice must be the only message.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("报表已保存到：") + file});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // More than 10 ticks shows the print really let the window work.
        QVERIFY2(answered > 10, qPrintable(QString::number(answered)));
        QCOMPARE(ValueText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = '打印中'")),
                 QString::number(answered));

        QProcess reading;
        // Extracts the PDF's text to standard output and waits up to 120 seconds.
        reading.start(QStringLiteral("pdftotext"),
                      {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
        QVERIFY(reading.waitForFinished(120000));
        const QString text = QString::fromUtf8(reading.readAllStandardOutput());
        QSet<QString> printed;
        // Matches N and then six digits starting with 1, covering N100001 to N110000.
        static const QRegularExpression number(QStringLiteral("N1\\d{5}"));
        for (auto match = number.globalMatch(text); match.hasNext();) {
            printed.insert(match.next().captured());
        }
        QStringList missing;
        for (int i = 1; i <= Rows; ++i) {
            if (!printed.contains(QStringLiteral("N%1").arg(100000 + i))) {
                missing.append(QStringLiteral("N%1").arg(100000 + i));
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) +
                                               QStringLiteral(" missing, first ") + missing.value(0)));
        // Every code is present and the count is equal, so no stray match was counted.
        QCOMPARE(printed.size(), Rows);
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
    std::unique_ptr<TQDQuery> m_list;
};

QTEST_MAIN(TestPrintChooser)
#include "tst_printchooser.moc"
