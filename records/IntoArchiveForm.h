#pragma once

#include <QPointer>

#include "catalogue/TypeTree.h"
#include "records/TypeListForm.h"

class QLabel;
class QTreeWidgetItem;
class TFindFormDialog;
class TQDNDBGrid;
class TQDTreeView;
class TSelectArchivesTypeForm;

// The intake window "EXCEL资料导入管理窗口": volumes brought in from
// spreadsheets wait here, type by type, to be corrected and filed ("审核")
// into the register.
class TIntoArchiveForm : public TTypeListForm {
    Q_OBJECT
public:
    explicit TIntoArchiveForm(QWidget* parent = nullptr);
    ~TIntoArchiveForm() override;

    TSelectArchivesTypeForm* TypeChooser();

    void BuildList(bool force = false);

    // "导入F5": a spreadsheet into the staging of the selected type.
    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void Find() override;
    // "审核": files the current staged row.
    void Check() override;
    // F11: the staged volumes through the intake's templates.
    void Print() override;
    void Batch();
    void Move();
    // Files the current staged row; true when it went into the register.
    bool FileCurrent(QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void NodeSelected(QTreeWidgetItem* node) override;
    bool TreeReady();
    void UpdateButtons();
    void BatchFile();
    void BatchDelete();

    QPointer<TSelectArchivesTypeForm> m_chooser;
    QString m_typeName;
    QString m_lastListed;
    bool m_autoNumbering = false;
    bool m_listed = false;
};
