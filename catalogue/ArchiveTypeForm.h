#pragma once

#include "catalogue/TypeTree.h"
#include "framework/QDDForm.h"

class QTreeWidgetItem;
class TQDDBEdit;
class TQDTreeView;

// The archive type tree "档案类别录入编辑窗口": types of up to four levels
// under the root "档案类别", numbered from their parent's id.
class TArchiveTypeForm : public TQDDForm {
    Q_OBJECT
public:
    explicit TArchiveTypeForm(QWidget* parent = nullptr);

    TQDTreeView* Tree() const { return m_tree; }
    TQDDBEdit* NameEdit() const { return m_name; }
    TQDDBEdit* OrderEdit() const { return m_order; }
    QString CurrentKey() const { return m_key; }
    // Selects the node of the key, reading branches as needed; false when absent.
    bool SelectKey(const QString& key);

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void SaveRow() override;
    // The printed type list of the chosen branch.
    void Print() override;

    // Builds the type tree in a tree view, as both type windows show it.
    static void PrepareTree(TQDTreeView& tree);
    // Whether any archive type has been entered yet; a failed read is shown and
    // counts as none.
    static bool AnyTypes();
    // What the windows over the type tree say when there are no types, or
    // when no type below the root is chosen.
    static QString NoTypesMessage();
    static QString NoNodeMessage();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void NodeSelected(QTreeWidgetItem* node);
    void Requery();

    TQDTreeView* m_tree;
    TQDDBEdit* m_name;
    TQDDBEdit* m_order;
    QString m_key = TypeTree::RootKey;
    bool m_opened = false;
};
