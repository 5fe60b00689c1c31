#pragma once

#include <QDialog>

#include "data/dataset/QDQuery.h"
#include "data/dataset/QueryView.h"
#include "framework/RightsBlock.h"

class QPushButton;
class TQDChild;
class TQDDataSource;
class TRecordPanel;

// The modal record editor: it edits a dataset its caller hands in, with the
// record buttons, navigation and 确定 / 关闭. Hidden, not freed, on close.
class TQDBasePopEditShowForm : public QDialog, public TQDQueryView, public TQDRightsBlock {
    Q_OBJECT
public:
    explicit TQDBasePopEditShowForm(QWidget* parent = nullptr);

    // The caller's dataset; bound when the editor shows.
    void SetDataSet(TQDQuery* dataSet);
    TQDQuery* DataSet() const;
    TQDDataSource* DS() const;
    QWidget* Panel1() const { return m_panel; }
    QPushButton* Button(const QString& name) const;
    TRecordPanel* Panel() const { return m_record; }

    virtual void Add();
    virtual void EditRow();
    virtual void DeleteRow();
    virtual void SaveRow();
    virtual void CancelRow();
    virtual void Print() {}
    virtual void Confirm();
    // "历史记录" of the row shown; restoring a version needs the right to edit.
    void ShowHistory();
    void First();
    void Prior();
    void Next();
    void Last();

    void FocusField(const QString& fieldName) override;
    bool SaveBeforeMoving(TQDQuery& query) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    TQDQueryView* m_callerView = nullptr;
    TRecordPanel* m_record;
    QWidget* m_panel;
    TQDChild* m_child;
};
