/*
 * Tests the volume editor (TEditArchivesForm) together with the rules TVolumeRegisterRules gives
 * it: numbering scope and duplicate checks, required fields, copying, cascading deletion with
 * stored files, date stamps and automatic numbers. Each test opens a TQDQuery over the register
 * table, configures it with those rules, and hands it to the form through Prepare before calling
 * the form's actions. The fixed clock, the global settings and a fresh database are set up in init
 * and undone in cleanup. Messages and answers to questions go through a TRecordingPresenter, and
 * modal dialogs through queued TModalSeam handlers, which cleanup requires to be used up.
 */
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchivesTypeForm.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "records/EditArchivesForm.h"
#include "records/VolumeCascade.h"
#include "records/VolumeRegisterRules.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

// Turns a field kind into one letter so a column can be compared as a short string: Number gives
// "N", Date gives "D", and every other kind falls through to "C".
static QString KindCode(TValueKind kind) {
    return kind == TValueKind::Number ? QStringLiteral("N")
           : kind == TValueKind::Date ? QStringLiteral("D")
                                      : QStringLiteral("C");
}

class TestEditArchives : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test, so every test starts from the same clock, user and catalogue whatever
    // the one before it changed.
    void init() {
        // The clock is pinned to 2015-03-25 09:00, so date stamps and automatic numbers are known
        // in advance.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        m_db = std::make_unique<TTestDatabase>();
        TFieldDefinitions().SeedIfEmpty();
        // Builds the type tree: 001 and 002 sit directly under the root G001, 001001 under 001 and
        // 002001 under 002. This gives the tests two top-level branches with one child each.
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID) "
            "VALUES ('001', '文书类', 'G001'), ('001001', '合同', '001'), ('002', '科技类', 'G001'), "
            "('002001', '图纸', '002')"));
        // One registered volume, V1 numbered K-1 in type 001001, which the duplicate and repeat
        // tests collide with.
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, "
                           "ARCHIVE_NAME, ARCHIVE_TYPE_ID) "
                           "VALUES ('V1', 'K-1', '旧卷', '001001')"));
    }
    // Runs after each test, undoing the globals that tests change.
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        // Some tests change the numbering scope global, so it is put back to scope 0 for the next
        // test.
        QDGlobal::CategoryNumbering = NumberingScopeOf(0);
        // Every handler a test queues must have been taken by a dialog; a leftover one means an
        // expected dialog never opened.
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    // The type path is the branch's names from the top type down, joined by a space.
    void theTitleNamesTheWholeBranch() {
        QCOMPARE(TEditArchivesForm::TypePath(QStringLiteral("001001")), QStringLiteral("文书类 合同"));
        // A type id that is not in the table gives an empty path, not an error.
        QCOMPARE(TEditArchivesForm::TypePath(QStringLiteral("009")), QString());
    }

    // Whether a number already used elsewhere may be used again depends on
    // the numbering scope.
    void theNumberingScopeDecidesDuplicates_data() {
        // setting is the numbering scope number; type is the type the new volume gets; saved says
        // whether a second K-1 is expected to be kept.
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("saved");
        // Each row traced against V1 (K-1 in 001001). Scope 0 checks the whole catalogue, so
        // 002001 still collides. Scope 1 compares top types: 001 shares V1's top type 001, so it
        // collides, and 002001 does not. Scope 2 compares exact types: 001 differs from 001001 and
        // is kept, while 001001 collides.
        QTest::newRow("whole catalogue, other branch") << 0 << "002001" << false;
        QTest::newRow("per top type, same branch") << 1 << "001" << false;
        QTest::newRow("per top type, other branch") << 1 << "002001" << true;
        QTest::newRow("per type, sibling in branch") << 2 << "001" << true;
        QTest::newRow("per type, same type") << 2 << "001001" << false;
    }
    // Adds a volume numbered K-1 under the row's type and checks whether the duplicate-number
    // check refuses it.
    void theNumberingScopeDecidesDuplicates() {
        QFETCH(int, setting);
        QFETCH(QString, type);
        QFETCH(bool, saved);
        // The global and the query's configuration are both set to the same scope; the test keeps
        // them in step.
        QDGlobal::CategoryNumbering = NumberingScopeOf(setting);
        TQDQuery list;
        TVolumeRegisterRules::Configure(list, false, NumberingScopeOf(setting));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        TEditArchivesForm form;
        // Prepared with nullptr for the type chooser, because a concrete type is given and none
        // has to be picked.
        form.Prepare(&list, type, QStringLiteral("类别"), false, TEditArchivesForm::TStart::None, nullptr);
        form.show();
        // Add must open an insert row that already carries the prepared type.
        form.Add();
        QCOMPARE(list.State(), TDataSetState::Insert);
        QCOMPARE(list.Text(QStringLiteral("ARCHIVE_TYPE_ID")), type);
        list.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("K-1"));
        list.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("新卷"));
        TRecordingPresenter messages;
        form.SaveRow();
        // The count of K-1 rows is 2 if the new row was saved and stays 1 (only V1) if it was
        // refused.
        QCOMPARE(ReadNumber(
                     QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'K-1'"))
                     .Value(),
                 saved ? 2.0 : 1.0);
        // A refused save shows exactly the duplicate-number message; a kept one shows nothing.
        QCOMPARE(messages.Texts(), saved ? QStringList{} : QStringList{QStringLiteral("档案编号重复")});
    }

    // The complete rules for each numbering scope, volume type and row:
    // the number check's and the repeat checks' conditions, the number
    // sequence's scope, and whether a repeated number is renumbered.
    void theRulesFollowScopeTypeAndRow_data() {
        // scope, type, autoNumbering and newRow are the inputs to Rules. The other columns are the
        // expected results: the number check's extra condition, the condition every repeat check
        // carries, the number sequence's condition, and whether a repeated number is renumbered
        // (NoRegenerate false).
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("autoNumbering");
        QTest::addColumn<bool>("newRow");
        QTest::addColumn<QString>("numberCondition");  // "-": no number check
        QTest::addColumn<QString>("repeatCondition");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<bool>("renumbered");
        // The conditions are text appended to a WHERE clause, so each starts with " AND ". top
        // limits rows to the first three characters of 002001, own to the exact type.
        const QString top = QStringLiteral(" AND SUBSTR(ARCHIVE_TYPE_ID,1,3) = '002'");
        const QString own = QStringLiteral(" AND ARCHIVE_TYPE_ID = '002001'");
        QTest::newRow("whole, new, numbered") << 0 << "002001" << true << true << ""
                                              << ""
                                              << "" << true;
        QTest::newRow("whole, edited") << 0 << "002001" << true << false << ""
                                       << ""
                                       << "" << false;
        QTest::newRow("whole, typed numbers") << 0 << "002001" << false << true << ""
                                              << ""
                                              << "" << false;
        // The sequence condition has no leading AND: top.mid(5) drops the five characters " AND "
        // and leaves "SUBSTR(ARCHIVE_TYPE_ID,1,3) = '002'".
        QTest::newRow("top type") << 1 << "002001" << true << true << top << top << top.mid(5) << true;
        QTest::newRow("own type") << 2 << "002001" << true << true << own << own << own.mid(5) << true;
        // Under scope 3 there is no number check ("-"), the repeat checks are still limited to the
        // top type, and the sequence has no condition.
        QTest::newRow("unchecked") << 3 << "002001" << true << true << "-" << top << "" << true;
        // With an empty type, even scope 2 yields no conditions anywhere.
        QTest::newRow("no type yet") << 2 << "" << true << true << ""
                                     << ""
                                     << "" << true;
    }
    // Sorts each check by its first field and compares the resulting conditions and flags with the
    // row's expectations.
    void theRulesFollowScopeTypeAndRow() {
        QFETCH(int, scope);
        QFETCH(QString, type);
        QFETCH(bool, autoNumbering);
        QFETCH(bool, newRow);
        QFETCH(QString, numberCondition);
        QFETCH(QString, repeatCondition);
        QFETCH(QString, sequence);
        QFETCH(bool, renumbered);
        // The number is also defined as not repeatable: with numbers
        // unchecked that becomes one of the repeat checks.
        Execute(
            QStringLiteral("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE FIELD_NAME IN "
                           "('ARCHIVE_ID', 'ARCHIVE_NAME')"));
        // Rules is called directly, with no form or query, so only the rule set itself is
        // compared.
        const TRuleSet rules =
            TVolumeRegisterRules::Rules(NumberingScopeOf(scope), type, autoNumbering, newRow);
        const TCheckData* number = nullptr;
        QStringList repeats;
        // Checks are sorted by their first field. A non-AskOnly check on ARCHIVE_ID is the number
        // check. A check on ARCHIVE_RECORD_ID is the key check, which must have no condition.
        // Everything else, including an AskOnly check on ARCHIVE_ID, counts as a repeat check.
        for (const TCheckData& check : rules.CheckData) {
            const QString field = check.Fields[0].FieldName;
            if (field == QLatin1String("ARCHIVE_ID") && !check.AskOnly) {
                number = &check;
            } else if (field == QLatin1String("ARCHIVE_RECORD_ID")) {
                // The record key check is never narrowed by scope.
                QVERIFY(check.ExtraCondition.isEmpty());
            } else {
                // An AskOnly check on the number is one of the repeats, so it must carry the same
                // renumbering flag as the number check would.
                repeats.append(check.ExtraCondition);
                if (field == QLatin1String("ARCHIVE_ID"))
                    QCOMPARE(check.NoRegenerate, !renumbered);
            }
        }
        // A missing number check is written as "-" so it can be compared with the row's "-".
        // simplified() ignores spacing differences inside the SQL text.
        QCOMPARE(number ? number->ExtraCondition.simplified() : QStringLiteral("-"),
                 numberCondition.simplified());
        if (number)
            QCOMPARE(number->NoRegenerate, !renumbered);
        // ARCHIVE_NAME is marked non-repeatable above, so there is always at least one repeat
        // check; an empty list would mean the loop classified something wrongly.
        QVERIFY(!repeats.isEmpty());
        for (const QString& condition : repeats)
            QCOMPARE(condition.simplified(), repeatCondition.simplified());
        // "-" stands for no insert rule on ARCHIVE_ID. Without automatic numbering that is the
        // expected result.
        QString numbering = QStringLiteral("-");
        for (const TInsertData& rule : rules.InsertData) {
            if (rule.FieldName == QLatin1String("ARCHIVE_ID"))
                numbering = rule.Condition;
        }
        QCOMPARE(numbering.simplified(), autoNumbering ? sequence.simplified() : QStringLiteral("-"));
        // The rule set carries one field entry per register column.
        QCOMPARE(rules.FieldsData.size(), TVolumeRegisterRules::Columns().size());
    }

    // Prepared at the root G001 with a type chooser, so Add must first ask for a concrete type.
    void addingAtTheRootAsksForAType() {
        TQDQuery list;
        TVolumeRegisterRules::Configure(list, false, NumberingScopeOf(0));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        TSelectArchivesTypeForm chooser;
        TEditArchivesForm form;
        form.Prepare(&list, QStringLiteral("G001"), {}, false, TEditArchivesForm::TStart::None, &chooser);
        form.show();
        TRecordingPresenter messages;
        // The queued handler rejects the chooser as soon as it opens modally. The add is then
        // abandoned, the list stays in Browse and one message says a type must be chosen.
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.reject(); });
        form.Add();
        QCOMPARE(list.State(), TDataSetState::Browse);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须选择一个档案类别")});
    }

    // Marks the name as non-repeatable, so the copy later triggers the repeated-name question.
    void savingNeedsNumberAndNameAndCopyKeepsTheRest() {
        // Marks the name as non-repeatable, so the copy later triggers the repeated-name question.
        Execute(QStringLiteral(
            "UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE FIELD_NAME = 'ARCHIVE_NAME'"));
        TQDQuery list;
        TVolumeRegisterRules::Configure(list, false, NumberingScopeOf(0));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        TEditArchivesForm form;
        // TStart::Add opens the insert row as part of Prepare. The fourth argument false means
        // numbers are typed by hand.
        form.Prepare(&list, QStringLiteral("002001"), QStringLiteral("图纸"), false,
                     TEditArchivesForm::TStart::Add, nullptr);
        form.show();
        QCOMPARE(list.State(), TDataSetState::Insert);
        QCOMPARE(form.Title()->text(), QStringLiteral("科技类 图纸"));
        QVERIFY(form.TypeButton()->isEnabled());

        TRecordingPresenter messages;
        // The first save fails on the empty number. After a number is set, the second save fails
        // on the empty name. The two messages therefore arrive in that order, and the row stays in
        // Insert throughout.
        form.SaveRow();
        list.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("T-1"));
        form.SaveRow();
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("必须输入档案编号"), QStringLiteral("必须输入档案名称")}));
        QCOMPARE(list.State(), TDataSetState::Insert);
        list.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("总图"));
        list.SetValue(QStringLiteral("TEXT_NOTE"), QStringLiteral("第一版"));
        form.SaveRow();
        QCOMPARE(list.State(), TDataSetState::Browse);
        // The type button is enabled while a new row is being inserted and disabled once the row
        // is saved.
        QVERIFY(!form.TypeButton()->isEnabled());
        QCOMPARE(ReadText(QStringLiteral(
                              "SELECT ARCHIVE_TYPE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'T-1'"))
                     .Value(),
                 QStringLiteral("002001"));

        // The copy keeps everything but the record key; with the number typed
        // by hand it must be changed before the copy can be kept.
        form.Copy();
        // The copy opens a new insert row that keeps the note and the type of the row it was made
        // from.
        QCOMPARE(list.State(), TDataSetState::Insert);
        QCOMPARE(list.Text(QStringLiteral("TEXT_NOTE")), QStringLiteral("第一版"));
        QCOMPARE(list.Text(QStringLiteral("ARCHIVE_TYPE_ID")), QStringLiteral("002001"));
        // The copied number T-1 is now saved, so keeping it is refused with the duplicate-number
        // message.
        form.SaveRow();
        QCOMPARE(messages.Texts().last(), QStringLiteral("档案编号重复"));
        list.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("T-2"));
        messages.QueueAnswer(true);  // same name: keep it anyway
        form.SaveRow();
        QCOMPARE(list.State(), TDataSetState::Browse);
        // Both rows carry the note; three distinct record keys (V1, T-1, T-2) show the copy was
        // given a key of its own.
        QCOMPARE(ReadNumber(QStringLiteral(
                                "SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE TEXT_NOTE = '第一版'"))
                     .Value(),
                 2.0);
        QCOMPARE(ReadNumber(
                     QStringLiteral("SELECT COUNT(DISTINCT ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_MASTER_TABLE"))
                     .Value(),
                 3.0);
    }

    // 删除 in the editor takes the volume's items, lendings, attachment rows
    // and stored copies with it, as the register's does.
    void deletingInTheEditorTakesWhatTheVolumeCarries() {
        // Stored copies are placed under the test database's folder, so the files the delete
        // removes stay inside it.
        QDGlobal::ProgramFolder = m_db->Root() + QStringLiteral("/QDArchives");
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_NAME) "
            "VALUES ('C1', 'V1', '第一件')"));
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE) "
            "VALUES ('L1', 'V1', '王五', '2015-03-01')"));
        // The attachment row hangs on volume V1 directly.
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME) VALUES ('A150325090000', 'V1', '合同.pdf')"));
        // The picture row hangs on item C1, not on the volume, so removing it needs the deletion
        // to go through the volume's items.
        Execute(QStringLiteral(
            "INSERT INTO QD_DARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, DETAIL_RECORD_ID, "
            "PICTURE_TITLE_NAME) VALUES ('D150325090000', 'C1', '扫描.jpg')"));
        QStringList stored;
        // Each stored file is named after its attachment row's key, which ties file and row
        // together.
        for (const char* id : {"A150325090000", "D150325090000"}) {
            stored.append(QLatin1String(id));
            QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, stored.last(), {}));
        }
        TQDQuery list;
        TVolumeRegisterRules::Configure(list, false, NumberingScopeOf(0));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        TEditArchivesForm form;
        form.Rights[AddRight] = true;
        form.Prepare(&list, QStringLiteral("001001"), QStringLiteral("合同"), false,
                     TEditArchivesForm::TStart::None, nullptr);
        form.show();
        // Adds up the rows of all five tables in one number: 5 before the delete (one per table),
        // 0 after.
        const auto remaining = [] {
            return ReadNumber(QStringLiteral(
                                  "SELECT (SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE) + (SELECT COUNT(*) "
                                  "FROM QD_ARCHIVE_DETAIL_TABLE) + "
                                  "(SELECT COUNT(*) FROM QD_ARCHIVE_LEND_TABLE) + (SELECT COUNT(*) FROM "
                                  "QD_MARCHIVE_MASTER_FILE_TABLE) + "
                                  "(SELECT COUNT(*) FROM QD_DARCHIVE_MASTER_PICTURE_TABLE)"))
                .Value();
        };
        TRecordingPresenter messages;
        // F7 triggers the delete with a confirmation question. The first answer is no, so every
        // row and both stored files must still be there.
        messages.QueueAnswer(false);
        QTest::keyClick(&form, Qt::Key_F7);
        QCOMPARE(remaining(), 5.0);
        QVERIFY(IsStoredFile(QDGlobal::ProgramFolder, stored.first()) &&
                IsStoredFile(QDGlobal::ProgramFolder, stored.last()));
        messages.QueueAnswer(true);
        QTest::keyClick(&form, Qt::Key_F7);
        QCOMPARE(messages.Texts(),
                 (QStringList{QStringLiteral("请确认是否删除 ?"), QStringLiteral("请确认是否删除 ?")}));
        // After the yes answer both questions were asked, all five rows are gone, both stored
        // files are gone and the list is empty.
        QCOMPARE(remaining(), 0.0);
        QVERIFY(!IsStoredFile(QDGlobal::ProgramFolder, stored.first()) &&
                !IsStoredFile(QDGlobal::ProgramFolder, stored.last()));
        QVERIFY(list.IsEmpty());
    }

    // An editor left open over midnight stamps the day of the add or edit.
    void theStampsAreOfTheDayOfTheChange() {
        TQDQuery list;
        TVolumeRegisterRules::Configure(list, false, NumberingScopeOf(0));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        TEditArchivesForm form;
        form.Rights[AddRight] = true;
        form.Prepare(&list, QStringLiteral("001001"), QStringLiteral("合同"), false,
                     TEditArchivesForm::TStart::None, nullptr);
        form.show();
        // The clock is moved after the form was prepared, so the stamp has to be taken when the
        // row is saved: the 26th, not the 25th of init.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 26), QTime(0, 5)));
        TTestDatabase::FollowClock();
        QDGlobal::CurrentUserName = QStringLiteral("夜班");
        // The user also changes after preparation, and the creator stamp must show the new one.
        form.Add();
        list.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N-1"));
        list.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("新卷"));
        form.SaveRow();
        QCOMPARE(
            ReadText(QStringLiteral("SELECT CREATE_DATE || ' ' || CREATE_NAME FROM QD_ARCHIVE_MASTER_TABLE "
                                    "WHERE ARCHIVE_ID = 'N-1'"))
                .Value(),
            QStringLiteral("2015-03-26 夜班"));
        // On the 27th the row is only edited, so only EDIT_DATE is compared.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 27), QTime(8, 0)));
        TTestDatabase::FollowClock();
        form.EditRow();
        form.SaveRow();
        QCOMPARE(
            ReadText(QStringLiteral("SELECT EDIT_DATE FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'N-1'"))
                .Value(),
            QStringLiteral("2015-03-27"));
    }

    // Without number checks, a repeated name is still asked about within the
    // edited volume's top type, also with the tree's root selected.
    void editingAsksAboutRepeatsInTheVolumesOwnBranch() {
        // Only the name is non-repeatable, so the name is the repeat that gets asked about.
        Execute(QStringLiteral(
            "UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE FIELD_NAME = 'ARCHIVE_NAME'"));
        // V2 sits in type 001, the top type of V1's type 001001.
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
            "ARCHIVE_TYPE_ID) VALUES ('V2', 'K-2', '新卷', '001')"));
        // Scope 3 turns off the number check, leaving only the repeat checks.
        QDGlobal::CategoryNumbering = NumberingScopeOf(3);
        TQDQuery list;
        TVolumeRegisterRules::Configure(list, false, NumberingScopeOf(3));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        // V2 is made the current row, so EditRow edits it and not V1.
        QVERIFY(list.Locate(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("V2")));
        TEditArchivesForm form;
        form.Rights[AddRight] = true;
        // Prepared at the root G001: the branch to check must come from the volume's own type,
        // because the selected tree node gives none.
        form.Prepare(&list, QStringLiteral("G001"), QString(), false, TEditArchivesForm::TStart::None,
                     nullptr);
        form.show();
        form.EditRow();
        // The new name equals V1's. V1's type 001001 is in top type 001, V2's branch, so the
        // repeat question is asked.
        list.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("旧卷"));
        TRecordingPresenter messages;
        messages.QueueAnswer(false);
        form.SaveRow();
        // Answering no to the question leaves the row unsaved and still in Edit; CancelRow then
        // leaves edit mode.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("档案名称重复,是否保存 ?")});
        QCOMPARE(list.State(), TDataSetState::Edit);
        form.CancelRow();
    }

    void theRulesFollowTheDefinitions() {
        // Both number and name become non-repeatable, and the number's display name is changed, so
        // the messages must follow the definitions table.
        Execute(
            QStringLiteral("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_ITERATION = 1 WHERE FIELD_NAME IN "
                           "('ARCHIVE_ID', 'ARCHIVE_NAME')"));
        // Both number and name become non-repeatable, and the number's display name is changed, so
        // the messages must follow the definitions table.
        Execute(
            QStringLiteral("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_DISPLAY_NAME = '案卷号' WHERE "
                           "FIELD_NAME = 'ARCHIVE_ID'"));
        // Each message is written with a trailing "*" when the check also runs in batch, so the
        // flag is compared together with the text.
        const auto messages = [](const TCheckDataArray& checks) {
            QStringList texts;
            for (const TCheckData& check : checks)
                texts.append(check.Message + (check.CheckInBatch ? QStringLiteral("*") : QString()));
            return texts;
        };
        // With automatic numbering and scope 0 the number check is a hard refusal that also runs
        // in batch, and it uses the new display name.
        QCOMPARE(messages(TVolumeRegisterRules::CheckData(true, NumberingScopeOf(0))),
                 (QStringList{QStringLiteral("案卷号重复*"), QStringLiteral("档案名称重复,是否保存"),
                              QStringLiteral("纪录编号重复")}));
        // Without automatic numbering and with scope 3, the number check becomes a question like
        // the name's.
        QCOMPARE(messages(TVolumeRegisterRules::CheckData(false, NumberingScopeOf(3))),
                 (QStringList{QStringLiteral("案卷号重复,是否保存"), QStringLiteral("档案名称重复,是否保存"),
                              QStringLiteral("纪录编号重复")}));

        QStringList columns;
        // Each column is written as name, kind letter and footer kind, then display width, all
        // joined by colons.
        for (const TFieldsData& column : TVolumeRegisterRules::Columns())
            columns.append(column.FieldName + QLatin1Char(':') + KindCode(column.Kind) + column.FooterKind +
                           QLatin1Char(':') + QString::number(column.DisplayWidth));
        // For example "ARCHIVE_TYPE_NAME:C合计:20": kind letter C, footer kind 合计, width 20.
        QCOMPARE(columns.first(), QStringLiteral("ARCHIVE_TYPE_NAME:C合计:20"));
        QCOMPARE(columns.at(1), QStringLiteral("ARCHIVE_ID:C@Count:20"));
        QVERIFY(columns.contains(QStringLiteral("DATE_FIELD1:D:10")));
        // The last six columns are the four stamp columns with width 0 and the two key columns
        // with width -2, in that order.
        QCOMPARE(
            columns.mid(columns.size() - 6),
            (QStringList{QStringLiteral("CREATE_NAME:C:0"), QStringLiteral("CREATE_DATE:D:0"),
                         QStringLiteral("EDIT_NAME:C:0"), QStringLiteral("EDIT_DATE:D:0"),
                         QStringLiteral("ARCHIVE_RECORD_ID:C:-2"), QStringLiteral("ARCHIVE_TYPE_ID:C:-2")}));
        // The first sort choice pairs the changed display name with ARCHIVE_ID.
        QCOMPARE(TVolumeRegisterRules::SortCandidates().first(),
                 qMakePair(QStringLiteral("案卷号"), QStringLiteral("ARCHIVE_ID")));
    }

    // With the system numbering volumes, the first of a year in a type's
    // scope gets the year followed by 000001.
    void automaticNumbersRestartPerScope() {
        // Scope 2 numbers per exact type. Type 002001 has no volume yet (V1 is in 001001), so its
        // sequence starts at 1.
        QDGlobal::CategoryNumbering = NumberingScopeOf(2);
        TQDQuery list;
        // The true here and in Prepare turn on automatic numbering; no number is set before
        // saving.
        TVolumeRegisterRules::Configure(list, true, NumberingScopeOf(2));
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        QVERIFY(list.Open());
        TEditArchivesForm form;
        form.Prepare(&list, QStringLiteral("002001"), QStringLiteral("图纸"), true,
                     TEditArchivesForm::TStart::None, nullptr);
        form.show();
        TRecordingPresenter messages;
        // Two adds of named rows only; each save must end in Browse, proving a number was
        // supplied.
        for (const char* name : {"总图", "分图"}) {
            form.Add();
            list.SetValue(QStringLiteral("ARCHIVE_NAME"), QString::fromUtf8(name));
            form.SaveRow();
            QCOMPARE(list.State(), TDataSetState::Browse);
        }
        // The server numbers by its own date, which the test does not set.
        const QString year =
            TTestDatabase::OnServer() ? QDGlobal::StartDateText.left(4) : QStringLiteral("2015");
        // The expected numbers are the year followed by six digits: 2015000001 and 2015000002,
        // listed in order.
        QCOMPARE(ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_ID, ',') FROM (SELECT ARCHIVE_ID FROM "
                                         "QD_ARCHIVE_MASTER_TABLE "
                                         "WHERE ARCHIVE_TYPE_ID = '002001' ORDER BY 1) AS L"))
                     .Value(),
                 year + QStringLiteral("000001,") + year + QStringLiteral("000002"));
        // Automatic numbers must not trigger any message or question.
        QVERIFY(messages.Texts().isEmpty());
    }

private:
    // The test database of the current test; it is created in init and destroyed in cleanup.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestEditArchives)
#include "tst_editarchives.moc"
