/*
 * Lists the lendings of every volume joined with their volumes, narrowed by the selected type node
 * and a search condition, sorted in an order chosen by the user, with each row coloured by its
 * return state. The first show does the setup once: it builds the search fields, selects the first
 * tree node, asks for a search unless a preset was given, asks for an order, then runs the query.
 * RunQuery reopens the list only when it is closed, when m_current has been cleared, or when the
 * type id has changed. Find and ShowPreset clear m_current so that a new condition takes effect.
 * The bottom buttons open either the volume card or a browse-only item list, each as a modal
 * window.
 */
#include "lending/QueryArchiveLendForm.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/FieldDefinitions.h"
#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/dataset/DisplayNames.h"
#include "data/engine/DM.h"
#include "framework/FindFormDialog.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "lending/LendRules.h"
#include "query/ItemQuery.h"
#include "query/ShowArchivesForm.h"
#include "records/DefinedColumns.h"
#include "records/SelectArchivesDetailForm.h"
#include "reports/ui/SelectPrintTableForm.h"

namespace {

// The label text used when the list is meant to stay empty, either because no types exist or
// because the first search was cancelled.
const QString kNoRowsCaption = QStringLiteral("查找条件：不显示资料");

// "状态选择窗口": returned or still out.
class TSelectStatusForm : public QDialog {
public:
    // The combo is filled with Returned first and Out second, and PickStatus compares the chosen
    // text against Returned, so the combo's texts must stay equal to those constants.
    explicit TSelectStatusForm(QWidget* parent) : QDialog(parent), m_status(new QComboBox(this)) {
        setWindowTitle(QStringLiteral("状态选择窗口"));
        m_status->addItems({TLendRules::Returned, TLendRules::Out});
        auto* layout = new QFormLayout(this);
        layout->addRow(QStringLiteral("状态"), m_status);
        auto* buttons = new QDialogButtonBox(this);
        // The F3 and F12 in the captions are the shortcuts that keyPressEvent handles.
        QPushButton* ok = buttons->addButton(QStringLiteral("确定[F3]"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("关闭[F12]"), QDialogButtonBox::RejectRole);
        ok->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addRow(buttons);
    }
    QComboBox* Status() const { return m_status; }

protected:
    // F3 accepts and F12 rejects even when focus is on the combo, and every other key goes to
    // QDialog's own handling, so Enter and Esc still work.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_F3) {
            accept();
        } else if (event->key() == Qt::Key_F12) {
            reject();
        } else {
            QDialog::keyPressEvent(event);
        }
    }

private:
    QComboBox* m_status;
};

}  // namespace

TQueryArchiveLendForm::TQueryArchiveLendForm(QWidget* parent) : TTypeListForm(parent) {
    setObjectName(QStringLiteral("QueryArchiveLendForm"));
    setWindowTitle(QStringLiteral("档案借阅记录查询管理窗口"));
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = ProgramNames::LendingQuery;
    resize(1000, 600);
    // Printing goes through the chooser; "导出Excel" writes the rows to a workbook.
    MakeSearchScreen();

    m_tree->setObjectName(QStringLiteral("QDTreeView1"));
    m_condition->setObjectName(QStringLiteral("QD3DLabel1"));
    m_condition->setAlignment(Qt::AlignCenter);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->SetLayout(QStringLiteral("SYS_QUERY_ARCHIVE_LEND_TABLE"), QStringLiteral("QueryArchiveLendForm"),
                      QDGlobal::CurrentUserId, false);
    m_grid->SetDataSource(DS());
    // Colours each row from its own RETURN_DATE and RETURN_LIMIT_DATE texts, measured against the
    // working date rather than the system clock. For example, a row with no return date and a
    // limit date equal to the working date is coloured as overdue. The row equal to RecNo is
    // treated as selected.
    m_grid->OnApplyCellAttr = [this](int row, const QString&, QColor& background, QColor& text) {
        TQDQuery* list = Query();
        const TLendRules::TState state = TLendRules::StateOf(
            list->RowText(row, list->FieldIndex(QStringLiteral("RETURN_DATE"))),
            list->RowText(row, list->FieldIndex(QStringLiteral("RETURN_LIMIT_DATE"))), TDM::WorkingDate());
        TLendRules::Colours(state, row == list->RecNo(), background, text);
    };
    const QStringList captions = {QStringLiteral("档案资料"), QDGlobal::DetailTitle};
    // The index of a caption is cast straight to TBottomButton, so 0 is VolumeButton and 1 is
    // ItemsButton, and the captions must stay in the same order as the enum.
    LayOutTreeAndList(captions, [this](int index) { OpenBottom(static_cast<TBottomButton>(index)); });

    Query()->SetTableName(QStringLiteral("QD_ARCHIVE_LEND_TABLE"), false);
    m_find->Form()->Caption = QStringLiteral("档案借阅");
    m_find->Form()->SetAllDataVisible(true);
    // The search dialog calls this for a field's value picker, and PickStatus answers only for the
    // STATUS field.
    m_find->Form()->PopupWindow = [this](QString& shown, QString& value, const QString& field) {
        PickStatus(shown, value, field);
    };
    WatchTree();
    // A double-click goes through the same empty-list check as the volume button.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { OpenBottom(VolumeButton); });
}

TQueryArchiveLendForm::~TQueryArchiveLendForm() = default;

// This only takes effect if it is called before the first show, because showEvent reads
// m_hasPreset just once and then skips the search dialog. The order chooser is still shown.
void TQueryArchiveLendForm::SetPreset(const QString& condition, const QString& caption) {
    m_search = condition;
    m_caption = caption;
    m_hasPreset = true;
}

// Clearing m_current forces RunQuery to reopen the list even when the type node is unchanged.
// Before the window has opened, the preset simply waits for showEvent.
void TQueryArchiveLendForm::ShowPreset(const QString& condition, const QString& caption) {
    SetPreset(condition, caption);
    if (m_opened) {
        m_current = false;
        RunQuery();
    }
}

// The base show runs first. The m_opened guard makes everything below run only on the first show.
void TQueryArchiveLendForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    if (m_opened) {
        return;
    }
    m_opened = true;
    // m_showing holds off RunQuery in NodeSelected while the tree node, the search and the order
    // are being set, so the list is opened once, at the end.
    m_showing = true;
    FillWorkingArea();
    TFieldDefinitions().SeedIfEmpty();
    Query()->FieldsData = TLendRules::QueryColumns();
    // The search fields are the lending query's columns, tagged with the table behind each alias:
    // A for the lending table and B for the volume master table.
    m_find->SetDescriptors(WithSourceTable(
        WithSourceTable(Query()->FieldsData, QStringLiteral("QD_ARCHIVE_LEND_TABLE"), QStringLiteral("A")),
        QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("B")));
    // Selecting the first top-level node gives RunQuery a current item. With no current item,
    // TypeCondition returns its no-node condition instead of covering the whole tree.
    if (m_tree->topLevelItemCount() > 0) {
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
    if (!m_hasPreset) {
        const bool types = TArchiveTypeForm::AnyTypes();
        // When no types exist, the search dialog is never shown. Either case leaves a condition
        // that no lending meets.
        if (!types || !m_find->Execute()) {
            m_search = TLendRules::NoLendingCondition;
            m_caption = kNoRowsCaption;
        } else {
            // Choosing all data leaves the search condition empty, so only the type condition
            // narrows the list.
            m_search = m_find->AllData() ? QString() : m_find->Condition();
            m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
        }
    }
    // The order is asked for in both branches, including when a preset was given.
    ChooseOrder();
    m_showing = false;
    RunQuery();
}

// Options are 1-based, and 1 is preselected. QueryOrder turns anything outside 1 to 4 into no
// order.
void TQueryArchiveLendForm::ChooseOrder() {
    TSelectOptionForm chooser(QStringLiteral("排序选择窗口"), TLendRules::QueryOrderCaptions(), this);
    chooser.SetSelected(1);
    // Closing the chooser runs the list in no particular order.
    m_order = TModalSeam::Exec(chooser) == QDialog::Accepted ? TLendRules::QueryOrder(chooser.Selected())
                                                             : QString();
}

// A cancelled search returns at once and keeps the condition, caption and order in force. A
// completed search asks for the order again and forces a rerun.
void TQueryArchiveLendForm::Find() {
    if (!m_find->Execute()) {
        return;
    }
    m_search = m_find->AllData() ? QString() : m_find->Condition();
    m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
    ChooseOrder();
    m_current = false;
    RunQuery();
}

// A null node gives an empty type id, which TypeCondition treats like the root. No query runs
// until the first show has finished.
void TQueryArchiveLendForm::NodeSelected(QTreeWidgetItem* node) {
    m_typeId = node ? TQDTreeView::KeyOf(node) : QString();
    if (!m_showing && m_opened) {
        RunQuery();
    }
}

// Opens the list only when needed. A changed search with m_current still true and the same type id
// does not reopen the list, which is why callers clear m_current first.
void TQueryArchiveLendForm::RunQuery() {
    TQDQuery* list = Query();
    if (list->Active() && m_current && m_typeId == m_lastTypeId) {
        return;
    }
    const TWaitCursor waiting;
    list->Close();
    list->SetSql(TLendRules::QueryStatement(
        m_search, TItemQuery::TypeCondition(m_tree->currentItem() != nullptr, m_typeId), m_order));
    TQueryActions::Open(*list, this);
    m_current = true;
    m_lastTypeId = m_typeId;
    // The grid's columns are applied after opening, from the field descriptors the list carries.
    m_grid->ApplyDescriptors(list->FieldsData);
    m_condition->setText(m_caption);
    DS()->StateChanged();
}

void TQueryArchiveLendForm::OpenBottom(TBottomButton button) {
    TQDQuery* list = Query();
    if (!list->Active() || list->IsEmpty()) {
        // The message depends on which button was pressed, and an empty or closed list opens
        // nothing.
        Information(button == VolumeButton ? QStringLiteral("没有档案借阅记录,不能显示档案资料")
                                           : QStringLiteral("没有档案资料,不能有档案明细记录"),
                    this);
        return;
    }
    // The button stays disabled while its modal window is open and is enabled again once that
    // window closes.
    m_bottom[button]->setEnabled(false);
    if (button == VolumeButton) {
        TShowArchivesForm card(this);
        // The card receives the current row's volume key and type id, together with this
        // function's CurrencyRight.
        card.Prepare(list->Text(QStringLiteral("ARCHIVE_RECORD_ID")),
                     list->Text(QStringLiteral("ARCHIVE_TYPE_ID")), Rights[CurrencyRight]);
        card.SetViewers(m_cardFiles, m_cardPictures);
        TModalSeam::Exec(card);
    } else {
        TSelectArchivesDetailForm items(this);
        // Looking only: no adding, editing, deleting, printing or choosing.
        items.HandRights(TQDRightsBlock::BrowseOnly(Rights));
        items.Prepare(list);
        TModalSeam::Exec(items);
    }
    m_bottom[button]->setEnabled(true);
}

// The viewers are stored and handed to each card as it opens, so they must be set before a card is
// shown to take effect.
void TQueryArchiveLendForm::SetCardViewers(TShowArchivesForm::TViewer files,
                                           TShowArchivesForm::TViewer pictures) {
    m_cardFiles = std::move(files);
    m_cardPictures = std::move(pictures);
}

// Only the STATUS field is handled. Closing the dialog leaves shown and value unchanged. Otherwise
// the chosen text is displayed, and value becomes the status condition: the returned condition
// when Returned was chosen, the still-out condition otherwise.
void TQueryArchiveLendForm::PickStatus(QString& shown, QString& value, const QString& field) {
    if (field != QLatin1String("STATUS")) {
        return;
    }
    TSelectStatusForm status(m_find->Form());
    if (TModalSeam::Exec(status) != QDialog::Accepted) {
        return;
    }
    shown = status.Status()->currentText();
    value = TLendRules::StatusCondition(shown == TLendRules::Returned);
}

// Prints the found lendings with no type letter and no master list, under the export name.
void TQueryArchiveLendForm::Print() {
    TSelectPrintTableForm::ShowFor(this, QStringLiteral("QueryArchiveLendForm"), Query(), QString(), nullptr,
                                   ExportName());
}
