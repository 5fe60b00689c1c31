/*
 * Qt Test cases for the archive item register: the per-volume item counter, per-volume uniqueness
 * of item numbers, adding through the editor, paging through volumes, the sort chooser, single and
 * batch deletes, and the buttons that rights turn on. `init` fixes the clock and globals, builds a
 * fresh test database, seeds both field definition sets and plants three volumes; `cleanup` tears
 * all of it down. Modal dialogs are driven by handlers queued on `TModalSeam` before the key or
 * call that opens them, and message boxes are captured by a `TRecordingPresenter` that is alive
 * during the call. The helpers write items straight into the table and read item numbers back from
 * a query's rows.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDNDBGrid.h"
#include "framework/SelectOptionForm.h"
#include "records/EditArchivesDetailForm.h"
#include "records/ItemRules.h"
#include "records/SelectArchivesDetailForm.h"
#include "records/VolumeCascade.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// Writes an item row directly, bypassing the item rules, so a test can plant numbers the rules
// would never produce, such as "12" or "X-100". An empty name becomes "文件" plus the id, for
// example "文件C1".
void AddItem(const QString& id, const QString& volume, const QString& number, const QString& name = {}) {
    Execute(QStringLiteral(
                "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME, DETAIL_NUMBER_FIELD1) VALUES (?, ?, ?, ?, 2)"),
            {id, volume, number, name.isEmpty() ? QStringLiteral("文件") + id : name});
}

// The volumes as the register lists them.
void OpenVolumes(TQDQuery& volumes) {
    // The table name set here is for this query only; the sort in the SQL puts K-1 (V1) first and
    // K-3 (V3) last, which the paging and form tests rely on.
    volumes.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
    volumes.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
    QVERIFY(volumes.Open());
}

// Reads DETAIL_ARCHIVE_ID row by row through RowText in the order the query holds its rows, so the
// result follows the list's sort.
QStringList ItemNumbers(TQDQuery& items) {
    QStringList numbers;
    const int column = items.FieldIndex(QStringLiteral("DETAIL_ARCHIVE_ID"));
    for (int row = 0; row < items.RecordCount(); ++row)
        numbers.append(items.RowText(row, column));
    return numbers;
}

}  // namespace

class TestItems : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A fixed clock gives locally stamped record ids a known prefix; the counter test checks
        // it.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        // Each test gets its own database, dropped again in cleanup, so rows never leak from one
        // test into the next.
        m_db = std::make_unique<TTestDatabase>();
        // Stored files live under the database root; the batch-delete test checks that one is
        // removed here.
        QDGlobal::ProgramFolder = m_db->Root() + QStringLiteral("/QDArchives");
        // Seeds both definition sets: the default one and the one built with true.
        TFieldDefinitions().SeedIfEmpty();
        TFieldDefinitions(true).SeedIfEmpty();
        // Three volumes of the same type. ARCHIVE_ID order K-1, K-2, K-3 fixes which volume a form
        // opens on first and which one is last.
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
            "ARCHIVE_TYPE_ID) VALUES ('V1', 'K-1', '一卷', '001'), ('V2', 'K-2', '二卷', '001'), "
            "('V3', 'K-3', '三卷', '001')"));
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        // Resets the administrator flag so a test that sets it cannot affect the tests after it.
        QDGlobal::CurrentUserIsAdministrator = false;
        // A handler still queued here means a dialog the test expected never opened.
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    // Each volume counts its own items from "0001"; a shorter largest number
    // is filled with zeros on the right before one is added.
    void theCounterRunsPerVolume_data() {
        // Each entry names a volume and a number, for example "V1:0001".
        QTest::addColumn<QStringList>("existing");  // "<volume>:<number>"
        QTest::addColumn<QString>("next");
        QTest::newRow("first item") << QStringList{} << "0001";
        QTest::newRow("after 0001") << QStringList{u"V1:0001"_s} << u"0002"_s;
        // The largest V1 number is "12"; padded on the right to four digits it is "1200", and
        // adding one gives "1201".
        QTest::newRow("short largest number") << QStringList{u"V1:0001"_s, u"V1:12"_s} << u"1201"_s;
        // V2's 0005 is ignored because the counter for V1 only looks at V1's items.
        QTest::newRow("other volume's items") << QStringList{u"V2:0005"_s} << u"0001"_s;
        // A typed number that is no number gives way to the first free one.
        QTest::newRow("a typed X-100") << QStringList{u"V1:0001"_s, u"V1:X-100"_s} << u"0002"_s;
    }
    void theCounterRunsPerVolume() {
        QFETCH(QStringList, existing);
        QFETCH(QString, next);
        int n = 0;
        for (const QString& item : existing) {
            // Ids run C1, C2, …; section splits the entry at the first colon into the volume and
            // the number.
            AddItem(QStringLiteral("C%1").arg(++n), item.section(QLatin1Char(':'), 0, 0),
                    item.section(QLatin1Char(':'), 1));
        }
        TQDQuery items;
        TItemRules::Configure(items, QStringLiteral("V1"), true);
        items.SetSql(
            TItemRules::ListStatement(QStringLiteral("V1"), QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID")));
        QVERIFY(items.Open());
        // Insert is the step that fills in the next item number and the record id, so both are
        // read straight after it.
        QVERIFY(items.Insert());
        QCOMPARE(items.Text(QStringLiteral("DETAIL_ARCHIVE_ID")), next);
        // The server stamps by its own clock, which the test does not set.
        QVERIFY(items.Text(QStringLiteral("DETAIL_RECORD_ID"))
                    .startsWith(TTestDatabase::OnServer() ? u"C"_s : u"C150325"_s));
        // The record id is 13 characters whether the server or the client stamps it.
        QCOMPARE(items.Text(QStringLiteral("DETAIL_RECORD_ID")).size(), 13);
    }

    // An item number is used once per volume; other volumes may repeat it.
    void anItemNumberOncePerVolume_data() {
        QTest::addColumn<QString>("volume");
        QTest::addColumn<bool>("saved");
        QTest::newRow("same volume") << "V1" << false;
        QTest::newRow("other volume") << "V2" << true;
    }
    void anItemNumberOncePerVolume() {
        QFETCH(QString, volume);
        QFETCH(bool, saved);
        AddItem(QStringLiteral("C1"), QStringLiteral("V1"), QStringLiteral("0001"));
        TQDQuery items;
        TItemRules::Configure(items, volume, false);
        items.SetSql(TItemRules::ListStatement(volume, QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID")));
        QVERIFY(items.Open());
        QVERIFY(items.Insert());
        // The volume is set by hand, so the uniqueness check sees the same volume as the list.
        items.SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), volume);
        items.SetValue(QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("0001"));
        // In the same volume Save is refused with the duplicate message; in V2 it goes through.
        const TQueryResult result = items.Save();
        QCOMPARE(result.Ok(), saved);
        QCOMPARE(result.Message, saved ? QString() : QStringLiteral("资料编号重复"));
        // The count covers all volumes: 2 when V2 also holds a 0001, 1 when the second row was
        // refused.
        QCOMPARE(ReadNumber(
                     QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_ID = "
                                    "'0001'"))
                     .Value(),
                 saved ? 2.0 : 1.0);
    }

    // Two items added through the editor, as an archivist does it: 0001, 0002.
    void theEditorAddsNumberedItems() {
        TQDQuery volumes;
        OpenVolumes(volumes);
        // With this setting row in place, both items come out numbered 0001 and 0002 even though
        // the editor only sets a name.
        Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('档案明细编号', '是')"));
        TSelectArchivesDetailForm items;
        // The volumes query is on its first row, K-1, which the title line then shows.
        items.Prepare(&volumes);
        items.show();
        QCOMPARE(items.TitleLine()->text(), QStringLiteral("档案编号: K-1  档案名称: 一卷"));
        for (int i = 0; i < 2; ++i) {
            // Queued before each F5 so that it runs when the editor opens modally: F8 saves,
            // taking the row from Insert to Browse, and reject then closes the dialog.
            TModalSeam::QueueHandler([](QDialog& dialog) {
                auto* editor = qobject_cast<TEditArchivesDetailForm*>(&dialog);
                QVERIFY(editor);
                QCOMPARE(editor->DataSet()->State(), TDataSetState::Insert);
                editor->DataSet()->SetValue(QStringLiteral("DETAIL_ARCHIVE_NAME"),
                                            QStringLiteral("会议纪要"));
                QTest::keyClick(editor, Qt::Key_F8);
                QCOMPARE(editor->DataSet()->State(), TDataSetState::Browse);
                dialog.reject();
            });
            QTest::keyClick(&items, Qt::Key_F5);
        }
        QCOMPARE(ItemNumbers(*items.Query()), (QStringList{u"0001"_s, u"0002"_s}));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_DETAIL_TABLE"))
                .Value(),
            QStringLiteral("V1,V1"));
        // The footer row: "合计" under the number, the count under the name.
        QCOMPARE(items.DBGrid()->FooterText(QStringLiteral("DETAIL_ARCHIVE_ID")), QStringLiteral("合计"));
        // The count in the footer may only update after events run, so QTRY_COMPARE polls until it
        // matches.
        QTRY_COMPARE(items.DBGrid()->FooterText(QStringLiteral("DETAIL_ARCHIVE_NAME")), QStringLiteral("2"));
    }

    // Paging through the register's volumes; past the last one the list stays.
    void nextOnTheLastVolumeStays() {
        // Only V3 has an item; V1 has none, which the final check on the first volume relies on.
        AddItem(QStringLiteral("C1"), QStringLiteral("V3"), QStringLiteral("0007"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        items.Prepare(&volumes);
        items.show();
        items.LastVolume();
        QCOMPARE(items.VolumeId(), QStringLiteral("V3"));
        // Created after the form is shown, so only the paging messages are recorded.
        TRecordingPresenter messages;
        // Moving past the last volume shows a message and leaves both the volume and its item list
        // unchanged.
        items.NextVolume();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("已到最后一个纪录")});
        QCOMPARE(items.VolumeId(), QStringLiteral("V3"));
        QCOMPARE(ItemNumbers(*items.Query()), QStringList{u"0007"_s});
        items.FirstVolume();
        // Moving before the first volume keeps V1, whose list is empty.
        items.PriorVolume();
        QCOMPARE(messages.LastText(), QStringLiteral("已到第一个纪录"));
        QCOMPARE(items.Query()->RecordCount(), 0);
    }

    // The sort chooser is asked only when there is a choice to make.
    void theSortChooserNeedsTwoCandidates_data() {
        QTest::addColumn<int>("candidates");
        QTest::addColumn<bool>("asked");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << true;
    }
    void theSortChooserNeedsTwoCandidates() {
        QFETCH(int, candidates);
        QFETCH(bool, asked);
        // Marks the first n fields by FIELD_ORDER as sort candidates; with one candidate the form
        // does not ask.
        Execute(
            QStringLiteral(
                "UPDATE SYS_ARCHIVE_DETAIL_FIELD_TABLE SET FIELD_ORDER_TYPE = '是' WHERE FIELD_ORDER <= ?"),
            {candidates});
        bool shown = false;
        // Queued before Prepare because opening the form is what asks; choosing option 2 sorts by
        // the item name instead of the number.
        TModalSeam::QueueHandler([&shown](QDialog& dialog) {
            auto* chooser = qobject_cast<TSelectOptionForm*>(&dialog);
            QVERIFY(chooser);
            QCOMPARE(chooser->Options().size(), 2);
            shown = true;
            chooser->SetSelected(2);
            dialog.accept();
        });
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        items.Prepare(&volumes);
        items.show();
        QCOMPARE(shown, asked);
        QVERIFY(items.Query()->Sql().endsWith(
            OrderClause(asked ? u"DETAIL_ARCHIVE_NAME"_s : u"DETAIL_ARCHIVE_ID"_s)));
        // In the one-candidate case the handler is never used; clearing it keeps cleanup's pending
        // check at zero.
        TModalSeam::Clear();
    }

    // A batch delete of a long list opens it afresh on its way and takes
    // every item with its files.
    void batchDeleteReopensOnItsWay() {
        // All 120 rows go in under one transaction; for example i = 5 gives id "C005" and number
        // "0005".
        TTransaction batch;
        for (int i = 0; i < 120; ++i) {
            AddItem(QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("V1"),
                    QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
        }
        // One file row belongs to C005, so the batch delete also has to take a file with it.
        Execute(
            QStringLiteral("INSERT INTO QD_DARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, DETAIL_RECORD_ID, "
                           "FILE_TITLE_NAME) VALUES ('C000000000001', 'C005', 'a.pdf')"));
        QVERIFY(batch.Commit());
        const QString stored = QStringLiteral("C000000000001");
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, stored, {}));
        // An item in V2 that the V1 batch delete must leave in place.
        AddItem(QStringLiteral("OTHER"), QStringLiteral("V2"), QStringLiteral("0001"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        items.Prepare(&volumes);
        items.show();
        TRecordingPresenter messages;
        // Answers yes to the confirmation that the batch delete asks.
        messages.QueueAnswer(true);
        items.BatchDelete();
        QCOMPARE(messages.LastText(), QStringLiteral("数据删除完成"));
        // Over 120 items the list is opened afresh twice while the delete runs.
        QCOMPARE(items.BatchReopenings(), 2);
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(DETAIL_RECORD_ID) FROM QD_ARCHIVE_DETAIL_TABLE"))
                .Value(),
            QStringLiteral("OTHER"));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_DARCHIVE_MASTER_FILE_TABLE")).Value(),
                 0.0);
        // The stored file on disk is removed along with its row.
        QVERIFY(!IsStoredFile(QDGlobal::ProgramFolder, stored));
    }

    // Deleting one item asks first; "no" keeps it, "yes" takes its files along.
    void deletingAnItemAsksFirst() {
        AddItem(QStringLiteral("C1"), QStringLiteral("V1"), QStringLiteral("0001"));
        Execute(QStringLiteral(
            "INSERT INTO QD_DARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, DETAIL_RECORD_ID, "
            "PICTURE_TITLE_NAME) VALUES ('D000000000001', 'C1', 'p.jpg')"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        items.Prepare(&volumes);
        items.show();
        TRecordingPresenter messages;
        // The first F7 is answered no, so the item and its picture stay.
        messages.QueueAnswer(false);
        QTest::keyClick(&items, Qt::Key_F7);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("请确认是否删除 ?")});
        QCOMPARE(items.Query()->RecordCount(), 1);
        messages.QueueAnswer(true);
        QTest::keyClick(&items, Qt::Key_F7);
        // After yes the item is gone and its picture row goes with it.
        QCOMPARE(items.Query()->RecordCount(), 0);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_DARCHIVE_MASTER_PICTURE_TABLE")).Value(),
                 0.0);
    }

    // With every right, printing is offered, the batch delete follows the add
    // right after an add, and a key never reaches a button the window does
    // not show (F3 with no 确定).
    void onlyShownButtonsAct() {
        AddItem(QStringLiteral("C1"), QStringLiteral("V1"), QStringLiteral("0001"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        TRights all;
        all.fill(true);
        // Rights must be handed over before Prepare, since the buttons are set up from them.
        items.HandRights(all);
        items.Prepare(&volumes);
        items.show();
        QVERIFY(QTest::qWaitForWindowExposed(&items));
        QVERIFY(items.Button(QStringLiteral("button_print"))->isEnabled());
        // Rebuilding the list must keep print enabled rather than reset it.
        items.BuildList();
        QVERIFY(items.Button(QStringLiteral("button_print"))->isEnabled());
        QVERIFY(items.findChild<QPushButton*>(QStringLiteral("button_batchdelete"))->isEnabled());
        TRecordingPresenter messages;
        // F3 belongs to a confirm button this window does not show, so nothing happens: the window
        // stays open and no message appears.
        QTest::keyClick(&items, Qt::Key_F3);
        QVERIFY(items.isVisible());
        QVERIFY(messages.Entries().isEmpty());
    }

    // The item's files and pictures are offered exactly when the register has
    // the 资料 right (handed on from the volume register), whatever its add right.
    void filesAndPicturesNeedTheFilesRight_data() {
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("currency");
        QTest::newRow("add without 资料") << true << false;
        QTest::newRow("资料 without add") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void filesAndPicturesNeedTheFilesRight() {
        QFETCH(bool, add);
        QFETCH(bool, currency);
        AddItem(QStringLiteral("C1"), QStringLiteral("V1"), QStringLiteral("0001"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        // All rights start false; only browse, add and the 资料 right are set per row.
        TRights rights{};
        rights[BrowseRight] = true;
        rights[AddRight] = add;
        rights[CurrencyRight] = currency;
        items.HandRights(rights);
        items.Prepare(&volumes);
        QStringList opened;
        // The openers are replaced by recorders; the editable flag they receive follows the add
        // right, shown as 0 or 1.
        items.SetAttachments([&](TQDQuery*, bool editable,
                                 QWidget*) { opened << QStringLiteral("files") + QString::number(editable); },
                             [&](TQDQuery*, bool editable, QWidget*) {
                                 opened << QStringLiteral("pictures") + QString::number(editable);
                             });
        items.show();
        auto* files = items.findChild<QPushButton*>(QStringLiteral("button_files"));
        auto* pictures = items.findChild<QPushButton*>(QStringLiteral("button_pictures"));
        QCOMPARE(files->isEnabled(), currency);
        QCOMPARE(pictures->isEnabled(), currency);
        // A click that reaches them anyway opens nothing.
        emit files->clicked();
        emit pictures->clicked();
        const QStringList expected = currency
                                         ? QStringList({QStringLiteral("files") + QString::number(add),
                                                        QStringLiteral("pictures") + QString::number(add)})
                                         : QStringList();
        QCOMPARE(opened, expected);
    }

    // Editing an empty list is refused with the item title.
    void editingNeedsAnItem() {
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesDetailForm items;
        items.Prepare(&volumes);
        items.show();
        TRecordingPresenter messages;
        // F6 edits the current item; with an empty list the form only reports a message.
        QTest::keyClick(&items, Qt::Key_F6);
        // The message is "没有" followed by the configured item title.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有") + QDGlobal::DetailTitle});
    }

private:
    // Owned per test: created in init and released first in cleanup.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestItems)
#include "tst_items.moc"
