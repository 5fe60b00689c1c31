/*
 * Exercises the item query against a fresh test database: the SQL built by its statement and
 * type-condition helpers, searches on item and volume fields, and the detail query form and
 * display card built on top of them. Each test seeds the same small catalogue, then queues answers
 * for the modal dialogs through TModalSeam before the call that opens them. The test then checks
 * the rows, labels and grid footer that follow. init pins the clock and start date and opens the
 * database; cleanup drops it and fails any test that left a queued answer unused.
 */
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "data/Clock.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"
#include "framework/FindFormDialog.h"
#include "framework/ModalSeam.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "query/ItemQuery.h"
#include "query/QueryArchiveDetailForm.h"
#include "query/ShowArchivesForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// Types two levels deep under 001 and a sibling branch; one volume with two
// items in each of 001002, 001002003 and 001003.
void AddCatalogue() {
    // Each type id extends its parent's id, and 001 hangs under G001, which the subtree test uses
    // as the root.
    Execute(QStringLiteral(
        "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) VALUES "
        "('001', '文书类', 'G001', 1), ('001002', '合同', '001', 1), ('001002003', '购销合同', '001002', 1), "
        "('001003', '通知', '001', 2)"));
    // V1 sits in 001002, V2 in 001002003 and V3 in 001003, so the expected item sets follow from
    // which of these types fall inside a subtree.
    Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                       "ARCHIVE_TYPE_ID) VALUES "
                       "('V1', 'K-1', '合同卷', '001002'), ('V2', 'K-2', '购销卷', '001002003'), ('V3', "
                       "'K-3', '通知卷', '001003')"));
    Execute(QStringLiteral(
        "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, "
        "DETAIL_ARCHIVE_NAME) VALUES ('C1', 'V1', '0001', '甲合同'), ('C2', 'V1', '0002', '乙合同'), "
        "('C3', 'V2', '0001', '购销合同'), ('C4', 'V2', '0002', '附件'), ('C5', 'V3', '0001', '会议通知'), "
        "('C6', 'V3', '0002', '放假通知')"));
}

// Collects DETAIL_RECORD_ID row by row in the order returned; callers compare whole lists, so they
// append an ORDER BY to make that order fixed.
QStringList Ids(const QString& statement) {
    QStringList ids;
    QSqlQuery rows = ReadQuery(statement).Value();
    while (rows.next())
        ids.append(rows.value(QStringLiteral("DETAIL_RECORD_ID")).toString());
    return ids;
}

// Linear search by FieldName. The returned pointer points into the caller's array and is valid
// only while that array lives; nullptr when no field matches, which callers check with QVERIFY.
const TFieldsData* FieldOf(const TFieldsDataArray& fields, const QString& name) {
    for (const TFieldsData& field : fields) {
        if (field.FieldName == name)
            return &field;
    }
    return nullptr;
}

// Queues an answer for the next modal dialog: it must be the option form with the expected group
// title, whose option is set before accepting. Must be queued before the call that opens the
// dialog.
void ChooseScope(int option) {
    TModalSeam::QueueHandler([option](QDialog& dialog) {
        auto* choice = qobject_cast<TSelectOptionForm*>(&dialog);
        // QVERIFY here leaves only the lambda, so a wrong dialog skips the rest of the handler and
        // marks the test failed.
        QVERIFY(choice);
        QCOMPARE(choice->Group()->title(), QStringLiteral("操作选择"));
        choice->SetSelected(option);
        dialog.accept();
    });
}

// Answers the find form through its All button rather than accept or reject; in these tests that
// lists every item.
void ChooseAllData() {
    TModalSeam::QueueHandler([](QDialog& dialog) {
        auto* find = qobject_cast<TQDFindForm*>(&dialog);
        QVERIFY(find);
        find->AllButton()->click();
    });
}

}  // namespace

class TestItemQuery : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A fixed clock and start date keep date-dependent behaviour the same on every run.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        m_db = std::make_unique<TTestDatabase>();
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        // Read before Clear so that a handler whose dialog never opened still fails this test
        // after the queue is emptied for the next one.
        const int pending = TModalSeam::PendingHandlers();
        TModalSeam::Clear();
        QCOMPARE(pending, 0);
    }

    // A type keeps its own volumes and those of its sub-types, and nothing
    // of its siblings; the root keeps all, no node nothing.
    void theTypeConditionTakesTheSubtree_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("level 2") << true << u"001002"_s << QStringList{u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s};
        QTest::newRow("level 3") << true << u"001002003"_s << QStringList{u"C3"_s, u"C4"_s};
        QTest::newRow("level 1") << true << u"001"_s
                                 << QStringList{u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s, u"C5"_s, u"C6"_s};
        QTest::newRow("root") << true << u"G001"_s
                              << QStringList{u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s, u"C5"_s, u"C6"_s};
        // With selected false the type text is not used and no rows come back.
        QTest::newRow("no node") << false << "" << QStringList{};
    }
    void theTypeConditionTakesTheSubtree() {
        QFETCH(bool, selected);
        QFETCH(QString, type);
        QFETCH(QStringList, items);
        AddCatalogue();
        // An empty search condition isolates the type filter; the third argument is appended as
        // the statement's tail.
        const QString statement = TItemQuery::Statement(QString(), TItemQuery::TypeCondition(selected, type),
                                                        QStringLiteral(" ORDER BY DETAIL_RECORD_ID"));
        QCOMPARE(Ids(statement), items);
    }

    // Item fields search on alias A, volume fields on alias B, and either
    // combines with the type condition.
    void searchesNameTheirTable_data() {
        QTest::addColumn<bool>("items");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("item name") << true << "DETAIL_ARCHIVE_NAME"
                                   << "通知" << u"A.DETAIL_ARCHIVE_NAME"_s << QStringList{u"C5"_s, u"C6"_s};
        QTest::newRow("volume name") << false << "ARCHIVE_NAME"
                                     << "购销" << u"B.ARCHIVE_NAME"_s << QStringList{u"C3"_s, u"C4"_s};
    }
    void searchesNameTheirTable() {
        QFETCH(bool, items);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, column);
        QFETCH(QStringList, found);
        AddCatalogue();
        // Starts from empty definition tables, like the opening test, so the form writes its
        // initial definitions when it opens.
        Execute(QStringLiteral("DELETE FROM SYS_ARCHIVE_FIELD_TABLE"));
        Execute(QStringLiteral("DELETE FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE"));
        // The form is opened with scope 1 and all data before the field lists below are read.
        TQueryArchiveDetailForm form;
        ChooseScope(1);
        ChooseAllData();
        form.show();
        const TFieldsDataArray fields = items ? TItemQuery::ItemFields() : TItemQuery::VolumeFields();
        const TFieldsData* descriptor = FieldOf(fields, field);
        QVERIFY(descriptor);
        TSearchValue typed;
        typed.text = value;
        const TSearchCondition::TResult condition =
            TSearchCondition::Build(ProgramSqlType(), *descriptor, QStringLiteral("Like"), typed);
        QVERIFY(condition.Ok());
        // The server's contains search puts the column in brackets.
        const QString searched = condition.sql.startsWith(u'(') ? condition.sql.mid(1) : condition.sql;
        QVERIFY2(searched.startsWith(column), qPrintable(condition.sql));
        // Wrapping the condition in parentheses keeps its own operators from binding with the type
        // condition. Type 001 spans all three volumes, so only the text filter narrows the result:
        // item names match only in C5 and C6, and only V2's volume name matches, giving its items
        // C3 and C4.
        const QString statement =
            TItemQuery::Statement(QLatin1Char('(') + condition.sql + QLatin1Char(')'),
                                  TItemQuery::TypeCondition(true, QStringLiteral("001")),
                                  QStringLiteral(" ORDER BY DETAIL_RECORD_ID"));
        QCOMPARE(Ids(statement), found);
    }

    // Opening on empty definition tables writes the initial definitions
    // before anything shows; root and all data list every item, and the
    // footer row counts them.
    void openingSeedsDefinitionsAndListsEverything() {
        AddCatalogue();
        Execute(QStringLiteral("DELETE FROM SYS_ARCHIVE_FIELD_TABLE"));
        Execute(QStringLiteral("DELETE FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE"));
        TQueryArchiveDetailForm form;
        int definitionsWhenAsked = -1;
        // Counts the definition rows at the moment the first dialog appears, proving they were
        // written before anything showed; the scope form must offer option 1 by default.
        TModalSeam::QueueHandler([&definitionsWhenAsked](QDialog& dialog) {
            definitionsWhenAsked = static_cast<int>(
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE")).Value() +
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE")).Value());
            auto* choice = qobject_cast<TSelectOptionForm*>(&dialog);
            QVERIFY(choice);
            QCOMPARE(choice->Selected(), 1);
            dialog.accept();
        });
        ChooseAllData();
        form.show();
        // Nine rows across both definition tables after seeding.
        QCOMPARE(definitionsWhenAsked, 9);
        QVERIFY(form.SearchingItems());
        // The root, the first top-level node, is current after opening.
        QCOMPARE(form.Tree()->currentItem(), form.Tree()->topLevelItem(0));
        QCOMPARE(form.Query()->RecordCount(), 6);
        QCOMPARE(form.ConditionLabel()->text(), QStringLiteral("查找条件："));
        QCOMPARE(form.Grid()->FooterText(QStringLiteral("DETAIL_ARCHIVE_ID")), QStringLiteral("合计"));
        // QTRY_COMPARE retries, since the count in the footer may only appear after events are
        // processed.
        QTRY_COMPARE(form.Grid()->FooterText(QStringLiteral("DETAIL_ARCHIVE_NAME")), QStringLiteral("6"));

        // Find over the volume fields; a cancelled search keeps what is listed.
        ChooseScope(2);
        // Scope 2 is accepted, then the find dialog is rejected; the scope switches to volumes but
        // the six listed items stay.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.Find();
        QVERIFY(!form.SearchingItems());
        QCOMPARE(form.Query()->RecordCount(), 6);
        QCOMPARE(form.ConditionLabel()->text(), QStringLiteral("查找条件："));
        // Closing the scope question changes nothing.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.Find();
        QVERIFY(!form.SearchingItems());
    }

    // A cancelled first search lists nothing and says so.
    void aCancelledFirstSearchShowsNothing() {
        AddCatalogue();
        TQueryArchiveDetailForm form;
        ChooseScope(1);
        // Rejecting the find dialog on the very first search leaves the query empty and puts the
        // not-shown text in the condition label.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.show();
        QCOMPARE(form.Query()->RecordCount(), 0);
        QCOMPARE(form.ConditionLabel()->text(), QStringLiteral("查找条件：不显示资料"));
    }

    // The row buttons refuse on an empty result with the item title; the
    // files and pictures of items need the seventh right and a window.
    void theRowButtonsRefuseOnAnEmptyList() {
        AddCatalogue();
        QDGlobal::CurrentUserId = QStringLiteral("U1");
        // Grants CurrencyRight for the item query program under the archives group to U1, the
        // current user.
        const int group = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        const int function =
            TRightsStore::ProgramId(QDGlobal::DetailTitle + ProgramNames::ItemQuerySuffix, group);
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U1"), group, function, CurrencyRight,
                                         QStringLiteral("是")));
        TQueryArchiveDetailForm form;
        // Empty viewers give the files and pictures buttons a window to open, so only the empty
        // result can stop them.
        form.SetViewer(TQueryArchiveDetailForm::FilesButton, [](TQDQuery*, QWidget*) {});
        form.SetViewer(TQueryArchiveDetailForm::PicturesButton, [](TQDQuery*, QWidget*) {});
        ChooseScope(1);
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.show();
        TRecordingPresenter messages;
        // Presses bottom buttons 0 to 2 in order; on an empty list each reports one message,
        // caught by the presenter in the same order.
        for (int button = 0; button < 3; ++button) {
            form.OpenBottom(static_cast<TQueryArchiveDetailForm::TBottomButton>(button));
        }
        const QString title = QDGlobal::DetailTitle;
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("没有") + title + QStringLiteral(",不能显示档案资料"),
                              QStringLiteral("没有") + title + QStringLiteral(",不能有") + title +
                                  QStringLiteral("电子文档"),
                              QStringLiteral("没有") + title + QStringLiteral(",不能有") + title +
                                  QStringLiteral("图片资料")}));
        // CurrentUserId is global and cleanup does not reset it, so the test clears it itself.
        QDGlobal::CurrentUserId.clear();
    }

    // The display card names the volume's type from the top level down.
    void theDisplayCardShowsTheTypePath() {
        AddCatalogue();
        // Type names are joined with spaces from the top level down; an unknown id yields an empty
        // string.
        QCOMPARE(TShowArchivesForm::TypePath(QStringLiteral("001002003")),
                 QStringLiteral("文书类 合同 购销合同"));
        QCOMPARE(TShowArchivesForm::TypePath(QStringLiteral("009")), QString());
        TShowArchivesForm card;
        // Opens the card on volume V2 of type 001002003; the files and pictures buttons stay
        // disabled and the edit button hidden.
        card.Prepare(QStringLiteral("V2"), QStringLiteral("001002003"), false);
        card.show();
        QCOMPARE(card.Heading()->text(), QStringLiteral("文书类 合同 购销合同"));
        QCOMPARE(card.DataSet()->Text(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("购销卷"));
        QVERIFY(!card.FilesButton()->isEnabled());
        QVERIFY(!card.PicturesButton()->isEnabled());
        QVERIFY(!card.Button(QStringLiteral("button_edit"))->isVisible());
    }

private:
    // Owned per test: created in init and released in cleanup before the clock is reset.
    std::unique_ptr<TTestDatabase> m_db;
};

// Creates the application object and runs every private slot as a test, with init and cleanup
// around each.
QTEST_MAIN(TestItemQuery)
#include "tst_itemquery.moc"
