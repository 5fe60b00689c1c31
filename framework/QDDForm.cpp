#include "framework/QDDForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/StoreNames.h"
#include "data/engine/DM.h"
#include "framework/ControlTags.h"
#include "framework/DataAware.h"
#include "framework/ExcelExport.h"
#include "framework/QDChild.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "framework/UiHelpers.h"

TQDDForm::TQDDForm(QWidget* parent)
    : TQDAppForm(parent), m_query(new TQDQuery(this)), m_ds(new TQDDataSource(this)) {
    m_query->setObjectName(QStringLiteral("Query"));
    m_query->SqlType = ProgramSqlType;
    m_query->DatabaseName = QLatin1String(DatabaseConnectionName);
    m_query->SetView(this);
    m_ds->SetDataSet(m_query);
    m_ds->ActiveColor = true;
    // 确认 is for the windows that check rows; a single-dataset window hides it.
    ToolButton(QStringLiteral("button_check"))->setVisible(false);
    using B = TQDDataSource::TButton;
    const std::pair<const char*, B> roles[] = {
        {"button_add", B::Add},     {"button_edit", B::Edit},     {"button_delete", B::Delete},
        {"button_save", B::Save},   {"button_cancel", B::Cancel}, {"button_find", B::Find},
        {"button_First", B::First}, {"button_Prior", B::Prior},   {"button_next", B::Next},
        {"button_Last", B::Last},   {"Button_Other", B::Other},   {"button_check", B::Check},
        {"button_print", B::Print}, {"button_close", B::Close}};
    for (const auto& [name, role] : roles) {
        m_ds->SetButton(role, ToolButton(QLatin1String(name)));
    }
}

void TQDDForm::showEvent(QShowEvent* event) {
    TQDAppForm::showEvent(event);
    if (m_prepared) {
        return;
    }
    m_prepared = true;
    if (LookUpRights()) {
        for (const char* name : {"button_add", "button_edit", "button_delete"}) {
            ToolButton(QLatin1String(name))->setEnabled(Rights[AddRight]);
        }
        ToolButton(QStringLiteral("button_print"))->setEnabled(Rights[PrintRight]);
        ToolButton(QStringLiteral("button_check"))->setEnabled(Rights[VerifyRight]);
    } else {
        Rights[AddRight] = true;
        for (const char* name : {"button_add", "button_edit", "button_delete"}) {
            ToolButton(QLatin1String(name))->setEnabled(true);
        }
    }
    if (m_printOff) {
        ToolButton(QStringLiteral("button_print"))->setEnabled(false);
    }
    // Exporting the rows asks for the same right as printing them.
    if (m_exportable) {
        ToolButton(QStringLiteral("button_excel"))->setEnabled(!LookUpRights() || Rights[PrintRight]);
    }
    PrepareQuery(*m_query);
    PrepareDataSource(*m_ds);
    m_ds->ApplyEditState();
}

void TQDDForm::FillWorkingArea() {
    if (QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = frame->mdiArea())
            frame->resize(area->viewport()->size() - QSize(10, 35));
    }
}

void TQDDForm::KeepPrintOff() {
    m_printOff = true;
    m_ds->SetButton(TQDDataSource::TButton::Print, nullptr);
    ToolButton(QStringLiteral("button_print"))->setEnabled(false);
}

void TQDDForm::MakeSearchScreen() {
    for (const char* name :
         {"button_add", "button_edit", "button_delete", "button_save", "button_cancel", "button_check"}) {
        ToolButton(QLatin1String(name))->setVisible(false);
    }
    for (const char* name : {"button_First", "button_Prior", "button_next", "button_Last"}) {
        ToolButton(QLatin1String(name))->setVisible(true);
    }
    QAction* excel = AddButton("button_excel", QStringLiteral("导出Excel"), Qt::Key_unknown, true, false);
    connect(excel, &QAction::triggered, this, &TQDDForm::ExportRows);
    m_exportable = true;
}

QList<QPushButton*> TQDDForm::LayOutTreeAndList(QWidget* tree, QWidget* condition, QWidget* list,
                                                const QStringList& captions,
                                                const std::function<void(int)>& open) {
    auto* right = new QVBoxLayout;
    right->addWidget(condition);
    right->addWidget(list, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    QList<QPushButton*> buttons;
    for (int index = 0; index < captions.size(); ++index) {
        auto* button = new QPushButton(captions[index], Panel1());
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [open, index] { open(index); });
        bottom->addWidget(button);
        buttons.append(button);
    }
    bottom->addStretch();
    right->addLayout(bottom);
    auto* layout = new QHBoxLayout(Panel1());
    layout->addWidget(tree, 1);
    layout->addLayout(right, 4);
    return buttons;
}

void TQDDForm::Add() {
    if (!m_query->Active()) {
        return;
    }
    if (TQueryActions::Add(*m_query, this)) {
        IsAdding = true;
        IsEditing = false;
        IsChecked = false;
    }
}

void TQDDForm::EditRow() {
    if (!m_query->Active() || m_query->IsEmpty()) {
        return;
    }
    if (TQueryActions::Edit(*m_query, this)) {
        IsAdding = false;
        IsEditing = true;
        IsChecked = false;
    }
}

void TQDDForm::DeleteRow() {
    if (m_query->Active() && !m_query->IsEmpty()) {
        TQueryActions::Delete(*m_query, this);
    }
}

void TQDDForm::SaveRow() {
    if (!m_query->Active()) {
        return;
    }
    IsChecked = false;
    // Text still in the focused edit goes to its column first.
    if (auto* aware = dynamic_cast<TQDDataAware*>(focusWidget())) {
        aware->StoreToField();
    }
    ToolBar()->setFocus();
    if (m_query->IsEditing()) {
        TQueryActions::Save(*m_query, this);
    }
}

void TQDDForm::CancelRow() {
    if (m_query->Active()) {
        m_query->Cancel();
    }
}

void TQDDForm::Check() {
    if (!m_query->Active() || m_query->IsEmpty()) {
        return;
    }
    IsAdding = IsEditing = false;
    IsChecked = true;
}

void TQDDForm::First() {
    if (!m_query->Active() || m_query->IsEmpty()) {
        Information(QStringLiteral("没有数据记录"), this);
        return;
    }
    m_query->First();
}

void TQDDForm::Last() {
    if (!m_query->Active() || m_query->IsEmpty()) {
        Information(QStringLiteral("没有数据记录"), this);
        return;
    }
    m_query->Last();
}

void TQDDForm::Prior() {
    if (!m_query->Active() || m_query->IsEmpty()) {
        Information(QStringLiteral("没有数据记录"), this);
        return;
    }
    if (m_query->RecNo() <= 0) {
        Information(QStringLiteral("已到第一个纪录"), this);
        return;
    }
    m_query->Prior();
}

void TQDDForm::Next() {
    if (!m_query->Active() || m_query->IsEmpty()) {
        Information(QStringLiteral("没有数据记录"), this);
        return;
    }
    const int before = m_query->RecNo();
    m_query->Next();
    if (m_query->RecNo() == before) {
        Information(QStringLiteral("已到最后一个纪录"), this);
    }
}

void TQDDForm::SetGridsEnabled(bool enabled) {
    for (TQDNDBGrid* grid : findChildren<TQDNDBGrid*>()) {
        if (grid->property("Tag").toInt() != TTag::GridAlwaysEnabled)
            grid->setEnabled(enabled);
    }
}

void TQDDForm::FocusField(const QString& fieldName) {
    TQueryActions::FocusField(this, fieldName);
}

void TQDDForm::RefreshFooters() {
    for (TQDNDBGrid* grid : findChildren<TQDNDBGrid*>()) {
        grid->RefreshFooters();
    }
}

void TQDDForm::ExportRows() {
    QList<std::pair<QString, QString>> columns;
    for (const TFieldsData& field : m_query->FieldsData) {
        if (field.Visible && field.DisplayWidth != -2 && !field.DisplayLabel.isEmpty() &&
            m_query->HasField(field.FieldName)) {
            columns.append({field.FieldName, field.DisplayLabel});
        }
    }
    TQDExcel excel;
    excel.DataSet = m_query;
    excel.ReportName = ExportName();
    excel.ID = true;
    TQDExcel::TResult result;
    {
        const TWaitCursor waiting;
        result = ExportAndOpen(excel, columns);
    }
    if (!result.message.isEmpty()) {
        Information(result.message, this);
    }
}
