/*
 * Tests the find dialogs: TFindFormDialog collects several conditions joined by and/or into a SQL
 * condition and a display text, while TFindSimpleFormDialog takes one condition and returns it as
 * a fragment. Descriptors() supplies the field descriptions, and each test queues a handler that
 * drives the TQDFindForm that the next Execute shows. TRecordingPresenter records the messages the
 * form raises. cleanup fails any test that leaves a queued handler unused. The last test checks
 * that TQDComboEdit widens its text area when its drop button is disabled.
 */
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "framework/FindFormDialog.h"
#include "framework/ModalSeam.h"
#include "framework/QDComboEdit.h"
#include "framework/QDEdit.h"
#include "tests/support/RecordingPresenter.h"

namespace {
// Five field descriptions, all with table prefix "A", which appears as "A." in the conditions; the
// unlabelled one is left out of the field box, so the form offers four.
TFieldsDataArray Descriptors() {
    auto field = [](const char* name, const QString& label, const char* kind, const char* searchKind) {
        TFieldsData data;
        data.FieldName = QLatin1String(name);
        data.DisplayLabel = label;
        data.Kind = ParseValueKind(QLatin1String(kind));
        data.SearchKind = QLatin1String(searchKind);
        data.TablePrefix = QStringLiteral("A");
        return data;
    };
    TFieldsData hidden = field("TEXT_FIELD9", QString(), "C", "T");  // no label: not offered
    TFieldsData type = field("ARCHIVE_TYPE_ID", QStringLiteral("档案类别"), "C", "ES");
    // The popup test expects this SearchText as the field argument of PopupWindow.
    type.SearchText = QStringLiteral("ARCHIVE_TYPE_ID");
    return {field("ARCHIVE_NAME", QStringLiteral("档案名称"), "C", "T"),
            field("NUMBER_FIELD1", QStringLiteral("页数"), "N", "T"),
            field("DATE_FIELD1", QStringLiteral("档案日期"), "D", "Y"), hidden, type};
}

// Adds one condition: field, operator and value are set, then DownButton (增加) is pressed to append
// it to the list.
void Add(TQDFindForm& form, const QString& label, const QString& op, const QString& value) {
    form.ChooseField(label);
    form.ChooseOperator(op);
    form.TextEdit()->setText(value);
    form.DownButton()->click();
}
}  // namespace

class TestFind : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test; a handler still queued means an Execute that the test expected never
    // showed a form.
    void cleanup() { QCOMPARE(TModalSeam::PendingHandlers(), 0); }

    void severalConditionsJoinedAndOneRemoved() {
        TFindFormDialog dialog;
        dialog.Form()->Caption = QStringLiteral("档案资料");
        dialog.SetDescriptors(Descriptors());
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& form = static_cast<TQDFindForm&>(dialog);
            // The title is the Caption followed by 查找窗口.
            QCOMPARE(form.windowTitle(), QStringLiteral("档案资料查找窗口"));
            QCOMPARE(form.width(), 427);
            QVERIFY(form.height() >= 273);  // grown only where the font needs it
            // Four of the five fields are offered; the one with no label is missing.
            QCOMPARE(form.FieldBox()->count(), 4);
            QCOMPARE(QApplication::focusWidget(), form.FieldBox());
            QVERIFY(!form.SureButton()->isEnabled());
            // F3 with no conditions raises a message instead of accepting.
            QTest::keyClick(&form, Qt::Key_F3);
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有查找表达式")});
            // The numeric field offers no 相似 operator.
            form.ChooseField(QStringLiteral("页数"));
            QCOMPARE(form.OperatorBox()->findText(QStringLiteral("相似")), -1);
            // The first condition needs no logic; the second is refused because neither And nor Or
            // is checked yet, so only one row is in the list.
            Add(form, QStringLiteral("档案名称"), QStringLiteral("相似"), QStringLiteral("合同"));
            Add(form, QStringLiteral("页数"), QStringLiteral("大于等于"), QStringLiteral("5"));
            QCOMPARE(messages.LastText(), QStringLiteral("必须有一个查找逻辑"));
            // With And checked the condition is added (two rows); with Or checked the next one is
            // added (three rows).
            form.AndButton()->setChecked(true);
            Add(form, QStringLiteral("页数"), QStringLiteral("大于等于"), QStringLiteral("5"));
            form.OrButton()->setChecked(true);
            Add(form, QStringLiteral("档案名称"), QStringLiteral("等于"), QStringLiteral("年报"));
            QCOMPARE(form.ListBox()->count(), 3);
            form.ListBox()->setCurrentRow(0);
            QVERIFY(form.ClearButton()->isEnabled());
            form.ClearButton()->click();
            // Removing the first row leaves the 页数 condition first, shown with no logic word in
            // front.
            QCOMPARE(form.ListBox()->item(0)->text(), QStringLiteral(" 页数 大于等于 5"));
            QTest::keyClick(&form, Qt::Key_F3);
        });
        QVERIFY(dialog.Execute());
        // Traced: 大于等于 gives >=, 等于 gives = with the text quoted, Or gives "or", the removed row
        // takes no connective with it, and the whole is wrapped in parentheses.
        QCOMPARE(dialog.Condition(), QStringLiteral("(A.NUMBER_FIELD1 >= 5 or A.ARCHIVE_NAME = '年报')"));
        QCOMPARE(dialog.DisplayText(), QStringLiteral(" 页数 大于等于 5 或着 档案名称 等于 年报"));
        // AllData is false because conditions were used.
        QVERIFY(!dialog.AllData());

        // The conditions stay for the next opening; 全部数据 clears them.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            // The two remaining conditions are still listed when the dialog opens again.
            auto& form = static_cast<TQDFindForm&>(dialog);
            QCOMPARE(form.ListBox()->count(), 2);
            form.SetAllDataVisible(true);
            form.AllButton()->click();
        });
        QVERIFY(dialog.Execute());
        QVERIFY(dialog.AllData());
        QCOMPARE(dialog.Condition(), QString());
    }

    // Enter walks from the value to 增加 and presses it; the dialog stays.
    void enterAfterTheValueAddsTheCondition() {
        TFindFormDialog dialog;
        dialog.SetDescriptors(Descriptors());
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& form = static_cast<TQDFindForm&>(dialog);
            form.ChooseField(QStringLiteral("档案名称"));
            form.ChooseOperator(QStringLiteral("相似"));
            form.TextEdit()->setFocus();
            QTest::keyClicks(form.TextEdit(), QStringLiteral("abc"));
            // Enter in the value moves the focus to DownButton instead of closing the form.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), form.DownButton());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(form.ListBox()->count(), 1);
            QVERIFY(form.isVisible());
            // The logic box holds its choices whole.
            for (QRadioButton* choice : {form.AndButton(), form.OrButton()}) {
                QVERIFY(choice->parentWidget()->contentsRect().contains(choice->geometry()));
                QVERIFY(choice->height() >= choice->sizeHint().height());
            }
            // The logic group must not overlap the condition list.
            QVERIFY(!form.AndButton()->parentWidget()->geometry().intersects(form.ListBox()->geometry()));
            QTest::keyClick(&form, Qt::Key_F3);
        });
        QVERIFY(dialog.Execute());
        // 相似 becomes Like with the value wrapped in %.
        QCOMPARE(dialog.Condition(), QStringLiteral("(A.ARCHIVE_NAME Like '%abc%')"));
    }

    void yearAndMonthInputs() {
        // The simple form takes one condition and is checked at a fixed 427 by 137.
        TFindSimpleFormDialog dialog;
        dialog.SetDescriptors(Descriptors());
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& form = static_cast<TQDFindForm&>(dialog);
            QCOMPARE(form.size(), QSize(427, 137));
            form.ChooseField(QStringLiteral("档案日期"));
            // A date field swaps the text edit for separate year and month edits.
            QVERIFY(form.YearEdit()->isVisible() && form.MonthEdit()->isVisible());
            QVERIFY(!form.TextEdit()->isVisible());
            form.ChooseOperator(QStringLiteral("等于"));
            QTest::keyClicks(form.YearEdit(), QStringLiteral("2001"));
            // A one-digit month is refused with a message asking for two digits; "01" is then
            // accepted.
            QTest::keyClicks(form.MonthEdit(), QStringLiteral("1"));
            form.SureButton()->click();
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("错误的月份,正确的月份如8月是:“08”")});
            form.MonthEdit()->setText(QStringLiteral("01"));
            form.SureButton()->click();
        });
        QVERIFY(dialog.Execute());
        // The fragment compares year times 100 plus month, taken from the column with SQLite's
        // strftime; 2001 and 01 give 100 * 2001 + 1 = 200101.
        QCOMPARE(dialog.Fragment(),
                 QStringLiteral("(100 * CAST(strftime('%Y',A.DATE_FIELD1) AS INTEGER) + "
                                "CAST(strftime('%m',A.DATE_FIELD1) AS INTEGER)) = 200101"));
        QCOMPARE(dialog.DisplayText(), QStringLiteral(" 档案日期 等于 2001年01月"));
    }

    void popupValuesMustStayAsChosen() {
        TFindSimpleFormDialog dialog;
        dialog.SetDescriptors(Descriptors());
        // Stands in for the popup: it reports the shown text 文书档案 and the stored value 001 for the
        // field.
        dialog.Form()->PopupWindow = [](QString& shown, QString& value, const QString& field) {
            QCOMPARE(field, QStringLiteral("ARCHIVE_TYPE_ID"));
            shown = QStringLiteral("文书档案");
            value = QStringLiteral("001");
        };
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& form = static_cast<TQDFindForm&>(dialog);
            form.ChooseField(QStringLiteral("档案类别"));
            QVERIFY(form.DateEdit()->isVisible());
            form.ChooseOperator(QStringLiteral("等于"));
            form.SureButton()->click();
            QCOMPARE(messages.LastText(), QStringLiteral("必须从弹出的窗口里选择一个值"));
            // Triggering the drop button runs PopupWindow and puts its shown text into the edit.
            form.DateEdit()->Button()->trigger();
            QCOMPARE(form.DateEdit()->text(), QStringLiteral("文书档案"));
            // Changing the shown text after a pick is refused at Sure; a fresh pick is needed.
            form.DateEdit()->setText(QStringLiteral("改了"));
            form.SureButton()->click();
            QCOMPARE(messages.LastText(), QStringLiteral("选择出来的值不能改变"));
            form.DateEdit()->Button()->trigger();
            form.SureButton()->click();
        });
        QVERIFY(dialog.Execute());
        // The fragment uses the stored value 001, not the shown text.
        QCOMPARE(dialog.Fragment(), QStringLiteral("A.ARCHIVE_TYPE_ID = '001'"));
    }

    void hiddenDropButtonWidensTheText() {
        // The window must be exposed so the measured widths come from a real layout.
        TQDComboEdit edit;
        edit.resize(200, 24);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const int withButton = edit.TextAreaWidth();
        edit.SetButtonEnabled(false);
        // processEvents lets the edit lay itself out again before the width is read.
        QApplication::processEvents();
        QVERIFY(!edit.ButtonEnabled());
        // Without the button the text takes its room; re-enabling gives back exactly the first
        // width.
        QVERIFY(edit.TextAreaWidth() > withButton);
        edit.SetButtonEnabled(true);
        QApplication::processEvents();
        QCOMPARE(edit.TextAreaWidth(), withButton);
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
