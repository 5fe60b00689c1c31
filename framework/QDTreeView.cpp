/*
 * Builds a lazily loaded tree. BuildTree makes the single root from RootKey and RootText, and each
 * node that MayHaveChildren says can have children gets a placeholder child, so an expander shows.
 * Expanding a node calls LoadChildren, which swaps the placeholder for the rows from ReadChildren,
 * and each new child gets its own placeholder check. Icons are refreshed after every change to
 * show a leaf, an open folder or a closed folder. Keys live in the item's UserRole data, and
 * lookups by key walk the whole tree.
 */
#include "framework/QDTreeView.h"

#include <QHeaderView>
#include <QStyle>

#include "data/MessageBoxes.h"
#include "framework/UiHelpers.h"

namespace {
constexpr int KeyRole = Qt::UserRole;
// A placeholder is recognised by this text together with an empty key, so a real node with the
// same title and a key is not mistaken for one.
const QString Placeholder = QStringLiteral("temp");
}  // namespace

TQDTreeView::TQDTreeView(QWidget* parent) : QTreeWidget(parent), SelectColor(ColorFromWindows(12615680)) {
    setObjectName(QStringLiteral("QDTreeView"));
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setCursor(Qt::PointingHandCursor);
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
        LoadChildren(node);
        UpdateIcon(node);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) { UpdateIcon(node); });
}

QString TQDTreeView::KeyOf(const QTreeWidgetItem* node) {
    return node ? node->data(0, KeyRole).toString() : QString();
}

int TQDTreeView::LevelOf(const QTreeWidgetItem* node) {
    // The root gives 0, its children 1, and a null node gives -1.
    int level = -1;
    for (; node; node = node->parent())
        ++level;
    return level;
}

bool TQDTreeView::HasPlaceholder(const QTreeWidgetItem* node) {
    return node && node->childCount() == 1 && node->child(0)->text(0) == Placeholder &&
           KeyOf(node->child(0)).isEmpty();
}

bool TQDTreeView::BuildTree() {
    clear();
    if (RootKey.isEmpty() || RootText.isEmpty()) {
        Information(QStringLiteral("没有节点ID或没有节点名称，不能建立节点"));
        return false;
    }
    // The selected node shows on this colour with white text.
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, SelectColor);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Inactive, QPalette::Highlight, SelectColor);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    auto* root = new QTreeWidgetItem(this, {RootText});
    root->setData(0, KeyRole, RootKey);
    AddPlaceholderIfNeeded(root);
    UpdateIcon(root);
    return true;
}

void TQDTreeView::AddPlaceholderIfNeeded(QTreeWidgetItem* node) {
    // Without this callback no placeholder is ever added, so no node can be expanded.
    if (!MayHaveChildren) {
        return;
    }
    const TRead<bool> may = MayHaveChildren(node);
    if (!may) {
        // A failed check shows the failure and leaves the node without a placeholder, so it cannot
        // be opened.
        ShowReadFailure(may.Failure(), this);
        return;
    }
    if (*may) {
        new QTreeWidgetItem(node, {Placeholder});
    }
}

QTreeWidgetItem* TQDTreeView::AddChild(QTreeWidgetItem* parent, const QString& key, const QString& text) {
    auto* node = new QTreeWidgetItem(parent, {text});
    node->setData(0, KeyRole, key);
    UpdateIcon(node);
    // The parent's icon may change from a leaf to a folder now that it has a child.
    UpdateIcon(parent);
    return node;
}

void TQDTreeView::LoadChildren(QTreeWidgetItem* node) {
    if (!HasPlaceholder(node)) {
        return;
    }
    // The placeholder goes first, so a later expansion finds no placeholder and does not read the
    // rows again.
    delete node->takeChild(0);
    const TRead<QList<TNodeRow>> children = ReadChildren ? ReadChildren(node) : QList<TNodeRow>{};
    if (!children) {
        ShowReadFailure(children.Failure(), this);
    }
    for (const auto& [key, text] : *children) {
        QTreeWidgetItem* child = AddChild(node, key, text);
        AddPlaceholderIfNeeded(child);
        UpdateIcon(child);
    }
    UpdateIcon(node);
}

void TQDTreeView::UpdateIcon(QTreeWidgetItem* node) {
    if (!node)
        return;
    // A node with no children shows a file icon; otherwise it shows an open or closed folder,
    // depending on whether it is expanded.
    const QStyle::StandardPixmap picture = node->childCount() == 0 ? QStyle::SP_FileIcon
                                           : node->isExpanded()    ? QStyle::SP_DirOpenIcon
                                                                   : QStyle::SP_DirClosedIcon;
    node->setIcon(0, style()->standardIcon(picture));
}

QTreeWidgetItem* TQDTreeView::FindKey(const QString& key) const {
    QTreeWidgetItemIterator it(const_cast<TQDTreeView*>(this));
    for (; *it; ++it) {
        // An empty key never matches, so placeholders, whose keys are empty, are never returned.
        if (KeyOf(*it) == key && !key.isEmpty())
            return *it;
    }
    return nullptr;
}

void TQDTreeView::RenameKey(const QString& key, const QString& text) {
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it) {
        // Every node carrying the key is renamed, not just the first one.
        if (KeyOf(*it) == key)
            (*it)->setText(0, text);
    }
}

bool TQDTreeView::DeleteNode(QTreeWidgetItem* node, bool force) {
    if (!node)
        return false;
    if (node->childCount() > 0 && !force) {
        Information(QStringLiteral("请先删除该节点的子节点"), this);
        return false;
    }
    QTreeWidgetItem* parent = node->parent();
    // Deleting a QTreeWidgetItem removes it and its whole subtree from the tree, which is why
    // forcing also drops the children.
    delete node;
    // The parent may now be childless and turn back into a leaf icon; for the root, the parent is
    // null and UpdateIcon ignores it.
    UpdateIcon(parent);
    return true;
}
