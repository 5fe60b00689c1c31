/*
 * Tests the data-aware form framework against a TTestDatabase. TParameterForm, a TQDDForm over
 * SYS_ID_TABLE with bound edits and a grid, is driven by keys and direct calls, and the tests
 * check the query state, which toolbar buttons are enabled under the rights in SYS_RIGHT_TABLE,
 * the read-only state of bound controls, the messages recorded by TRecordingPresenter and the rows
 * written. Further tests cover MDI placement, the page guard, bound combos and lookups, master and
 * detail sources, label buddies, grid cell colours, moving past the first or last record, menu
 * locking and TQDEdit keystroke filters. init sets the user and start-date globals before every
 * test.
 */
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtTest>

#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/QDBaseForm.h"
#include "framework/QDChild.h"
#include "framework/QDControls.h"
#include "framework/QDDBComboEdit.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDForm.h"
#include "framework/QDDataSource.h"
#include "framework/QDEdit.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDPageControl.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// A small window over SYS_ID_TABLE, as a derived form declares itself.
class TParameterForm : public TQDDForm {
public:
    // Empty compose and program names leave rights unchecked, and every button follows the state
    // alone; the rights test passes both names.
    explicit TParameterForm(const QString& compose = {}, const QString& program = {}) {
        ComposeName = compose;
        ProgramName = program;
        Query()->SetTableName(QStringLiteral("SYS_ID_TABLE"), false);
        // Ordering by NAME_ID keeps rows added by AddParameters as P1, P2, which the navigation
        // test relies on.
        Query()->SetSql(QStringLiteral("SELECT * FROM SYS_ID_TABLE ORDER BY NAME_ID"));
        name = new TQDDBEdit(Panel1());
        // The object name matches Query()->ActiveControl, and the tests show the focus landing
        // here when a row is inserted.
        name->setObjectName(QStringLiteral("NameEdit"));
        name->Bind(DS(), QStringLiteral("NAME_ID"));
        value = new TQDDBEdit(Panel1());
        value->Bind(DS(), QStringLiteral("AUTO_ID"));
        fixed = new TQDDBEdit(Panel1());
        // Differs from value only by Tag 2; the tests show it stays read-only while inserting.
        fixed->setProperty("Tag", 2);
        fixed->Bind(DS(), QStringLiteral("AUTO_ID"));
        grid = new TQDNDBGrid(Panel1());
        grid->SetDataSource(DS());
        auto* layout = new QVBoxLayout(Panel1());
        for (QWidget* w : std::initializer_list<QWidget*>{name, value, fixed, grid})
            layout->addWidget(w);
        // NAME_ID is required, and the refused-save message is built from its label 参数名称.
        TFieldsData id;
        id.FieldName = QStringLiteral("NAME_ID");
        id.DisplayLabel = QStringLiteral("参数名称");
        id.Required = true;
        Query()->FieldsData = {id};
        Query()->ActiveControl = QStringLiteral("NameEdit");
        Query()->Open();
        // Open runs before ApplyDescriptors, so the grid gets the descriptors once the query is
        // open.
        grid->ApplyDescriptors(Query()->FieldsData);
    }
    // Public so that the tests can send keys to the controls and inspect them.
    TQDDBEdit* name;
    TQDDBEdit* value;
    TQDDBEdit* fixed;
    TQDNDBGrid* grid;
};

// A window that fills the work area as it shows and asks its first question
// there, noting where it stands behind the question.
class TFillingForm : public TQDDForm {
public:
    // Geometry of the parent MDI frame, taken right after FillWorkingArea during the show.
    QRect seenBehindTheQuestion;

protected:
    // The base show runs first; the frame is filled and its geometry noted while the window is
    // still being shown.
    void showEvent(QShowEvent* event) override {
        TQDDForm::showEvent(event);
        FillWorkingArea();
        // After addSubWindow the parent is the QMdiSubWindow.
        seenBehindTheQuestion = parentWidget()->geometry();
    }
};

// Finds a toolbar button by object name and reports whether it is enabled.
bool Enabled(const TQDDForm& form, const char* button) {
    return form.ToolButton(QLatin1String(button))->isEnabled();
}

// Inserts rows P1..Pcount with AUTO_ID as the number in text; AddParameters(2) gives (P1, 1) and
// (P2, 2).
void AddParameters(int count) {
    for (int i = 1; i <= count; ++i) {
        Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (?, ?)"),
                {QStringLiteral("P%1").arg(i), QString::number(i)});
    }
}

}  // namespace

class TestForms : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so every form sees user U1 and the same start date.
    void init() {
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
    }

    void aWindowFillingTheAreaStandsInItBehindItsFirstQuestion() {
        QMdiArea area;
        // With scroll bars off the viewport keeps its full size, so the frame can be checked
        // against it.
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(1000, 700);
        area.show();
        auto* form = new TFillingForm;
        QMdiSubWindow* frame = area.addSubWindow(form);
        TQDChild::Attach(form)->ShowChild();
        // The frame must lie within the viewport's rectangle, origin at 0,0; on failure the
        // message prints the recorded rectangle.
        const QRect inside(QPoint(0, 0), area.viewport()->size());
        QVERIFY2(inside.contains(form->seenBehindTheQuestion),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(form->seenBehindTheQuestion.x())
                                .arg(form->seenBehindTheQuestion.y())
                                .arg(form->seenBehindTheQuestion.width())
                                .arg(form->seenBehindTheQuestion.height())));
        // The recorded geometry is where the frame still stands after showing.
        QCOMPARE(frame->geometry(), form->seenBehindTheQuestion);
    }

    void buttonsFollowTheStateAndTheRights() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddParameters(2);
        // Browse and print granted, add refused.
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO SYS_RIGHT_TABLE VALUES ('U1', 1, 1, '否', '否', '否', '是', '是', '否', '否')")));
        // With both names given, the rights row for U1 is looked up.
        TParameterForm form(QStringLiteral("档案管理"), QStringLiteral("档案类别资料录入编辑"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const char* button :
             {"button_add", "button_edit", "button_delete", "button_save", "button_cancel"}) {
            QVERIFY2(!Enabled(form, button), button);
        }
        QVERIFY(Enabled(form, "button_print"));
        QVERIFY(Enabled(form, "button_close"));
        // F-keys do nothing on disabled buttons.
        QTest::keyClick(form.name, Qt::Key_F5);
        QTest::keyClick(form.name, Qt::Key_F6);
        QCOMPARE(form.Query()->State(), TDataSetState::Browse);
        // Going through a save and a cancel keeps them refused.
        QVERIFY(form.Query()->Edit());
        QVERIFY(Enabled(form, "button_save") && Enabled(form, "button_cancel"));
        QVERIFY(!Enabled(form, "button_print"));
        // After a cancel and then a save, the buttons are back to what the rights allow.
        form.CancelRow();
        QVERIFY(form.Query()->Edit());
        form.SaveRow();
        QCOMPARE(form.Query()->State(), TDataSetState::Browse);
        for (const char* button :
             {"button_add", "button_edit", "button_delete", "button_save", "button_cancel"}) {
            QVERIFY2(!Enabled(form, button), button);
        }
        QVERIFY(Enabled(form, "button_print") && Enabled(form, "button_find"));
    }

    void noNamesMeansNoRightsLookup() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // No names: every editing button is enabled and AddRight is granted.
        TParameterForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(Enabled(form, "button_add") && Enabled(form, "button_edit") &&
                Enabled(form, "button_delete"));
        QVERIFY(!Enabled(form, "button_save"));
        QVERIFY(form.Rights[AddRight]);
        // The same keys act once their buttons are enabled.
        QTest::keyClick(form.name, Qt::Key_F5);
        // F5 inserts and F9 returns to browse, through the now enabled buttons.
        QCOMPARE(form.Query()->State(), TDataSetState::Insert);
        QTest::keyClick(form.name, Qt::Key_F9);
        QCOMPARE(form.Query()->State(), TDataSetState::Browse);
    }

    void f8SavesTextStillInTheEdit() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TParameterForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // F5 sent to the form itself also inserts; the focus moves to the ActiveControl.
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(form.Query()->State(), TDataSetState::Insert);
        QCOMPARE(QApplication::focusWidget(), form.name);
        QVERIFY(!form.name->isReadOnly());
        QVERIFY(form.fixed->isReadOnly());
        // The grid is disabled while a row is being inserted.
        QVERIFY(!form.grid->isEnabled());
        QTest::keyClicks(form.name, QStringLiteral("typed"));
        // F8 saves what is typed even though the focus never left the edit.
        QTest::keyClick(form.name, Qt::Key_F8);
        QCOMPARE(form.Query()->State(), TDataSetState::Browse);
        QCOMPARE(ReadText(QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE")).Value(),
                 QStringLiteral("typed"));
        QVERIFY(form.name->isReadOnly());
        QVERIFY(form.grid->isEnabled());
        // F8 while browsing does nothing.
        TRecordingPresenter messages;
        // F8 while browsing records no message.
        QTest::keyClick(form.name, Qt::Key_F8);
        QVERIFY(messages.Entries().isEmpty());
    }

    // A refused save is shown by the window, which gives the focus to the
    // control of the field at fault; the row stays in insert.
    void aRefusedSaveFocusesTheField() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TParameterForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F5);
        // The focus is put on the AUTO_ID edit so the later focus move can be seen.
        form.value->setFocus();
        TRecordingPresenter messages;
        QTest::keyClick(form.value, Qt::Key_F8);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("参数名称必须有一个值")});
        // The focus goes to the edit bound to the required field, and the row stays in insert.
        QCOMPARE(QApplication::focusWidget(), form.name);
        QCOMPARE(form.Query()->State(), TDataSetState::Insert);
    }

    void escRestoresTheColumnInADataAwareEdit() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddParameters(1);
        TParameterForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_F6);
        QCOMPARE(form.Query()->State(), TDataSetState::Edit);
        form.value->setFocus();
        // end(false) puts the cursor after the existing "1", so "99" makes "199".
        form.value->end(false);
        QTest::keyClicks(form.value, QStringLiteral("99"));
        // Each keystroke is written to the column at once.
        QCOMPARE(form.Query()->Text(QStringLiteral("AUTO_ID")), QStringLiteral("199"));
        // Escape restores both the edit and the column to the value the row had.
        QTest::keyClick(form.value, Qt::Key_Escape);
        QCOMPARE(form.value->text(), QStringLiteral("1"));
        QCOMPARE(form.Query()->Text(QStringLiteral("AUTO_ID")), QStringLiteral("1"));
    }

    void escInADataAwareDropEdit() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddParameters(1);
        TParameterForm form;
        auto* drop = new TQDDBComboEdit(form.Panel1());
        form.Panel1()->layout()->addWidget(drop);
        drop->Bind(form.DS(), QStringLiteral("AUTO_ID"));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Bound while browsing, the drop edit is read-only and its button is disabled.
        QVERIFY(drop->isReadOnly());
        QVERIFY(!drop->Button()->isEnabled());
        // EditRow makes the edit writable and enables the button.
        form.EditRow();
        QVERIFY(!drop->isReadOnly());
        QVERIFY(drop->Button()->isEnabled());
        drop->setFocus();
        drop->end(false);
        QTest::keyClicks(drop, QStringLiteral("23"));
        QCOMPARE(form.Query()->Text(QStringLiteral("AUTO_ID")), QStringLiteral("123"));
        QTest::keyClick(drop, Qt::Key_Escape);
        QCOMPARE(drop->text(), QStringLiteral("1"));
        QCOMPARE(form.Query()->Text(QStringLiteral("AUTO_ID")), QStringLiteral("1"));
        // After Escape the restored text is selected.
        QCOMPARE(drop->selectedText(), QStringLiteral("1"));
    }

    void enterRunsTheSelectHandler() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TParameterForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        int selects = 0;
        // Setting handled keeps the focus on the edit.
        form.name->OnSelect = [&](bool& handled) {
            ++selects;
            handled = true;
        };
        form.name->setFocus();
        QTest::keyClick(form.name, Qt::Key_Return);
        QCOMPARE(selects, 1);
        QCOMPARE(QApplication::focusWidget(), form.name);
        // Leaving handled untouched lets Enter move the focus on to the next edit, value.
        form.name->OnSelect = [&](bool&) { ++selects; };
        QTest::keyClick(form.name, Qt::Key_Return);
        QCOMPARE(selects, 2);
        QCOMPARE(QApplication::focusWidget(), form.value);
    }

    void thePageGuard() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TParameterForm form;
        TQDPageControl pages;
        pages.addTab(new QWidget, QStringLiteral("用户列表"));
        pages.addTab(new QWidget, QStringLiteral("用户权限"));
        // The guard watches the master query and the source of page 0.
        pages.QyMaster = form.Query();
        pages.DataSources[0] = form.DS();
        pages.show();
        TRecordingPresenter messages;
        // No master row: the first page stays.
        QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(1).center());
        QCOMPARE(pages.currentIndex(), 0);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有主档数据记录，不能改变页面")});
        // A row being edited keeps the page too.
        QVERIFY(form.Query()->Insert());
        messages.Clear();
        // With a row in insert, ChangePage refuses and asks for a save or cancel first.
        QVERIFY(!pages.ChangePage(1));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须先保存或取消新增的数据或修改后的数据")});
        // Saving the row gives the master a record, and the click then switches the page.
        form.Query()->SetValue(QStringLiteral("NAME_ID"), QStringLiteral("P"));
        QVERIFY(form.Query()->Save());
        QTest::mouseClick(pages.tabBar(), Qt::LeftButton, {}, pages.tabBar()->tabRect(1).center());
        QCOMPARE(pages.currentIndex(), 1);
    }

    void boundCombosFollowTheState() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddParameters(2);
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME) VALUES "
                           "('1', '文书'), ('2', '科技')"));
        TParameterForm form;
        // The combo shows the column text even though its items are 是 and 否.
        auto* combo = new TQDDBComboBox(form.Panel1());
        combo->addItems({QStringLiteral("是"), QStringLiteral("否")});
        combo->Bind(form.DS(), QStringLiteral("AUTO_ID"));
        TQDQuery types;
        types.SetSql(QStringLiteral(
            "SELECT ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME FROM QD_ARCHIVE_TYPE_TABLE ORDER BY ARCHIVE_TYPE_ID"));
        QVERIFY(types.Open());
        auto* lookup = new TQDDBLookupComboBox(form.Panel1());
        lookup->SetLookup(&types, QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_NAME"));
        lookup->Bind(form.DS(), QStringLiteral("AUTO_ID"));
        form.show();
        // The first row has AUTO_ID "1", shown as is by the combo and as the name 文书 by the
        // lookup.
        QCOMPARE(combo->currentText(), QStringLiteral("1"));
        QCOMPARE(lookup->currentText(), QStringLiteral("文书"));
        QVERIFY(combo->lineEdit()->isReadOnly());
        QVERIFY(!lookup->isEnabled());
        form.EditRow();
        QVERIFY(!combo->lineEdit()->isReadOnly());
        QVERIFY(lookup->isEnabled());
        // Choosing index 1 writes the id "2" into the column, and the plain combo follows.
        lookup->setCurrentIndex(1);
        QCOMPARE(form.Query()->Text(QStringLiteral("AUTO_ID")), QStringLiteral("2"));
        QCOMPARE(combo->currentText(), QStringLiteral("2"));
        // Cancelling restores the column, and the lookup shows 文书 again.
        form.CancelRow();
        QCOMPARE(lookup->currentText(), QStringLiteral("文书"));

        auto* list = new TQDDBLookupListBox(form.Panel1());
        list->SetLookup(&types, QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_NAME"));
        list->Bind(form.DS(), QStringLiteral("AUTO_ID"));
        // Binding while browsing selects the row of the current id at once.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("文书"));
        form.EditRow();
        list->setCurrentRow(1);
        QCOMPARE(form.Query()->Text(QStringLiteral("AUTO_ID")), QStringLiteral("2"));
        form.CancelRow();
    }

    // Two sources on one window, each driving its own group of controls.
    void masterAndDetailControlGroups() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddParameters(1);
        QWidget window;
        TQDQuery master(&window), detail(&window);
        master.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        detail.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(master.Open() && detail.Open());
        TQDDataSource masterSource(&window), detailSource(&window);
        masterSource.SetDataSet(&master);
        detailSource.SetDataSet(&detail);
        // Each source drives only its own group of controls.
        masterSource.IS_MASTER_CHANGE = true;
        detailSource.IS_DETAIL_CHANGE = true;
        auto* masterEdit = new TQDDBEdit(&window);
        masterEdit->Bind(&masterSource, QStringLiteral("NAME_ID"));
        auto* detailEdit = new TQDDBEdit(&window);
        // 500 and 502 differ only in Tag, and the test shows 502 stays read-only in edit.
        detailEdit->setProperty("Tag", 500);
        detailEdit->Bind(&detailSource, QStringLiteral("NAME_ID"));
        auto* detailFixed = new TQDDBEdit(&window);
        detailFixed->setProperty("Tag", 502);
        detailFixed->Bind(&detailSource, QStringLiteral("AUTO_ID"));
        QVERIFY(detail.Edit());
        // Both sources are applied after each state change, so the group whose query is not
        // editing is set read-only.
        detailSource.ApplyEditState();
        masterSource.ApplyEditState();
        QVERIFY(!detailEdit->isReadOnly());
        QVERIFY(detailFixed->isReadOnly());
        QVERIFY(masterEdit->isReadOnly());
        // The detail is cancelled before the master edits, so only one query is in edit.
        detail.Cancel();
        QVERIFY(master.Edit());
        masterSource.ApplyEditState();
        detailSource.ApplyEditState();
        QVERIFY(!masterEdit->isReadOnly());
        QVERIFY(detailEdit->isReadOnly());
    }

    // On show, a label to the left of an edit in the same row becomes its buddy.
    void captionLabelsBecomeBuddies() {
        TQDBaseForm form;
        auto* grid = new QGridLayout(&form);
        auto* nameLabel = new QLabel(QStringLiteral("档案名称"), &form);
        auto* name = new TQDEdit(&form);
        auto* dateLabel = new QLabel(QStringLiteral("档案日期"), &form);
        auto* date = new TQDEdit(&form);
        auto* note = new QLabel(QStringLiteral("说明文字"), &form);
        grid->addWidget(nameLabel, 0, 0);
        grid->addWidget(name, 0, 1);
        grid->addWidget(dateLabel, 1, 0);
        grid->addWidget(date, 1, 1);
        grid->addWidget(note, 2, 0, 1, 2);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(nameLabel->buddy(), name);
        QCOMPARE(dateLabel->buddy(), date);
        // A label spanning the row has no edit beside it and gets no buddy.
        QCOMPARE(note->buddy(), nullptr);
    }

    void cellColoursComeFromTheWindow() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddParameters(2);
        TParameterForm form;
        // Colours only row 1's NAME_ID cell; other cells keep the grid's defaults.
        form.grid->OnApplyCellAttr = [](int row, const QString& field, QColor& background, QColor& text) {
            if (row == 1 && field == QStringLiteral("NAME_ID")) {
                background = Qt::red;
                text = Qt::white;
            }
        };
        const QAbstractItemModel* model = form.grid->model();
        // The grid column is found from the query's field index.
        const int column = form.Query()->FieldIndex(QStringLiteral("NAME_ID"));
        QCOMPARE(model->data(model->index(1, column), Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(model->data(model->index(1, column), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        // An uncoloured cell returns no background at all.
        QVERIFY(!model->data(model->index(0, column), Qt::BackgroundRole).isValid());
    }

    void priorAndNextAtTheEnds() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TRecordingPresenter messages;
        {
            // With no rows, Next only raises a message.
            TParameterForm empty;
            empty.Next();
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有数据记录")});
        }
        AddParameters(2);
        TParameterForm form;
        // Clears the message from the empty form so only the two end messages are checked.
        messages.Clear();
        form.Prior();
        // RecNo counts from 0; Prior on the first row stays at 0 and Next on the last stays at 1,
        // each with a message.
        QCOMPARE(form.Query()->RecNo(), 0);
        form.Next();
        QCOMPARE(form.Query()->RecNo(), 1);
        form.Next();
        QCOMPARE(form.Query()->RecNo(), 1);
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("已到第一个纪录"), QStringLiteral("已到最后一个纪录")}));
        // The grid's current row follows the query.
        QCOMPARE(form.grid->currentIndex().row(), 1);
    }

    void lockingWindowsHoldTheMainCommands() {
        QMenuBar menu;
        QMenu* archives = menu.addMenu(QStringLiteral("档案管理"));
        QAction* register_ = archives->addAction(QStringLiteral("档案资料录入编辑管理"));
        // Commands with Tag 100 and 300 are disabled while a locking window is shown; the untagged
        // command stays enabled.
        register_->setProperty("Tag", 100);
        QAction* numbering = archives->addAction(QStringLiteral("编号方式设置修改"));
        numbering->setProperty("Tag", 300);
        QAction* other = archives->addAction(QStringLiteral("其它"));
        const int before = TQDBaseForm::LockCounter();
        auto* first = new TQDBaseForm;
        first->LockMenu = &menu;
        first->show();
        QVERIFY(!register_->isEnabled() && !numbering->isEnabled());
        QVERIFY(other->isEnabled());
        auto* second = new TQDBaseForm;
        second->LockMenu = &menu;
        second->show();
        {
            TQDBaseForm unlocked;  // no LockMenu: leaves the commands alone
            unlocked.show();
        }
        // The second window still holds the lock, so the command stays disabled until both are
        // gone.
        delete first;
        QVERIFY(!register_->isEnabled());
        delete second;
        QVERIFY(register_->isEnabled() && numbering->isEnabled());
        // The counter returns to its starting value, so the locks are balanced.
        QCOMPARE(TQDBaseForm::LockCounter(), before);
    }

    // Each row gives an edit type, the keys typed, and the text expected to remain.
    void keystrokeFilters_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // "1.5,3": the comma after the point is a second separator and is dropped, leaving "1.53".
        QTest::newRow("decimal, second separator refused") << int(TEditTypes::etFloat) << "1.5,3"
                                                           << "1.53";
        QTest::newRow("decimal comma becomes the separator") << int(TEditTypes::etFloat) << "2,5"
                                                             << "2.5";
        QTest::newRow("integer, one minus") << int(TEditTypes::etInteger) << "--12"
                                            << "-12";
        QTest::newRow("integer, letters and blanks refused") << int(TEditTypes::etInteger) << "1a 2"
                                                             << "12";
        QTest::newRow("date characters") << int(TEditTypes::etDate) << "2015-03/2x5"
                                         << "2015-03/25";
        QTest::newRow("text takes everything") << int(TEditTypes::etString) << "a-1,."
                                               << "a-1,.";
    }

    // keyClicks sends one key per character, so every character passes through the filter.
    void keystrokeFilters() {
        QFETCH(int, type);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TQDEdit edit;
        edit.SetEditType(TEditTypes(type));
        QTest::keyClicks(&edit, typed);
        QCOMPARE(edit.text(), kept);
    }

    void selectionFromTheStartIsReplaced() {
        TQDEdit edit;
        edit.SetEditType(TEditTypes::etInteger);
        QTest::keyClicks(&edit, QStringLiteral("12"));
        edit.selectAll();
        // A selection starting at the start is replaced even by a letter the integer filter would
        // refuse.
        QTest::keyClicks(&edit, QStringLiteral("x"));
        QCOMPARE(edit.text(), QStringLiteral("x"));
        edit.setFocus();
        TQDEdit date;
        date.SetEditType(TEditTypes::etDate);
        date.show();
        date.setFocus();
        QApplication::processEvents();
        // Characters past the full date are refused, so "2015-03-25-99" keeps "2015-03-25".
        QTest::keyClicks(&date, QStringLiteral("2015-03-25-99"));
        QCOMPARE(date.text(), QStringLiteral("2015-03-25"));
        // Date edits turn input methods off.
        QVERIFY(!date.testAttribute(Qt::WA_InputMethodEnabled));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
