#pragma once

#include <QPointer>

#include "catalogue/TypeTree.h"
#include "framework/QDDForm.h"

class QLabel;
class QTreeWidgetItem;
class TFindFormDialog;
class TQDNDBGrid;
class TQDTreeView;
class TSelectArchivesTypeForm;

// The intake window "EXCEL资料导入管理窗口": volumes brought in from
// spreadsheets wait here, type by type, to be corrected and filed ("审核")
// into the register.
class TIntoArchiveForm : public TQDDForm {
    Q_OBJECT
public:
    explicit TIntoArchiveForm(QWidget* parent = nullptr);
    ~TIntoArchiveForm() override;

    TQDTreeView* Tree() const { return m_tree; }
    TQDNDBGrid* Grid() const { return m_grid; }
    QLabel* ConditionLabel() const { return m_condition; }
    QString CurrentTypeId() const { return m_typeId; }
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
    void NodeSelected(QTreeWidgetItem* node);
    bool TreeReady();
    void UpdateButtons();
    void BatchFile();
    void BatchDelete();

    TQDTreeView* m_tree;
    TQDNDBGrid* m_grid;
    QLabel* m_condition;
    TFindFormDialog* m_find;
    QPointer<TSelectArchivesTypeForm> m_chooser;
    QString m_typeId = TypeTree::RootKey;
    QString m_typeName;
    QString m_lastListed;
    QString m_search;
    QString m_caption = QStringLiteral("查找条件：");
    QString m_order;
    bool m_autoNumbering = false;
    bool m_opened = false;
    bool m_listed = false;
};
