/*
 * Tests the archive register window (TArchiveForm) against a fresh test database for each test,
 * with the clock and the user fixed. Each test seeds types and volumes, then queues a handler
 * through TModalSeam for every dialog the next call will open, before making that call. The queued
 * handlers answer the dialogs in the order the form opens them: the find dialog first, then the
 * sort choice. The tests then check the query, the grid, the caption label, the message texts and
 * the stored rows. The helpers at the top queue the common dialog answers, and Node walks the type
 * tree by its three-character key segments. Cleanup fails any test that leaves a queued handler
 * unused.
 */
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchiveFieldForm.h"
#include "catalogue/SelectArchivesTypeForm.h"
#include "catalogue/SetArchiveFieldForm.h"
#include "catalogue/SetArchivesDatePromptForm.h"
#include "data/Clock.h"
#include "data/Parameters.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/engine/SqlHelpers.h"
#include "framework/LookupValueForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDEdit.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "records/ArchiveForm.h"
#include "records/EditArchivesForm.h"
#include "records/VolumeCascade.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {
// Walks from the root one level per three key characters, loading each node's children first,
// because the tree fills them lazily. For "001001" it takes the child keyed "001", then that
// node's child keyed "001001". It returns null as soon as a prefix has no matching child. A key
// shorter than three characters returns the root itself. If several children match, the last one
// is kept.
QTreeWidgetItem* Node(TQDTreeView& tree, const QString& key) {
    QTreeWidgetItem* node = tree.Root();
    for (int length = 3; node && length <= key.size(); length += 3) {
        tree.LoadChildren(node);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i)
            if (TQDTreeView::KeyOf(node->child(i)) == key.left(length))
                next = node->child(i);
        node = next;
    }
    return node;
}

// Answers the opening find dialog with its all button, so the list starts with every volume of the
// current node.
void ChooseAll() {
    TModalSeam::QueueHandler([](QDialog& dialog) { static_cast<TQDFindForm&>(dialog).AllButton()->click(); });
}
// Accepts the sort choice as offered. The title check makes sure the handler has met the sort
// dialog and not some other one.
void AcceptSort() {
    TModalSeam::QueueHandler([](QDialog& dialog) {
        QCOMPARE(static_cast<TSelectOptionForm&>(dialog).Group()->title(), QStringLiteral("排序方式选择"));
        dialog.accept();
    });
}
// Answers the operation choice with the given option index. The title check catches a handler that
// was used for the wrong dialog.
void ChooseOption(int option) {
    TModalSeam::QueueHandler([option](QDialog& dialog) {
        QCOMPARE(static_cast<TSelectOptionForm&>(dialog).Group()->title(), QStringLiteral("操作选择"));
        static_cast<TSelectOptionForm&>(dialog).SetSelected(option);
        dialog.accept();
    });
}
// The grid's shown columns, left to right.
QStringList ShownColumns(TArchiveForm& form) {
    // Uses the header's visual order rather than the logical order, so moved columns are reported
    // where the user sees them. Names come from the query field that has the same index as the
    // grid column.
    QStringList shown;
    QHeaderView* header = form.Grid()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!form.Grid()->isColumnHidden(column))
            shown.append(form.Query()->Field(column).name);
    }
    return shown;
}
// Selects the type keyed key in the type chooser and confirms it. Used by Move and Batch to pick
// their target type.
void ChooseType(const QString& key) {
    TModalSeam::QueueHandler([key](QDialog& dialog) {
        auto& chooser = static_cast<TSelectArchivesTypeForm&>(dialog);
        chooser.Tree()->setCurrentItem(Node(*chooser.Tree(), key));
        chooser.OkButton()->click();
    });
}
}  // namespace

// Each slot runs between init and cleanup, so each test gets its own database, a fixed clock and
// reset globals.
class TestArchiveForm : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Fixed at 2015-03-25 09:00, so dates and generated numbers written during a test are
        // predictable.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        m_db = std::make_unique<TTestDatabase>();
        // Points the program folder into the test database's root, so stored files created by the
        // tests land there.
        QDGlobal::ProgramFolder = m_db->Root() + QStringLiteral("/QDArchives");
    }
    void cleanup() {
        // Drops the database before the clock and globals are reset.
        m_db.reset();
        TClock::Reset();
        QDGlobal::CurrentUserIsAdministrator = false;
        QDGlobal::CurrentUserId.clear();
        // Every handler queued by a test must have been used by a dialog. A dialog the form never
        // opened fails the test here.
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
        TModalSeam::Clear();
    }

    // No types are seeded, so the form only asks for the sort order and lists nothing.
    void withoutTypesNothingIsListed() {
        TRecordingPresenter messages;
        AcceptSort();  // the definitions are seeded on opening, so there is an order to choose
        TArchiveForm form;
        form.show();
        QCOMPARE(form.ConditionLabel()->text(), QStringLiteral("查找条件：不显示资料"));
        QVERIFY(form.Query()->IsEmpty());
        // With no type to add under, Add only tells the user to enter types in the type editing
        // window first.
        form.Add();
        QCOMPARE(messages.Texts(),
                 QStringList{
                     QStringLiteral("必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料")});
    }

    void cancellingTheOpeningSearchListsNothing() {
        AddTypesAndVolumes();
        // The reject goes to the opening find dialog; the sort choice is still shown and accepted,
        // and the list stays empty.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        AcceptSort();
        TArchiveForm form;
        form.show();
        QCOMPARE(form.ConditionLabel()->text(), QStringLiteral("查找条件：不显示资料"));
        QVERIFY(form.Query()->IsEmpty());
    }

    // The typical request: open, choose a type, add a numbered volume, edit
    // it, delete it with what it carries.
    void aVolumeFromEntryToDeletion() {
        AddTypesAndVolumes();
        // With the archive-number parameter set to yes, a saved new volume is given a generated
        // ARCHIVE_ID.
        SetParameter(QStringLiteral("档案编号"), QStringLiteral("是"));
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        QCOMPARE(form.Query()->RecordCount(), 2);  // the root lists every type
        QVERIFY(form.Grid()->IsColumnShown(QStringLiteral("ARCHIVE_ID")));
        QVERIFY(!form.Grid()->IsColumnShown(QStringLiteral("ARCHIVE_RECORD_ID")));
        // Selecting 001001 narrows the list to that type's one volume, V1.
        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("001001")));
        QCOMPARE(form.CurrentTypeId(), QStringLiteral("001001"));
        QCOMPARE(form.Query()->RecordCount(), 1);

        // Add opens the editor already inserting, with the title made from the parent and the type
        // name. One save must leave it browsing.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& editor = static_cast<TEditArchivesForm&>(dialog);
            QCOMPARE(editor.Title()->text(), QStringLiteral("文书类 合同"));
            editor.DataSet()->SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("采购合同"));
            editor.SaveRow();
            QCOMPARE(editor.DataSet()->State(), TDataSetState::Browse);
            static_cast<QDialog&>(editor).reject();
        });
        form.Add();
        QCOMPARE(form.Query()->RecordCount(), 2);
        // The server numbers by its own date, which the test does not set.
        const QString number =
            (TTestDatabase::OnServer() ? QDGlobal::StartDateText.left(4) : u"2015"_s) + u"000001"_s;
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = '采购合同'"))
                .Value(),
            number);
        QCOMPARE(form.Query()->Text(QStringLiteral("ARCHIVE_ID")), number);

        // EditRow opens the editor already in edit state. Saving must stamp EDIT_NAME with the
        // current user name set in init.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& editor = static_cast<TEditArchivesForm&>(dialog);
            QCOMPARE(editor.DataSet()->State(), TDataSetState::Edit);
            editor.DataSet()->SetValue(QStringLiteral("TEXT_NOTE"), QStringLiteral("已归档"));
            editor.SaveRow();
            static_cast<QDialog&>(editor).reject();
        });
        form.EditRow();
        const QString id = form.Query()->Text(QStringLiteral("ARCHIVE_RECORD_ID"));
        QCOMPARE(ReadText(QStringLiteral("SELECT TEXT_NOTE || '/' || EDIT_NAME FROM QD_ARCHIVE_MASTER_TABLE "
                                         "WHERE ARCHIVE_RECORD_ID = ?"),
                          {id})
                     .Value(),
                 QStringLiteral("已归档/管理员"));

        // Attaches a file row and a stored file to the new volume, to show that deletion takes
        // both with it.
        Execute(QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, "
                               "ARCHIVE_RECORD_ID, FILE_TITLE_NAME) VALUES "
                               "('F1', ?, '合同.pdf')"),
                {id});
        const QString stored = QStringLiteral("F1");
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, stored, {}));
        TRecordingPresenter messages;
        // The refused confirmation must leave the stored file, the file row and the volume in
        // place.
        messages.QueueAnswer(false);  // not yet: everything stays
        form.DeleteRow();
        QVERIFY(IsStoredFile(QDGlobal::ProgramFolder, stored));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_MARCHIVE_MASTER_FILE_TABLE")).Value(),
                 1.0);
        // A confirmed delete removes the stored file, the volume's file rows and the volume
        // itself, and the list falls back to V1 alone.
        messages.QueueAnswer(true);
        form.DeleteRow();
        QVERIFY(!IsStoredFile(QDGlobal::ProgramFolder, stored));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_MARCHIVE_MASTER_FILE_TABLE")).Value(),
                 0.0);
        QCOMPARE(ReadNumber(QStringLiteral(
                                "SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                            {id})
                     .Value(),
                 0.0);
        QCOMPARE(form.Query()->RecordCount(), 1);
    }

    // However the editor is opened, its record buttons and the copy follow
    // the register's add right, also after a save.
    void theEditorHasTheRegistersRights_data() {
        // Six rows: each of the three ways of opening the editor, with and without the add right.
        QTest::addColumn<QString>("opening");
        QTest::addColumn<bool>("addRight");
        for (const bool right : {true, false}) {
            const char* suffix = right ? " with the add right" : " without it";
            QTest::newRow(qPrintable(QStringLiteral("F5 then save") + QLatin1String(suffix)))
                << "add" << right;
            QTest::newRow(qPrintable(QStringLiteral("F6") + QLatin1String(suffix))) << "edit" << right;
            QTest::newRow(qPrintable(QStringLiteral("double-click") + QLatin1String(suffix)))
                << "double-click" << right;
        }
    }
    void theEditorHasTheRegistersRights() {
        QFETCH(QString, opening);
        QFETCH(bool, addRight);
        AddTypesAndVolumes();
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        const QString yes = QStringLiteral("是"), no = QStringLiteral("否");
        // Grants the browse and print rights, and the add right only for the rows that have it.
        for (const int right : {int(AddRight), int(BrowseRight), int(PrintRight)})
            QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), 1, 2, right,
                                             right == AddRight && !addRight ? no : yes));
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("001001")));
        QCOMPARE(form.Rights[AddRight], addRight);
        bool seen = false;
        // Shared by all openings. When opened by Add, the editor is inserting, so it first fills
        // the number and name and saves with F8, and only then checks the buttons. With the add
        // right it also goes through F6 then F9, to see that cancelling an edit keeps the buttons
        // as they were.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* editor = qobject_cast<TEditArchivesForm*>(&dialog);
            QVERIFY(editor);
            // The add, edit and delete buttons and the copy button must follow the add right,
            // while navigation stays enabled either way.
            const auto check = [&](const char* when) {
                for (const char* name : {"button_add", "button_edit", "button_delete"})
                    QVERIFY2(editor->Button(QLatin1String(name))->isEnabled() == addRight,
                             qPrintable(QLatin1String(name) + QLatin1Char(' ') + QLatin1String(when)));
                QVERIFY2(editor->CopyButton()->isEnabled() == addRight, when);
                QVERIFY(editor->Button(QStringLiteral("button_First"))->isEnabled());
            };
            if (editor->DataSet()->IsEditing()) {
                editor->DataSet()->SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N-9"));
                editor->DataSet()->SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("新卷"));
                QTest::keyClick(editor, Qt::Key_F8);
                QCOMPARE(editor->DataSet()->State(), TDataSetState::Browse);
            }
            check("after opening");
            if (addRight) {
                QTest::keyClick(editor, Qt::Key_F6);
                QCOMPARE(editor->DataSet()->State(), TDataSetState::Edit);
                QTest::keyClick(editor, Qt::Key_F9);
                check("after cancelling");
            }
            seen = true;
            dialog.reject();
        });
        if (opening == QLatin1String("add")) {
            // Without the add right the toolbar button is off and no editor opens. The queued
            // handler is dropped so that cleanup finds no handler left.
            if (!addRight) {
                TModalSeam::Clear();
                QVERIFY(!form.ToolButton(QStringLiteral("button_add"))->isEnabled());
                return;
            }
            form.Add();
        } else if (opening == QLatin1String("edit")) {
            if (!addRight) {
                TModalSeam::Clear();
                QVERIFY(!form.ToolButton(QStringLiteral("button_edit"))->isEnabled());
                return;
            }
            form.EditRow();
        } else {
            // Scrolls the first row's name cell into view and waits until the window is exposed,
            // so visualRect gives a point that really hits the cell.
            const QModelIndex cell =
                form.Grid()->model()->index(0, form.Query()->FieldIndex(QStringLiteral("ARCHIVE_NAME")));
            form.Grid()->scrollTo(cell);
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            const QPoint at = form.Grid()->visualRect(cell).center();
            QTest::mouseClick(form.Grid()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(form.Grid()->viewport(), Qt::LeftButton, {}, at);
        }
        // Fails the test if none of the openings reached the editor.
        QVERIFY(seen);
    }

    // A header click orders the list by its column, a second one reverses
    // it, and the caption line says so.
    void aHeaderClickOrdersTheList() {
        AddTypesAndVolumes();
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        QCOMPARE(form.Query()->RecordCount(), 2);
        const int name = form.Query()->FieldIndex(QStringLiteral("ARCHIVE_NAME"));
        QHeaderView* header = form.Grid()->horizontalHeader();
        // Clicks the middle of the ARCHIVE_NAME section, in header viewport coordinates.
        const QPoint at(header->sectionViewportPosition(name) + header->sectionSize(name) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        // After the first click the list is ascending by name, so 总图 comes first and the caption
        // ends with the ascending order.
        QCOMPARE(form.Query()->Text(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("总图"));
        QVERIFY(form.ConditionLabel()->text().endsWith(QStringLiteral("排序：档案名称（从小到大）")));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        // The second click reverses the order and puts the current row back on the first record,
        // which is now 旧合同.
        QCOMPARE(form.Query()->RecNo(), 0);
        QCOMPARE(form.Query()->Text(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("旧合同"));
        QVERIFY(form.ConditionLabel()->text().endsWith(QStringLiteral("排序：档案名称（从大到小）")));
    }

    void aFailingListKeepsTheListAsItWas() {
        AddTypesAndVolumes();
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        QCOMPARE(form.Query()->RecordCount(), 2);
        const QString caption = form.ConditionLabel()->text();
        TRecordingPresenter messages;
        // A filter on a column that does not exist makes the database reject the query.
        form.SetPreset(QStringLiteral("NO_SUCH_COLUMN = 1"), QStringLiteral("查找条件：坏"));
        form.BuildList(true);
        // The failure is reported with the general database error text, while the previous two
        // rows and the previous caption stay as they were.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("数据库操作过程发生错误")});
        QVERIFY(form.Query()->Active());
        QCOMPARE(form.Query()->RecordCount(), 2);
        QCOMPARE(form.ConditionLabel()->text(), caption);
    }

    void aBatchMoveEmptiesTheBranch() {
        AddTypesAndVolumes();
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        // The branch 001 lists V1 from its child type 001001, so the branch's own list includes
        // its descendants.
        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("001")));
        QCOMPARE(form.Query()->RecordCount(), 1);
        TModalSeam::QueueHandler([](QDialog& dialog) {
            // Option 1 of the operation choice, followed by the type chooser picking 002, makes
            // Batch move every listed volume to 002.
            static_cast<TSelectOptionForm&>(dialog).SetSelected(1);
            dialog.accept();
        });
        ChooseType(QStringLiteral("002"));
        form.Batch();
        QVERIFY(form.Query()->IsEmpty());
        // After the move V1 is under 002 and V2 is still under 002001, so the sorted list of type
        // ids reads "002,002001".
        QCOMPARE(ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_TYPE_ID) FROM (SELECT ARCHIVE_TYPE_ID "
                                         "FROM QD_ARCHIVE_MASTER_TABLE ORDER BY 1) AS L"))
                     .Value(),
                 QStringLiteral("002,002001"));
    }

    // The type name heads the list and follows the type table; the other
    // columns stand in the order of their definitions.
    void theListShowsEachVolumesTypeName() {
        AddTypesAndVolumes();
        TFieldDefinitions().SeedIfEmpty();
        // Order 30 places ARCHIVE_ID after TEXT_NOTE and before CREATE_NAME among the seeded
        // definitions.
        Execute(QStringLiteral(
            "UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ORDER = 30 WHERE FIELD_NAME = 'ARCHIVE_ID'"));
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        QCOMPARE(ShownColumns(form),
                 (QStringList{u"ARCHIVE_TYPE_NAME"_s, u"ARCHIVE_NAME"_s, u"DATE_FIELD1"_s, u"TEXT_FIELD1"_s,
                              u"TEXT_FIELD2"_s, u"TEXT_NOTE"_s, u"ARCHIVE_ID"_s, u"CREATE_NAME"_s,
                              u"CREATE_DATE"_s, u"EDIT_NAME"_s, u"EDIT_DATE"_s}));
        const int typeColumn = form.Query()->FieldIndex(QStringLiteral("ARCHIVE_TYPE_NAME"));
        QCOMPARE(form.Grid()->model()->headerData(typeColumn, Qt::Horizontal).toString(),
                 QStringLiteral("档案类别"));
        QVERIFY(form.Query()->Locate(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("V1")));
        QCOMPARE(form.Grid()->model()->index(form.Query()->RecNo(), typeColumn).data().toString(),
                 QStringLiteral("合同"));

        // Renames the type in the type table only. The rebuilt list must pick the new name up from
        // there.
        Execute(
            QStringLiteral("UPDATE QD_ARCHIVE_TYPE_TABLE SET ARCHIVE_TYPE_NAME = '买卖合同' WHERE "
                           "ARCHIVE_TYPE_ID = '001001'"));
        form.BuildList(true);
        QVERIFY(form.Query()->Locate(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("V1")));
        QCOMPARE(form.Query()->Text(QStringLiteral("ARCHIVE_TYPE_NAME")), QStringLiteral("买卖合同"));

        // A moved volume shows its new type at once, and after re-listing.
        ChooseType(QStringLiteral("002"));
        // Moves the current volume V1 to 002. The shown type name changes without re-listing, and
        // the stored type id changes too.
        form.Move();
        QCOMPARE(form.Query()->Text(QStringLiteral("ARCHIVE_TYPE_NAME")), QStringLiteral("科技类"));
        QCOMPARE(
            ReadText(
                QStringLiteral(
                    "SELECT ARCHIVE_TYPE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'"))
                .Value(),
            QStringLiteral("002"));
        // The batch covers both listed volumes, so both rows show the name of type 002001.
        ChooseOption(1);
        ChooseType(QStringLiteral("002001"));
        form.Batch();
        QCOMPARE(form.Query()->RecordCount(), 2);
        for (int row = 0; row < 2; ++row)
            QCOMPARE(form.Query()->RowText(row, typeColumn), QStringLiteral("图纸"));
    }

    void settingsAreForAdministratorsWithANode_data() {
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("node");
        QTest::addColumn<QString>("refusal");
        // Each row fails one of the two conditions, and checks which refusal Settings gives.
        QTest::newRow("not an administrator") << false << true << "只有系统管理员才能设置";
        QTest::newRow("no node") << true << false << "必须选择一个档案类别节点";
    }
    void settingsAreForAdministratorsWithANode() {
        QFETCH(bool, administrator);
        QFETCH(bool, node);
        QFETCH(QString, refusal);
        AddTypesAndVolumes();
        QDGlobal::CurrentUserIsAdministrator = administrator;
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        // The settings button is shown only to administrators.
        QCOMPARE(form.ToolButton(QStringLiteral("button_settings"))->isVisible(), administrator);
        if (!node)
            form.Tree()->setCurrentItem(nullptr);
        TRecordingPresenter messages;
        // The operation choice is still answered before the refusal appears; otherwise its handler
        // would be left over at cleanup.
        ChooseOption(1);
        form.Settings();
        QCOMPARE(messages.Texts(), QStringList{refusal});
    }

    // A column defined in the settings shows at once, for every user.
    void aNewDefinitionReachesTheList() {
        AddTypesAndVolumes();
        QDGlobal::CurrentUserIsAdministrator = true;
        // A stored grid layout for another user. Settings must clear the stored layouts, so that
        // the new column reaches every user.
        Execute(QStringLiteral(
            "INSERT INTO SYS_ARCHIVE_DBGRID_TABLE (USE_ID, FORM_NAME, DBGRID_NAME, FIELD_NAME, "
            "FIELD_WIDTH) VALUES ('U9', 'ArchiveForm', 'QDDBGrid1', 'ARCHIVE_ID', 120)"));
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        QVERIFY(!form.Grid()->IsColumnShown(QStringLiteral("DATE_FIELD2")));
        ChooseOption(1);
        // The inner handler is queued from within the settings dialog's handler, so it is ready
        // before slot 9's button opens the field chooser.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& settings = static_cast<TSetArchiveFieldForm&>(dialog);
            TModalSeam::QueueHandler([](QDialog& slot) {
                auto& field = static_cast<TSelectArchiveFieldForm&>(slot);
                field.NameEdit()->setText(QStringLiteral("归档日期"));
                // Picks the second date field under the name 归档日期. The list must then show
                // DATE_FIELD2 under that header.
                field.FieldBox()->setCurrentIndex(field.FieldBox()->findText(QStringLiteral("2日期字段")));
                field.OkButton()->click();
            });
            settings.SlotButton(9)->click();
            settings.reject();
        });
        form.Settings();
        QVERIFY(form.Grid()->IsColumnShown(QStringLiteral("DATE_FIELD2")));
        const int column = form.Query()->FieldIndex(QStringLiteral("DATE_FIELD2"));
        QCOMPARE(form.Grid()->model()->headerData(column, Qt::Horizontal).toString(),
                 QStringLiteral("归档日期"));
        QCOMPARE(form.Query()->RecordCount(), 2);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_DBGRID_TABLE")).Value(), 0.0);
    }

    void theReminderChoiceStoresTheDateColumn() {
        AddTypesAndVolumes();
        QDGlobal::CurrentUserIsAdministrator = true;
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        // Option 2 of the operation choice leads to the reminder prompt instead of the column
        // settings.
        ChooseOption(2);
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& prompt = static_cast<TSetArchivesDatePromptForm&>(dialog);
            prompt.FieldBox()->setCurrentIndex(prompt.FieldBox()->findText(QStringLiteral("档案日期")));
            prompt.DaysEdit()->setText(QStringLiteral("30"));
            prompt.OkButton()->click();
        });
        form.Settings();
        // The chosen field is stored by its column name, DATE_FIELD1 for 档案日期, along with the days
        // as text.
        QCOMPARE(ParameterValue(QStringLiteral("提醒字段")), QStringLiteral("DATE_FIELD1"));
        QCOMPARE(ParameterValue(QStringLiteral("提醒天数")), QStringLiteral("30"));
    }

    void searchValuesComeFromTheValueTable() {
        AddTypesAndVolumes();
        // Seeds the value table that the find dialog offers for the TEXT_FIELD1 field, 保密等级.
        Execute(QStringLiteral(
            "INSERT INTO QD_TEXT_FIELD1_TABLE (TEXT_FIELD1) VALUES ('秘密'), ('机密'), ('公开')"));
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& find = static_cast<TQDFindForm&>(dialog);
            QVERIFY(find.ChooseField(QStringLiteral("保密等级")));
            QVERIFY(find.PopupWindow);
            QString shown = QStringLiteral("密"), value;
            TModalSeam::QueueHandler([](QDialog& values) {
                auto& list = static_cast<TLookupValueForm&>(values);
                QCOMPARE(list.Grid()->rowCount(), 2);  // 公开 does not contain the text
                list.Grid()->setCurrentCell(1, 0);
                list.OkButton()->click();
            });
            // The popup lists only the values that contain the typed text "密", that is two of the
            // three. Choosing one writes it into both shown and value.
            find.PopupWindow(shown, value, QStringLiteral("TEXT_FIELD1"));
            QCOMPARE(value, shown);
            // Either match is accepted, because the test does not fix which of the two is in row
            // 1.
            QVERIFY(value == QStringLiteral("秘密") || value == QStringLiteral("机密"));
            dialog.reject();
        });
        form.Find();
    }

    void theButtonsUnderTheListNeedAVolumeAndTheirRight_data() {
        QTest::addColumn<bool>("currency");
        QTest::newRow("currency right") << true;
        QTest::newRow("no currency right") << false;
    }
    void theButtonsUnderTheListNeedAVolumeAndTheirRight() {
        QFETCH(bool, currency);
        AddTypesAndVolumes();
        // An extra type with no volumes, used at the end to check the messages shown for an empty
        // list.
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                           "ORDER_ID) VALUES ('003', '空类', 'G001', 3)"));
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        // Writes the currency right for the archives program, by the program's id within its
        // group.
        const int group = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        const int function = TRightsStore::ProgramId(ProgramNames::Archives, group);
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), group, function, CurrencyRight,
                                         currency ? QStringLiteral("是") : QStringLiteral("否")));
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        // The register opens its items itself; the others have nothing to open yet.
        QVERIFY(form.BottomButton(TArchiveForm::ItemsButton)->isEnabled());
        for (int button = 1; button < 4; ++button)
            QVERIFY(!form.BottomButton(button)->isEnabled());
        QStringList opened;
        QPointer<QWidget> window;
        // Replaces each button's opener with one that records the button index and volume id and
        // returns a new widget. The QPointer turns null when that widget is deleted.
        for (int button = 0; button < 4; ++button)
            form.SetOpener(static_cast<TArchiveForm::TBottomButton>(button), [&, button](const QString& id) {
                opened.append(QString::number(button) + id);
                window = new QWidget;
                return window.data();
            });
        QCOMPARE(form.BottomButton(TArchiveForm::ItemsButton)->isEnabled(), true);
        // Files as pictures: taken out only with the 资料 right.
        QCOMPARE(form.BottomButton(TArchiveForm::FilesButton)->isEnabled(), currency);
        QCOMPARE(form.BottomButton(TArchiveForm::PicturesButton)->isEnabled(), currency);
        QCOMPARE(form.BottomButton(TArchiveForm::LendingsButton)->isEnabled(), currency);

        QVERIFY(form.Query()->Locate(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("V2")));
        form.BottomButton(TArchiveForm::ItemsButton)->click();
        QCOMPARE(opened, QStringList{u"0V2"_s});
        // The items button stays off while the window it opened exists, and comes back on once
        // that window is deleted.
        QVERIFY(!form.BottomButton(TArchiveForm::ItemsButton)->isEnabled());  // while its window is open
        delete window;
        QVERIFY(form.BottomButton(TArchiveForm::ItemsButton)->isEnabled());
        // Without the right no key or call reaches them either.
        for (int button = 1; button < 4; ++button) {
            form.OpenBottom(static_cast<TArchiveForm::TBottomButton>(button));
            delete window;
        }
        QCOMPARE(opened,
                 currency ? QStringList({u"0V2"_s, u"1V2"_s, u"2V2"_s, u"3V2"_s}) : QStringList{u"0V2"_s});
        // Resets the record to the items opening alone, so the count below checks that the empty
        // list opens nothing.
        opened = QStringList{u"0V2"_s};

        form.Tree()->setCurrentItem(Node(*form.Tree(), QStringLiteral("003")));
        QVERIFY(form.Query()->IsEmpty());
        TRecordingPresenter messages;
        for (int button = 0; button < 4; ++button)
            form.OpenBottom(static_cast<TArchiveForm::TBottomButton>(button));
        // With no volume listed, each button gives its own message and no opener runs. This holds
        // with or without the currency right.
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("没有档案记录不能有档案的") + QDGlobal::DetailTitle,
                              QStringLiteral("没有档案资料,不能有档案电子文档"),
                              QStringLiteral("没有档案资料,不能有档案图片资料"),
                              QStringLiteral("没有档案资料,不能有档案借阅记录")}));
        QCOMPARE(opened.size(), 1);
        QDGlobal::CurrentUserId.clear();
    }

    // The item register is modal: its button is off for as long as it is
    // open, and on again once it is closed.
    void theItemsButtonIsOffWhileItsRegisterIsOpen() {
        AddTypesAndVolumes();
        ChooseAll();
        AcceptSort();
        TArchiveForm form;
        form.show();
        QPushButton* items = form.BottomButton(TArchiveForm::ItemsButton);
        QVERIFY(items->isEnabled());
        bool shown = false;
        // The default items opener shows the detail selection dialog modally. Editing and
        // cancelling the list while it is open must not switch the button back on.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            QVERIFY(qobject_cast<TSelectArchivesDetailForm*>(&dialog));
            shown = true;
            QVERIFY(!items->isEnabled());
            // The register's list changing state meanwhile does not switch it on.
            QVERIFY(form.Query()->Edit());
            form.Query()->Cancel();
            QVERIFY(!items->isEnabled());
            dialog.reject();
        });
        items->click();
        QVERIFY(shown);
        QVERIFY(items->isEnabled());
    }

private:
    // Two top-level types under G001, each with one child type, with V1 filed under 001001 and V2
    // under 002001. The keys grow by three characters per level, which is what Node relies on.
    void AddTypesAndVolumes() {
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) "
            "VALUES "
            "('001', '文书类', 'G001', 1), ('001001', '合同', '001', 1), ('002', '科技类', 'G001', 2), "
            "('002001', '图纸', '002', 1)"));
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, "
                           "ARCHIVE_NAME, ARCHIVE_TYPE_ID) VALUES "
                           "('V1', 'K-1', '旧合同', '001001'), ('V2', 'T-1', '总图', '002001')"));
    }

    // Created in init and destroyed in cleanup, so no rows carry over from one test to the next.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestArchiveForm)
#include "tst_archiveform.moc"
