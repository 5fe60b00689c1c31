/*
 * Qt Test suite that drives the spreadsheet import windows, the column mapping windows and the
 * intake window against a fresh test database for each test. Staged rows live in
 * QD_TARCHIVE_MASTER_TABLE and filed rows in QD_ARCHIVE_MASTER_TABLE, and most tests check one or
 * both through Count and TIntakeKeys. Each modal dialog a window opens is answered by the next
 * handler queued on TModalSeam, so handlers must be queued in the order the windows will open.
 * Message boxes are captured by a TRecordingPresenter, whose queued answers reply to its
 * questions. init seeds a fixed clock, the user, rights and three archive types, and cleanup fails
 * the test if any queued handler was never used.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/dataset/RowRules.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ErrorMsgForm.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "records/EditIntoArchivesForm.h"
#include "records/ImportMapping.h"
#include "records/IntoArchiveForm.h"
#include "records/SelectArchivesDetailExcelFieldForm.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/SelectExcelFieldForm.h"
#include "records/SelectExcelIntoForm.h"
#include "reports/DefaultTemplates.h"
#include "reports/ui/PreviewForm.h"
#include "reports/ui/SelectPrintTableForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// The argument is appended after FROM, so it may carry a WHERE clause as well as a table name. The
// result is a double, which is why the comparisons use 2.0 and 0.0.
double Count(const QString& from) {
    return ReadNumber(QStringLiteral("SELECT COUNT(*) FROM ") + from).Value();
}

// Walks from the root one level per three key characters. For "001001" it first picks the child
// keyed "001", then that node's child keyed "001001". A key shorter than three characters returns
// the root, and a missing level returns nullptr.
QTreeWidgetItem* Node(TQDTreeView& tree, const QString& key) {
    QTreeWidgetItem* node = tree.Root();
    for (int length = 3; node && length <= key.size(); length += 3) {
        // Children are loaded before each level is scanned, so the match is made against the
        // loaded items.
        tree.LoadChildren(node);
        QTreeWidgetItem* next = nullptr;
        // If several children share the prefix, the last one wins.
        for (int i = 0; i < node->childCount(); ++i)
            if (TQDTreeView::KeyOf(node->child(i)) == key.left(length))
                next = node->child(i);
        node = next;
    }
    return node;
}

// The mapping window pairs the sheet's columns with volume columns as a
// user picks them from the two lists.
void MapColumns(const QList<QPair<QString, QString>>& pairs) {
    // The handler runs later, when the import form opens the mapping dialog, so the pairs are
    // captured by value rather than by reference.
    TModalSeam::QueueHandler([pairs](QDialog& dialog) {
        auto* mapping = qobject_cast<TSelectExcelFieldForm*>(&dialog);
        QVERIFY(mapping);
        QCOMPARE(mapping->windowTitle(), QStringLiteral("EXCEL导入字段设置窗口"));
        for (const auto& pair : pairs) {
            mapping->ExcelFields()->setCurrentText(pair.first);
            // The volume column is looked up by its item data, the database column name, not by
            // its displayed text.
            mapping->TableFields()->setCurrentIndex(mapping->TableFields()->findData(pair.second));
            mapping->AddButton()->click();
        }
        // OK is clicked only after every pair has been added, so all of them reach the form.
        mapping->OkButton()->click();
    });
}

// Binds key, type and number to the three placeholders in that order, and every staged row gets
// the same name. A failing QVERIFY here returns from this helper and records the failure.
void Stage(const QString& key, const QString& type, const QString& number) {
    QVERIFY(
        Execute(QStringLiteral("INSERT INTO QD_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME) VALUES (?, ?, ?, '卷')"),
                {key, type, number}));
}

}  // namespace

class TestIntakeWindows : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The clock is fixed so anything derived from the current time repeats from run to run,
        // and StartDateText is set to the same day.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        TIssuedStamps::Reset();
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        // Each test gets its own database, and cleanup drops it.
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        QVERIFY(m_files.isValid());
        QVERIFY(TFieldDefinitions().SeedIfEmpty());
        // The archivist may import, and so file.
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        // Add and browse rights for U1 are written before any window opens. The print test adds
        // print rights separately.
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), 1, 6, AddRight, QStringLiteral("是")));
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), 1, 6, BrowseRight, QStringLiteral("是")));
        // 001 and 002 sit under G001, and 001001 under 001. Imports target 001001, while the tree
        // tests open 001.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, "
                                   "PRIOR_ID, ORDER_ID) VALUES ('001', '文书', 'G001', 1), "
                                   "('001001', '合同', '001', 1), ('002', '科技', 'G001', 2)")));
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        QDGlobal::CurrentUserId.clear();
        TFileDialogs::Clear();
        // The pending count is read before Clear, so the queue is emptied for the next test even
        // when the comparison fails. A leftover handler means a window the test expected never
        // opened.
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // Chosen, previewed, mapped, confirmed: the good rows are staged under the
    // type, the bad one is listed in the message window.
    void importWindowStagesASheet() {
        // OLD1 shares the top category 文书 with 001001 and is deleted by the import. OLD2 under 002
        // must survive.
        Stage(QStringLiteral("OLD1"), QStringLiteral("001"), QStringLiteral("旧"));
        Stage(QStringLiteral("OLD2"), QStringLiteral("002"), QStringLiteral("别的大类"));
        // H-2 has a 200-character title, which the import refuses and lists in the message window,
        // while H-1 and H-3 are staged.
        const QString path =
            Write("list.csv", "档号,题名\nH-1,合同一\nH-2," + QByteArray(200, 'x') + "\nH-3,合同三\n");
        TSelectExcelIntoForm form;
        form.Prepare(QStringLiteral("001001"), QStringLiteral("合同"), nullptr);
        QCOMPARE(form.TypeEdit()->text(), QStringLiteral("文书 合同"));
        TFileDialogs::SetNextFileName(path);
        form.findChild<QToolButton*>(QStringLiteral("FileButton"))->click();
        QCOMPARE(form.FileEdit()->text(), path);
        // The preview and the progress bar both count the three data rows, not the header.
        QCOMPARE(form.Preview()->model()->rowCount(), 3);
        QCOMPARE(form.Preview()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("题名"));
        QCOMPARE(form.Progress()->maximum(), 3);

        TRecordingPresenter messages;
        // Answers yes to the question warning that the category's staged rows will be deleted.
        messages.QueueAnswer(true);
        MapColumns({{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                    {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}});
        QString shown;
        // Queued after MapColumns because the message window opens only after the mapping window
        // has closed.
        TModalSeam::QueueHandler([&shown](QDialog& dialog) {
            auto* log = qobject_cast<TErrorMsgForm*>(&dialog);
            QVERIFY(log);
            shown = log->Memo()->toPlainText();
            log->CloseButton()->click();
        });
        form.StartButton()->click();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(messages.Texts().value(0), QStringLiteral("档案类别: "
                                                           "文书\n\r导入新的EXCEL文件中的资料时档案临时中转库"
                                                           "该类别下的档案记录将被删除,是否开始导入 ?"));
        QCOMPARE(messages.LastText(), QStringLiteral("档案资料导入完成"));
        // The log line starts with the label followed by the refused title.
        QVERIFY(shown.startsWith(QStringLiteral("档案记录:") + QString(200, QLatin1Char('x'))));
        // The keys come back sorted by ARCHIVE_ID: H-2 is refused, 旧 is deleted and 别的大类 is kept.
        QCOMPARE(TIntakeKeys(),
                 (QStringList{QStringLiteral("H-1"), QStringLiteral("H-3"), QStringLiteral("别的大类")}));
        // The pairs are kept for the next import.
        QCOMPARE(Count(QStringLiteral("QD_INTO_ARCHIVE_FIELD_TABLE")), 2.0);
    }

    // What is missing is said before anything happens, and the field to fix
    // gets the focus.
    void importWindowRefusesWhatItCannotImport_data() {
        // Each row gives the file bytes, the type passed to Prepare, and the messages expected
        // after Start.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        // An empty content means no file is written or opened at all.
        QTest::newRow("no file") << QByteArray() << QStringLiteral("001001")
                                 << QStringList{QStringLiteral("必须选择要导入档案资料的Excel文件")};
        QTest::newRow("names only") << QByteArray("档号,题名\n") << QStringLiteral("001001")
                                    << QStringList{QStringLiteral("Excel文件里没有档案资料")};
        // An empty type makes the type the missing field, so focus should land on TypeEdit.
        QTest::newRow("no type") << QByteArray("档号\nA\n") << QString()
                                 << QStringList{QStringLiteral("必须选择档案类别")};
        // Bytes that open like a zip archive but hold nothing more make OpenSheet fail.
        QTest::newRow("damaged") << QByteArray("PK\x03\x04garbage") << QStringLiteral("001001")
                                 << QStringList{QStringLiteral("没有打开Excel文件")};
    }
    void importWindowRefusesWhatItCannotImport() {
        QFETCH(QByteArray, content);
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        TSelectExcelIntoForm form;
        form.Prepare(type, {}, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TRecordingPresenter messages;
        const bool damaged = content.startsWith("PK");
        // Start is clicked even after a failed open, so the damaged row sees two messages.
        if (!content.isEmpty()) {
            const QString path = Write(damaged ? "broken.xlsx" : "sheet.csv", content);
            QCOMPARE(form.OpenSheet(path), !damaged);
            if (damaged) {
                QCOMPARE(messages.Texts(),
                         QStringList{QStringLiteral("Excel文件:") + path + QLatin1Char('\n') +
                                     QStringLiteral("该文件打开过程发生错误,数据不能导入")});
                // The open error is prepended, so the expected list becomes the open error
                // followed by 没有打开Excel文件.
                expected.prepend(messages.Texts().constFirst());
            }
        }
        form.StartButton()->click();
        QCOMPARE(messages.Texts(), expected);
        // The field to fix gets the focus: TypeEdit when the type is missing, otherwise FileEdit.
        QCOMPARE(form.focusWidget(),
                 type.isEmpty() ? static_cast<QWidget*>(form.TypeEdit()) : form.FileEdit());
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 0.0);
    }

    // A file that is no spreadsheet (damaged, or bytes under a .csv name) is
    // refused the moment it is chosen, with the open message; what is
    // staged stays.
    void importWindowRefusesAFileThatIsNoSheet_data() {
        // Four rows of bytes that each fail to open as a sheet. Two carry a .csv name, one is a
        // changed copy of a sound workbook fixture and one is a truncated workbook.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("NUL bytes named .csv")
            << QStringLiteral("list.csv") << QByteArray("档号,题名\nA-1,") + QByteArray(2, '\0') + "\n";
        QTest::newRow("neither UTF-8 nor GBK")
            << QStringLiteral("list.csv") << QByteArray("\x81\x20\xFF\xFE\x80\x0A\xC3\x28\n");
        QFile workbook(FixturePath(QStringLiteral("sheets/volumes.xls")));
        QVERIFY(workbook.open(QIODevice::ReadOnly));
        // Two bytes of a sound workbook: a text now runs past its record.
        QTest::newRow("two bytes of a workbook changed")
            << QStringLiteral("volumes.xls") << workbook.readAll().replace(3188, 2, "\xFF\x7F");
        QTest::newRow("damaged workbook")
            << QStringLiteral("list.xls")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\x7F');
    }
    void importWindowRefusesAFileThatIsNoSheet() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // A staged row exists beforehand so the test can show that a refused file deletes nothing.
        Stage(QStringLiteral("OLD1"), QStringLiteral("001"), QStringLiteral("旧"));
        TSelectExcelIntoForm form;
        form.Prepare(QStringLiteral("001001"), {}, nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString path = Write(qPrintable(name), content);
        TRecordingPresenter messages;
        // The file is chosen through the file button, so the refusal is checked where it happens,
        // at choice time.
        TFileDialogs::SetNextFileName(path);
        form.findChild<QToolButton*>(QStringLiteral("FileButton"))->click();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("Excel文件:") + path + QLatin1Char('\n') +
                                               QStringLiteral("该文件打开过程发生错误,数据不能导入")});
        // The open failure is reported as an error, not as an information or question message.
        QCOMPARE(messages.Entries().constFirst().kind, TMessageKind::Error);
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.FileEdit()));
        QCOMPARE(form.Preview()->model()->rowCount(), 0);
        // Start after a failed choice reports that no file is open, and asks no question.
        form.StartButton()->click();
        QCOMPARE(messages.LastText(), QStringLiteral("没有打开Excel文件"));
        QCOMPARE(TIntakeKeys(), QStringList{QStringLiteral("旧")});
    }

    // Pairs kept from another list name none of this sheet's columns: the
    // import is refused before the question, and nothing staged is deleted.
    void aSheetWithoutTheMappedColumnsDeletesNothing() {
        Stage(QStringLiteral("OLD1"), QStringLiteral("001"), QStringLiteral("旧"));
        // Stores pairs naming 档号 and 题名 as if kept from an earlier import, while the sheet opened
        // below has neither column.
        QVERIFY(TImportMapping(TImportTarget::Volumes)
                    .Save({{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                           {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}}));
        TSelectExcelIntoForm form;
        form.Prepare(QStringLiteral("001001"), {}, nullptr);
        QVERIFY(form.OpenSheet(Write("other.csv", "编号,名称\n1,甲\n2,乙\n")));
        TRecordingPresenter messages;
        // Clicking OK without adding anything keeps the stored pairs.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* mapping = qobject_cast<TSelectExcelFieldForm*>(&dialog);
            QVERIFY(mapping);
            mapping->OkButton()->click();
        });
        form.StartButton()->click();
        QCOMPARE(messages.Texts(),
                 QStringList{QStringLiteral("Excel文件的第一行里没有导入字段设置中的列: 档号、题名\n"
                                            "请检查Excel文件或重新设置导入字段,数据不能导入")});
        // No question was asked, so the refusal comes before anything could be deleted.
        QCOMPARE(messages.UnansweredQuestions(), 0);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(TIntakeKeys(), QStringList{QStringLiteral("旧")});
    }

    // A workbook damaged below the rows the preview reads opens, but the
    // import reads it through before deleting anything and refuses it.
    void aSheetDamagedBelowThePreviewDeletesNothing() {
        Stage(QStringLiteral("OLD1"), QStringLiteral("001"), QStringLiteral("旧"));
        const QString path = FixturePath(QStringLiteral("sheets/damaged-below-preview.xlsx"));
        TSelectExcelIntoForm form;
        form.Prepare(QStringLiteral("001001"), {}, nullptr);
        QVERIFY(form.OpenSheet(path));
        // The preview stops at PreviewRows rows, so the damage sits past what the preview read.
        QCOMPARE(form.Preview()->model()->rowCount(), TSelectExcelIntoForm::PreviewRows);
        TRecordingPresenter messages;
        // Were the question asked, the answer would start the import.
        messages.QueueAnswer(true);
        MapColumns({{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")}});
        form.StartButton()->click();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("Excel文件:") + path + QLatin1Char('\n') +
                                               QStringLiteral("该文件打开过程发生错误,数据不能导入")});
        QCOMPARE(messages.UnansweredQuestions(), 0);
        QCOMPARE(TIntakeKeys(), QStringList{QStringLiteral("旧")});
    }

    // Rows below the hundredth blank row are not imported, as before, but
    // the message window says how many and from which row.
    void rowsBelowTheBlankRowStopAreListed() {
        // Row 1 is the header and row 2 holds H-1. Rows 3 to 102 are the 100 blank rows, after
        // which H-2 is row 103, row 104 is blank and H-3 is row 105.
        QByteArray csv = "档号,题名\nH-1,合同一\n";
        csv += QByteArray(",\n").repeated(100);
        csv += "H-2,合同二\n,\nH-3,合同三\n";
        const QString path = Write("long.csv", csv);
        TSelectExcelIntoForm form;
        form.Prepare(QStringLiteral("001001"), {}, nullptr);
        QVERIFY(form.OpenSheet(path));
        TRecordingPresenter messages;
        messages.QueueAnswer(true);
        MapColumns({{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                    {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}});
        QString shown;
        TModalSeam::QueueHandler([&shown](QDialog& dialog) {
            auto* log = qobject_cast<TErrorMsgForm*>(&dialog);
            QVERIFY(log);
            QCOMPARE(log->windowTitle(), QStringLiteral("信息显示窗口"));
            shown = log->Memo()->toPlainText();
            log->CloseButton()->click();
        });
        form.StartButton()->click();
        // Only the first two log lines are checked. They say the import stopped at row 102 and
        // that the two non-blank rows after it, H-2 and H-3, were skipped starting at row 103.
        QCOMPARE(shown.split(QLatin1Char('\n')).mid(0, 2),
                 (QStringList{QStringLiteral("Excel文件到第102行已有100个空行,导入到此结束"),
                              QStringLiteral("其后还有2行资料没有导入,从第103行开始")}));
        QCOMPARE(messages.LastText(), QStringLiteral("档案资料导入完成"));
        // Only H-1, above the blank rows, is staged.
        QCOMPARE(TIntakeKeys(), QStringList{QStringLiteral("H-1")});
    }

    // Closing the mapping window imports nothing and closes the import.
    void aClosedMappingImportsNothing() {
        TSelectExcelIntoForm form;
        form.Prepare(QStringLiteral("001001"), {}, nullptr);
        QVERIFY(form.OpenSheet(Write("one.csv", "档号\nA-1\n")));
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* mapping = qobject_cast<TSelectExcelFieldForm*>(&dialog);
            QVERIFY(mapping);
            // Close rather than OK, so the import form is rejected without asking its question.
            mapping->CloseButton()->click();
        });
        form.StartButton()->click();
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 0.0);
    }

    // Items go straight into the volume, through the item mapping window.
    void itemImportWindowFillsTheVolume() {
        // Seeded a second time with the true argument before the item form, whose mapping pairs
        // with DETAIL_ fields.
        QVERIFY(TFieldDefinitions(true).SeedIfEmpty());
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) "
                                   "VALUES ('V1', 'K-1')")));
        TSelectArchivesDetailExcelIntoForm form;
        form.PrepareItems(QStringLiteral("V1"), false);
        QCOMPARE(form.windowTitle(), QDGlobal::DetailTitle + QStringLiteral("从Excel文件导入窗口"));
        // The item form has no type field at all, so TypeEdit returns null.
        QVERIFY(!form.TypeEdit());
        QVERIFY(form.OpenSheet(Write("items.csv", "件号,题名\n0001,第一件\n0002,第二件\n")));
        TRecordingPresenter messages;
        messages.QueueAnswer(true);
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* mapping = qobject_cast<TSelectArchivesDetailExcelFieldForm*>(&dialog);
            QVERIFY(mapping);
            // Pairs are plain UTF-8 and Latin-1 literals converted at use, and are added one by
            // one as in MapColumns.
            for (const auto& [column, field] :
                 {std::pair{"件号", "DETAIL_ARCHIVE_ID"}, {"题名", "DETAIL_ARCHIVE_NAME"}}) {
                mapping->ExcelFields()->setCurrentText(QString::fromUtf8(column));
                mapping->TableFields()->setCurrentIndex(
                    mapping->TableFields()->findData(QLatin1String(field)));
                mapping->AddButton()->click();
            }
            mapping->OkButton()->click();
        });
        form.StartButton()->click();
        // The item question carries no category and no deletion warning.
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("是否开始导入 ?"), QStringLiteral("档案明细资料导入完成")}));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'")), 2.0);
        // The item pairs are kept in their own table, separate from the volume pairs.
        QCOMPARE(Count(QStringLiteral("QD_INTO_ARCHIVE_DETAIL_FIELD_TABLE")), 2.0);
    }

    // A column or a field is paired once; no pairs, nothing stored.
    void mappingWindowPairsEachColumnOnce() {
        // The window is built directly from the sheet's column names, without an import form.
        TSelectExcelFieldForm mapping({QStringLiteral("档号"), QStringLiteral("题名")});
        // 档案类别 is not offered as a target.
        QVERIFY(mapping.TableFields()->findText(QStringLiteral("档案类别")) < 0);
        TRecordingPresenter messages;
        // OK with no pairs gives the first message and stores nothing.
        mapping.OkButton()->click();
        mapping.ExcelFields()->setCurrentText(QStringLiteral("档号"));
        mapping.TableFields()->setCurrentIndex(mapping.TableFields()->findData(QStringLiteral("ARCHIVE_ID")));
        mapping.AddButton()->click();
        // Adding the same pair again is refused because the sheet column is already used.
        mapping.AddButton()->click();
        mapping.ExcelFields()->setCurrentText(QStringLiteral("题名"));
        // 题名 with ARCHIVE_ID still selected is refused because the volume column is already used.
        mapping.AddButton()->click();
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("没有设置要导入的字段"), QStringLiteral("已有此项EXCEL导入字段"),
                              QStringLiteral("已有此项档案导入字段")}));
        // Selecting a row in one list selects the same row in the other, so a removal drops both
        // halves of the pair.
        mapping.TableList()->setCurrentRow(0);
        QCOMPARE(mapping.ExcelList()->currentRow(), 0);
        mapping.RemoveButton()->click();
        QCOMPARE(mapping.ExcelList()->count(), 0);
        QCOMPARE(mapping.TableList()->count(), 0);
    }

    // The root lists nothing; a type lists its staged rows; "审核" files the
    // current one, the batch the rest, and the editor's F3 as "审核" does.
    void intakeWindowFilesRows() {
        Stage(QStringLiteral("150101000001"), QStringLiteral("001001"), QStringLiteral("N-1"));
        Stage(QStringLiteral("150101000002"), QStringLiteral("001001"), QStringLiteral("N-2"));
        Stage(QStringLiteral("150101000003"), QStringLiteral("001001"), QStringLiteral("N-3"));
        Stage(QStringLiteral("150101000004"), QStringLiteral("001001"), QStringLiteral("N-4"));
        TRecordingPresenter messages;
        // The intake window opens a search dialog as it opens, and rejecting it leaves the grid
        // empty.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            QVERIFY(qobject_cast<TQDFindForm*>(&dialog));
            dialog.reject();  // the search that opens with the window
        });
        TIntoArchiveForm form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("EXCEL资料导入管理窗口"));
        QVERIFY(form.Query()->IsEmpty());
        // Accepts the dialog that choosing a tree node opens.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });  // the order
        // Node 001 lists all four rows staged under its child 001001.
        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("001")));
        QCOMPARE(form.Query()->RecordCount(), 4);

        // Filing acts on the current row only: one row moves to the filed table and three stay
        // staged.
        form.ToolButton(QStringLiteral("button_verify"))->trigger();
        QCOMPARE(form.Query()->RecordCount(), 3);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = '150101000001'")),
                 1.0);

        // A double-click on a row opens the editor. F3 there files the row, as 审核 does, before the
        // editor is rejected.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* editor = qobject_cast<TEditIntoArchivesForm*>(&dialog);
            QVERIFY(editor);
            QVERIFY(!editor->CopyButton()->isVisible());
            QVERIFY(editor->FileButton()->isEnabled());
            QTest::keyClick(editor, Qt::Key_F3);
            dialog.reject();
        });
        // Finds the first column that is both shown and wider than zero, so the click lands on a
        // real cell.
        int shownColumn = 0;
        while (form.Grid()->isColumnHidden(shownColumn) || form.Grid()->columnWidth(shownColumn) == 0)
            ++shownColumn;
        const QModelIndex cell = form.Grid()->model()->index(0, shownColumn);
        // visualRect needs a laid-out, exposed window to give a usable point.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QPoint at = form.Grid()->visualRect(cell).center();
        // The single click makes the row current before the double-click opens it.
        QTest::mouseClick(form.Grid()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.Grid()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 2.0);

        // The batch choice opens with option 1 already selected. Accepting it files the two
        // remaining rows, so all four end up filed.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* choice = qobject_cast<TSelectOptionForm*>(&dialog);
            QVERIFY(choice);
            QCOMPARE(choice->Group()->title(), QStringLiteral("操作选择"));
            QCOMPARE(choice->Selected(), 1);
            dialog.accept();
        });
        form.Batch();
        QCOMPARE(messages.LastText(), QStringLiteral("数据导入审核完成"));
        QVERIFY(form.Query()->IsEmpty());
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 4.0);
    }

    // F11 prints the staged volumes through the intake's own templates in the
    // database; its catalogue is delivered once and not brought back after
    // the user removed its title.
    void intakeWindowPrintsItsTemplates() {
        // The first seed writes the intake templates and reports true. The second finds them
        // present and reports false.
        QVERIFY(TDefaultTemplates::SeedIntake());
        QVERIFY(!TDefaultTemplates::SeedIntake());
        Stage(QStringLiteral("150101000001"), QStringLiteral("001001"), QStringLiteral("N-1"));
        Stage(QStringLiteral("150101000002"), QStringLiteral("001001"), QStringLiteral("N-2"));
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), 1, 6, PrintRight, QStringLiteral("是")));
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });  // the opening search
        TIntoArchiveForm form;
        form.show();
        // The window must be active so the F11 key click reaches it.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });  // the order
        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("001")));
        QCOMPARE(form.Query()->RecordCount(), 2);
        QStringList seen;
        // The chooser handler queues the preview's handler itself, because the preview opens from
        // inside the chooser.
        TModalSeam::QueueHandler([&seen](QDialog& dialog) {
            auto* chooser = qobject_cast<TSelectPrintTableForm*>(&dialog);
            QVERIFY(chooser);
            seen << chooser->Titles();
            TModalSeam::QueueHandler([&seen](QDialog& preview) {
                // Two staged rows fit on one page, so the status reads page 1 of 1.
                seen << qobject_cast<TPreviewForm*>(&preview)->StatusText();
                preview.reject();
            });
            chooser->PreviewButton()->click();
            // This presenter answers yes to the delete confirmation inside the chooser.
            TRecordingPresenter answers;
            answers.QueueAnswer(true);
            chooser->DeleteButton()->click();
            // After the delete the title list is empty and adds nothing to seen, which is why seen
            // holds just two entries.
            seen << chooser->Titles();
            dialog.reject();
        });
        QTest::keyClick(&form, Qt::Key_F11);
        QCOMPARE(seen, (QStringList{QStringLiteral("临时档案目录"), QStringLiteral("第1／1页")}));
        // The removed catalogue is not seeded again.
        QVERIFY(!TDefaultTemplates::SeedIntake());
    }

    // A repeated number: the staged row stays and the user is told why.
    void aRefusedFilingKeepsTheRow() {
        // A filed row already holds number N-1, so filing the staged N-1 must be refused.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) "
                                   "VALUES ('A1', 'N-1')")));
        Stage(QStringLiteral("150101000001"), QStringLiteral("001001"), QStringLiteral("N-1"));
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([](QDialog& dialog) {
            QVERIFY(qobject_cast<TQDFindForm*>(&dialog));
            dialog.reject();  // the search that opens with the window
        });
        TIntoArchiveForm form;
        form.show();
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("001001")));
        form.ToolButton(QStringLiteral("button_verify"))->trigger();
        // The repeat is reported first, then the failed save.
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("档案编号重复"), QStringLiteral("数据保存过程发生错误")}));
        // The refused row stays staged, and the filed table keeps only the original row.
        QCOMPARE(form.Query()->RecordCount(), 1);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 1.0);
    }

private:
    // Staged ARCHIVE_ID values sorted in ascending order, so the comparisons do not depend on
    // insertion order.
    static QStringList TIntakeKeys() {
        QStringList numbers;
        QSqlQuery staged =
            ReadQuery(QStringLiteral("SELECT ARCHIVE_ID FROM QD_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"))
                .Value();
        while (staged.next())
            numbers.append(staged.value(0).toString());
        return numbers;
    }
    // Writes into the test's temporary directory, where WriteOnly truncates a file already there.
    // If the file cannot be opened it returns an empty path, which makes the callers' checks fail.
    QString Write(const char* name, const QByteArray& content) {
        const QString path = m_files.filePath(QLatin1String(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(content);
        return path;
    }

    // Reset in cleanup, so each test's init builds a new database.
    std::unique_ptr<TTestDatabase> m_db;
    // Lives as long as the test object, so files written by one test stay until the whole run
    // ends.
    QTemporaryDir m_files;
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestIntakeWindows)
#include "tst_intakewindows.moc"
