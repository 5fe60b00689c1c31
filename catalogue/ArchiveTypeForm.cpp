/*
 * Edits the archive type table through a tree of types placed beside the bound fields of one row.
 * Choosing a node sets m_key, and Requery loads that type's row through TypeTree::RowStatement.
 * The constructor builds the fields and the tree but does not open the query; the first show does
 * that. Add tells the query how to number a new type under the chosen node. SaveRow and DeleteRow
 * make the tree match what was stored or removed, then reread the row. Print lists the branch
 * under m_key in a preview.
 */
#include "catalogue/ArchiveTypeForm.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTreeWidgetItem>

#include "catalogue/TypeList.h"
#include "catalogue/TypeTree.h"
#include "data/AuditStamps.h"
#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "framework/ControlTags.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"
#include "framework/QDTreeView.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "reports/ListReport.h"
#include "reports/ui/PrevForm.h"

QString TArchiveTypeForm::NoTypesMessage() {
    return QStringLiteral("必须先关闭这个窗口，然后打开“档案类别录入编辑”窗口输入档案类别资料");
}

QString TArchiveTypeForm::NoNodeMessage() {
    return QStringLiteral("必须选择一个档案类别节点");
}

bool TArchiveTypeForm::AnyTypes() {
    const TRead<bool> any = TypeTree::AnyTypes();
    if (!any) {
        ShowReadFailure(any.Failure());
    }
    return *any;
}

void TArchiveTypeForm::PrepareTree(TQDTreeView& tree) {
    tree.RootKey = TypeTree::RootKey;
    tree.RootText = TypeTree::RootText;
    // Children are read from TypeTree only when a node is opened, and each type becomes a tree row
    // of its key and name.
    tree.ReadChildren = [](const QTreeWidgetItem* node) -> TRead<QList<TQDTreeView::TNodeRow>> {
        const TRead<QList<TypeTree::TTypeNode>> types = TypeTree::Children(TQDTreeView::KeyOf(node));
        if (!types) {
            return TRead<QList<TQDTreeView::TNodeRow>>::Failed(types.Failure());
        }
        QList<TQDTreeView::TNodeRow> rows;
        for (const TypeTree::TTypeNode& type : *types) {
            rows.append({type.key, type.name});
        }
        return rows;
    };
    // The root is always offered for opening, even before any type exists.
    tree.MayHaveChildren = [](const QTreeWidgetItem* node) -> TRead<bool> {
        const int level = TQDTreeView::LevelOf(node);
        if (level == 0) {
            return true;
        }
        // Below the deepest level nothing is asked of the database, so a node at level
        // TypeTree::Levels gets no expander.
        return level < TypeTree::Levels ? TypeTree::HasChildren(TQDTreeView::KeyOf(node))
                                        : TRead<bool>(false);
    };
    QPalette palette = tree.palette();
    palette.setColor(QPalette::Base, ColorFromWindows(14875896));
    tree.setPalette(palette);
    // The callbacks have to be set before BuildTree reads the root; once the tree is built, the
    // root is selected.
    tree.BuildTree();
    tree.setCurrentItem(tree.Root());
}

// Lays out the tree and the bound fields on Panel1 and sets up the query without opening it;
// opening waits for the first show.
TArchiveTypeForm::TArchiveTypeForm(QWidget* parent) : TQDDForm(parent), m_tree(new TQDTreeView(Panel1())) {
    setObjectName(QStringLiteral("ArchiveTypeForm"));
    setWindowTitle(QStringLiteral("档案类别录入编辑窗口"));
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = ProgramNames::ArchiveTypes;
    resize(760, 480);
    ToolButton(QStringLiteral("button_find"))->setVisible(false);

    TQDQuery* query = Query();
    query->SetTableName(QStringLiteral("QD_ARCHIVE_TYPE_TABLE"), false);
    query->UpdateObject = TQDUpdateSql::ForTable(QStringLiteral("QD_ARCHIVE_TYPE_TABLE"));

    auto* fields = new QGridLayout;
    // Makes a labelled edit bound to the data source column at the given grid row; the label is
    // its buddy, so the label's shortcut focuses the edit.
    auto addEdit = [&](const QString& column, const QString& label, int row, int tag) {
        auto* caption = new QLabel(label, Panel1());
        auto* edit = new TQDDBEdit(Panel1());
        edit->setObjectName(QStringLiteral("QDDBEdit_") + column);
        edit->setProperty("Tag", tag);
        edit->Bind(DS(), column);
        caption->setBuddy(edit);
        fields->addWidget(caption, row, 0);
        fields->addWidget(edit, row, 1);
        return edit;
    };
    m_name = addEdit(QStringLiteral("ARCHIVE_TYPE_NAME"), QStringLiteral("档案类别"), 0, TTag::None);
    addEdit(QStringLiteral("NOTE"), QStringLiteral("备注"), 1, TTag::None);
    m_order = addEdit(QStringLiteral("ORDER_ID"), QStringLiteral("序号"), 2, TTag::None);
    m_order->SetEditType(TEditTypes::etInteger);
    // The stamps are shown, the last change first; the dataset fills them.
    const TFieldsDataArray stamps = TAuditStamps::ListColumns();
    int row = 3;
    // So rows 3 to 6 get columns 2, 3, 0 and 1 of ListColumns, each tagged as an audit display.
    for (const int shown : {2, 3, 0, 1}) {
        addEdit(stamps[shown].FieldName, stamps[shown].DisplayLabel, row++, TTag::AuditDisplay);
    }
    query->Stamped = true;
    auto* hint = new QLabel(
        QStringLiteral("一级档案分类可以定义档案的字段名称和数量，不同类别的档案可以有不同的字段。"),
        Panel1());
    hint->setWordWrap(true);
    // The hint spans both grid columns on row 7, and the stretch on row 8 keeps the fields at the
    // top of the panel.
    fields->addWidget(hint, 7, 0, 1, 2);
    fields->setRowStretch(8, 1);
    auto* layout = new QHBoxLayout(Panel1());
    layout->addWidget(m_tree, 1);
    layout->addLayout(fields, 1);
    // Names the edit that takes focus when a row is added or edited.
    query->ActiveControl = m_name->objectName();

    TFieldsData name;
    name.FieldName = QStringLiteral("ARCHIVE_TYPE_NAME");
    name.DisplayLabel = QStringLiteral("档案类别");
    name.Kind = TValueKind::Text;
    name.Required = true;
    TFieldsData order;
    order.FieldName = QStringLiteral("ORDER_ID");
    order.DisplayLabel = QStringLiteral("序号");
    order.Kind = TValueKind::Number;
    order.Required = true;
    // Order and name must both be filled before a row is saved.
    query->FieldsData = {order, name};

    query->CheckData = {TypeTree::SiblingOrderCheck()};

    // PrepareTree selects the root before this connection exists, so that first selection runs no
    // requery; m_key already starts at the root key.
    PrepareTree(*m_tree);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* node) { NodeSelected(node); });
}

void TArchiveTypeForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    // The query opens only on the first show; later shows leave the row and any edit as they are.
    if (!m_opened) {
        m_opened = true;
        Requery();
        m_tree->setFocus();
    }
}

void TArchiveTypeForm::Requery() {
    // Reads the row of the current key and refreshes whatever depends on the data source's state.
    Query()->SetSql(TypeTree::RowStatement(m_key));
    TQueryActions::Open(*Query(), this);
    DS()->StateChanged();
}

void TArchiveTypeForm::NodeSelected(QTreeWidgetItem* node) {
    // A null node falls back to the root key. While a row is being edited it is not reread, so the
    // edit survives a click elsewhere in the tree, but m_key still follows the selection.
    m_key = node ? TQDTreeView::KeyOf(node) : TypeTree::RootKey;
    if (!Query()->IsEditing()) {
        Requery();
    }
}

bool TArchiveTypeForm::SelectKey(const QString& key) {
    if (key == TypeTree::RootKey) {
        m_tree->setCurrentItem(m_tree->Root());
        return true;
    }
    // Open the branch from the root down: each three digits is one level.
    QTreeWidgetItem* node = m_tree->Root();
    // For example, key 001002 loads the root's children and takes 001, then loads that node's
    // children and takes 001002; a missing level leaves node null, and the method returns false.
    for (int length = 3; node && length <= key.size(); length += 3) {
        m_tree->LoadChildren(node);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            if (TQDTreeView::KeyOf(node->child(i)) == key.left(length))
                next = node->child(i);
        }
        node = next;
    }
    if (!node) {
        return false;
    }
    m_tree->setCurrentItem(node);
    return true;
}

void TArchiveTypeForm::Add() {
    QTreeWidgetItem* node = m_tree->CurrentNode();
    if (!node) {
        Information(QStringLiteral("必须选择一个节点"), this);
        return;
    }
    // The root is level 0, and only nodes above level TypeTree::Levels may get a child.
    if (TQDTreeView::LevelOf(node) >= TypeTree::Levels) {
        Information(QStringLiteral("挡案类别只能有四级"), this);
        return;
    }
    const QString parent = TQDTreeView::KeyOf(node);
    const QString scope = TypeTree::SiblingCondition(parent);
    // PRIOR_ID takes the parent's key as a plain value. The id and the order are counters over the
    // parent's siblings, and the id entry carries the parent's key (empty under the root), so a
    // child's id continues its parent's.
    TInsertData prior{QStringLiteral("PRIOR_ID"),
                      QStringLiteral("上级类别"),
                      {},
                      0,
                      parent,
                      {},
                      TInsertKind::Value,
                      {},
                      {}};
    TInsertData id{QStringLiteral("ARCHIVE_TYPE_ID"),
                   QStringLiteral("类别编号"),
                   scope,
                   3,
                   {},
                   {},
                   TInsertKind::Counter,
                   parent == TypeTree::RootKey ? QString() : parent,
                   {}};
    TInsertData order{
        QStringLiteral("ORDER_ID"), QStringLiteral("序号"), scope, 0, {}, {}, TInsertKind::Counter, {}, {}};
    // Set anew on each add, because the parent and its sibling scope change with the chosen node.
    Query()->InsertData = {prior, id, order};
    TQDDForm::Add();
}

void TArchiveTypeForm::EditRow() {
    QTreeWidgetItem* node = m_tree->CurrentNode();
    if (!node) {
        Information(QStringLiteral("必须选择一个节点"), this);
        return;
    }
    // The root has no row of its own, so there is nothing to edit.
    if (TQDTreeView::LevelOf(node) == 0) {
        return;
    }
    TQDDForm::EditRow();
}

void TArchiveTypeForm::SaveRow() {
    // The state is read before the base save, because a successful save ends the insert or edit.
    const bool inserting = Query()->State() == TDataSetState::Insert;
    const bool editing = Query()->State() == TDataSetState::Edit;
    if (!inserting && !editing) {
        return;
    }
    TQDDForm::SaveRow();
    if (Query()->IsEditing()) {
        return;  // refused; the row stays for correction
    }
    // The id and name are read after the save, so the tree shows what was stored.
    const QString id = Query()->Text(QStringLiteral("ARCHIVE_TYPE_ID"));
    const QString name = Query()->Text(QStringLiteral("ARCHIVE_TYPE_NAME"));
    QTreeWidgetItem* node = m_tree->CurrentNode();
    if (inserting && node) {
        // A branch not read yet shows the new type when it is opened.
        if (!TQDTreeView::HasPlaceholder(node)) {
            m_tree->AddChild(node, id, name);
            node->setExpanded(true);
        }
    } else if (editing) {
        // An edit renames the tree entry of that id.
        m_tree->RenameKey(id, name);
    }
    // Rereads the row so the fields show the stored values and stamps.
    Requery();
}

void TArchiveTypeForm::DeleteRow() {
    QTreeWidgetItem* node = m_tree->CurrentNode();
    if (!node) {
        Information(QStringLiteral("必须选择一个节点"), this);
        return;
    }
    if (TQDTreeView::LevelOf(node) == 0) {
        Information(QStringLiteral("根节点不能删除"), this);
        return;
    }
    // Children held by the tree block the delete, as do volumes filed under the type; a failed
    // volume read is shown and stops the delete.
    if (node->childCount() > 0) {
        Information(QStringLiteral("请先删除该挡案类别的下级档案类别"), this);
        return;
    }
    const QString id = TQDTreeView::KeyOf(node);
    const TRead<bool> filed = TypeTree::HasVolumes(id);
    if (!filed) {
        ShowReadFailure(filed.Failure(), this);
        return;
    }
    if (*filed) {
        Information(QStringLiteral("档案数据库中有对该档案类别的档案记录，该档案类别不能删除"), this);
        return;
    }
    // Nothing is deleted when no row is loaded.
    if (!Query()->Active() || Query()->IsEmpty()) {
        return;
    }
    // The node is removed only after the row is deleted; selecting the parent then rereads its row
    // through NodeSelected.
    if (TQueryActions::Delete(*Query(), this)) {
        QTreeWidgetItem* parent = node->parent();
        m_tree->DeleteNode(node, true);
        m_tree->setCurrentItem(parent);
    }
}

void TArchiveTypeForm::Print() {
    TSelectOptionForm choice(QStringLiteral("打印选择窗口"),
                             {QStringLiteral("不打印序号"), QStringLiteral("打印序号")}, this);
    // Selected counts the options from 1, with 0 meaning none was chosen; 1 preselects printing
    // without order numbers, and 2 asks TypeListRows for them.
    choice.SetSelected(1);
    if (TModalSeam::Exec(choice) != QDialog::Accepted || choice.Selected() == 0) {
        return;
    }
    // Lists the branch under m_key, the node selected last.
    const TRead<QList<TTypeListRow>> listed = TypeListRows(m_key, choice.Selected() == 2);
    if (!listed) {
        ShowReadFailure(listed.Failure(), this);
        return;
    }
    QList<QStringList> rows;
    for (const TTypeListRow& row : *listed) {
        rows.append({row.text, row.note});
    }
    TRowsDataSet data({QStringLiteral("TEXT"), QStringLiteral("NOTE")}, rows);
    TReportRunTime runtime;
    TReportRunTime::TResult formed;
    {
        // The wait cursor shows only while the report is being formed, not during the preview.
        const TWaitCursor waiting;
        formed = TListReport::Form(runtime, QStringLiteral("档案类别列表"),
                                   {{QStringLiteral("TEXT"), QStringLiteral("档案类别"), 400},
                                    {QStringLiteral("NOTE"), QStringLiteral("备注"), 0}},
                                   data, QDGlobal::CurrentCompanyName);
    }
    if (!formed.ok) {
        Information(formed.message, this);
        return;
    }
    TPrevForm preview(runtime.Pages(), runtime.Paper(), this);
    preview.Title = QStringLiteral("档案类别列表");
    // The preview can export the same rows, using the column captions as headings.
    preview.OfferExport(QStringLiteral("档案类别列表"), {QStringLiteral("TEXT"), QStringLiteral("NOTE")},
                        rows,
                        {{QStringLiteral("TEXT"), QStringLiteral("档案类别")},
                         {QStringLiteral("NOTE"), QStringLiteral("备注")}},
                        false);
    TModalSeam::Exec(preview);
}
