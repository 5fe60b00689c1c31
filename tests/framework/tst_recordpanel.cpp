#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "data/engine/SqlHelpers.h"
#include "framework/HistoryForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDAppPopForm.h"
#include "framework/RecordPanel.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

void AddNames(int count) {
    for (int i = 0; i < count; ++i) {
        Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES (?)"),
                {QStringLiteral("n%1").arg(i)});
    }
}

// A pick list whose rows must not repeat a number, asking before one is
// repeated, over two rows.
void AskBeforeRepeatingNumbers(TQDQuery& list) {
    Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('a', '1'), ('b', '2')"));
    TCheckData check;
    check.Fields[0].FieldName = QStringLiteral("AUTO_ID");
    check.Fields[0].CheckColumn = QStringLiteral("AUTO_ID");
    check.Message = QStringLiteral("编号重复,是否保存");
    check.TriggerField = QStringLiteral("AUTO_ID");
    check.SelectPrefix = QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE WHERE ");
    check.MustBeAbsent = true;
    check.AskOnly = true;
    list.CheckData = {check};
    list.SetTableName(QStringLiteral("SYS_ID_TABLE"));
}

}  // namespace

class TestRecordPanel : public QObject {
    Q_OBJECT

private slots:
    // What moving through the rows tells the user, for the list windows
    // (which say the list is empty) and the editors (which say nothing then).
    void movingSaysWhereItIs_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("emptyMessage");
        QTest::addColumn<QString>("moves");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<int>("lastRow");
        const QString none = QStringLiteral("没有数据记录");
        QTest::newRow("empty list says so") << 0 << none << "FPNL" << QStringList(4, none) << -1;
        QTest::newRow("empty editor stays quiet") << 0 << QString() << "FPNL" << QStringList() << -1;
        QTest::newRow("prior at the first row")
            << 2 << none << "FP" << QStringList{QStringLiteral("已到第一个纪录")} << 0;
        QTest::newRow("next past the last row")
            << 2 << QString() << "LN" << QStringList{QStringLiteral("已到最后一个纪录")} << 1;
        QTest::newRow("through the middle quietly") << 3 << none << "FNNP" << QStringList() << 1;
    }

    void movingSaysWhereItIs() {
        QFETCH(int, rows);
        QFETCH(QString, emptyMessage);
        QFETCH(QString, moves);
        QFETCH(QStringList, said);
        QFETCH(int, lastRow);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddNames(rows);
        QWidget form;
        TQDQuery list;
        list.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(list.Open());
        TRecordPanel panel(&form);
        panel.SetDataSet(&list);
        panel.EmptyMessage = emptyMessage;
        TRecordingPresenter messages;
        for (const QChar move : moves) {
            switch (move.toLatin1()) {
                case 'F':
                    panel.First();
                    break;
                case 'P':
                    panel.Prior();
                    break;
                case 'N':
                    panel.Next();
                    break;
                default:
                    panel.Last();
                    break;
            }
        }
        QCOMPARE(messages.Texts(), said);
        if (lastRow >= 0) {
            QCOMPARE(list.RecNo(), lastRow);
        }
    }

    // Closing is refused with the window's words while a row is added or
    // changed, and allowed again once it is saved; a lost dataset refuses nothing.
    void closingOverAnUnsavedRowIsRefused() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QWidget form;
        auto* list = new TQDQuery;
        list->SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(list->Open());
        TRecordPanel panel(&form);
        panel.SetDataSet(list);
        TRecordingPresenter messages;
        const QString refusal = QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口");
        QVERIFY(!panel.RefuseClose(refusal));
        QVERIFY(panel.Add());
        list->SetValue(QStringLiteral("NAME_ID"), QStringLiteral("x"));
        QVERIFY(panel.RefuseClose(refusal));
        QCOMPARE(messages.Texts(), QStringList{refusal});
        panel.Save();
        QVERIFY(!panel.RefuseClose(refusal));
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = 'x'")), 1.0);
        QVERIFY(panel.Edit());
        delete list;
        QVERIFY(!panel.RefuseClose(refusal));
        QVERIFY(!panel.Add());
        QCOMPARE(messages.Texts().size(), 1);
    }

    // Moving off a changed row saves it first, asking what the save asks: a
    // yes stores the row and moves, a no keeps the row in edit where it was.
    void movingOffAChangedRowAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("row");
        QTest::newRow("yes") << true << "1" << 0;
        QTest::newRow("no") << false << "2" << 1;
    }

    void movingOffAChangedRowAsksFirst() {
        QFETCH(bool, yes);
        QFETCH(QString, stored);
        QFETCH(int, row);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDAppPopForm popup;
        AskBeforeRepeatingNumbers(*popup.Query());
        QVERIFY(popup.Query()->Open());
        popup.Query()->Last();
        QVERIFY(popup.Query()->Edit());
        popup.Query()->SetValue(QStringLiteral("AUTO_ID"), QStringLiteral("1"));
        TRecordingPresenter messages;
        messages.QueueAnswer(yes);
        popup.Query()->First();
        // Asked as a question, with its mark.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("编号重复,是否保存 ?")});
        QCOMPARE(messages.UnansweredQuestions(), 0);
        QCOMPARE(popup.Query()->RecNo(), row);
        QCOMPARE(popup.Query()->IsEditing(), !yes);
        QCOMPARE(ValueText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'b'")), stored);
    }

    // "恢复此版本" writes the record as it was after the chosen entry back as
    // an edit: stored when the edit's rules take it, refused with the rule's
    // message when the old number has been taken since (the row then stays
    // in edit, the stored one unchanged).
    void restoringAVersionIsAnEditUnderTheEditsRules_data() {
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("restored") << false << "1" << QStringList();
        QTest::newRow("number taken since") << true << "3" << QStringList{QStringLiteral("编号重复")};
    }

    void restoringAVersionIsAnEditUnderTheEditsRules() {
        QFETCH(bool, taken);
        QFETCH(QString, stored);
        QFETCH(QStringList, said);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('a', '1')")));
        QVERIFY(Execute(QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = '2' WHERE NAME_ID = 'a'")));
        QVERIFY(Execute(QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = '3' WHERE NAME_ID = 'a'")));
        if (taken) {
            QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('b', '1')")));
        }
        QWidget form;
        TQDQuery list;
        TCheckData check;
        check.Fields[0].FieldName = QStringLiteral("AUTO_ID");
        check.Fields[0].CheckColumn = QStringLiteral("AUTO_ID");
        check.Message = QStringLiteral("编号重复");
        check.TriggerField = QStringLiteral("AUTO_ID");
        check.SelectPrefix = QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE WHERE ");
        check.MustBeAbsent = true;
        list.CheckData = {check};
        list.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(list.Open());
        QVERIFY(list.Locate(QStringLiteral("NAME_ID"), QStringLiteral("a")));
        TRecordPanel panel(&form);
        panel.SetDataSet(&list);
        TRecordingPresenter messages;
        QStringList shown;
        TModalSeam::QueueHandler([&shown](QDialog& dialog) {
            auto* history = qobject_cast<THistoryForm*>(&dialog);
            QVERIFY(history);
            QCOMPARE(history->windowTitle(), QStringLiteral("历史记录"));
            QTreeWidget* tree = history->Tree();
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* entry = tree->topLevelItem(i);
                shown << entry->text(1) + QLatin1Char(' ') + entry->text(5) + QStringLiteral("→") +
                             entry->text(6);
            }
            // The version right after the row was added.
            tree->setCurrentItem(tree->topLevelItem(2));
            history->RestoreButton()->click();
        });
        panel.History(true);
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
        QCOMPARE(shown, (QStringList{QStringLiteral("修改 2→3"), QStringLiteral("修改 1→2"),
                                     QStringLiteral("新增 →")}));
        QCOMPARE(messages.Texts(), said);
        QCOMPARE(ValueText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'a'")), stored);
        QCOMPARE(list.IsEditing(), taken);
        // The restore is itself a change in the history.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM QD_HISTORY_TABLE WHERE TABLE_NAME = "
                                            "'SYS_ID_TABLE' AND ROW_KEY = 'a'")),
                 taken ? 3.0 : 4.0);
    }

    // A key presses its button only while the window shows it and it is on;
    // a key of a hidden or disabled button is still the panel's.
    void aKeyActsThroughItsShownButton_data() {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("clicks");
        QTest::newRow("shown and on") << false << true << 1;
        QTest::newRow("hidden") << true << true << 0;
        QTest::newRow("off") << false << false << 0;
    }

    void aKeyActsThroughItsShownButton() {
        QFETCH(bool, hidden);
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        QWidget form;
        TRecordPanel panel(&form);
        QPushButton* save = panel.AddButton("button_save", QStringLiteral("保存[F8]"), enabled,
                                            TQDDataSource::TButton::Save, 0, 0, Qt::Key_F8);
        save->setHidden(hidden);
        QSignalSpy clicked(save, &QPushButton::clicked);
        QVERIFY(panel.PressKey(Qt::Key_F8));
        QVERIFY(!panel.PressKey(Qt::Key_F5));
        QCOMPARE(clicked.count(), clicks);
    }
};

QTEST_MAIN(TestRecordPanel)
#include "tst_recordpanel.moc"
