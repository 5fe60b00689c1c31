#pragma once

#include <functional>

#include <QColor>
#include <QList>
#include <QTreeWidget>

#include "data/engine/ReadResult.h"

// A tree whose branches are read, through its owner's ReadChildren, when they
// are first opened; the tree itself knows no table. A node not yet read
// carries one placeholder child "temp".
class TQDTreeView : public QTreeWidget {
    Q_OBJECT
public:
    struct TNodeRow {
        QString key;
        QString text;
    };

    explicit TQDTreeView(QWidget* parent = nullptr);

    QString RootKey;
    QString RootText;
    QColor SelectColor;
    // The rows below a node, read as it is first opened; a failed read is shown
    // and leaves the node empty.
    std::function<TRead<QList<TNodeRow>>(const QTreeWidgetItem* node)> ReadChildren;
    // Whether a node just added may have children, so that it can be opened;
    // without it no node can.
    std::function<TRead<bool>(const QTreeWidgetItem* node)> MayHaveChildren;

    bool BuildTree();
    QTreeWidgetItem* Root() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& key, const QString& text);
    void RenameKey(const QString& key, const QString& text);
    void SetText(QTreeWidgetItem* node, const QString& text) { node->setText(0, text); }
    // Refused with "请先删除该节点的子节点" when the node has children, unless forced.
    bool DeleteNode(QTreeWidgetItem* node, bool force = false);
    static QString KeyOf(const QTreeWidgetItem* node);
    static QString TextOf(const QTreeWidgetItem* node) { return node ? node->text(0) : QString(); }
    static int LevelOf(const QTreeWidgetItem* node);
    static bool HasPlaceholder(const QTreeWidgetItem* node);
    QTreeWidgetItem* CurrentNode() const { return currentItem(); }
    QTreeWidgetItem* FindKey(const QString& key) const;
    // Reads the node's children now when they were not read yet.
    void LoadChildren(QTreeWidgetItem* node);

private:
    void AddPlaceholderIfNeeded(QTreeWidgetItem* node);
    void UpdateIcon(QTreeWidgetItem* node);
};
