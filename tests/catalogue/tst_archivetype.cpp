/*
 * Drives the archive-type catalogue window, its type chooser and the printed type list against a
 * database rebuilt for every test function. AddType works the window the way a user would: select
 * a parent node, add, name the row and save. It returns the generated id, or a marker string when
 * the add or the save is refused. Order reads a stored ORDER_ID straight from the table, bypassing
 * the window. Dialogs and message boxes are caught through TModalSeam handlers and a
 * TRecordingPresenter, so every handler must be queued before the call that opens its dialog.
 * cleanup checks that every queued handler was used.
 */
#include <QApplication>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QtTest>

#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/SelectArchivesTypeForm.h"
#include "catalogue/TypeList.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBEdit.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "reports/ui/PrevForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Adds a type under the node of the key through the window, as a user would.
QString AddType(TArchiveTypeForm& form, const QString& parent, const QString& name) {
    // Add takes the new row's parent from the current tree node, so the parent has to be selected
    // first. "G001" puts the new type at the top level, and "002" gives it the id "002001" with
    // PRIOR_ID "002".
    form.SelectKey(parent);
    form.Add();
    // When the window refuses the add, for example at the depth limit, the query never enters
    // Insert. The helper then returns a marker instead of writing into a row that does not exist.
    if (form.Query()->State() != TDataSetState::Insert) {
        return QStringLiteral("<refused>");
    }
    form.Query()->SetValue(QStringLiteral("ARCHIVE_TYPE_NAME"), name);
    // The id already exists once Add has run, so it is read before saving. The first child under
    // "002" reads "002001".
    const QString id = form.Query()->Text(QStringLiteral("ARCHIVE_TYPE_ID"));
    form.SaveRow();
    // A save the window rejects leaves the query editing. That case gets its own marker, so
    // callers can tell a refused add from a refused save.
    return form.Query()->IsEditing() ? QStringLiteral("<not saved>") : id;
}

QString Order(const QString& id) {
    return ReadText(QStringLiteral("SELECT ORDER_ID FROM QD_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = ?"),
                    {id})
        .Value();
}

}  // namespace

class TestArchiveType : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // These globals are set before the database is built. The user name is what ends up in
        // CREATE_NAME, as the first test checks.
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        m_db = std::make_unique<TTestDatabase>();
    }
    void cleanup() {
        // The database goes first. The pending-handler check then catches any dialog handler that
        // was queued but never consumed, which would otherwise fire in a later test.
        m_db.reset();
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    // An id is the parent's id (nothing for the root) plus a three-digit sibling number. ORDER_ID
    // counts from 1 within each parent: the second top-level type is "002" with order 2, and its
    // first child is "002001" with order 1.
    void typesAreNumberedFromTheirParent() {
        TArchiveTypeForm form;
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("档案类别录入编辑窗口"));
        QCOMPARE(form.Tree()->Root()->text(0), QStringLiteral("档案类别"));
        QCOMPARE(AddType(form, QStringLiteral("G001"), QStringLiteral("文书档案")), QStringLiteral("001"));
        QCOMPARE(AddType(form, QStringLiteral("G001"), QStringLiteral("科技档案")), QStringLiteral("002"));
        QCOMPARE(Order(QStringLiteral("001")), QStringLiteral("1"));
        QCOMPARE(Order(QStringLiteral("002")), QStringLiteral("2"));
        QCOMPARE(AddType(form, QStringLiteral("002"), QStringLiteral("设备")), QStringLiteral("002001"));
        QCOMPARE(Order(QStringLiteral("002001")), QStringLiteral("1"));
        QCOMPARE(ReadText(QStringLiteral("SELECT PRIOR_ID || '|' || CREATE_NAME FROM QD_ARCHIVE_TYPE_TABLE "
                                         "WHERE ARCHIVE_TYPE_ID = '002001'"))
                     .Value(),
                 QStringLiteral("002|管理员"));
        // The tree shows each new type once.
        QTreeWidgetItem* science = form.Tree()->FindKey(QStringLiteral("002"));
        QVERIFY(science);
        QCOMPARE(science->text(0), QStringLiteral("科技档案"));
        QCOMPARE(science->childCount(), 1);
        QCOMPARE(form.Tree()->FindKey(QStringLiteral("002001"))->text(0), QStringLiteral("设备"));

        // A fresh window reads the branches as they are opened.
        TArchiveTypeForm again;
        // This window is never shown and branch "002" has not been opened. SelectKey must
        // therefore load the branches on the path itself, and it returns true once the key is
        // found.
        QVERIFY(again.SelectKey(QStringLiteral("002001")));
        QCOMPARE(TQDTreeView::TextOf(again.Tree()->CurrentNode()), QStringLiteral("设备"));
        // Opening the branch by selection must not add the child a second time.
        QCOMPARE(again.Tree()->FindKey(QStringLiteral("002"))->childCount(), 1);
        again.show();
        QCOMPARE(again.NameEdit()->text(), QStringLiteral("设备"));
    }

    // Each level adds three digits, so the fourth level's id is twelve characters long,
    // "001001001001". A fifth add is refused with a single message.
    void fourLevelsAtMost() {
        TArchiveTypeForm form;
        form.show();
        QString parent = QStringLiteral("G001");
        for (int level = 1; level <= 4; ++level) {
            parent = AddType(form, parent, QStringLiteral("第%1级").arg(level));
        }
        QCOMPARE(parent, QStringLiteral("001001001001"));
        // Recording starts after the four adds, so the depth refusal is the only text expected.
        TRecordingPresenter messages;
        QCOMPARE(AddType(form, parent, QStringLiteral("第5级")), QStringLiteral("<refused>"));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("挡案类别只能有四级")});
    }

    void siblingsDoNotShareAnOrder() {
        TArchiveTypeForm form;
        form.show();
        // The focus check further down needs the window to be the active one, because the
        // application reports no focus widget otherwise.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        AddType(form, QStringLiteral("G001"), QStringLiteral("甲"));
        AddType(form, QStringLiteral("001"), QStringLiteral("甲下"));
        form.SelectKey(QStringLiteral("G001"));
        form.Add();
        form.Query()->SetValue(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("乙"));
        // Order 1 is already held by the first top-level type, "001". The save should fail with
        // the duplicate message, move focus to the order edit and keep the row in Insert.
        form.Query()->SetValue(QStringLiteral("ORDER_ID"), QStringLiteral("1"));
        TRecordingPresenter messages;
        form.SaveRow();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("序号重复")});
        QCOMPARE(QApplication::focusWidget(), form.OrderEdit());
        QCOMPARE(form.Query()->State(), TDataSetState::Insert);
        // Cancelling throws away the refused insert, so the next Add starts from Browse.
        form.CancelRow();
        // The same order under another parent is fine.
        QCOMPARE(Order(QStringLiteral("001001")), QStringLiteral("1"));
        messages.Clear();
        form.SelectKey(QStringLiteral("G001"));
        form.Add();
        // Add fills in an order by itself, since AddType never sets one and still gets 1 and 2.
        // Clearing it tests the empty-order refusal.
        form.Query()->SetValue(QStringLiteral("ORDER_ID"), QString());
        form.SaveRow();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("序号必须有一个值")});
        form.CancelRow();
    }

    void deletionRules() {
        TArchiveTypeForm form;
        form.show();
        AddType(form, QStringLiteral("G001"), QStringLiteral("有档案"));
        AddType(form, QStringLiteral("G001"), QStringLiteral("只有待入库"));
        AddType(form, QStringLiteral("G001"), QStringLiteral("有下级"));
        AddType(form, QStringLiteral("003"), QStringLiteral("下级"));
        // This volume record ties type "001" to the archive table, which is what blocks its
        // deletion below.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) "
                                   "VALUES ('A1', '001')")));
        // A record only in QD_TARCHIVE_MASTER_TABLE does not block deletion, as the later deletion
        // of "002" shows.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, "
                                   "ARCHIVE_TYPE_ID) VALUES ('B1', '002')")));
        // There are three refusals, expected in this order: the root, "003" (which has a child)
        // and "001" (which has an archive record). None of them asks for confirmation.
        TRecordingPresenter messages;
        form.SelectKey(QStringLiteral("G001"));
        form.DeleteRow();
        form.SelectKey(QStringLiteral("003"));
        form.DeleteRow();
        form.SelectKey(QStringLiteral("001"));
        form.DeleteRow();
        QCOMPARE(
            messages.Texts(),
            (QStringList{QStringLiteral("根节点不能删除"), QStringLiteral("请先删除该挡案类别的下级档案类别"),
                         QStringLiteral("档案数据库中有对该档案类别的档案记录，该档案类别不能删除")}));
        messages.Clear();
        // The queued yes answers the confirmation question that comes before "002" is deleted.
        messages.QueueAnswer(true);
        form.SelectKey(QStringLiteral("002"));
        form.DeleteRow();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("请确认是否删除 ?")});
        QVERIFY(!form.Tree()->FindKey(QStringLiteral("002")));
        // Four types were added and one was deleted, which leaves 3 rows.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_TYPE_TABLE")).Value(), 3.0);
        // The highest number given again after its owner went.
        QCOMPARE(AddType(form, QStringLiteral("G001"), QStringLiteral("新的")), QStringLiteral("004"));
    }

    // A read that fails under the window (here the volumes it counts are
    // gone) stops the deletion with the engine's message: no question is
    // asked and the type stays, in the table and in the tree.
    void aFailedReadStopsTheDeletion_data() {
        // Each row pairs a damaging statement with the name the engine's message should mention
        // and the server's state code.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("serverState");  // the server's code for it
        QTest::newRow("volumes table dropped") << "DROP TABLE QD_ARCHIVE_MASTER_TABLE"
                                               << "QD_ARCHIVE_MASTER_TABLE"
                                               << "42P01";
        QTest::newRow("type column renamed")
            << "ALTER TABLE QD_ARCHIVE_MASTER_TABLE RENAME COLUMN ARCHIVE_TYPE_ID TO OLD_TYPE_ID"
            << "ARCHIVE_TYPE_ID"
            << "42703";
    }
    void aFailedReadStopsTheDeletion() {
        QFETCH(QString, damage);
        QFETCH(QString, named);
        QFETCH(QString, serverState);
        TArchiveTypeForm form;
        form.show();
        QCOMPARE(AddType(form, QStringLiteral("G001"), QStringLiteral("甲")), QStringLiteral("001"));
        // The damage is applied after the add, so only the deletion's own read meets the broken
        // table.
        QVERIFY(Execute(damage));
        TRecordingPresenter messages;
        messages.QueueAnswer(true);
        form.SelectKey(QStringLiteral("001"));
        form.DeleteRow();
        // There are exactly two entries: a general information heading, then the error carrying
        // the engine's details.
        QCOMPARE(messages.Entries().size(), 2);
        QCOMPARE(messages.Entries()[0].kind, TMessageKind::Information);
        QCOMPARE(messages.Entries()[0].text, QStringLiteral("数据库操作错误"));
        QCOMPARE(messages.Entries()[1].kind, TMessageKind::Error);
        // The embedded engine reports its own fixed code string in place of the server's state
        // code.
        const QString code = TTestDatabase::OnServer() ? serverState : QStringLiteral("1,1,0,1");
        // The error text has to begin with the prefix, then the code in parentheses, then a tab.
        QVERIFY2(messages.Entries()[1].text.startsWith(QStringLiteral("TDatabaseError:ErrorCode: (") + code +
                                                       QStringLiteral(")\t")),
                 qPrintable(messages.Entries()[1].text));
        // The server names what it did not find in its own lower case.
        QVERIFY2(messages.Entries()[1].text.contains(named, Qt::CaseInsensitive),
                 qPrintable(messages.Entries()[1].text));
        // The type must still be in the tree and the table, and the query must be back in Browse
        // rather than left mid-deletion.
        QVERIFY(form.Tree()->FindKey(QStringLiteral("001")));
        QCOMPARE(ReadNumber(QStringLiteral(
                                "SELECT COUNT(*) FROM QD_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = '001'"))
                     .Value(),
                 1.0);
        QCOMPARE(form.Query()->State(), TDataSetState::Browse);
    }

    void theChooserNeedsAType() {
        {
            TArchiveTypeForm form;
            form.show();
            AddType(form, QStringLiteral("G001"), QStringLiteral("文书档案"));
        }
        TSelectArchivesTypeForm chooser;
        QCOMPARE(chooser.windowTitle(), QStringLiteral("档案类别选择窗口"));
        QCOMPARE(chooser.size(), QSize(504, 441));
        TRecordingPresenter messages;
        // The handler runs inside the modal loop. The root is selected at first, so the first OK
        // is refused. Expanding the root loads its children, so FindKey can reach "001" before the
        // second OK accepts.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& form = static_cast<TSelectArchivesTypeForm&>(dialog);
            QCOMPARE(form.SelectedTypeId(), QStringLiteral("G001"));
            form.OkButton()->click();
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须选择一个档案类别节点")});
            form.Tree()->Root()->setExpanded(true);
            form.Tree()->setCurrentItem(form.Tree()->FindKey(QStringLiteral("001")));
            form.OkButton()->click();
        });
        // Exec returns Accepted only because the second click gets through.
        QCOMPARE(TModalSeam::Exec(chooser), int(QDialog::Accepted));
        QCOMPARE(chooser.SelectedTypeId(), QStringLiteral("001"));
        QCOMPARE(chooser.SelectedTypeName(), QStringLiteral("文书档案"));
    }

    // The printed list: the chosen type first, its subtree indented two
    // blanks a level, numbers aligned among twelve siblings; a preview
    // through the print button; an empty tree has nothing to print.
    void typeListRows() {
        // Rows are inserted directly, each with a note built from its name, so the list can be
        // checked without going through the window.
        const auto add = [](const QString& id, const QString& name, const QString& parent, int order) {
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, "
                               "PRIOR_ID, ORDER_ID, NOTE) VALUES (?, ?, ?, ?, ?)"),
                {id, name, parent, order, QStringLiteral("注") + name}));
        };
        TArchiveTypeForm form;
        form.show();
        TRecordingPresenter messages;
        // Print first opens an option dialog. This handler picks option 1 and accepts, and with no
        // types stored the only outcome is the no-data message.
        TModalSeam::QueueHandler([](QDialog& choice) {
            qobject_cast<TSelectOptionForm*>(&choice)->SetSelected(1);
            choice.accept();
        });
        form.Print();
        QCOMPARE(messages.LastText(), QStringLiteral("没有数据"));
        add(QStringLiteral("001"), QStringLiteral("文书"), QStringLiteral("G001"), 1);
        // The children get ids "001001" to "001012" (three digits, zero-filled), with orders 1 to
        // 12.
        for (int i = 1; i <= 12; ++i) {
            add(QStringLiteral("001%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("类%1").arg(i),
                QStringLiteral("001"), i);
        }
        add(QStringLiteral("001001001"), QStringLiteral("小类"), QStringLiteral("001001"), 1);
        add(QStringLiteral("002"), QStringLiteral("科技"), QStringLiteral("G001"), 2);
        // The list for "001" has 14 rows: the type itself, its twelve children and one grandchild.
        // The grandchild follows its parent at index 2, which pushes "类9" to index 10.
        // Single-digit numbers carry a trailing blank so they line up with "10.", while the
        // grandchild's number has no blank because it has only one sibling.
        const QList<TTypeListRow> numbered = TypeListRows(QStringLiteral("001"), true).Value();
        QCOMPARE(numbered.size(), 14);
        QCOMPARE(numbered[0].text, QStringLiteral("文书"));
        QCOMPARE(numbered[0].note, QStringLiteral("注文书"));
        QCOMPARE(numbered[1].text, QStringLiteral("  1. 类1"));
        QCOMPARE(numbered[2].text, QStringLiteral("    1.小类"));
        QCOMPARE(numbered[10].text, QStringLiteral("  9. 类9"));
        QCOMPARE(numbered[11].text, QStringLiteral("  10.类10"));
        // From the root key the root itself is not a row. That gives "001", its twelve children,
        // the grandchild and "002", 15 rows in all, with top-level types unindented.
        const QList<TTypeListRow> plain = TypeListRows(QStringLiteral("G001"), false).Value();
        QCOMPARE(plain.size(), 15);
        QCOMPARE(plain[0].text, QStringLiteral("文书"));
        QCOMPARE(plain[1].text, QStringLiteral("  类1"));
        QCOMPARE(plain.last().text, QStringLiteral("科技"));
        // Printing: the choice, then the preview.
        QString status;
        bool exports = false;
        // The preview handler is queued from inside the option handler, so it is waiting by the
        // time option 2 is accepted and the preview opens. It records the status text and the
        // export button's visibility, then closes the preview.
        TModalSeam::QueueHandler([&status, &exports](QDialog& choice) {
            qobject_cast<TSelectOptionForm*>(&choice)->SetSelected(2);
            TModalSeam::QueueHandler([&status, &exports](QDialog& preview) {
                auto* form = qobject_cast<TPrevForm*>(&preview);
                status = form->StatusText();
                exports = form->ExportButton()->isVisible();
                preview.reject();
            });
            choice.accept();
        });
        // With "001" selected, the preview covers that subtree, and its status should report a
        // single page.
        QVERIFY(form.SelectKey(QStringLiteral("001")));
        form.Print();
        QCOMPARE(status, QStringLiteral("总共1页,第1页"));
        QVERIFY(exports);
    }

private:
    // Owns the database for one test function. init creates it and cleanup destroys it.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestArchiveType)
#include "tst_archivetype.moc"
