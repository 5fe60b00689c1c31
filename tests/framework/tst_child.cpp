/*
 * Tests TQDChild, the helper that attaches to an MDI form, through both of its static entry points
 * (Attach and the rights functions) and its instance behaviour. The instance behaviour covered is
 * focus moves on Enter, Up and Down, refusing to close while an owned dataset is being edited,
 * show and hide notifications, placement inside the MDI area, and theme colours picked by each
 * editor's Tag. Most tests build a TForm fixture, show the area, then call ShowChild. Database
 * tests first need a ready TTestDatabase, and they record messages with a TRecordingPresenter
 * instead of showing boxes.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "framework/FocusColors.h"
#include "framework/QDChild.h"
#include "framework/QDEdit.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Fixture whose vertical layout fixes the focus order first, memo, second, grid, third. Members
// are built in declaration order, so form exists before the controls that take it as parent. The
// area adopts form, and every control with it, so nothing is deleted by hand.
struct TForm {
    QMdiArea area;
    QWidget* form = new QWidget;
    TQDChild* child = nullptr;
    TQDEdit* first = new TQDEdit(form);
    QPlainTextEdit* memo = new QPlainTextEdit(form);
    TQDEdit* second = new TQDEdit(form);
    QTableWidget* grid = new QTableWidget(3, 2, form);
    TQDEdit* third = new TQDEdit(form);

    TForm() {
        area.resize(1000, 700);
        auto* layout = new QVBoxLayout(form);
        for (QWidget* w : std::initializer_list<QWidget*>{first, memo, second, grid, third})
            layout->addWidget(w);
        // Attach runs only after the layout is filled, so every control already belongs to the
        // form.
        child = TQDChild::Attach(form);
        area.addSubWindow(form);
    }
};

}  // namespace

class TestChild : public QObject {
    Q_OBJECT

private slots:
    void onlyOnePerForm() {
        QWidget form;
        TQDChild* first = TQDChild::Attach(&form);
        // A second Attach on the same form returns the existing helper rather than adding another
        // child object.
        QCOMPARE(TQDChild::Attach(&form), first);
        QCOMPARE(form.findChildren<TQDChild*>().size(), 1);
    }

    void enterUpAndDownMoveTheFocus() {
        TForm f;
        f.area.show();
        // The window must be exposed and focused before simulated keys reach the controls.
        f.child->ShowChild();
        QVERIFY(QTest::qWaitForWindowExposed(&f.area));
        f.first->setFocus();
        // Enter on an editor moves to the next control in layout order.
        QTest::keyClick(f.first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.memo);
        // A plain memo passes Enter on; a data-aware one keeps it as a new line.
        QTest::keyClick(f.memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.second);
        // The QDDataAware property changes the memo's handling, so Enter stays in the memo and
        // inserts a line break, giving the text "\n".
        f.memo->setProperty("QDDataAware", true);
        f.memo->setFocus();
        QTest::keyClick(f.memo, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.memo);
        QCOMPARE(f.memo->toPlainText(), QStringLiteral("\n"));
        // Down and Up move between controls, not inside grids.
        f.second->setFocus();
        QTest::keyClick(f.second, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.grid);
        // A current cell is set so Down has a row to move from: it goes from row 0 to row 1 and
        // focus stays in the grid.
        f.grid->setCurrentCell(0, 0);
        QTest::keyClick(f.grid, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.grid);
        QCOMPARE(f.grid->currentRow(), 1);
        QTest::keyClick(f.grid, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.third);
        QTest::keyClick(f.third, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.grid);
        // With Options set to 1, Up no longer moves focus back, so third keeps it.
        f.child->Options = 1;
        f.third->setFocus();
        QTest::keyClick(f.third, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f.third);
    }

    void closeRefusedWhileARowIsEdited() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TForm f;
        // The query is parented to the form, which is how the helper finds it. Insert leaves it in
        // an editing state that blocks closing.
        auto* editing = new TQDQuery(f.form);
        editing->SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(editing->Open());
        QVERIFY(editing->Insert());
        QSignalSpy closed(f.child, &TQDChild::Closed);
        f.area.show();
        f.child->ShowChild();
        TRecordingPresenter messages;
        // close() returns false, exactly one message is recorded and Closed is never emitted.
        QVERIFY(!f.form->close());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须先保存或取消新增的数据或修改后的数据")});
        QCOMPARE(closed.count(), 0);
        // A dataset with another Tag is not the form's business.
        editing->setProperty("Tag", 1);
        // With Tag 1 the query is ignored, so the close succeeds and Closed fires once.
        QVERIFY(f.form->close());
        QCOMPARE(closed.count(), 1);
    }

    void showMinimiseRestoreNotifyInOrder() {
        TForm f;
        int firstShows = 0;
        // OnFirstShow must run once only, even though the form is shown twice below.
        f.child->OnFirstShow = [&] { ++firstShows; };
        QStringList events;
        connect(f.child, &TQDChild::Shown, this, [&](QWidget*) { events.append(QStringLiteral("show")); });
        connect(f.child, &TQDChild::Hidden, this, [&](QWidget*) { events.append(QStringLiteral("hide")); });
        f.area.show();
        QCOMPARE(f.child->ShowChild(), f.form);
        // After addSubWindow the form's parent is its QMdiSubWindow frame, which is minimised and
        // restored here.
        auto* frame = qobject_cast<QMdiSubWindow*>(f.form->parentWidget());
        frame->showMinimized();
        frame->showNormal();
        // Minimising emits Hidden and restoring emits Shown again, so the sequence is show, hide,
        // show.
        QCOMPARE(events,
                 (QStringList{QStringLiteral("show"), QStringLiteral("hide"), QStringLiteral("show")}));
        QCOMPARE(firstShows, 1);
    }

    // Each row gives the area size, the fixed form size and the frame's expected top-left corner
    // after ShowChild.
    void positionFollowsTheMainWindow_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("form");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("ordinary") << QSize(1000, 700) << QSize(400, 300) << QPoint(299, 90);
        QTest::newRow("low window") << QSize(1000, 300) << QSize(400, 200) << QPoint(299, 55);
        // A window taller than the area keeps its title bar in it.
        QTest::newRow("taller than the area") << QSize(1000, 300) << QSize(400, 500) << QPoint(299, 0);
        QTest::newRow("narrow area") << QSize(200, 700) << QSize(400, 300) << QPoint(2, 90);
    }

    void positionFollowsTheMainWindow() {
        QFETCH(QSize, area);
        QFETCH(QSize, form);
        QFETCH(QPoint, place);
        QMdiArea mdi;
        // No scroll bars and no frame make the viewport exactly the requested size, so the
        // expected points hold whatever the style.
        mdi.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mdi.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        mdi.setFrameShape(QFrame::NoFrame);
        mdi.resize(area);
        mdi.show();
        auto* widget = new QWidget;
        widget->setFixedSize(form);
        auto* child = TQDChild::Attach(widget);
        QMdiSubWindow* frame = mdi.addSubWindow(widget);
        // The frame is fixed to the form size so the placement works from a known frame size.
        frame->setFixedSize(form);
        child->ShowChild();
        QCOMPARE(frame->pos(), place);
    }

    void rightsAreReadAndWritten() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QWidget form;
        TQDChild& child = *TQDChild::Attach(&form);
        // A right that has not been stored yet reads back as 否.
        QCOMPARE(TQDChild::ReadRight(QStringLiteral("U1"), 1, 2, BrowseRight), QStringLiteral("否"));
        QVERIFY(child.WriteRight(QStringLiteral("U1"), 1, 2, BrowseRight, QStringLiteral("是")));
        QVERIFY(child.WriteRight(QStringLiteral("U1"), 1, 2, PrintRight, QStringLiteral("是")));
        QCOMPARE(TQDChild::ReadRight(QStringLiteral("U1"), 1, 2, BrowseRight), QStringLiteral("是"));
        // Two rights written for the same user and the same two numbers share one row in
        // SYS_RIGHT_TABLE.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE")).Value(), 1.0);
        // CheckRights looks up a module and function name pair for user U1 and returns seven flags
        // as a TRights. An unknown function gives a default TRights.
        const TRights rights = TQDChild::CheckRights(
            QStringLiteral("档案管理"), QStringLiteral("档案资料录入编辑管理"), QStringLiteral("U1"));
        QCOMPARE(rights, (TRights{false, false, false, true, true, false, false}));
        // An unknown function runs with everything refused.
        QCOMPARE(
            TQDChild::CheckRights(QStringLiteral("档案管理"), QStringLiteral("无"), QStringLiteral("U1")),
            TRights{});
        // Clearing DataBaseName makes WriteRight fail and report a message. ReadRight and
        // CheckRights are static and do not use it.
        child.DataBaseName.clear();
        TRecordingPresenter messages;
        QVERIFY(!child.WriteRight(QStringLiteral("U1"), 1, 2, AddRight, QStringLiteral("是")));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("DataBaseName必须有一个值")});
    }

    void themeColoursByTag() {
        QWidget form;
        auto* plain = new TQDEdit(&form);
        auto* display = new TQDEdit(&form);
        display->setProperty("Tag", 3);
        auto* own = new TQDEdit(&form);
        own->setProperty("Tag", 100);
        TQDChild& child = *TQDChild::Attach(&form);
        // Editors without a Tag get Color both normally and when focused. Tag 3 gets LabelColor,
        // and Tag 100 gets EditColor normally and ColorOnFocus when focused.
        child.ApplyTheme();
        QCOMPARE(plain->Colors()->Normal(), child.Color);
        QCOMPARE(plain->Colors()->Focused(), child.Color);
        QCOMPARE(display->Colors()->Normal(), child.LabelColor);
        QCOMPARE(own->Colors()->Normal(), child.EditColor);
        QCOMPARE(own->Colors()->Focused(), child.ColorOnFocus);
        // The font is 9 points by default and becomes 10 once Language is BIG5 and the theme is
        // applied again.
        QCOMPARE(plain->font().pointSize(), 9);
        child.Language = QStringLiteral("BIG5");
        child.ApplyTheme();
        QCOMPARE(plain->font().pointSize(), 10);
    }
};

// QTEST_MAIN creates a QApplication, which every widget here needs.
QTEST_MAIN(TestChild)
#include "tst_child.moc"
