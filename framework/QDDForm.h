#pragma once

#include <functional>

#include "data/dataset/QDQuery.h"
#include "data/dataset/QueryView.h"
#include "framework/QDAppForm.h"

class TQDDataSource;
class TRecordPanel;

// A tool-bar window over one dataset, Query, with its data source DS.
class TQDDForm : public TQDAppForm, public TQDQueryView {
    Q_OBJECT
public:
    explicit TQDDForm(QWidget* parent = nullptr);

    TQDQuery* Query() const { return m_query; }
    TQDDataSource* DS() const;
    TRecordPanel* Panel() const { return m_panel; }

    bool IsAdding = false;
    bool IsEditing = false;

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void SaveRow() override;
    void CancelRow() override;
    void Check() override;
    void First() override;
    void Prior() override;
    void Next() override;
    void Last() override;

    // The query's view of the window.
    void SetGridsEnabled(bool enabled) override;
    void FocusField(const QString& fieldName) override;
    void RefreshFooters() override;
    bool SaveBeforeMoving(TQDQuery& query) override;

protected:
    void showEvent(QShowEvent* event) override;
    // The list windows take the main window's working area, less a margin.
    void FillWorkingArea();
    // For a window whose printing is not there yet: the print button stays
    // off whatever the rights and the list's state.
    void KeepPrintOff();
    // A read-only search screen: no entry buttons but paging through the
    // result, printing off until the reports come, and the spreadsheet
    // export button shown (off until it is wired).
    void MakeSearchScreen();
    // "导出Excel" of a search screen: the list's shown columns and rows into
    // a new workbook, numbered, under the name the window gives.
    void ExportRows();
    virtual QString ExportName() const { return windowTitle(); }

private:
    TQDQuery* m_query;
    TRecordPanel* m_panel;
    bool m_prepared = false;
    bool m_printOff = false;
    bool m_exportable = false;
};
