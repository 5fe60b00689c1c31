#pragma once

#include <QDialog>

#include "data/dataset/QDQuery.h"
#include "data/dataset/QueryView.h"
#include "framework/RightsBlock.h"

class QPushButton;
class TQDChild;
class TQDDataSource;
class TQDNDBGrid;
class TRecordPanel;

// The modal pick-and-maintain list: its own dataset and grid, the record
// buttons and 确定 / 关闭. Hidden, not freed, on close, so the opener can read
// the chosen row.
class TQDAppPopForm : public QDialog, public TQDQueryView, public TQDRightsBlock {
    Q_OBJECT
public:
    explicit TQDAppPopForm(QWidget* parent = nullptr);

    TQDQuery* Query() const { return m_query; }
    TQDDataSource* DS() const;
    TQDNDBGrid* DBGrid() const { return m_grid; }
    QWidget* Panel3() const { return m_top; }
    QPushButton* Button(const QString& name) const;
    TRecordPanel* Panel() const { return m_panel; }

    virtual void Add();
    virtual void EditRow();
    virtual void DeleteRow();
    virtual void SaveRow();
    virtual void CancelRow();
    virtual void Find() {}
    virtual void Print() {}
    virtual void Confirm();

    // Printing stays off whatever the rights say (it is not offered yet).
    void KeepPrintOff();

    void SetGridsEnabled(bool enabled) override;
    void FocusField(const QString& fieldName) override;
    void RefreshFooters() override;
    bool SaveBeforeMoving(TQDQuery& query) override;

protected:
    // What closing over a row being added or changed says, by every way of
    // closing (关闭, Esc, the window's close button).
    virtual QString CloseRefusal() const;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    TQDQuery* m_query;
    TRecordPanel* m_panel;
    TQDNDBGrid* m_grid;
    QWidget* m_top;
    TQDChild* m_child;
    bool m_printOff = false;
};
