/*
 * Implements a modal list dialog that wires its own query, record panel and grid together. The
 * panel's data source gets the query, and the grid shows that data source. Buttons come from one
 * table; the panel places each at its row and column with its function key and data-source role.
 * Most actions delegate to TRecordPanel. showEvent resolves and applies rights, prepares the query
 * and data source, and sets the focus, so settings made after construction, such as KeepPrintOff,
 * take effect there. Closing by 关闭, Esc or the window's close button all pass through RefuseClose
 * with the CloseRefusal text.
 */
#include "framework/QDAppPopForm.h"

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
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "framework/RecordPanel.h"
#include "framework/UiHelpers.h"

TQDAppPopForm::TQDAppPopForm(QWidget* parent)
    : QDialog(parent)
    , m_query(new TQDQuery(this))
    , m_panel(new TRecordPanel(this))
    , m_grid(new TQDNDBGrid(this))
    , m_top(new QWidget(this))
    , m_child(TQDChild::Attach(this)) {
    setFixedSize(598, 360);
    // A list without rights of its own may still be maintained by its opener.
    Rights[AddRight] = true;
    m_query->setObjectName(QStringLiteral("Query"));
    m_query->SetView(this);
    m_panel->SetDataSet(m_query);
    DS()->SetDataSet(m_query);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    m_grid->SetDataSource(DS());
    m_top->setObjectName(QStringLiteral("Panel3"));
    if (QDGlobal::StartDateText.isEmpty() || ProgramSqlType() != TSqlType::urSql_Server) {
        TDM::Today();
    }
    using B = TQDDataSource::TButton;
    // Row 0 holds the seven record buttons at columns 0–6. Row 1 holds 确定 at column 2 and 关闭 at
    // column 4. 保存 and 取消 start disabled.
    const struct {
        const char* name;
        QString caption;
        bool enabled;
        B role;
        void (TQDAppPopForm::*handler)();
        int row, column, key;
    } buttons[] = {
        {"button_add", QStringLiteral("新增[F5]"), true, B::Add, &TQDAppPopForm::Add, 0, 0, Qt::Key_F5},
        {"button_edit", QStringLiteral("编辑[F6]"), true, B::Edit, &TQDAppPopForm::EditRow, 0, 1, Qt::Key_F6},
        {"button_delete", QStringLiteral("删除[F7]"), true, B::Delete, &TQDAppPopForm::DeleteRow, 0, 2,
         Qt::Key_F7},
        {"button_find", QStringLiteral("查找[F10]"), true, B::Find, &TQDAppPopForm::Find, 0, 3, Qt::Key_F10},
        {"button_save", QStringLiteral("保存[F8]"), false, B::Save, &TQDAppPopForm::SaveRow, 0, 4,
         Qt::Key_F8},
        {"button_cancel", QStringLiteral("取消[F9]"), false, B::Cancel, &TQDAppPopForm::CancelRow, 0, 5,
         Qt::Key_F9},
        {"button_print", QStringLiteral("打印[F11]"), true, B::Print, &TQDAppPopForm::Print, 0, 6,
         Qt::Key_F11},
        {"button_ok", QStringLiteral("确定[F3]"), true, B::Other, &TQDAppPopForm::Confirm, 1, 2, Qt::Key_F3},
        {"button_close", QStringLiteral("关闭[F12]"), true, B::Close, nullptr, 1, 4, Qt::Key_F12},
    };
    for (const auto& button : buttons) {
        QPushButton* push = m_panel->AddButton(button.name, button.caption, button.enabled, button.role,
                                               button.row, button.column, button.key);
        if (button.handler)
            connect(push, &QPushButton::clicked, this, button.handler);
    }
    // 关闭 has no table handler. It goes to the overridden reject, which can refuse while a row is
    // being edited.
    connect(Button(QStringLiteral("button_close")), &QPushButton::clicked, this, &TQDAppPopForm::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(m_panel->Rows());
}

TQDDataSource* TQDAppPopForm::DS() const {
    return m_panel->DS();
}

QPushButton* TQDAppPopForm::Button(const QString& name) const {
    return m_panel->Button(name);
}

void TQDAppPopForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window that hides some of the record buttons closes the gaps they
    // would leave.
    m_panel->CompactButtons(7);
    AssignLabelBuddies(this);
    ApplyInputMethod(this, QDGlobal::CurrentImeName);
    // Copies the CloseRefusal text, which a subclass may override, into the attached child helper.
    m_child->CloseRefusal = CloseRefusal();
    ResolveRights(this);
    // 新增, 编辑 and 删除 all follow AddRight, so ResolveRights switches them together.
    for (const char* name : {"button_add", "button_edit", "button_delete"}) {
        Button(QLatin1String(name))->setEnabled(Rights[AddRight]);
    }
    // Print needs both PrintRight and no earlier KeepPrintOff.
    Button(QStringLiteral("button_print"))->setEnabled(Rights[PrintRight] && !m_printOff);
    TQDBaseForm::PrepareQuery(*m_query);
    TQDBaseForm::PrepareDataSource(*DS(), Rights);
    DS()->ApplyEditState();
    QPushButton* ok = Button(QStringLiteral("button_ok"));
    if (ok->isEnabled() && ok->isVisible()) {
        ok->setFocus();
    }
    m_grid->setFocus();
}

void TQDAppPopForm::keyPressEvent(QKeyEvent* event) {
    // Keys the panel handles are consumed. Any other key, such as Esc, gets QDialog's default
    // handling.
    if (m_panel->PressKey(event->key())) {
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TQDAppPopForm::CloseRefusal() const {
    return m_child->CloseRefusal;
}

// Ignoring the event keeps the dialog open. reject below applies the same check, so Esc and 关闭 are
// refused alike.
void TQDAppPopForm::closeEvent(QCloseEvent* event) {
    if (m_panel->RefuseClose(CloseRefusal())) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TQDAppPopForm::reject() {
    if (m_panel->RefuseClose(CloseRefusal())) {
        return;
    }
    QDialog::reject();
}

void TQDAppPopForm::Add() {
    m_panel->Add();
}

void TQDAppPopForm::EditRow() {
    m_panel->Edit();
}

void TQDAppPopForm::DeleteRow() {
    m_panel->Delete();
}

void TQDAppPopForm::SaveRow() {
    // Save runs only while the query is editing; otherwise 保存 does nothing.
    if (m_query->IsEditing()) {
        m_panel->StoreFocused(Button(QStringLiteral("button_save")));
        m_panel->Save();
    }
}

void TQDAppPopForm::CancelRow() {
    m_panel->Cancel();
}

void TQDAppPopForm::Confirm() {
    // The dialog is accepted only when the panel reports a confirmable state; otherwise it stays
    // open.
    if (m_panel->Confirmable()) {
        accept();
    }
}

void TQDAppPopForm::SetGridsEnabled(bool enabled) {
    m_grid->setEnabled(enabled);
}

void TQDAppPopForm::FocusField(const QString& fieldName) {
    TQueryActions::FocusField(this, fieldName);
}

void TQDAppPopForm::RefreshFooters() {
    m_grid->RefreshFooters();
}

bool TQDAppPopForm::SaveBeforeMoving(TQDQuery& query) {
    return m_panel->SaveBeforeMoving(query);
}

// Sets the flag that showEvent honours, detaches the print button from the data source, and
// disables the button immediately.
void TQDAppPopForm::KeepPrintOff() {
    m_printOff = true;
    DS()->SetButton(TQDDataSource::TButton::Print, nullptr);
    Button(QStringLiteral("button_print"))->setEnabled(false);
}
