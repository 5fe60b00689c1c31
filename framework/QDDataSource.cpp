/*
 * Drives a window's record buttons and bound controls from one dataset's edit state. Buttons are
 * kept by role in a fixed array of guarded pointers, with a separate list of small buttons.
 * BindStateChange links the dataset's StateChanged to StateChanged, which acts only while
 * ActiveColor is set. StateChanged first applies the edit state to every child control, then sets
 * the buttons for browsing or editing, then lets ApplyRights disable the ones the user may not
 * use, so rights win over state.
 */
#include "framework/QDDataSource.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include "data/QDGlobal.h"
#include "framework/ControlTags.h"
#include "framework/DataAware.h"
#include "framework/FocusColors.h"
#include "framework/UiHelpers.h"

TQDDataSource::TQDDataSource(QWidget* form)
    : QObject(form), ColorOnFocus(ColorFromWindows(QDGlobal::FocusColor)), m_form(form) {
    setObjectName(QStringLiteral("DS"));
}

void TQDDataSource::SetDataSet(TQDQuery* dataSet) {
    // Switching datasets drops the connection to the old one, and BindStateChange must be called
    // again to follow the new one.
    if (m_stateConnection) {
        disconnect(m_stateConnection);
    }
    m_dataSet = dataSet;
    emit DataChanged();
}

void TQDDataSource::SetButton(TButton role, QObject* button) {
    // Roles index the array by their enum order, from New at 0 to Close at 14.
    m_buttons[static_cast<size_t>(role)] = button;
}

QObject* TQDDataSource::Button(TButton role) const {
    return m_buttons[static_cast<size_t>(role)];
}

void TQDDataSource::AddSmallButton(QObject* button) {
    m_small.append(button);
}

void TQDDataSource::BindStateChange() {
    if (m_stateConnection) {
        disconnect(m_stateConnection);
    }
    if (m_dataSet) {
        m_stateConnection = connect(m_dataSet, &TQDQuery::StateChanged, this, [this] {
            if (ActiveColor) {
                StateChanged();
            }
        });
    }
}

bool TQDDataSource::Editing() const {
    return m_dataSet && m_dataSet->IsEditing();
}

void TQDDataSource::StateChanged() {
    ApplyEditState();
    const bool browsing = !Editing();
    // Save and Cancel are enabled only while editing. Every other stored button, including paging
    // and Close, is enabled only while browsing.
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (!m_buttons[i]) {
            continue;
        }
        const auto role = static_cast<TButton>(i);
        const bool editButton = role == TButton::Save || role == TButton::Cancel;
        m_buttons[i]->setProperty("enabled", editButton ? !browsing : browsing);
    }
    // Small buttons destroyed since they were added read as null and are skipped.
    for (const QPointer<QObject>& button : m_small) {
        if (button)
            button->setProperty("enabled", browsing);
    }
    ApplyRights();
}

void TQDDataSource::ApplyRights() {
    // A right can only disable a button. A granted right leaves whatever state StateChanged set.
    auto refuse = [this](TButton role, bool right) {
        if (!right && Button(role)) {
            Button(role)->setProperty("enabled", false);
        }
    };
    refuse(TButton::Add, RightAdd);
    // New shares the add right.
    refuse(TButton::New, RightAdd);
    refuse(TButton::Edit, RightEdit);
    refuse(TButton::Delete, RightDelete);
    refuse(TButton::Print, RightPrint);
    refuse(TButton::Check, RightCheck);
}

void TQDDataSource::ApplyEditState() {
    const bool editing = Editing();
    for (QWidget* control : m_form->findChildren<QWidget*>()) {
        int tag = control->property("Tag").toInt();
        // A tag at or above DetailOffset marks a detail control. In master mode detail controls
        // are skipped. In detail mode master controls are skipped and the offset is removed, so
        // DetailOffset plus ReadOnly is handled as ReadOnly.
        if (IS_MASTER_CHANGE) {
            if (tag >= TTag::DetailOffset)
                continue;
        } else if (IS_DETAIL_CHANGE) {
            if (tag < TTag::DetailOffset)
                continue;
            tag -= TTag::DetailOffset;
        }
        if (tag == TTag::Untouched) {
            continue;
        }
        // Default mode means neither side flag is set, and tags are read as they stand.
        const bool defaultMode = !IS_MASTER_CHANGE && !IS_DETAIL_CHANGE;
        // A combo's drop-down list sits in a popup container under the combo:
        // it is the combo's own, not a grid of the window.
        if (auto* grid = qobject_cast<QAbstractItemView*>(control);
            grid && !qobject_cast<QComboBox*>(control->parentWidget()) &&
            !(control->parentWidget() && qobject_cast<QComboBox*>(control->parentWidget()->parentWidget()))) {
            // Grids are disabled while a row is edited, unless they are tagged GridAlwaysEnabled.
            // Combo popup lists are excluded by the check above.
            if (tag != TTag::GridAlwaysEnabled) {
                grid->setEnabled(!editing);
            }
            continue;
        }
        // Plain controls tagged for browsing are disabled while editing. Data-aware controls with
        // the same tags fall through to the read-only handling below.
        if (defaultMode && (tag == TTag::WhileBrowsing || tag == TTag::EnabledWhileBrowsing) &&
            !dynamic_cast<TQDDataAware*>(control)) {
            control->setEnabled(!editing);
            continue;
        }
        auto* aware = dynamic_cast<TQDDataAware*>(control);
        if (!aware) {
            continue;
        }
        // A control with no source is treated as belonging to this one.
        if (aware->DataSource() && aware->DataSource() != this) {
            continue;  // bound to the other source of the window
        }
        // Only a TFocusColors that is a direct child is recoloured. While editing it gets the edit
        // colour, plus the focus colour on focus; otherwise it gets the browse colour for both.
        if (auto* colors = control->findChild<TFocusColors*>(QString(), Qt::FindDirectChildrenOnly)) {
            colors->SetColors(editing ? EditColor : BrowseColor, editing ? ColorOnFocus : BrowseColor);
        }
        // These tags stay read-only even while editing. Any other tag follows the dataset's state.
        const bool alwaysReadOnly = tag == TTag::ReadOnly || tag == TTag::DisplayOnly ||
                                    tag == TTag::AuditDisplay || tag == TTag::ReadOnlyWithButton;
        aware->SetDataReadOnly(alwaysReadOnly || !editing);
        // ClickFocus keeps display-only controls out of the Tab chain.
        if (tag == TTag::DisplayOnly || tag == TTag::AuditDisplay) {
            control->setFocusPolicy(Qt::ClickFocus);
        }
    }
}
