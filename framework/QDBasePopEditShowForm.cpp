/*
 * Modal editor for a dataset its caller hands in. A TRecordPanel holds the dataset link, the data
 * source and a two-row grid of record buttons, and this dialog forwards each button, key and close
 * request to it. Each time the editor shows, it applies the user's rights to the buttons, makes
 * itself the dataset's view and remembers the caller's view, which it hands back as it hides.
 * Closing through either closeEvent or reject is refused while the panel reports an unsaved row.
 */
#include "framework/QDBasePopEditShowForm.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/engine/DM.h"
#include "framework/QDBaseForm.h"
#include "framework/QDChild.h"
#include "framework/QDDataSource.h"
#include "framework/QueryActions.h"
#include "framework/RecordPanel.h"
#include "framework/UiHelpers.h"

namespace {
const QString CloseRefused = QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口");
}

TQDBasePopEditShowForm::TQDBasePopEditShowForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_record(new TRecordPanel(this))
    , m_panel(new QWidget(this))
    , m_child(TQDChild::Attach(this)) {
    m_panel->setObjectName(QStringLiteral("Panel1"));
    TDM::Today();
    using B = TQDDataSource::TButton;
    using F = TQDBasePopEditShowForm;
    // Each entry gives the object name, the caption, whether the button starts enabled, its role
    // for the data source, its handler, its row and column in the grid, and its shortcut key. 保存
    // and 取消 start disabled because no row is being edited yet.
    const struct {
        const char* name;
        QString caption;
        bool enabled;
        B role;
        void (TQDBasePopEditShowForm::*handler)();
        int row, column, key;
    } buttons[] = {
        {"button_add", QStringLiteral("增加[F5]"), true, B::Add, &F::Add, 0, 0, Qt::Key_F5},
        {"button_edit", QStringLiteral("编辑[F6]"), true, B::Edit, &F::EditRow, 0, 1, Qt::Key_F6},
        {"button_delete", QStringLiteral("删除[F7]"), true, B::Delete, &F::DeleteRow, 0, 2, Qt::Key_F7},
        {"button_save", QStringLiteral("保存[F8]"), false, B::Save, &F::SaveRow, 0, 3, Qt::Key_F8},
        {"button_cancel", QStringLiteral("取消[F9]"), false, B::Cancel, &F::CancelRow, 0, 4, Qt::Key_F9},
        {"button_print", QStringLiteral("打印[F11]"), true, B::Print, &F::Print, 0, 5, Qt::Key_F11},
        {"button_First", QStringLiteral("首条"), true, B::First, &F::First, 1, 0, 0},
        {"button_Prior", QStringLiteral("前条"), true, B::Prior, &F::Prior, 1, 1, 0},
        {"button_next", QStringLiteral("下条"), true, B::Next, &F::Next, 1, 2, 0},
        {"button_Last", QStringLiteral("末条"), true, B::Last, &F::Last, 1, 3, 0},
        {"button_ok", QStringLiteral("确定[F3]"), true, B::Other, &F::Confirm, 1, 4, Qt::Key_F3},
        {"button_close", QStringLiteral("关闭[F12]"), true, B::Close, nullptr, 1, 5, Qt::Key_F12},
        {"button_history", QStringLiteral("历史记录"), true, B::Other, &F::ShowHistory, 1, 6, 0},
    };
    for (const auto& button : buttons) {
        QPushButton* push = m_record->AddButton(button.name, button.caption, button.enabled, button.role,
                                                button.row, button.column, button.key);
        // 关闭 has no handler in the table; it is wired to reject below, so it passes the same
        // unsaved-row check as the window's close box.
        if (button.handler)
            connect(push, &QPushButton::clicked, this, button.handler);
    }
    connect(Button(QStringLiteral("button_close")), &QPushButton::clicked, this,
            &TQDBasePopEditShowForm::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(m_record->Rows());
}

void TQDBasePopEditShowForm::SetDataSet(TQDQuery* dataSet) {
    m_record->SetDataSet(dataSet);
}

TQDQuery* TQDBasePopEditShowForm::DataSet() const {
    return m_record->DataSet();
}

TQDDataSource* TQDBasePopEditShowForm::DS() const {
    return m_record->DS();
}

QPushButton* TQDBasePopEditShowForm::Button(const QString& name) const {
    return m_record->Button(name);
}

void TQDBasePopEditShowForm::ShowHistory() {
    m_record->History(Rights[AddRight]);
}

// Rights are resolved on every show, not only the first. Adding, editing and deleting all follow
// the single add right.
void TQDBasePopEditShowForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    AssignLabelBuddies(this);
    ResolveRights(this);
    for (const char* name : {"button_add", "button_edit", "button_delete"}) {
        Button(QLatin1String(name))->setEnabled(Rights[AddRight]);
    }
    Button(QStringLiteral("button_print"))->setEnabled(Rights[PrintRight]);
    // The caller's view is remembered before this dialog takes over the dataset, so hideEvent can
    // give it back.
    TQDQuery* dataSet = DataSet();
    DS()->SetDataSet(dataSet);
    if (dataSet) {
        m_callerView = dataSet->View();
        dataSet->SetView(this);
    }
    // The data source gets its rights and colours first, and only then is its edit state applied
    // and announced.
    TQDBaseForm::PrepareDataSource(*DS(), Rights);
    DS()->ApplyEditState();
    DS()->StateChanged();
}

void TQDBasePopEditShowForm::hideEvent(QHideEvent* event) {
    // The dataset is the caller's again.
    if (TQDQuery* dataSet = DataSet(); dataSet && dataSet->View() == this) {
        dataSet->SetView(m_callerView);
    }
    QDialog::hideEvent(event);
}

void TQDBasePopEditShowForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Coming back to an editor whose row is being edited without a way to save it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && DataSet() &&
        DataSet()->IsEditing() && !Button(QStringLiteral("button_save"))->isEnabled()) {
        m_record->Cancel();
    }
}

void TQDBasePopEditShowForm::keyPressEvent(QKeyEvent* event) {
    // The record panel gets each key first; only keys it does not use reach QDialog's own
    // handling.
    if (m_record->PressKey(event->key())) {
        return;
    }
    QDialog::keyPressEvent(event);
}

void TQDBasePopEditShowForm::closeEvent(QCloseEvent* event) {
    // Both the close box, through closeEvent, and reject are guarded, because the dialog can be
    // closed either way.
    if (m_record->RefuseClose(CloseRefused)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TQDBasePopEditShowForm::reject() {
    if (m_record->RefuseClose(CloseRefused)) {
        return;
    }
    QDialog::reject();
}

void TQDBasePopEditShowForm::Add() {
    m_record->Add();
}

void TQDBasePopEditShowForm::EditRow() {
    m_record->Edit();
}

void TQDBasePopEditShowForm::DeleteRow() {
    m_record->Delete();
}

void TQDBasePopEditShowForm::SaveRow() {
    // Does nothing unless a row is being added or edited.
    if (!DataSet() || !DataSet()->IsEditing())
        return;
    m_record->StoreFocused(Button(QStringLiteral("button_save")));
    m_record->Save();
}

void TQDBasePopEditShowForm::CancelRow() {
    m_record->Cancel();
}

void TQDBasePopEditShowForm::Confirm() {
    // The dialog is accepted only when the panel says the record can be confirmed; otherwise it
    // stays open.
    if (m_record->Confirmable())
        accept();
}

void TQDBasePopEditShowForm::First() {
    m_record->First();
}

void TQDBasePopEditShowForm::Last() {
    m_record->Last();
}

void TQDBasePopEditShowForm::Prior() {
    m_record->Prior();
}

void TQDBasePopEditShowForm::Next() {
    m_record->Next();
}

bool TQDBasePopEditShowForm::SaveBeforeMoving(TQDQuery& query) {
    return m_record->SaveBeforeMoving(query);
}

void TQDBasePopEditShowForm::FocusField(const QString& fieldName) {
    TQueryActions::FocusField(this, fieldName);
}
