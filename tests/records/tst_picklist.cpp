/*
 * Exercises the pick-list dialog and the lookup of matching values, each test against a fresh test
 * database and the fixed clock set up in init. The dialog runs modally through TModalSeam: a
 * handler queued before Exec drives it by keys and clicks while it is shown, and a recording
 * presenter collects every message it puts up. cleanup checks that each queued handler was used,
 * since one left over means its checks never ran.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "data/Clock.h"
#include "data/PickValues.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBEdit.h"
#include "records/SelectEditForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

class TestPickList : public QObject {
    Q_OBJECT

private slots:
    // Three of the four seeded values contain 密, which the search step counts on, and 机密 is the
    // duplicate the add step tries.
    void init() {
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        m_db = std::make_unique<TTestDatabase>();
        for (const char* value : {"机密", "绝密", "秘密", "公开"}) {
            Execute(QStringLiteral("INSERT INTO QD_TEXT_FIELD1_TABLE (TEXT_FIELD1) VALUES (?)"),
                    {QString::fromUtf8(value)});
        }
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    void searchAddChoose() {
        TSelectEditForm form(QStringLiteral("TEXT_FIELD1"), QStringLiteral("保密等级"),
                             QStringLiteral("QD_TEXT_FIELD1_TABLE"));
        // The title is the caption followed by a fixed suffix, and the list opens with all four
        // seeded rows.
        QCOMPARE(form.windowTitle(), QStringLiteral("保密等级数据选择编辑窗口"));
        QCOMPARE(form.Query()->RecordCount(), 4);
        TRecordingPresenter messages;
        // The handler runs while Exec holds the dialog open; the F3 at its end is what closes it,
        // so the result and the chosen value are checked after Exec returns.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& list = static_cast<TSelectEditForm&>(dialog);
            QCOMPARE(list.InputLabel()->text(), QStringLiteral("按回车键进行查找"));
            // Typing 密 and Enter lists every value containing it.
            list.InputLine()->setFocus();
            list.InputLine()->setText(QStringLiteral("密"));
            QTest::keyClick(list.InputLine(), Qt::Key_Return);
            QCOMPARE(list.Query()->RecordCount(), 3);
            // The search leaves focus in the input line, so another search can be typed straight
            // away; the AllButton then lists every row again.
            QCOMPARE(QApplication::focusWidget(), list.InputLine());
            list.findChild<QPushButton*>(QStringLiteral("AllButton"))->click();
            QCOMPARE(list.Query()->RecordCount(), 4);
            // A value that exists already is refused.
            QTest::keyClick(&list, Qt::Key_F5);
            QCOMPARE(list.InputLabel()->text(), QStringLiteral("保密等级"));
            list.InputLine()->setText(QStringLiteral("机密"));
            QTest::keyClick(&list, Qt::Key_F8);
            QCOMPARE(messages.LastText(), QStringLiteral("保密等级重复"));
            // Every way of closing says the same.
            QTest::keyClick(&list, Qt::Key_F12);
            QCOMPARE(messages.LastText(), QStringLiteral("必须保存或取消新增、修改的数据"));
            messages.Clear();
            QTest::keyClick(&list, Qt::Key_Escape);
            // close() returning false proves the refusal; Escape and close each put up the same
            // message, hence two texts after Clear.
            QVERIFY(!list.close());
            QCOMPARE(messages.Texts(), (QStringList{QStringLiteral("必须保存或取消新增、修改的数据"),
                                                    QStringLiteral("必须保存或取消新增、修改的数据")}));
            QVERIFY(list.isVisible());
            list.InputLine()->setText(QStringLiteral("内部"));
            QTest::keyClick(&list, Qt::Key_F8);
            // The accepted save leaves the list in Browse with the new value chosen, so F3 accepts
            // the dialog with it.
            QCOMPARE(list.Query()->State(), TDataSetState::Browse);
            QTest::keyClick(&list, Qt::Key_F3);
        });
        QCOMPARE(TModalSeam::Exec(form), int(QDialog::Accepted));
        QCOMPARE(form.ChosenValue(), QStringLiteral("内部"));
        // The new row records the user set in init and the fixed clock's date.
        QCOMPARE(
            ReadText(
                QStringLiteral(
                    "SELECT CREATE_NAME || CREATE_DATE FROM QD_TEXT_FIELD1_TABLE WHERE TEXT_FIELD1 = '内部'"))
                .Value(),
            QStringLiteral("管理员2015-03-25"));
    }

    // What a lookup offers: the values containing what was typed, in order;
    // typed quotes and wildcards are matched as text; a column without a
    // list has none.
    void lookupsOfferTheMatchingValues_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("part of a name")
            << "ARCHIVE_NAME"
            << "纪要" << QStringList{QStringLiteral("会议纪要"), QStringLiteral("纪要汇编")};
        // The column name is matched regardless of case, and an empty typed text offers every
        // value of the list.
        QTest::newRow("everything") << "archive_name"
                                    << ""
                                    << QStringList{QStringLiteral("O'Brien 合同"), QStringLiteral("会议纪要"),
                                                   QStringLiteral("纪要汇编")};
        QTest::newRow("a quote") << "ARCHIVE_NAME"
                                 << "O'B" << QStringList{QStringLiteral("O'Brien 合同")};
        // The quotes are matched as text, so this finds nothing rather than every row.
        QTest::newRow("nothing matches") << "ARCHIVE_NAME"
                                         << "x' OR '1'='1" << QStringList{};
        // The read still succeeds for this column, with an empty list.
        QTest::newRow("no list for the column") << "DATE_FIELD1"
                                                << "" << QStringList{};
    }

    void lookupsOfferTheMatchingValues() {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        for (const char* name : {"会议纪要", "纪要汇编", "O'Brien 合同"}) {
            QVERIFY(Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_NAME_TABLE (ARCHIVE_NAME) VALUES (?)"),
                            {QString::fromUtf8(name)}));
        }
        const TRead<QStringList> values = PickValues::Matching(column, typed);
        QVERIFY(values.Ok());
        QCOMPARE(*values, offered);
    }

    // With the list emptied, F3 has no row to choose: the dialog stays open with a message, and
    // F12 then closes it, rejected.
    void confirmingAnEmptyListIsRefused() {
        Execute(QStringLiteral("DELETE FROM QD_TEXT_FIELD1_TABLE"));
        TSelectEditForm form(QStringLiteral("TEXT_FIELD1"), QStringLiteral("保密等级"),
                             QStringLiteral("QD_TEXT_FIELD1_TABLE"));
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            QTest::keyClick(&dialog, Qt::Key_F3);
            QVERIFY(dialog.isVisible());
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须选择一个记录")});
            QTest::keyClick(&dialog, Qt::Key_F12);
        });
        QCOMPARE(TModalSeam::Exec(form), int(QDialog::Rejected));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestPickList)
#include "tst_picklist.moc"
