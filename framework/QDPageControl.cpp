/*
 * Guards page changes of a tab widget. A mouse press on another tab, and Ctrl+Tab or
 * Ctrl+Shift+Tab, both go through CanChangePage before the page moves, and the wheel over the tabs
 * is swallowed. CanChangePage first looks at each of the seven data source slots for a dataset
 * being edited, then refuses to leave the first page while the master query is empty, showing a
 * message each time it refuses.
 */
#include "framework/QDPageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>

#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"
#include "framework/QDDataSource.h"

TQDPageControl::TQDPageControl(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("PageControl1"));
    // A click on a tab goes through the guard before the page changes.
    tabBar()->installEventFilter(this);
    // A drag hovering over a tab would otherwise switch the page without passing the event filter.
    tabBar()->setChangeCurrentOnDrag(false);
    tabBar()->setFocusPolicy(Qt::NoFocus);
}

bool TQDPageControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tabBar() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const int index = tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // A press on the current tab or on empty bar space (index -1) passes through; returning
        // true swallows the press so the tab bar never switches.
        if (index >= 0 && index != currentIndex() && !CanChangePage()) {
            return true;
        }
    }
    if (watched == tabBar() && event->type() == QEvent::Wheel) {
        return true;  // the wheel would slip past the guard
    }
    return QTabWidget::eventFilter(watched, event);
}

void TQDPageControl::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // Example with 3 pages on page 0 and Backtab: (0 - 1 + 3) % 3 = 2, so it wraps to the last
        // page; std::max avoids a modulo by zero when there are no pages.
        const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        ChangePage((currentIndex() + step + count()) % std::max(1, count()));
        return;
    }
    QTabWidget::keyPressEvent(event);
}

bool TQDPageControl::CanChangePage() {
    for (const QPointer<TQDDataSource>& source : DataSources) {
        if (source && source->DataSet() && source->DataSet()->IsEditing()) {
            Information(QStringLiteral("必须先保存或取消新增的数据或修改后的数据"), this);
            return false;
        }
    }
    // An empty master list only blocks leaving page 0; other pages may still change.
    if (QyMaster && QyMaster->IsEmpty() && currentIndex() == 0) {
        Information(QStringLiteral("没有主档数据记录，不能改变页面"), this);
        return false;
    }
    return true;
}

bool TQDPageControl::ChangePage(int index) {
    // A nested call made while setCurrentIndex runs, or a request for the current page, succeeds
    // without asking the guard again.
    if (m_switching || index == currentIndex()) {
        return true;
    }
    if (!CanChangePage()) {
        return false;
    }
    m_switching = true;
    setCurrentIndex(index);
    m_switching = false;
    return true;
}
