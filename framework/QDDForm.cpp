/*
 * Builds a record window over one query. The constructor creates the query and the record panel,
 * points the panel's data source at the query and gives it the tool-bar actions by role. The first
 * show applies the user's rights to the buttons, then PrepareQuery, PrepareDataSource and the
 * starting edit state. The record commands go to the panel, and IsAdding, IsEditing and IsChecked
 * change only when the panel accepts. MakeSearchScreen makes a read-only browser whose export
 * writes the query's shown columns to a workbook.
 */
#include "framework/QDDForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

#include "data/MessageBoxes.h"
#include "data/StoreNames.h"
#include "data/engine/DM.h"
#include "framework/ControlTags.h"
#include "framework/ExcelExport.h"
#include "framework/QDChild.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "framework/RecordPanel.h"
#include "framework/UiHelpers.h"

TQDDForm::TQDDForm(QWidget* parent)
    : TQDAppForm(parent), m_query(new TQDQuery(this)), m_panel(new TRecordPanel(this)) {
    m_query->setObjectName(QStringLiteral("Query"));
    m_query->SqlType = ProgramSqlType();
    m_query->DatabaseName = QLatin1String(DatabaseConnectionName);
    m_query->SetView(this);
    m_panel->SetDataSet(m_query);
    // The panel shows this text ("no data records") when the query has no rows.
    m_panel->EmptyMessage = QStringLiteral("没有数据记录");
    TQDDataSource* ds = DS();
    ds->SetDataSet(m_query);
    // 确认 is for the windows that check rows; a single-dataset window hides it.
    ToolButton(QStringLiteral("button_check"))->setVisible(false);
    using B = TQDDataSource::TButton;
    // Each role gets the tool-bar action with that name. New has no entry here, so its slot stays
    // null and the data source passes over it.
    const std::pair<const char*, B> roles[] = {
        {"button_add", B::Add},     {"button_edit", B::Edit},     {"button_delete", B::Delete},
        {"button_save", B::Save},   {"button_cancel", B::Cancel}, {"button_find", B::Find},
        {"button_First", B::First}, {"button_Prior", B::Prior},   {"button_next", B::Next},
        {"button_Last", B::Last},   {"Button_Other", B::Other},   {"button_check", B::Check},
        {"button_print", B::Print}, {"button_close", B::Close}};
    for (const auto& [name, role] : roles) {
        ds->SetButton(role, ToolButton(QLatin1String(name)));
    }
}

TQDDataSource* TQDDForm::DS() const {
    return m_panel->DS();
}

void TQDDForm::showEvent(QShowEvent* event) {
    TQDAppForm::showEvent(event);
    // Rights and preparation run only on the first show, so a window that is hidden and shown
    // again keeps the state it has.
    if (m_prepared) {
        return;
    }
    m_prepared = true;
    // When rights are looked up, the add right alone governs add, edit and delete. Printing
    // follows PrintRight and 确认 follows VerifyRight.
    if (LookUpRights()) {
        for (const char* name : {"button_add", "button_edit", "button_delete"}) {
            ToolButton(QLatin1String(name))->setEnabled(Rights[AddRight]);
        }
        ToolButton(QStringLiteral("button_print"))->setEnabled(Rights[PrintRight]);
        ToolButton(QStringLiteral("button_check"))->setEnabled(Rights[VerifyRight]);
    } else {
        // With no rights lookup, entry is allowed: AddRight is set so later checks of it pass.
        // Print and 确认 are not touched.
        Rights[AddRight] = true;
        for (const char* name : {"button_add", "button_edit", "button_delete"}) {
            ToolButton(QLatin1String(name))->setEnabled(true);
        }
    }
    // This runs after the rights, so KeepPrintOff overrides PrintRight.
    if (m_printOff) {
        ToolButton(QStringLiteral("button_print"))->setEnabled(false);
    }
    // Exporting the rows asks for the same right as printing them.
    if (m_exportable) {
        // With no rights lookup the export button is always enabled.
        ToolButton(QStringLiteral("button_excel"))->setEnabled(!LookUpRights() || Rights[PrintRight]);
    }
    // The query and the source are prepared only after the rights. ApplyEditState then sets the
    // read-only state and colours of the bound controls for the query's current state.
    PrepareQuery(*m_query);
    PrepareDataSource(*DS());
    DS()->ApplyEditState();
}

void TQDDForm::FillWorkingArea() {
    if (QMdiSubWindow* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = frame->mdiArea()) {
            // For example, a 1000×700 viewport gives a 990×665 window.
            frame->resize(area->viewport()->size() - QSize(10, 35));
            // In its place at once: the window may ask its first question
            // before it is placed as it shows.
            TQDChild::Attach(this)->Place();
        }
    }
}

void TQDDForm::KeepPrintOff() {
    m_printOff = true;
    // With the print action removed from the data source, StateChanged no longer re-enables it on
    // each state change.
    DS()->SetButton(TQDDataSource::TButton::Print, nullptr);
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
    // showEvent reads this flag, so MakeSearchScreen must run before the first show for the print
    // right to govern the export button.
    m_exportable = true;
}

void TQDDForm::Add() {
    // The flags change only when the panel accepts the command. A refused add leaves the previous
    // mode in place.
    if (m_panel->Add()) {
        IsAdding = true;
        IsEditing = false;
        IsChecked = false;
    }
}

void TQDDForm::EditRow() {
    if (m_panel->Edit()) {
        IsAdding = false;
        IsEditing = true;
        IsChecked = false;
    }
}

void TQDDForm::DeleteRow() {
    m_panel->Delete();
}

void TQDDForm::SaveRow() {
    if (!m_query->Active()) {
        return;
    }
    // Nothing happens when the query is inactive. Otherwise IsChecked is cleared before the save,
    // whether or not the save succeeds.
    IsChecked = false;
    m_panel->StoreFocused(ToolBar());
    m_panel->Save();
}

void TQDDForm::CancelRow() {
    m_panel->Cancel();
}

void TQDDForm::Check() {
    // Check only marks the window as checked, and only when the panel can navigate. It makes no
    // call on the data.
    if (!m_panel->Navigable()) {
        return;
    }
    IsAdding = IsEditing = false;
    IsChecked = true;
}

void TQDDForm::First() {
    m_panel->First();
}

void TQDDForm::Last() {
    m_panel->Last();
}

void TQDDForm::Prior() {
    m_panel->Prior();
}

void TQDDForm::Next() {
    m_panel->Next();
}

bool TQDDForm::SaveBeforeMoving(TQDQuery& query) {
    return m_panel->SaveBeforeMoving(query);
}

void TQDDForm::SetGridsEnabled(bool enabled) {
    for (TQDNDBGrid* grid : findChildren<TQDNDBGrid*>()) {
        // Tag is read as a dynamic property, so a grid without one reads as 0. Grids tagged
        // GridAlwaysEnabled keep their state.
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
        // Columns keep the order of FieldsData, and each one is a pair of field name and header
        // label.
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
        // The wait cursor lives only for the export's scope, so it is gone before any message box
        // appears.
        const TWaitCursor waiting;
        result = ExportAndOpen(excel, columns);
    }
    // Any text the export returns is shown to the user. An empty message shows nothing.
    if (!result.message.isEmpty()) {
        Information(result.message, this);
    }
}
