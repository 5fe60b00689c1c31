/*
 * Searches items or their volumes within the selected type, showing items joined with their
 * volumes in an order chosen when the list runs. The first show seeds the field definitions,
 * builds both field lists, asks for a scope and a search, and runs the query once. Find repeats
 * the scope and search steps, clears the order so that RunQuery asks for one again, and forces a
 * rerun. When a search uses a file-text term, the registered hits callback runs after the list is
 * filled. The bottom buttons open the volume card or the file and picture viewers, which must be
 * registered and are governed by CurrencyRight.
 */
#include "query/QueryArchiveDetailForm.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/FieldDefinitions.h"
#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/filetext/FileTextSearch.h"
#include "framework/FindFormDialog.h"
#include "framework/LookupValueForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "query/ItemQuery.h"
#include "query/ShowArchivesForm.h"
#include "records/ItemRules.h"
#include "reports/ui/SelectPrintTableForm.h"

namespace {

// The label text used when the list is meant to stay empty because no types exist or the search
// was cancelled.
const QString kNoRowsCaption = QStringLiteral("查找条件：不显示资料");

}  // namespace

// m_title comes from the detail title and goes into the window title, the program name, the search
// caption and the refusal messages.
TQueryArchiveDetailForm::TQueryArchiveDetailForm(QWidget* parent)
    : TTypeListForm(parent), m_title(QDGlobal::DetailTitle) {
    setObjectName(QStringLiteral("QueryArchiveDetailForm"));
    setWindowTitle(m_title + QStringLiteral("查询窗口"));
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = m_title + ProgramNames::ItemQuerySuffix;
    resize(1000, 600);
    // Printing goes through the chooser; "导出Excel" writes the rows to a workbook.
    MakeSearchScreen();

    m_tree->setObjectName(QStringLiteral("QDTreeView1"));
    m_condition->setObjectName(QStringLiteral("QD3DLabel1"));
    m_condition->setAlignment(Qt::AlignCenter);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->SetLayout(QStringLiteral("SYS_QUERY_ARCHIVE_DETAIL_TABLE"),
                      QStringLiteral("QueryArchiveDetailForm"), QDGlobal::CurrentUserId, false);
    m_grid->SetDataSource(DS());
    // Each caption's index is cast to TBottomButton, and OpenBottom's refusal messages are indexed
    // the same way, so all three must keep the same order as the enum.
    const QStringList captions = {QStringLiteral("档案资料"), QStringLiteral("电子文档资料"),
                                  QStringLiteral("图片资料")};
    LayOutTreeAndList(captions, [this](int index) { OpenBottom(static_cast<TBottomButton>(index)); });

    Query()->SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"), false);
    m_find->Form()->Caption = m_title;
    m_find->Form()->SetAllDataVisible(true);
    // The lookup uses whichever scope was loaded last, items or volumes.
    m_find->Form()->PopupWindow = [this](QString& shown, QString& value, const QString& field) {
        LookupSearchValue(shown, value, field);
    };
    WatchTree();
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { OpenBottom(VolumeButton); });
}

TQueryArchiveDetailForm::~TQueryArchiveDetailForm() = default;

// Seeds both definition sets, the default one and the one built with true, before the field lists
// read them. The list's descriptors start as the item fields.
void TQueryArchiveDetailForm::BuildFieldLists() {
    // Whichever window opens first writes the initial definitions.
    TFieldDefinitions().SeedIfEmpty();
    TFieldDefinitions(true).SeedIfEmpty();
    m_volumeFields = WithSourceTable(TItemQuery::VolumeFields(), QStringLiteral("QD_ARCHIVE_MASTER_TABLE"),
                                     QStringLiteral("B"));
    m_itemFields = WithSourceTable(TItemQuery::ItemFields(), QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"),
                                   QStringLiteral("A"));
    m_sortChoices = TItemRules::SortCandidates();
    Query()->FieldsData = m_itemFields;
}

// UpdateButtons runs before the m_opened guard, so button states are refreshed on every show and
// not only the first.
void TQueryArchiveDetailForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    UpdateButtons();
    if (m_opened) {
        return;
    }
    m_opened = true;
    m_showing = true;
    FillWorkingArea();
    BuildFieldLists();
    if (m_tree->topLevelItemCount() > 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    if (!TArchiveTypeForm::AnyTypes()) {
        m_search = TItemQuery::NoRows;
        m_caption = kNoRowsCaption;
    } else {
        // The scope chooser preselects item search. If it is closed, it returns 0, which is not 1,
        // so the volume fields are loaded and the search dialog still opens.
        LoadSearchFields(ChooseScope(true) == 1);
        if (!Search()) {
            m_search = TItemQuery::NoRows;
            m_caption = kNoRowsCaption;
        }
    }
    m_showing = false;
    RunQuery();
}

// Returns 1 for searching by items and 2 for searching by volumes when accepted, and 0 when
// closed. Find treats 0 as cancelling.
int TQueryArchiveDetailForm::ChooseScope(bool preselect) {
    TSelectOptionForm choice(
        QStringLiteral("操作选择"),
        {QStringLiteral("按") + m_title + QStringLiteral("查找"), QStringLiteral("按档案资料查找")}, this);
    choice.SetSelected(preselect ? 1 : 0);
    return TModalSeam::Exec(choice) == QDialog::Accepted ? choice.Selected() : 0;
}

void TQueryArchiveDetailForm::LoadSearchFields(bool items) {
    // When the scope is unchanged after the first show, the fields already loaded are kept. During
    // the first show, they are always loaded.
    if (m_searchingItems == items && m_opened && !m_showing) {
        return;
    }
    m_searchingItems = items;
    TFieldsDataArray fields = items ? m_itemFields : m_volumeFields;
    // The text of attached files, for users who may open them.
    if (Rights[CurrencyRight]) {
        fields.append(items ? TFileTextSearch::Field(TFileTextSearch::TOwner::Item, QStringLiteral("A"))
                            : TFileTextSearch::Field(TFileTextSearch::TOwner::Volume, QStringLiteral("B")));
    }
    m_find->SetDescriptors(fields);
}

bool TQueryArchiveDetailForm::Search() {
    if (!m_find->Execute()) {
        return false;
    }
    m_search = m_find->AllData() ? QString() : m_find->Condition();
    m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
    // A file-text term counts only when the search is not "all data" and a hits callback is
    // registered.
    if (const QString term = m_find->AllData() ? QString() : m_find->Form()->FileTextTerm();
        !term.isEmpty() && m_fileTextHits) {
        // After the list, which the search fills first.
        QTimer::singleShot(0, this,
                           [this, term, items = m_searchingItems] { m_fileTextHits(items, term, this); });
    }
    return true;
}

void TQueryArchiveDetailForm::Find() {
    const int scope = ChooseScope(false);
    if (scope == 0) {
        return;
    }
    LoadSearchFields(scope == 1);
    // A cancelled search keeps the condition in force and the label that
    // describes it.
    if (!Search()) {
        return;
    }
    // Clearing the order makes RunQuery ask for it again, because each new search may come with a
    // different order.
    m_order.clear();
    m_current = false;
    RunQuery();
}

// A null node gives an empty type id, treated like the root. No query runs until the first show
// has finished.
void TQueryArchiveDetailForm::NodeSelected(QTreeWidgetItem* node) {
    m_typeId = node ? TQDTreeView::KeyOf(node) : QString();
    if (!m_showing && m_opened) {
        RunQuery();
    }
}

void TQueryArchiveDetailForm::RunQuery() {
    TQDQuery* list = Query();
    const bool selected = m_tree->currentItem() != nullptr;
    // Skips the reopen when the list is open, still current and the type is unchanged. In that
    // case the order chooser is not shown either.
    if (list->Active() && m_current && m_typeId == m_lastTypeId) {
        return;
    }
    m_typeCondition = TItemQuery::TypeCondition(selected, m_typeId);
    // The order is asked for only while it is empty, preselecting DETAIL_ARCHIVE_ID. Later type
    // changes reuse the chosen order.
    if (m_order.isEmpty()) {
        m_order = TSelectOptionForm::ChooseOrder(m_sortChoices, QStringLiteral("DETAIL_ARCHIVE_ID"), this);
    }
    const TWaitCursor waiting;
    list->Close();
    list->SetSql(TItemQuery::Statement(m_search, m_typeCondition, m_order));
    TQueryActions::Open(*list, this);
    m_current = true;
    m_lastTypeId = m_typeId;
    m_grid->ApplyDescriptors(list->FieldsData);
    m_condition->setText(m_caption);
    DS()->StateChanged();
    // Footers are recomputed after the list opens, so the sums and counts match the new rows.
    RefreshFooters();
    UpdateButtons();
}

// Registering or replacing a viewer re-enables its button at once if the right allows it.
void TQueryArchiveDetailForm::SetViewer(TBottomButton button, TViewer viewer) {
    m_viewers[button] = std::move(viewer);
    UpdateButtons();
}

void TQueryArchiveDetailForm::SetCardViewers(TShowArchivesForm::TViewer files,
                                             TShowArchivesForm::TViewer pictures) {
    m_cardFiles = std::move(files);
    m_cardPictures = std::move(pictures);
}

void TQueryArchiveDetailForm::UpdateButtons() {
    m_bottom[VolumeButton]->setEnabled(true);
    // The files and pictures of items need the seventh right of this function.
    for (int index : {FilesButton, PicturesButton}) {
        // A button without a registered viewer stays disabled, so OpenBottom never calls an empty
        // viewer.
        m_bottom[index]->setEnabled(Rights[CurrencyRight] && m_viewers[index]);
    }
}

void TQueryArchiveDetailForm::OpenBottom(TBottomButton button) {
    TQDQuery* list = Query();
    // Disabled buttons, including a double-click while a viewer is running, return without a
    // message.
    if (!m_bottom[button]->isEnabled()) {
        return;
    }
    if (!list->Active() || list->IsEmpty()) {
        const QString refusals[] = {QStringLiteral("没有") + m_title + QStringLiteral(",不能显示档案资料"),
                                    QStringLiteral("没有") + m_title + QStringLiteral(",不能有") + m_title +
                                        QStringLiteral("电子文档"),
                                    QStringLiteral("没有") + m_title + QStringLiteral(",不能有") + m_title +
                                        QStringLiteral("图片资料")};
        Information(refusals[button], this);
        return;
    }
    if (button == VolumeButton) {
        ShowVolume();
        return;
    }
    // The button stays disabled while the viewer runs, and UpdateButtons then restores it from the
    // rights and the viewer.
    m_bottom[button]->setEnabled(false);
    m_viewers[button](list, this);
    UpdateButtons();
}

void TQueryArchiveDetailForm::ShowVolume() {
    TShowArchivesForm card(this);
    // The card receives the current row's volume key and type id, together with this function's
    // CurrencyRight.
    card.Prepare(Query()->Text(QStringLiteral("ARCHIVE_RECORD_ID")),
                 Query()->Text(QStringLiteral("ARCHIVE_TYPE_ID")), Rights[CurrencyRight]);
    card.SetViewers(m_cardFiles, m_cardPictures);
    TModalSeam::Exec(card);
}

void TQueryArchiveDetailForm::LookupSearchValue(QString& shown, QString& value, const QString& field) {
    ::LookupSearchValue(m_searchingItems ? m_itemFields : m_volumeFields, field, shown, value,
                        m_find->Form());
}

// Prints the found items with no type letter and no master list, under the export name.
void TQueryArchiveDetailForm::Print() {
    TSelectPrintTableForm::ShowFor(this, QStringLiteral("QueryArchiveDetail"), Query(), QString(), nullptr,
                                   ExportName());
}
