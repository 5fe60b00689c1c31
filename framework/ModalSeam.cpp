#include "framework/ModalSeam.h"

#include <deque>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

namespace {
std::deque<TModalSeam::Handler>& Handlers() {
    static std::deque<TModalSeam::Handler> handlers;
    return handlers;
}
}  // namespace

TKeyboardKeeper::TKeyboardKeeper(QWidget* owner)
    : m_window(QApplication::activeWindow()), m_focus(QApplication::focusWidget()) {
    // A dialog that has just closed may still count as active for a moment.
    if (m_window && !m_window->isVisible()) {
        m_window = nullptr;
        m_focus = nullptr;
    }
    if (!m_window && owner) {
        m_window = owner->window();
        m_focus = m_window->focusWidget();
    }
}

TKeyboardKeeper::~TKeyboardKeeper() {
    if (!m_window) {
        return;
    }
    // After the dialog's own hiding has been processed: it may hand the
    // activation to nobody on its way out.
    QTimer::singleShot(0, m_window, [window = m_window, focus = m_focus] {
        QWidget* active = QApplication::activeWindow();
        if (!window || !window->isVisible()) {
            return;
        }
        // Another window took over (the next dialog), or this one is back
        // with a control that has the keyboard: nothing to do.
        if (active && active->isVisible() && (active != window || QApplication::focusWidget())) {
            return;
        }
        // A control the window chose after the dialog (the field a message
        // was about) keeps the focus; otherwise it goes back where it was,
        // or, when nothing there had it, to the function window in front.
        QWidget* chosen = window->focusWidget();
        QWidget* target = chosen && chosen != focus && chosen->isVisible() ? chosen : focus.data();
        if (!target || !target->isVisible()) {
            if (auto* area = window->findChild<QMdiArea*>(); area && area->activeSubWindow()) {
                QWidget* front = area->activeSubWindow()->widget();
                target = front && front->focusWidget() ? front->focusWidget() : front;
            }
        }
        // A window that takes no focus itself hands it to its first control that does.
        if (target && target->focusPolicy() == Qt::NoFocus) {
            QWidget* control = nullptr;
            for (QWidget* child : target->findChildren<QWidget*>()) {
                if (child->isVisible() && child->isEnabled() && child->focusPolicy() != Qt::NoFocus) {
                    control = child;
                    break;
                }
            }
            target = control ? control : target;
        }
        window->activateWindow();
        if (target && target->isVisible() && target->window() == window) {
            target->setFocus(Qt::ActiveWindowFocusReason);
        }
    });
}

int TModalSeam::Exec(QDialog& dialog) {
    TKeyboardKeeper keyboard(dialog.parentWidget());
    auto& handlers = Handlers();
    if (handlers.empty()) {
        return dialog.exec();
    }
    Handler handler = std::move(handlers.front());
    handlers.pop_front();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    dialog.activateWindow();
    // As exec() would, let the dialog become the active window before anything is
    // typed into it, so focus moves behave as they do for a user.
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (!dialog.isActiveWindow() && waited.elapsed() < 1000);
    handler(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
}

void TModalSeam::QueueHandler(Handler handler) {
    Handlers().push_back(std::move(handler));
}

int TModalSeam::PendingHandlers() {
    return static_cast<int>(Handlers().size());
}

void TModalSeam::Clear() {
    Handlers().clear();
}
