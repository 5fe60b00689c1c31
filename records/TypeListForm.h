#pragma once

#include <functional>

#include "catalogue/TypeTree.h"
#include "framework/QDDForm.h"

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TQDNDBGrid;
class TQDTreeView;

// A window that lists rows of the type chosen in the type tree beside the
// list: the tree, the list, the condition line over it, the search dialog,
// the buttons under it, and what is shown (the type, the search and its
// caption, the order).
class TTypeListForm : public TQDDForm {
    Q_OBJECT
public:
    explicit TTypeListForm(QWidget* parent = nullptr);
    ~TTypeListForm() override;

    TQDTreeView* Tree() const { return m_tree; }
    TQDNDBGrid* Grid() const { return m_grid; }
    QLabel* ConditionLabel() const { return m_condition; }
    QPushButton* BottomButton(int index) const { return m_bottom.value(index); }
    TFindFormDialog* FindDialog() const { return m_find; }
    QString CurrentTypeId() const { return m_typeId; }

protected:
    // The key of the tree's root: every type.
    static QString RootKey() { return TypeTree::RootKey; }
    // Fills the tree and follows its current node from now on.
    void WatchTree();
    // The current node changed (none: the tree is empty).
    virtual void NodeSelected(QTreeWidgetItem* node) = 0;
    // The search screens' layout: the type tree on the left; on the right the
    // condition line, the list and a centred row of buttons that open the
    // current row's other records, kept as the bottom buttons in caption order.
    // The bottom buttons sit centred and on, or, for a window that turns
    // each on once it has somewhere to go (startOff), at the left and off.
    void LayOutTreeAndList(const QStringList& captions, const std::function<void(int)>& open,
                           bool startOff = false);

    TQDTreeView* m_tree;
    TQDNDBGrid* m_grid;
    QLabel* m_condition;
    TFindFormDialog* m_find;
    QList<QPushButton*> m_bottom;
    QString m_typeId = RootKey();
    QString m_search;
    QString m_caption;
    QString m_order;
    // Once shown: from then on a change of node lists again.
    bool m_opened = false;
};
