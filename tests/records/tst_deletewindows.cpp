/*
 * Drives the delete-data window against a test database holding two volumes. Every modal dialog
 * the window opens, whether the condition chooser, the search, the type tree or the order chooser,
 * is answered by a handler queued on TModalSeam before the OK click, and messages and yes/no
 * answers go through a TRecordingPresenter. The tests show that the options follow the user's
 * editing right, that a cancelled search deletes nothing, that listing all data deletes every
 * volume after one confirmation, and that a type chosen in the search takes its subtypes with it.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "catalogue/SelectArchivesTypeForm.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDComboEdit.h"
#include "framework/QDFindForm.h"
#include "framework/QDTreeView.h"
#include "records/DeleteDataForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

double Volumes() {
    return ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value();
}

// The search that opens with the condition window: all data, or cancelled.
void AnswerSearch(bool allData) {
    // Clicking the all-data button ends the search with no condition; rejecting the dialog counts
    // as cancelling it.
    TModalSeam::QueueHandler([allData](QDialog& dialog) {
        auto* search = qobject_cast<TQDFindForm*>(&dialog);
        QVERIFY(search);
        if (allData)
            search->AllButton()->click();
        else
            dialog.reject();
    });
}
// The order chooser, when the definitions offer orders.
void AcceptOrder() {
    // Accepts whatever dialog comes next, taking the order offered.
    TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
}

}  // namespace

class TestDeleteWindows : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        QVERIFY(m_folder.isValid());
        QDGlobal::ProgramFolder = m_folder.path();
        // Rights are written and read for this user id, so the form's options depend on it.
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) "
                                   "VALUES ('V1', '1'), ('V2', '2')")));
    }
    void cleanup() {
        m_db.reset();
        QDGlobal::CurrentUserId.clear();
        // The count is taken before Clear so a handler that no dialog used fails the test, while
        // Clear still leaves the queue empty for the next test.
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // Without the function's editing right the options cannot be chosen.
    void optionsNeedTheEditingRight() {
        {
            TDeleteDataForm form;
            // No right has been written yet, so the options stay disabled.
            QVERIFY(!form.Option(0)->isEnabled());
        }
        // Once the add right is written for U1, a newly built form enables its options.
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), 2, 2, AddRight, QStringLiteral("是")));
        TDeleteDataForm form;
        QVERIFY(form.Option(2)->isEnabled());
        TRecordingPresenter messages;
        // OK with no option checked only reports the message.
        form.OkButton()->click();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须选择删除选项")});
    }

    // A search cancelled on opening lists nothing, so nothing can be deleted.
    void aCancelledSearchDeletesNothing() {
        TDeleteDataForm form;
        // This option leads through the condition chooser, which takes its list from the search.
        form.Option(1)->setChecked(true);
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* chooser = qobject_cast<TDeleteArchivesForm*>(&dialog);
            QVERIFY(chooser);
            // Nothing follows the label because the cancelled search produced no condition.
            QCOMPARE(chooser->ConditionText(), QStringLiteral("查找条件："));
            chooser->DeleteButton()->click();
            chooser->CloseButton()->click();
        });
        AnswerSearch(false);
        AcceptOrder();
        form.OkButton()->click();
        // With an empty list only this message appears: no question is asked and no row is
        // touched.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有要被删除的档案记录")});
        QCOMPARE(Volumes(), 2.0);
    }

    // All data listed, the question answered: every volume goes.
    void allDataListedAndConfirmed() {
        TDeleteDataForm form;
        form.Option(1)->setChecked(true);
        TRecordingPresenter messages;
        // The single yes answers the question asked before the delete.
        messages.QueueAnswer(true);
        int listed = -1;
        TModalSeam::QueueHandler([&listed](QDialog& dialog) {
            auto* chooser = qobject_cast<TDeleteArchivesForm*>(&dialog);
            QVERIFY(chooser);
            // The size is read while the chooser is showing, before the delete empties the table.
            listed = chooser->List()->RecordCount();
            chooser->DeleteButton()->click();
        });
        AnswerSearch(true);
        AcceptOrder();
        form.OkButton()->click();
        QCOMPARE(listed, 2);
        // One question, then the success message, and nothing else.
        QCOMPARE(messages.Texts().size(), 2);
        QVERIFY(messages.Texts().first().startsWith(QStringLiteral("是否要删除全部档案资料")));
        QCOMPARE(messages.LastText(), QStringLiteral("数据成功删除"));
        QCOMPARE(Volumes(), 0.0);
    }

    // The search offers the type first; choosing a type in the tree lists
    // and deletes the volumes of that type and its subtypes only.
    void theSearchChoosesATypeWithItsSubtypes() {
        // Type 001 has the subtype 001001, and 002 stands beside it; V1 goes under 001001 and V2
        // under 002.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                           "ORDER_ID) VALUES ('001', '文书', 'G001', 1), ('001001', '文书一', '001', 1), "
                           "('002', '科技', 'G001', 2)")));
        QVERIFY(
            Execute(QStringLiteral("UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = CASE "
                                   "ARCHIVE_RECORD_ID WHEN 'V1' THEN '001001' ELSE '002' END")));
        TDeleteDataForm form;
        form.Option(1)->setChecked(true);
        TRecordingPresenter messages;
        messages.QueueAnswer(true);
        QStringList listed;
        TModalSeam::QueueHandler([&listed](QDialog& dialog) {
            auto* chooser = qobject_cast<TDeleteArchivesForm*>(&dialog);
            QVERIFY(chooser);
            // The condition names the parent type that was chosen in the tree, not V1's own
            // subtype.
            QCOMPARE(chooser->ConditionText(), QStringLiteral("查找条件： 档案类别 等于 文书"));
            for (int row = 0; row < chooser->List()->RecordCount(); ++row)
                listed.append(chooser->List()->RowText(
                    row, chooser->List()->FieldIndex(QStringLiteral("ARCHIVE_RECORD_ID"))));
            chooser->DeleteButton()->click();
        });
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* search = qobject_cast<TQDFindForm*>(&dialog);
            QVERIFY(search);
            // The type is the first field the search offers.
            QCOMPARE(search->FieldBox()->itemText(0), QStringLiteral("档案类别"));
            QVERIFY(search->ChooseField(QStringLiteral("档案类别")));
            // The type field cannot be typed into; its value comes only from the button, which
            // opens the type tree answered below.
            QVERIFY(search->DateEdit()->isReadOnly());
            search->DateEdit()->Button()->trigger();
            QCOMPARE(search->DateEdit()->text(), QStringLiteral("文书"));
            search->DownButton()->click();
            search->SureButton()->click();
        });
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto* types = qobject_cast<TSelectArchivesTypeForm*>(&dialog);
            QVERIFY(types);
            types->Tree()->Root()->setExpanded(true);
            // Choosing 001 rather than 001001 is what makes the match reach down to the subtype.
            types->Tree()->setCurrentItem(types->Tree()->FindKey(QStringLiteral("001")));
            types->OkButton()->click();
        });
        AcceptOrder();
        form.OkButton()->click();
        // Only V1 is listed and deleted; V2's type 002 lies outside 001, so V2 stays.
        QCOMPARE(listed, QStringList{QStringLiteral("V1")});
        QCOMPARE(messages.LastText(), QStringLiteral("数据成功删除"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT GROUP_CONCAT(ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_MASTER_TABLE"))
                .Value(),
            QStringLiteral("V2"));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestDeleteWindows)
#include "tst_deletewindows.moc"
