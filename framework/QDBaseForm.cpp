/*
 * Base for the main window's child forms: it attaches the form's TQDChild with the program's
 * database name and, while such forms are shown, disables the tagged main-menu and toolbar
 * commands. The lock is counted across the whole process, so the first form to lock disables the
 * commands and the last to unlock enables them again. Each form remembers whether it holds a lock
 * and gives it back when destroyed. PrepareQuery and PrepareDataSource copy the global period,
 * colours, SQL dialect and rights onto a dataset and its data source.
 */
#include "framework/QDBaseForm.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "data/AuditStamps.h"
#include "data/QDGlobal.h"
#include "data/StoreNames.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "framework/ControlTags.h"
#include "framework/QDChild.h"
#include "framework/QDDataSource.h"
#include "framework/UiHelpers.h"

namespace {
// Number of forms that currently hold the command lock, shared by every form.
int& Counter() {
    static int counter = 0;
    return counter;
}
}  // namespace

int TQDBaseForm::LockCounter() {
    return Counter();
}

TQDBaseForm::TQDBaseForm(QWidget* parent) : QWidget(parent), m_child(TQDChild::Attach(this)) {
    m_child->DataBaseName = QLatin1String(DatabaseConnectionName);
    TDM::Today();
}

TQDBaseForm::~TQDBaseForm() {
    if (m_locked) {
        LockCommands(true);
    }
}

// Passing false locks and true unlocks. Commands switch only when the count is zero, and only
// those tagged Untouched or LockedWithNumbering. With two forms, the first lock disables them at 0
// and counts to 1, and the second only counts to 2. Unlocking then goes from 2 to 1 with no
// change, and from 1 to 0 it enables them again. Without LockMenu nothing happens, not even the
// counting.
void TQDBaseForm::LockCommands(bool enabled) {
    if (!LockMenu) {
        return;
    }
    if (enabled) {
        --Counter();
    }
    if (Counter() == 0) {
        for (QAction* top : LockMenu->actions()) {
            if (QMenu* menu = top->menu()) {
                for (QAction* item : menu->actions()) {
                    const int tag = item->property("Tag").toInt();
                    if (tag == TTag::Untouched || tag == TTag::LockedWithNumbering)
                        item->setEnabled(enabled);
                }
            }
        }
        if (LockToolBar) {
            for (QAction* button : LockToolBar->actions()) {
                const int tag = button->property("Tag").toInt();
                if (tag == TTag::Untouched || tag == TTag::LockedWithNumbering)
                    button->setEnabled(enabled);
            }
        }
    }
    if (!enabled) {
        ++Counter();
    }
    m_locked = !enabled;
}

void TQDBaseForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Locks and sets up the form on its first show only, so hiding it and showing it again takes
    // no second lock.
    if (!m_shownOnce) {
        m_shownOnce = true;
        LockCommands(false);
        // Text inputs follow the system's current input method.
        ApplyInputMethod(this, QString());
        AssignLabelBuddies(this);
        QFont font(QStringLiteral("宋体"));
        font.setPointSize(9);
        setFont(font);
    }
}

bool TQDBaseForm::LookUpRights() {
    return ResolveRights(this);
}

void TQDBaseForm::PrepareQuery(TQDQuery& query) {
    // Given text laid out as four characters, a separator and two characters, PeriodText joins
    // characters 0–3 with characters 5–6, and DayText is the whole text with every '-' removed.
    const QString today = QDGlobal::StartDateText;
    query.PeriodText = today.left(4) + today.mid(5, 2);
    query.DayText = QString(today).remove(QLatin1Char('-'));
    // A dataset that still carries its audit stamps as value rules gets the
    // values of this moment; a stamped one fills them itself.
    TAuditStamps::RefreshValueRules(query);
    query.ColorOnFocus = QDGlobal::FocusColor;
    query.SqlType = ProgramSqlType();
    query.DatabaseName = QLatin1String(DatabaseConnectionName);
}

void TQDBaseForm::PrepareDataSource(TQDDataSource& source, const TRights& rights) {
    source.BindStateChange();
    // The single add right governs adding, editing and deleting together.
    source.RightAdd = source.RightEdit = source.RightDelete = rights[AddRight];
    source.RightPrint = rights[PrintRight];
    source.RightCheck = rights[VerifyRight];
    source.ApplyRights();
    source.EditColor = ColorFromWindows(QDGlobal::EditColor);
    source.BrowseColor = ColorFromWindows(QDGlobal::BrowseColor);
    source.ColorOnFocus = ColorFromWindows(QDGlobal::FocusColor);
}
