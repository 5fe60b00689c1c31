/*
 * Tests archive lending: the TLendRules states, colours, overdue count and query orders; the
 * register TSelectArchivesLendForm with its editor TEditArchivesLendForm; and the query window
 * TQueryArchiveLendForm. init fixes the clock at 2015-03-25 09:00, sets the start date and user
 * name, and then makes a fresh database. cleanup drops the database, resets the clock, clears any
 * queued modal handlers and then fails if some were left. AddLendings seeds two volumes of
 * different types and six lendings covering every state. Dialogs are answered by TModalSeam
 * handlers queued in the order the forms show them.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/Clock.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/engine/SqlHelpers.h"
#include "framework/FindFormDialog.h"
#include "framework/ModalSeam.h"
#include "framework/QDComboEdit.h"
#include "framework/QDDBComboEdit.h"
#include "framework/QDDBEdit.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "lending/EditArchivesLendForm.h"
#include "lending/LendRules.h"
#include "lending/QueryArchiveLendForm.h"
#include "lending/SelectArchivesLendForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// The working date that init fixes and the rule functions are given.
const QDate kToday(2015, 3, 25);

// Volume V1 of type 001001 and V2 of type 002; lendings of every state.
void AddLendings() {
    // Type 001001 lies under 001, and 001 and 002 lie under G001. Choosing 001 in the query tree
    // therefore covers V1 but not V2.
    Execute(QStringLiteral(
        "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) VALUES "
        "('001', '文书类', 'G001', 1), ('001001', '合同', '001', 1), ('002', '科技类', 'G001', 2)"));
    Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                       "ARCHIVE_TYPE_ID) VALUES "
                       "('V1', 'K-1', '一卷', '001001'), ('V2', 'K-2', '二卷', '002')"));
    // Against the 25th, L3 and L5 are overdue, L2 is due that day, L1 has no due date, L4 is
    // returned and L6 is due later.
    Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
                       "RETURN_LIMIT_DATE, "
                       "RETURN_DATE) VALUES "
                       "('L1', 'V1', '张三', '2015-03-01', NULL, NULL), "                  // out, no due date
                       "('L2', 'V1', '李四', '2015-03-02', '2015-03-25', NULL), "          // due today
                       "('L3', 'V1', '王五', '2015-03-03', '2015-03-20', NULL), "          // overdue
                       "('L4', 'V1', '赵六', '2015-03-04', '2015-03-10', '2015-03-09'), "  // returned
                       "('L5', 'V2', '钱七', '2015-03-05', '2015-03-01', NULL), "   // overdue, other type
                       "('L6', 'V2', '孙八', '2015-03-06', '2015-04-30', NULL)"));  // due later
}

// Collects LEND_ID from each loaded row in the query's order.
QStringList LendIds(TQDQuery& list) {
    QStringList ids;
    const int column = list.FieldIndex(QStringLiteral("LEND_ID"));
    for (int row = 0; row < list.RecordCount(); ++row)
        ids.append(list.RowText(row, column));
    return ids;
}

// Volumes are sorted by ARCHIVE_ID, so the register starts on V1 (K-1) and NextVolume goes to V2.
void OpenVolumes(TQDQuery& volumes) {
    volumes.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
    volumes.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
    QVERIFY(volumes.Open());
}

}  // namespace

class TestLending : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TClock::SetFixed(QDateTime(kToday, QTime(9, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        m_db = std::make_unique<TTestDatabase>();
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        // The count is read before Clear so that a failed compare cannot leave handlers for the
        // next test.
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // Today is the working date: on the server the server's, whatever this
    // workstation's clock says (here five days behind), with the database
    // file this workstation's. A new lending and its stamp take it, and the
    // register colours by it.
    void todayIsTheDatabasesDate() {
        AddLendings();
        const bool onServer = TTestDatabase::OnServer();
        // The workstation clock is set five days behind the fixed 25th. The expected working date
        // is the 25th on a server and the 20th with a local file.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 20), QTime(9, 0)));
        const QString today = onServer ? u"2015-03-25"_s : u"2015-03-20"_s;
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        const int group = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        // U1 is given the add right of the lending function, so F5 in the register opens the
        // editor.
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), group,
                                         TRightsStore::ProgramId(ProgramNames::Lending, group), AddRight,
                                         QStringLiteral("是")));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesLendForm lendings;
        lendings.Prepare(&volumes);
        lendings.show();
        QCOMPARE(QDGlobal::StartDateText, today);
        // L2 is due on the 25th: overdue on that day, not five days before.
        const QColor due = lendings.DBGrid()->model()->index(1, 0).data(Qt::BackgroundRole).value<QColor>();
        QCOMPARE(due, onServer ? QColor(0xFF, 0xCB, 0xCA) : QColor());
        TRecordingPresenter messages;
        // The editor gets a number and borrower, saves with F8 and is rejected. The stored row is
        // then read back from the table.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* editor = qobject_cast<TEditArchivesLendForm*>(&dialog);
            QVERIFY(editor);
            TQDQuery* list = editor->DataSet();
            list->SetValue(QStringLiteral("LEND_ID"), QStringLiteral("L9"));
            list->SetValue(QStringLiteral("LEND_NAME"), QStringLiteral("周九"));
            QTest::keyClick(editor, Qt::Key_F8);
            QCOMPARE(list->State(), TDataSetState::Browse);
            dialog.reject();
        });
        QTest::keyClick(&lendings, Qt::Key_F5);
        QCOMPARE(messages.Texts(), QStringList());
        // The lending date and the creation stamp both take the working date.
        QCOMPARE(
            ValueText(QStringLiteral(
                "SELECT LEND_DATE || ' ' || CREATE_DATE FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'L9'")),
            today + u' ' + today);
        // The user id is a global, so it is cleared for the tests that follow.
        QDGlobal::CurrentUserId.clear();
    }

    // The state and colours of a lending: no due date is never overdue but
    // violet; due today is coloured overdue; the selected row keeps its
    // highlight and shows the state in its text.
    void statesAndColours_data() {
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("due");
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("selectedText");
        // The selected-text colour for no due date is a stronger violet than its background; red
        // is the same for both.
        const QColor red(0xFF, 0xCB, 0xCA), violet(0xFF, 0xD2, 0xFF), violetText(0xFF, 0xAC, 0xFF);
        QTest::newRow("no due date") << ""
                                     << "" << int(TLendRules::TState::OutNoDueDate) << violet << violetText;
        QTest::newRow("due today") << ""
                                   << "2015-03-25" << int(TLendRules::TState::Overdue) << red << red;
        QTest::newRow("overdue") << ""
                                 << "2015-03-01" << int(TLendRules::TState::Overdue) << red << red;
        QTest::newRow("due later") << ""
                                   << "2015-03-26" << int(TLendRules::TState::OutDue) << QColor() << QColor();
        QTest::newRow("returned late")
            << "2015-03-24"
            << "2015-03-01" << int(TLendRules::TState::Returned) << QColor() << QColor();
    }
    void statesAndColours() {
        QFETCH(QString, returned);
        QFETCH(QString, due);
        QFETCH(int, state);
        QFETCH(QColor, background);
        QFETCH(QColor, selectedText);
        // An empty returned date means the volume is still out. Due on today's date counts as
        // overdue, and a returned lending is Returned even if it came back late.
        const TLendRules::TState found = TLendRules::StateOf(returned, due, kToday);
        QCOMPARE(int(found), state);
        QColor back, text;
        TLendRules::Colours(found, false, back, text);
        QCOMPARE(back, background);
        // For a selected row the background is invalid, so the highlight stays, and the state
        // shows only in the text colour.
        TLendRules::Colours(found, true, back, text);
        QVERIFY(!back.isValid());
        QCOMPARE(text, selectedText);
    }

    // The reminder counts only what was due before today, of every volume.
    void theReminderCountsBeforeToday() {
        AddLendings();
        // Only L3 (due the 20th) and L5 (due the 1st) were due before the 25th and are still out.
        // L2, due on the 25th itself, is not counted, and neither is the returned L4.
        QCOMPARE(*TLendRules::OverdueCount(kToday), 2);
        QCOMPARE(TLendRules::OverdueQuestion(kToday, 2),
                 QStringLiteral(
                     "今天日期：2015年03月25日\n有 2 个借阅档案过借阅期限未归还,是否显示这些借阅档案资料"));
    }

    // The register lists every lending of the volume, open ones coloured.
    void theRegisterListsAndColoursTheVolumesLendings() {
        AddLendings();
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesLendForm lendings;
        lendings.Prepare(&volumes);
        lendings.show();
        // Without definitions the number keeps its own name and the name has none.
        QCOMPARE(lendings.Heading()->text(), QStringLiteral("档案编号: K-1"));
        QCOMPARE(LendIds(*lendings.Query()), (QStringList{u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s}));
        // Moving to L4 leaves rows 0 to 2 unselected, so their background colour is not cleared by
        // the selected-row rule.
        lendings.Query()->MoveTo(3);
        const auto background = [&lendings](int row) {
            return lendings.DBGrid()->model()->index(row, 0).data(Qt::BackgroundRole).value<QColor>();
        };
        // L1 has no due date and is violet; L2 and L3 are red; the returned L4 has none.
        QCOMPARE(background(0), QColor(0xFF, 0xD2, 0xFF));
        QCOMPARE(background(1), QColor(0xFF, 0xCB, 0xCA));
        QCOMPARE(background(2), QColor(0xFF, 0xCB, 0xCA));
        QVERIFY(!background(3).isValid());
        TRecordingPresenter messages;
        lendings.NextVolume();
        QCOMPARE(LendIds(*lendings.Query()), (QStringList{u"L5"_s, u"L6"_s}));
        // A second NextVolume finds no volume after V2 and reports the last-record message.
        lendings.NextVolume();
        QCOMPARE(messages.LastText(), QStringLiteral("已到最后一个纪录"));
    }

    // The selected row keeps the highlight and draws its text in the row's
    // colour, as the user sees it on the screen.
    void theSelectedRowKeepsItsTextColour_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("text");
        // Row 0 is L1 (out with no due date) and row 2 is L3 (overdue).
        QTest::newRow("out without due date") << 0 << QColor(0xFF, 0xAC, 0xFF);
        QTest::newRow("overdue") << 2 << QColor(0xFF, 0xCB, 0xCA);
    }
    void theSelectedRowKeepsItsTextColour() {
        QFETCH(int, row);
        QFETCH(QColor, text);
        AddLendings();
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesLendForm lendings;
        lendings.Prepare(&volumes);
        lendings.resize(1000, 600);
        lendings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lendings));
        QVERIFY(lendings.Query()->MoveTo(row));
        TQDNDBGrid* grid = lendings.DBGrid();
        QVERIFY(grid->selectionModel()->isRowSelected(row, QModelIndex()));
        const QImage shown = grid->viewport()->grab().toImage();
        // The band of the chosen row is clipped to the grabbed image, in case the row lies partly
        // outside the viewport.
        const QRect line = QRect(0, grid->rowViewportPosition(row), shown.width(), grid->rowHeight(row))
                               .intersected(shown.rect());
        QVERIFY(!line.isEmpty());
        int coloured = 0;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // A pixel counts when the summed absolute RGB differences are at most 24. For
                // example, (0xFF, 0xC0, 0xCA) against (0xFF, 0xCB, 0xCA) differs by 11 and counts.
                if (std::abs(pixel.red() - text.red()) + std::abs(pixel.green() - text.green()) +
                        std::abs(pixel.blue() - text.blue()) <=
                    24)
                    ++coloured;
            }
        }
        // At least ten matching pixels show that the text was drawn in the row's colour.
        QVERIFY2(coloured >= 10, qPrintable(QString::number(coloured)));
    }

    // Saving checks the number, then the lending date, then the borrower; an
    // automatic number is filled in, may be changed, and is checked too.
    void savingChecksInItsOrder() {
        AddLendings();
        // The register works with the rights of the lending function.
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        const int group = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), group,
                                         TRightsStore::ProgramId(ProgramNames::Lending, group), AddRight,
                                         QStringLiteral("是")));
        // This SYS_ID_TABLE row is what the test uses to get an automatic lending number,
        // 201500000001 below.
        Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('档案借阅编号', '是')"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesLendForm lendings;
        lendings.Prepare(&volumes);
        lendings.show();
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&messages](QDialog& dialog) {
            auto* editor = qobject_cast<TEditArchivesLendForm*>(&dialog);
            QVERIFY(editor);
            TQDQuery* list = editor->DataSet();
            QCOMPARE(list->State(), TDataSetState::Insert);
            QCOMPARE(list->Text(QStringLiteral("LEND_ID")), QStringLiteral("201500000001"));
            QCOMPARE(list->Text(QStringLiteral("LEND_DATE")), QStringLiteral("2015-03-25"));
            QCOMPARE(list->Text(QStringLiteral("ARCHIVE_RECORD_ID")), QStringLiteral("V1"));
            // Each F8 reports only the first failed check. Both number and date empty gives the
            // number message. With L1 set, the date message follows. With the date set, the
            // borrower message follows. With all three set, L1 repeats an existing number and the
            // duplicate message follows.
            list->SetValue(QStringLiteral("LEND_ID"), QString());
            list->SetValue(QStringLiteral("LEND_DATE"), QString());
            QTest::keyClick(editor, Qt::Key_F8);
            list->SetValue(QStringLiteral("LEND_ID"), QStringLiteral("L1"));
            QTest::keyClick(editor, Qt::Key_F8);
            list->SetValue(QStringLiteral("LEND_DATE"), QStringLiteral("2015-03-25"));
            QTest::keyClick(editor, Qt::Key_F8);
            list->SetValue(QStringLiteral("LEND_NAME"), QStringLiteral("周九"));
            QTest::keyClick(editor, Qt::Key_F8);
            QCOMPARE(messages.Texts(),
                     (QStringList{QStringLiteral("必须输入借阅编号"), QStringLiteral("必须选择借阅日期"),
                                  QStringLiteral("必须输入借阅人员"), QStringLiteral("借阅编号重复")}));
            // All four refusals leave the row in Insert; the unique L9 then saves.
            QCOMPARE(list->State(), TDataSetState::Insert);
            list->SetValue(QStringLiteral("LEND_ID"), QStringLiteral("L9"));
            QTest::keyClick(editor, Qt::Key_F8);
            QCOMPARE(list->State(), TDataSetState::Browse);
            dialog.reject();
        });
        QTest::keyClick(&lendings, Qt::Key_F5);
        QCOMPARE(ReadText(QStringLiteral("SELECT LEND_NAME FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'L9'"))
                     .Value(),
                 QStringLiteral("周九"));
        QDGlobal::CurrentUserId.clear();
    }

    // A volume is not due, and does not come back, before it went out.
    void datesBeforeTheLendingAreRefused_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QString>("message");
        QTest::newRow("due before") << "2015-03-01"
                                    << ""
                                    << "归还期限不能早于借阅日期";
        QTest::newRow("back before") << ""
                                     << "2015-03-01"
                                     << "归还日期不能早于借阅日期";
        QTest::newRow("same day") << "2015-03-25"
                                  << "2015-03-25"
                                  << "";
    }
    void datesBeforeTheLendingAreRefused() {
        QFETCH(QString, due);
        QFETCH(QString, returned);
        QFETCH(QString, message);
        AddLendings();
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesLendForm lendings;
        lendings.Prepare(&volumes);
        lendings.show();
        // The editor is built directly on the register's query, with no start action and every
        // right. The row is inserted straight into the query, and SaveRow is called without keys.
        TEditArchivesLendForm editor(&lendings);
        editor.Prepare(lendings.Query(), QStringLiteral("V1"), TEditArchivesLendForm::TStart::None);
        editor.show();
        TRights all;
        all.fill(true);
        editor.HandRights(all);
        QVERIFY(lendings.Query()->Insert());
        lendings.Query()->SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("V1"));
        lendings.Query()->SetValue(QStringLiteral("LEND_ID"), QStringLiteral("L9"));
        lendings.Query()->SetValue(QStringLiteral("LEND_DATE"), QStringLiteral("2015-03-25"));
        lendings.Query()->SetValue(QStringLiteral("LEND_NAME"), QStringLiteral("周九"));
        lendings.Query()->SetValue(QStringLiteral("RETURN_LIMIT_DATE"), due);
        lendings.Query()->SetValue(QStringLiteral("RETURN_DATE"), returned);
        TRecordingPresenter messages;
        editor.SaveRow();
        // A due date or a return date before the lending date is refused, and nothing is stored;
        // both on the lending day itself are accepted.
        QCOMPARE(messages.Texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = 'L9'"))
                     .Value(),
                 message.isEmpty() ? 1.0 : 0.0);
    }

    // The status choice lists exactly the open or the returned lendings.
    void statusSearches_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("out") << u"未归还"_s << QStringList{u"L1"_s, u"L2"_s, u"L3"_s, u"L5"_s, u"L6"_s};
        QTest::newRow("returned") << u"已归还"_s << QStringList{u"L4"_s};
    }
    void statusSearches() {
        QFETCH(QString, status);
        QFETCH(QStringList, found);
        AddLendings();
        TQueryArchiveLendForm form;
        // Three dialogs appear in order: the find form, the status picker opened from the find
        // form, and the sort chooser.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* find = qobject_cast<TQDFindForm*>(&dialog);
            QVERIFY(find);
            QVERIFY(find->ChooseField(QStringLiteral("状态")));
            // For the status field, the date edit's button opens the status picker answered by the
            // next handler.
            find->DateEdit()->OnButtonClick();  // the status dialog, answered below
            find->DownButton()->click();
            find->SureButton()->click();
        });
        TModalSeam::QueueHandler([status](QDialog& picker) {
            auto* box = picker.findChild<QComboBox*>();
            QVERIFY(box);
            QCOMPARE(picker.windowTitle(), QStringLiteral("状态选择窗口"));
            box->setCurrentText(status);
            picker.accept();
        });
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* chooser = qobject_cast<TSelectOptionForm*>(&dialog);
            QVERIFY(chooser);
            QCOMPARE(chooser->Group()->title(), QStringLiteral("排序选择窗口"));
            // The sort chooser opens on order 1, and accepting it appends QueryOrder(1) to the
            // SQL.
            QCOMPARE(chooser->Selected(), 1);
            dialog.accept();
        });
        form.show();
        QVERIFY(form.Query()->Sql().endsWith(TLendRules::QueryOrder(1)));
        // Out means no return date (L1, L2, L3, L5, L6); returned is L4 alone.
        QCOMPARE(LendIds(*form.Query()), found);
    }

    // Every order of the query puts a lending without a date and a volume
    // without a name first, and the same lendings in the same order on both
    // editions.
    void theQueryOrdersPutEmptyValuesFirst_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("found");
        const QStringList named{u"L1"_s, u"L2"_s, u"L3"_s, u"L4"_s, u"L5"_s, u"L6"_s};
        QTest::newRow("by number") << 1 << named + QStringList{u"L7"_s};
        QTest::newRow("by lending date") << 2 << QStringList{u"L7"_s} + named;
        QTest::newRow("by volume number") << 3 << named + QStringList{u"L7"_s};
        QTest::newRow("by volume name") << 4 << QStringList{u"L7"_s} + named;
    }
    void theQueryOrdersPutEmptyValuesFirst() {
        QFETCH(int, order);
        QFETCH(QStringList, found);
        AddLendings();
        // V3 has no name and L7 has no lending date. Orders 2 and 4 put L7 first. Orders 1 and 3
        // sort by lending number or volume number, where L7 and K-3 come last.
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_TYPE_ID) "
            "VALUES ('V3', 'K-3', '002')")));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, "
                                   "LEND_NAME) VALUES ('L7', 'V3', '周九')")));
        TQueryArchiveLendForm form;
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* find = qobject_cast<TQDFindForm*>(&dialog);
            QVERIFY(find);
            // All finds every lending without a condition.
            find->AllButton()->click();
        });
        TModalSeam::QueueHandler([order](QDialog& dialog) {
            auto* chooser = qobject_cast<TSelectOptionForm*>(&dialog);
            QVERIFY(chooser);
            chooser->SetSelected(order);
            dialog.accept();
        });
        form.show();
        QVERIFY(form.Query()->Sql().endsWith(TLendRules::QueryOrder(order)));
        QCOMPARE(LendIds(*form.Query()), found);
    }

    // The current row is coloured apart: moving to another row draws the
    // whole row left again, also where no selection was shown on it.
    void movingDrawsTheRowLeftAgain() {
        AddLendings();
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesLendForm lendings;
        lendings.Prepare(&volumes);
        lendings.resize(1000, 600);
        lendings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lendings));
        TQDNDBGrid* grid = lendings.DBGrid();
        QCOMPARE(lendings.Query()->RecNo(), 0);
        // The selection on row 0 is cleared so that row shows no highlight, and the wait lets that
        // repaint finish before painting is recorded.
        grid->selectionModel()->clearSelection();
        QTest::qWait(50);
        struct TPainted : QObject {
            QRegion region;
            // Collects every region the viewport repaints. It returns false so the paint still
            // happens.
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } painted;
        grid->viewport()->installEventFilter(&painted);
        QVERIFY(lendings.Query()->MoveTo(2));
        // Waits for the first repaint after the move, then a little longer for any that follow.
        QTRY_VERIFY(!painted.region.isEmpty());
        QTest::qWait(50);
        const QRect left(0, grid->rowViewportPosition(0), grid->viewport()->width(), grid->rowHeight(0));
        // Nothing of row 0's full-width band may be left unpainted.
        QVERIFY(QRegion(left).subtracted(painted.region).isEmpty());
        grid->viewport()->removeEventFilter(&painted);
    }

    // The volume's number and name are not cut off: their columns take the
    // widths of the volume definitions, or the register's own without them.
    void theQueryShowsWholeNumbersAndNames_data() {
        QTest::addColumn<bool>("defined");
        QTest::newRow("no definitions") << false;
        QTest::newRow("definitions") << true;
    }
    void theQueryShowsWholeNumbersAndNames() {
        QFETCH(bool, defined);
        AddLendings();
        if (defined)
            QVERIFY(TFieldDefinitions().SeedIfEmpty());
        const QString number = QStringLiteral("WS-2015-000123");
        const QString name = QStringLiteral("关于二〇一五年度档案整理工作的通知");
        QVERIFY(Execute(QStringLiteral("UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_ID = ?, ARCHIVE_NAME = ? "
                                       "WHERE ARCHIVE_RECORD_ID = 'V1'"),
                        {number, name}));
        TQueryArchiveLendForm form;
        form.SetPreset(TLendRules::OverdueCondition(kToday), TLendRules::OverdueCaption(kToday));
        // The sort chooser is rejected; the window still lists the preset rows.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.show();
        TQDNDBGrid* grid = form.findChild<TQDNDBGrid*>();
        QVERIFY(grid);
        const QFontMetrics metrics(grid->font());
        const auto column = [&](const char* field) { return form.Query()->FieldIndex(QLatin1String(field)); };
        QVERIFY(!grid->isColumnHidden(column("ARCHIVE_ID")));
        // Each column must exceed the text's advance by more than 8 pixels.
        QVERIFY2(grid->columnWidth(column("ARCHIVE_ID")) > metrics.horizontalAdvance(number) + 8,
                 qPrintable(QString::number(grid->columnWidth(column("ARCHIVE_ID")))));
        QVERIFY2(grid->columnWidth(column("ARCHIVE_NAME")) > metrics.horizontalAdvance(name) + 8,
                 qPrintable(QString::number(grid->columnWidth(column("ARCHIVE_NAME")))));
    }

    // Opened by the reminder: only what was due before today, within the
    // selected type; closing the sort chooser lists them in no set order.
    void theReminderOpensTheQueryOnItsCondition() {
        AddLendings();
        TQueryArchiveLendForm form;
        form.SetPreset(TLendRules::OverdueCondition(kToday), TLendRules::OverdueCaption(kToday));
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.show();
        // Rejecting the chooser leaves the SQL with no ORDER BY, so the ids are sorted before
        // comparing.
        QVERIFY(!form.Query()->Sql().contains(QStringLiteral("ORDER BY")));
        // The label shows the preset's condition with the date in long form.
        QCOMPARE(form.ConditionLabel()->text(), QStringLiteral("查找条件：归还期限 小于 2015年03月25日"));
        QStringList all = LendIds(*form.Query());
        all.sort();
        QCOMPARE(all, (QStringList{u"L3"_s, u"L5"_s}));
        // Within the type 001 only.
        QTreeWidgetItem* root = form.Tree()->topLevelItem(0);
        form.Tree()->expandItem(root);
        QTreeWidgetItem* type = nullptr;
        for (int i = 0; i < root->childCount(); ++i) {
            if (TQDTreeView::KeyOf(root->child(i)) == QLatin1String("001"))
                type = root->child(i);
        }
        QVERIFY(type);
        form.Tree()->setCurrentItem(type);
        // V1's type 001001 lies under 001, so L3 stays; L5 belongs to V2 of type 002 and drops
        // out.
        QCOMPARE(LendIds(*form.Query()), QStringList{u"L3"_s});
        // The rows are coloured as in the register: the current one in its text.
        QCOMPARE(form.Query()->RecNo(), 0);
        // The current row's text takes the overdue red, as in the register.
        QCOMPARE(form.Grid()->model()->index(0, 1).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(0xFF, 0xCB, 0xCA));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestLending)
#include "tst_lending.moc"
