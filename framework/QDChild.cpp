/*
 * Component that makes a form behave as a child of the main window. Attach makes at most one per
 * form, as the form's direct child. It filters the form's own events and, through an
 * application-wide filter, the key presses of the focused widget inside the form. From these it
 * moves focus on Enter, Up and Down, refuses closing while a dataset is editing, runs the
 * first-show handler once and emits Shown, Hidden and Closed. ShowChild and Place size and
 * position the form or its MDI sub-window, and ApplyTheme colours its controls and sets their
 * fonts.
 */
#include "framework/QDChild.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "framework/ControlTags.h"
#include "framework/FocusColors.h"
#include "framework/QDEdit.h"
#include "framework/UiHelpers.h"

// A second Attach on the same form returns the existing component, so repeated calls share one.
TQDChild* TQDChild::Attach(QWidget* form) {
    if (auto* held = form->findChild<TQDChild*>(QString(), Qt::FindDirectChildrenOnly)) {
        return held;
    }
    return new TQDChild(form);
}

TQDChild::TQDChild(QWidget* form) : QObject(form), m_form(form) {
    setObjectName(QStringLiteral("QDChild"));
    Color = ColorFromWindows(QDGlobal::BrowseColor);
    LabelColor = ColorFromWindows(QDGlobal::DisplayOnlyColor);
    EditColor = ColorFromWindows(QDGlobal::EditColor);
    ColorOnFocus = ColorFromWindows(QDGlobal::FocusColor);
    form->installEventFilter(this);
    // The application filter is needed because key presses go to the focused widget, not to the
    // form; eventFilter keeps only those inside this form.
    qApp->installEventFilter(this);
    // A form's datasets go with the form (each releases its statements as it is
    // freed) and its grids save their layouts as they are freed; a hidden
    // pop-up keeps its rows for the caller to read.
}

TQDChild::~TQDChild() {
    // Checked because the component may be destroyed after the application object is gone.
    if (qApp) {
        qApp->removeEventFilter(this);
    }
}

TRights TQDChild::CheckRights(const QString& groupName, const QString& functionName, const QString& userId) {
    return TRightsStore::RightsOf(groupName, functionName, userId);
}

QString TQDChild::ReadRight(const QString& userId, int composeId, int programId, int index) {
    return TRightsStore::ReadRight(userId, composeId, programId, index);
}

bool TQDChild::WriteRight(const QString& userId, int composeId, int programId, int index,
                          const QString& value) {
    // Without a database name, nothing is written and the call returns false.
    if (DataBaseName.isEmpty()) {
        Information(QStringLiteral("DataBaseName必须有一个值"));
        return false;
    }
    return TRightsStore::WriteRight(userId, composeId, programId, index, value);
}

QFont TQDChild::LanguageFont(const QString& language) {
    // Only "GB" gets the 9-point font; every other language, empty included, gets the 10-point
    // one.
    if (language == QStringLiteral("GB")) {
        QFont font(QStringLiteral("宋体"));
        font.setPointSize(9);
        return font;
    }
    QFont font(QStringLiteral("新細明體"));
    font.setPointSize(10);
    return font;
}

void TQDChild::ApplyTheme() {
    const QFont font = LanguageFont(Language);
    for (TQDQuery* query : m_form->findChildren<TQDQuery*>()) {
        query->SqlType = SqlType;
    }
    // Controls with a TFocusColors child get colours by tag: DisplayOnly shows the label colour in
    // both states, Untouched the edit colour with the focus colour on focus, and any other tag the
    // browse colour in both. Labels get the font only with tag None. Item views get the browse
    // colour as their background, a pointing cursor, and the font unless tagged Untouched.
    for (QWidget* control : m_form->findChildren<QWidget*>()) {
        const int tag = control->property("Tag").toInt();
        if (auto* colors = control->findChild<TFocusColors*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (tag == TTag::DisplayOnly) {
                colors->SetColors(LabelColor, LabelColor);
            } else if (tag == TTag::Untouched) {
                colors->SetColors(EditColor, ColorOnFocus);
            } else {
                colors->SetColors(Color, Color);
            }
            control->setFont(font);
        } else if (qobject_cast<QLabel*>(control) && tag == TTag::None) {
            control->setFont(font);
        } else if (auto* grid = qobject_cast<QAbstractItemView*>(control)) {
            QPalette palette = grid->palette();
            palette.setColor(QPalette::Base, Color);
            grid->setPalette(palette);
            grid->viewport()->setCursor(Qt::PointingHandCursor);
            if (tag != TTag::Untouched) {
                grid->setFont(font);
            }
        }
    }
}

void TQDChild::MoveFocus(QWidget* window, bool forward) {
    QWidget* current = QApplication::focusWidget();
    if (!current || !window) {
        return;
    }
    QWidget* candidate = current;
    // Walks the focus chain at most 1000 steps and stops on getting back to the start, so a chain
    // with no candidate cannot loop forever.
    for (int guard = 0; guard < 1000; ++guard) {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == current) {
            return;
        }
        // Takes the first widget inside the window that is enabled, visible and takes Tab focus,
        // skipping MDI sub-windows and widgets with a focus proxy.
        if ((candidate == window || window->isAncestorOf(candidate)) && candidate->isEnabled() &&
            candidate->isVisibleTo(window) && (candidate->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QMdiSubWindow*>(candidate) && candidate->focusProxy() == nullptr) {
            candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool TQDChild::DialogKey(QWidget* window, QKeyEvent* event, QAbstractButton* ok, int okKey,
                         QAbstractButton* close, int closeKey) {
    // Checked in this order, so an okKey of Return presses OK rather than moving on. A null button
    // lets its key fall through to the next check.
    if (event->key() == okKey && ok) {
        ok->click();
        return true;
    }
    if (event->key() == closeKey && close) {
        close->click();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
            button->click();
        } else {
            MoveFocus(window, true);
        }
        return true;
    }
    return false;
}

namespace {
bool IsMemo(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}
// An item view whose parent is a combo box is left out, so that combo lists are not treated as
// grids.
bool IsGrid(const QWidget* widget) {
    return qobject_cast<const QAbstractItemView*>(widget) &&
           !qobject_cast<const QComboBox*>(widget->parentWidget());
}
}  // namespace

bool TQDChild::HandleKey(QWidget* focused, QKeyEvent* event) {
    // Options bit 1 turns on Enter and bit 2 turns on Down and Up. With Options 2, for example,
    // Enter passes through while Down moves forward. Any Ctrl or Alt combination always passes
    // through.
    if (!EnterMove || Options == 0) {
        return false;
    }
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    if ((enter && (Options & 1)) || (key == Qt::Key_Down && (Options & 2))) {
        // Grids and memos keep Down and Up for moving between their own rows and lines.
        if (key == Qt::Key_Down && (IsGrid(focused) || IsMemo(focused))) {
            return false;
        }
        if (enter) {
            // A widget can keep Enter for itself through its QDHandlesEnter property.
            if (focused->property("QDHandlesEnter").toBool()) {
                return false;
            }
            // An edit's OnSelect handler takes the key only by setting handled; otherwise Enter
            // carries on to the checks below.
            if (auto* edit = qobject_cast<TQDEdit*>(focused); edit && edit->OnSelect) {
                bool handled = false;
                edit->OnSelect(handled);
                if (handled) {
                    return true;
                }
            }
            // A data-aware memo takes Enter as a new line.
            if (IsMemo(focused) && focused->property("QDDataAware").toBool()) {
                return false;
            }
            // A focused button is pressed rather than left.
            if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
                button->click();
                return true;
            }
        }
        MoveFocus(m_form, true);
        return true;
    }
    if (key == Qt::Key_Up && (Options & 2)) {
        if (IsGrid(focused) || IsMemo(focused)) {
            return false;
        }
        MoveFocus(m_form, false);
        return true;
    }
    return false;
}

bool TQDChild::CloseQuery() {
    for (TQDQuery* query : m_form->findChildren<TQDQuery*>()) {
        // Only datasets tagged None stop the close, while datasets with any other tag may stay in
        // editing. After them, the form's own OnCloseQuery may still refuse.
        if (query->property("Tag").toInt() == TTag::None && query->IsEditing()) {
            Information(CloseRefusal, m_form);
            return false;
        }
    }
    return !OnCloseQuery || OnCloseQuery();
}

void TQDChild::WatchSubWindow() {
    auto* sub = qobject_cast<QMdiSubWindow*>(m_form->parentWidget());
    // Connects once per component, and only when the form sits in an MDI sub-window.
    if (!sub || m_watchingSubWindow) {
        return;
    }
    m_watchingSubWindow = true;
    connect(sub, &QMdiSubWindow::windowStateChanged, this,
            [this, sub](Qt::WindowStates, Qt::WindowStates now) {
                // Once the form has posted Closed, state changes during its tear-down are ignored.
                if (m_closedPosted) {
                    return;
                }
                // Minimising emits Hidden once. Restoring emits Shown and moves the frame back to
                // FixedTop when that is set. Maximising without a preceding minimise also emits
                // Shown.
                if (now & Qt::WindowMinimized) {
                    if (!m_minimised) {
                        m_minimised = true;
                        emit Hidden(m_form);
                    }
                } else if (m_minimised) {
                    m_minimised = false;
                    if (FixedTop != 0) {
                        sub->move(sub->x(), FixedTop);
                    }
                    emit Shown(m_form);
                } else if (now & Qt::WindowMaximized) {
                    emit Shown(m_form);
                }
            });
}

bool TQDChild::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == QApplication::focusWidget() && (widget == m_form || m_form->isAncestorOf(widget)) &&
            HandleKey(widget, static_cast<QKeyEvent*>(event))) {
            return true;
        }
        return false;
    }
    if (watched != m_form) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Show:
            if (!m_shownOnce) {
                m_shownOnce = true;
                if (OnFirstShow) {
                    OnFirstShow();
                }
            }
            break;
        case QEvent::Close: {
            auto* close = static_cast<QCloseEvent*>(event);
            // A refused close is ignored and swallowed, so the form never sees it. An accepted one
            // emits Closed only once, however many close events arrive.
            if (!CloseQuery()) {
                close->ignore();
                return true;
            }
            if (!m_closedPosted) {
                m_closedPosted = true;
                emit Closed(m_form);
            }
            break;
        }
        default:
            break;
    }
    return false;
}

void TQDChild::Place() {
    auto* sub = qobject_cast<QMdiSubWindow*>(m_form->parentWidget());
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : m_form;
    QWidget* area = sub && sub->mdiArea() ? sub->mdiArea()->viewport() : nullptr;
    // Without an MDI area, placement is measured against 1024 by 768.
    const QSize outer = area ? area->size() : QSize(1024, 768);
    // FormAtCorner puts the frame at (-4, -4), just outside the area's top-left corner, and skips
    // centring.
    if (m_form->property("Tag").toInt() == TTag::FormAtCorner) {
        frame->move(-4, -4);
        return;
    }
    // Example: an area 768 high with a frame 400 high gives min(90, 189) = 90, so top is 90. A
    // frame 800 high gives −11, which is clamped to 0, so the title bar never goes above the area.
    // For width 1024 and a frame 600 wide, left is round(212 − 1) = 211, and never less than 2.
    const int centred =
        std::min(90, static_cast<int>(std::lround((outer.height() - frame->height()) / 2.0 + 5)));
    const int top = std::max(0, std::min(centred, outer.height() - frame->height()));
    const int left = std::max(2, static_cast<int>(std::lround((outer.width() - frame->width()) / 2.0 - 1)));
    frame->move(left, FixedTop != 0 ? FixedTop : top);
}

QWidget* TQDChild::ShowChild(int mode) {
    auto* sub = qobject_cast<QMdiSubWindow*>(m_form->parentWidget());
    QWidget* frame = sub ? static_cast<QWidget*>(sub) : m_form;
    frame->adjustSize();
    WatchSubWindow();
    // Placed before it shows too, in case it asks its first question as it
    // shows.
    Place();
    emit Shown(m_form);
    if (!frame->isVisible()) {
        // Only a form outside any MDI sub-window, shown with a mode other than 1 and without
        // NotTopShow, is made to stay on top.
        if (mode != 1 && !NotTopShow && !sub) {
            m_form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
        frame->show();
    }
    // And again by the size it has once shown: a window may size itself then.
    Place();
    return m_form;
}
