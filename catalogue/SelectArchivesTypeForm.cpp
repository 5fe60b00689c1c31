/*
 * Lets the user pick one archive type from the tree set up by TArchiveTypeForm::PrepareTree.
 * Double-clicking a node presses OK, and OK accepts only when a node below the root level is
 * current.
 */
#include "catalogue/SelectArchivesTypeForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/TypeTree.h"
#include "data/MessageBoxes.h"
#include "framework/QDTreeView.h"

TSelectArchivesTypeForm::TSelectArchivesTypeForm(QWidget* parent)
    : QDialog(parent)
    , m_tree(new TQDTreeView(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("SelectArchivesTypeForm"));
    setWindowTitle(QStringLiteral("档案类别选择窗口"));
    setFixedSize(504, 441);
    TArchiveTypeForm::PrepareTree(*m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { m_ok->click(); });
    connect(m_ok, &QPushButton::clicked, this, &TSelectArchivesTypeForm::Confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    layout->addLayout(buttons);
}

// With no current node the root's key is returned; SelectedTypeName likewise falls back to the
// root's text.
QString TSelectArchivesTypeForm::SelectedTypeId() const {
    return m_tree->CurrentNode() ? TQDTreeView::KeyOf(m_tree->CurrentNode()) : TypeTree::RootKey;
}

QString TSelectArchivesTypeForm::SelectedTypeName() const {
    return m_tree->CurrentNode() ? TQDTreeView::TextOf(m_tree->CurrentNode()) : TypeTree::RootText;
}

void TSelectArchivesTypeForm::Confirm() {
    // A level below 1 means no node or the root, so the dialog stays open with the no-node
    // message.
    if (TQDTreeView::LevelOf(m_tree->CurrentNode()) < 1) {
        Information(TArchiveTypeForm::NoNodeMessage(), this);
        return;
    }
    accept();
}
