/*
 * Builds the shared frame of a type-tree search window. The constructor creates the tree, grid and
 * condition label on Panel1, and the find dialog on the form. WatchTree prepares the tree and
 * passes each change of current node to the subclass's NodeSelected. LayOutTreeAndList then
 * arranges these widgets and adds the bottom buttons.
 */
#include "records/TypeListForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalogue/ArchiveTypeForm.h"
#include "framework/FindFormDialog.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"

TTypeListForm::TTypeListForm(QWidget* parent)
    : TQDDForm(parent)
    , m_tree(new TQDTreeView(Panel1()))
    , m_grid(new TQDNDBGrid(Panel1()))
    , m_condition(new QLabel(Panel1()))
    , m_find(new TFindFormDialog(this)) {}

TTypeListForm::~TTypeListForm() = default;

void TTypeListForm::WatchTree() {
    TArchiveTypeForm::PrepareTree(*m_tree);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { NodeSelected(node); });
}

void TTypeListForm::LayOutTreeAndList(const QStringList& captions, const std::function<void(int)>& open,
                                      bool startOff) {
    auto* right = new QVBoxLayout;
    right->addWidget(m_condition);
    right->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout;
    // With startOff there is no leading stretch, so the buttons sit at the left; otherwise the
    // stretches on both sides centre them.
    if (!startOff) {
        bottom->addStretch();
    }
    for (int index = 0; index < captions.size(); ++index) {
        auto* button = new QPushButton(captions[index], Panel1());
        button->setEnabled(!startOff);
        button->setAutoDefault(false);
        // The lambda copies open and its own index, so each button calls open with its caption's
        // position.
        connect(button, &QPushButton::clicked, this, [open, index] { open(index); });
        bottom->addWidget(button);
        m_bottom.append(button);
    }
    bottom->addStretch();
    right->addLayout(bottom);
    auto* layout = new QHBoxLayout(Panel1());
    layout->addWidget(m_tree, 1);
    // The tree takes one part in five of the width and the right-hand column four.
    layout->addLayout(right, 4);
}
