/*
 * Runs the volume register. A type tree narrows a list of volumes, which is filtered by a search
 * condition and sorted by an order, and buttons under the list open the item, file, picture and
 * lending windows of the current volume. The first show runs the search dialog, unless SetPreset
 * already supplied a search, and builds the list. Tree selections, searches and header clicks
 * rebuild it through BuildList, which keeps the previous statement when opening fails. Entry
 * happens in a modal volume editor, while batch move and delete act on every listed row under a
 * progress display. UpdateButtons follows the query's edit state and which bottom windows are
 * open.
 */
#include "records/ArchiveForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchivesTypeForm.h"
#include "catalogue/SetArchiveFieldForm.h"
#include "catalogue/SetArchivesDatePromptForm.h"
#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "data/dataset/SearchCondition.h"
#include "data/filetext/FileTextSearch.h"
#include "framework/FindFormDialog.h"
#include "framework/LookupValueForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDThread.h"
#include "framework/QDTreeView.h"
#include "framework/QueryActions.h"
#include "framework/RecordPanel.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "records/EditArchivesForm.h"
#include "records/SelectArchivesDetailForm.h"
#include "records/VolumeCascade.h"
#include "records/VolumeMove.h"
#include "records/VolumeRegisterRules.h"
#include "reports/ui/SelectPrintTableForm.h"

namespace {
// Used as the search condition when nothing is to be listed: there are no types, or the first
// search was cancelled. ShowFileTextHits compares against it to skip file hits.
const QString kNoList = QStringLiteral("ARCHIVE_RECORD_ID = 'ARCHIVE_RECORD_ID'");
const QString kNoListCaption = QStringLiteral("查找条件：不显示资料");
const QString kNoVolume = QStringLiteral("没有档案记录");

}  // namespace

TArchiveForm::TArchiveForm(QWidget* parent) : TTypeListForm(parent) {
    setObjectName(QStringLiteral("ArchiveForm"));
    setWindowTitle(QStringLiteral("档案资料录入编辑窗口"));
    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("档案资料录入编辑管理");
    resize(1000, 600);
    // Entry happens in the volume editor.
    for (const char* name : {"button_save", "button_cancel", "button_check"})
        ToolButton(QLatin1String(name))->setVisible(false);
    QAction* batch = AddButton("button_batch", QStringLiteral("批处理F8"), Qt::Key_F8, true, true);
    QAction* move = AddButton("button_move", QStringLiteral("移动F9"), Qt::Key_F9, true, true);
    QAction* settings = AddButton("button_settings", QStringLiteral("设 置"), Qt::Key_unknown,
                                  QDGlobal::CurrentUserIsAdministrator, true);
    connect(batch, &QAction::triggered, this, &TArchiveForm::Batch);
    connect(move, &QAction::triggered, this, &TArchiveForm::Move);
    connect(settings, &QAction::triggered, this, &TArchiveForm::Settings);
    // The volume's changes; a version is restored in the volume editor's
    // way, so only by who may edit.
    QAction* history = AddButton("button_history", QStringLiteral("历史记录"), Qt::Key_unknown, true, true);
    connect(history, &QAction::triggered, this, [this] { Panel()->History(Rights[AddRight]); });

    TFieldDefinitions().SeedIfEmpty();
    // The numbering parameter is read once here. FieldsChanged reconfigures the register rules
    // with the same value after the fields change.
    m_autoNumbering = IsParameterOn(QStringLiteral("档案编号"));
    TVolumeRegisterRules::Configure(*Query(), m_autoNumbering, QDGlobal::CategoryNumbering);
    // Set now so the search form has fields. showEvent sets them again once rights are known,
    // because SearchFields adds the file-text field only with the 资料 right.
    m_find->SetDescriptors(SearchFields());
    m_find->Form()->SetAllDataVisible(true);
    // Value pick-lists in the search form go through the volume fields' lookup.
    m_find->Form()->PopupWindow = [this](QString& shown, QString& value, const QString& field) {
        LookupSearchValue(shown, value, field);
    };

    m_grid->setObjectName(QStringLiteral("QDDBGrid1"));
    m_grid->SetLayout(QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE"), QStringLiteral("ArchiveForm"),
                      QDGlobal::CurrentUserId, false);
    m_grid->SetDataSource(DS());
    m_condition->setObjectName(QStringLiteral("ConditionLabel"));
    m_condition->setAlignment(Qt::AlignCenter);
    // A button is on only once its window has been handed in (SetOpener).
    LayOutTreeAndList(
        {QDGlobal::DetailTitle, QStringLiteral("档案电子文档"), QStringLiteral("档案图片资料"),
         QStringLiteral("档案借阅记录")},
        [this](int index) { OpenBottom(static_cast<TBottomButton>(index)); }, true);

    WatchTree();
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (TreeReady())
            OpenEditor(static_cast<int>(TEditArchivesForm::TStart::None));
    });
    connect(Query(), &TQDQuery::StateChanged, this, &TArchiveForm::UpdateButtons);
    // The items of the current volume, in their own modal register.
    SetOpener(ItemsButton, [this](const QString&) -> QWidget* {
        TSelectArchivesDetailForm items(this);
        items.Prepare(Query());
        items.SetAttachments(m_itemFiles, m_itemPictures);
        TModalSeam::Exec(items);
        // The item title may have been renamed in the item settings.
        m_bottom[ItemsButton]->setText(QDGlobal::DetailTitle);
        RefreshFooters();
        return nullptr;
    });
    m_grid->horizontalHeader()->setSectionsClickable(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TArchiveForm::OrderByColumn);
}

// The order is compared with the ascending clause for the clicked field. First click on a field:
// m_order differs, so the order is ascending. Second click: m_order equals the ascending clause,
// so the order becomes descending. Third click: the descending clause differs, so the order is
// ascending again. The caption uses the field's display label, matched case-insensitively; when
// several descriptors match, the last non-empty label wins.
void TArchiveForm::OrderByColumn(int column) {
    TQDQuery* list = Query();
    if (!list->Active() || list->IsEditing() || column < 0 || column >= list->FieldCount()) {
        return;
    }
    // Clicking the same header again reverses the order.
    const QString field = list->Field(column).name;
    const QString ascending = OrderClause(field);
    const bool descending = m_order == ascending;
    m_order = OrderClause(field, descending);
    QString label = field;
    for (const TFieldsData& data : list->FieldsData) {
        if (data.FieldName.compare(field, Qt::CaseInsensitive) == 0 && !data.DisplayLabel.isEmpty())
            label = data.DisplayLabel;
    }
    m_orderCaption = QStringLiteral("排序：") + label +
                     (descending ? QStringLiteral("（从大到小）") : QStringLiteral("（从小到大）"));
    // m_order is non-empty now, so ChooseOrder does not prompt.
    BuildList(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicator(column,
                                                 descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

TArchiveForm::~TArchiveForm() = default;

// Created on first use and parented to the form. The editor, batch move and single move all share
// this one instance.
TSelectArchivesTypeForm* TArchiveForm::TypeChooser() {
    if (!m_chooser)
        m_chooser = new TSelectArchivesTypeForm(this);
    return m_chooser;
}

// Makes the first show skip the search dialog, so it has effect only when called before the form
// is first shown.
void TArchiveForm::SetPreset(const QString& condition, const QString& caption) {
    m_search = condition;
    m_caption = caption;
    m_hasPreset = true;
}

// Only the first show searches and builds the list; later shows just run the base handler.
void TArchiveForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    if (m_opened) {
        return;
    }
    m_opened = true;
    FillWorkingArea();
    // The window's rights are known now.
    m_find->SetDescriptors(SearchFields());
    if (!m_hasPreset) {
        // With no types, or with a cancelled dialog, the list shows nothing. With "all data" the
        // condition is empty. Otherwise the dialog's condition is used. The caption always carries
        // the dialog's display text unless nothing is listed.
        const bool noTypes = !TArchiveTypeForm::AnyTypes();
        if (noTypes || !m_find->Execute()) {
            m_search = kNoList;
            m_caption = kNoListCaption;
        } else if (m_find->AllData()) {
            m_search.clear();
            m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
        } else {
            m_search = m_find->Condition();
            m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
        }
    }
    BuildList(true);
    UpdateButtons();
    ShowFileTextHits();
}

void TArchiveForm::NodeSelected(QTreeWidgetItem* node) {
    // A null node falls back to the root key. The type name stays empty for the root and for no
    // node.
    m_typeId = node ? TQDTreeView::KeyOf(node) : RootKey();
    m_typeName = node && node != m_tree->Root() ? TQDTreeView::TextOf(node) : QString();
    // Not rebuilt before the first show, nor while a row is being edited.
    if (m_opened && !Query()->IsEditing())
        BuildList();
}

// Prompts only when no order is set. Find clears m_order, so the next build prompts again,
// offering ARCHIVE_ID by default.
void TArchiveForm::ChooseOrder() {
    if (m_order.isEmpty()) {
        m_order = TSelectOptionForm::ChooseOrder(TVolumeRegisterRules::SortCandidates(),
                                                 QStringLiteral("ARCHIVE_ID"), this);
    }
}

void TArchiveForm::BuildList(bool force) {
    TQDQuery* list = Query();
    // An unforced call is skipped when this type is already listed and the query is still open.
    if (!force && m_listed && list->Active() && m_typeId == m_lastListed) {
        return;
    }
    ChooseOrder();
    const TWaitCursor waiting;
    // Whether a tree node is current goes into the statement along with the type key.
    const bool selected = m_tree->currentItem() != nullptr;
    const QString previous = list->Sql();
    const bool wasOpen = list->Active();
    list->Close();
    list->SetSql(VolumeListStatement(m_typeId, selected, m_search, m_order));
    // On failure the old statement is put back, and the query is reopened only if it was open
    // before. The caption, grid columns and footers then stay unchanged.
    if (!TQueryActions::Open(*list, this)) {
        // The list stays as it was.
        list->SetSql(previous);
        if (wasOpen)
            list->Open();
        return;
    }
    m_lastListed = m_typeId;
    m_listed = true;
    // The order caption is appended only after a header click has set one.
    m_condition->setText(m_orderCaption.isEmpty() ? m_caption
                                                  : m_caption + QStringLiteral("    ") + m_orderCaption);
    m_grid->ApplyDescriptors(list->FieldsData);
    DS()->StateChanged();
    RefreshFooters();
}

// Shows a message and refuses when there are no archive types or no tree node is current.
bool TArchiveForm::TreeReady() {
    if (!TArchiveTypeForm::AnyTypes()) {
        Information(TArchiveTypeForm::NoTypesMessage(), this);
        return false;
    }
    if (!m_tree->currentItem()) {
        Information(TArchiveTypeForm::NoNodeMessage(), this);
        return false;
    }
    return true;
}

// The start action travels as an int and is cast back to the editor's enum. Footers are refreshed
// once the modal editor closes.
void TArchiveForm::OpenEditor(int start) {
    TEditArchivesForm editor(this);
    editor.Prepare(Query(), m_typeId, m_typeName, m_autoNumbering,
                   static_cast<TEditArchivesForm::TStart>(start), TypeChooser());
    TModalSeam::Exec(editor);
    RefreshFooters();
}

void TArchiveForm::Add() {
    if (TreeReady())
        OpenEditor(static_cast<int>(TEditArchivesForm::TStart::Add));
}

void TArchiveForm::EditRow() {
    if (!TreeReady()) {
        return;
    }
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(QStringLiteral("没有档案资料"), this);
        return;
    }
    OpenEditor(static_cast<int>(TEditArchivesForm::TStart::Edit));
}

void TArchiveForm::DeleteRow() {
    DeleteListedVolume(*Query(), this);
    RefreshFooters();
}

void TArchiveForm::Find() {
    if (!m_find->Execute()) {
        return;
    }
    // The search is cleared together with the last listed type, the order and its caption, so the
    // rebuild is forced and prompts for an order again.
    m_search = m_find->AllData() ? QString() : m_find->Condition();
    m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
    m_lastListed.clear();
    m_order.clear();
    m_orderCaption.clear();
    BuildList(true);
    ShowFileTextHits();
}

// File hits are shown only when there is a non-empty file-text term, a handler has been handed in,
// and a real search is active: not "all data" and not the empty-list condition.
void TArchiveForm::ShowFileTextHits() {
    const QString term = m_find->AllData() ? QString() : m_find->Form()->FileTextTerm();
    if (!term.isEmpty() && m_fileTextHits && !m_search.isEmpty() && m_search != kNoList) {
        // After the list, which shows the volumes themselves first.
        QTimer::singleShot(0, this, [this, term] { m_fileTextHits(term, this); });
    }
}

// Starts on the first option and returns 0 when cancelled. Batch and Settings treat 1 and 2 as the
// first and second operation.
int TArchiveForm::ChooseOperation(const QStringList& operations) {
    TSelectOptionForm choice(QStringLiteral("操作选择"), operations, this);
    choice.SetSelected(1);
    return TModalSeam::Exec(choice) == QDialog::Accepted ? choice.Selected() : 0;
}

void TArchiveForm::Batch() {
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(kNoVolume, this);
        return;
    }
    const int chosen = ChooseOperation({QStringLiteral("批量移动"), QStringLiteral("批量删除")});
    if (chosen == 1) {
        BatchMove();
    } else if (chosen == 2) {
        BatchDelete();
    }
}

// Takes the id of every row in the list, in row order, not just the current one.
QStringList TArchiveForm::ListedIds() {
    TQDQuery* list = Query();
    QStringList ids;
    const int key = list->FieldIndex(QStringLiteral("ARCHIVE_RECORD_ID"));
    for (int row = 0; row < list->RecordCount(); ++row)
        ids.append(list->RowValue(row, key).toString());
    return ids;
}

bool TArchiveForm::BatchMove() {
    TSelectArchivesTypeForm* chooser = TypeChooser();
    // Nothing moves unless the chooser is accepted with a type selected.
    if (TModalSeam::Exec(*chooser) != QDialog::Accepted || chooser->SelectedTypeId().isEmpty()) {
        return false;
    }
    const QStringList ids = ListedIds();
    TQDThread progress(this);
    progress.SetCaption(QStringLiteral("正在移动....."));
    progress.SetProgressBars(true);
    progress.Start();
    progress.SetMaximum(ids.size());
    // The callback only advances the progress bar and always returns true.
    const bool moved = MoveVolumes(ids, chooser->SelectedTypeId(), QDGlobal::CurrentUserName,
                                   QDGlobal::StartDateText, [&](int done) {
                                       progress.SetPosition(done);
                                       return true;
                                   });
    progress.Stop();
    if (!moved)
        Error(QStringLiteral("档案移动过程发生错误"), this);
    // The list is rebuilt after both success and failure, so it shows what the database now holds.
    BuildList(true);
    return moved;
}

bool TArchiveForm::BatchDelete() {
    if (!Question(QStringLiteral("档案删除时，档案的电子文件和借阅记录也同时被删除，是否开始删除"), this)) {
        return false;
    }
    const QStringList ids = ListedIds();
    TQDThread progress(this);
    progress.SetCaption(QStringLiteral("正在删除....."));
    progress.SetProgressBars(true);
    progress.Start();
    progress.SetMaximum(ids.size());
    bool done = true;
    for (int i = 0; i < ids.size(); ++i) {
        // Each volume goes whole with its cascade; a failure stops the batch
        // and keeps that volume and everything after it.
        TVolumeCascade cascade(ids.at(i), QDGlobal::DetailTitle, QDGlobal::ProgramFolder);
        if (!cascade.Run() || !cascade.DeleteVolume() || !cascade.Commit()) {
            Error(cascade.Message().isEmpty() ? QStringLiteral("该档案记录删除过程发生错误")
                                              : cascade.Message(),
                  this);
            done = false;
            break;
        }
        // The position counts volumes fully deleted: 3 after the third one commits.
        progress.SetPosition(i + 1);
    }
    progress.Stop();
    BuildList(true);
    return done;
}

void TArchiveForm::Move() {
    MoveVolume(*Query(), *TypeChooser(), this);
}

QString TArchiveForm::NoVolumeMessage() {
    return kNoVolume;
}

// Moves only the current row. It puts the list in edit, writes the new type id and name, and
// saves. A failed save cancels the edit, so the row is not left being edited.
bool TArchiveForm::MoveVolume(TQDQuery& list, TSelectArchivesTypeForm& chooser, QWidget* owner) {
    if (!list.Active() || list.IsEmpty()) {
        Information(kNoVolume, owner);
        return false;
    }
    if (TModalSeam::Exec(chooser) != QDialog::Accepted || chooser.SelectedTypeId().isEmpty()) {
        return false;
    }
    if (!TQueryActions::Edit(list, owner)) {
        return false;
    }
    list.SetValue(QStringLiteral("ARCHIVE_TYPE_ID"), chooser.SelectedTypeId());
    list.SetValue(QStringLiteral("ARCHIVE_TYPE_NAME"), chooser.SelectedTypeName());
    if (!TQueryActions::Save(list, owner)) {
        list.Cancel();
        return false;
    }
    return true;
}

// The reminder settings open for any user. Field settings need an administrator and a current tree
// node, and the fields are rebuilt only when the dialog reports a change.
void TArchiveForm::Settings() {
    const int chosen = ChooseOperation({QStringLiteral("设置档案字段"), QStringLiteral("设置档案提醒字段")});
    if (chosen == 2) {
        TSetArchivesDatePromptForm::Run(this);
        return;
    }
    if (chosen != 1) {
        return;
    }
    if (!QDGlobal::CurrentUserIsAdministrator) {
        Information(QStringLiteral("只有系统管理员才能设置"), this);
        return;
    }
    if (!m_tree->currentItem()) {
        Information(TArchiveTypeForm::NoNodeMessage(), this);
        return;
    }
    TSetArchiveFieldForm fields(false, this);
    TModalSeam::Exec(fields);
    if (fields.Changed())
        FieldsChanged();
}

TFieldsDataArray TArchiveForm::SearchFields() const {
    TFieldsDataArray fields = WithSourceTable(Query()->FieldsData, Query()->TableName());
    // The file-text search field for volumes is offered only with the 资料 right.
    if (Rights[CurrencyRight]) {
        fields.append(TFileTextSearch::Field(TFileTextSearch::TOwner::Volume, QString()));
    }
    return fields;
}

// Re-applies the register rules and the search fields to the changed definitions before the forced
// rebuild.
void TArchiveForm::FieldsChanged() {
    TVolumeRegisterRules::Configure(*Query(), m_autoNumbering, QDGlobal::CategoryNumbering);
    m_find->SetDescriptors(SearchFields());
    // Every user's stored widths hide columns they never saw: start afresh.
    m_grid->Layout().ResetForAllUsers();
    BuildList(true);
}

void TArchiveForm::LookupSearchValue(QString& shown, QString& value, const QString& field) {
    ::LookupSearchValue(Query()->FieldsData, field, shown, value, m_find->Form());
}

void TArchiveForm::SetItemAttachments(TSelectArchivesDetailForm::TAttachments files,
                                      TSelectArchivesDetailForm::TAttachments pictures) {
    m_itemFiles = std::move(files);
    m_itemPictures = std::move(pictures);
}

void TArchiveForm::SetOpener(TBottomButton button, TOpener open) {
    // Handing in an opener can turn its button on at once.
    m_openers[button] = std::move(open);
    UpdateButtons();
}

void TArchiveForm::OpenBottom(TBottomButton button) {
    // Ignored when there is no opener for the button or its window is still open.
    if (!m_openers[button] || m_windows[button]) {
        return;
    }
    TQDQuery* list = Query();
    if (!list->Active() || list->IsEmpty()) {
        const QString refusals[] = {QStringLiteral("没有档案记录不能有档案的") + QDGlobal::DetailTitle,
                                    QStringLiteral("没有档案资料,不能有档案电子文档"),
                                    QStringLiteral("没有档案资料,不能有档案图片资料"),
                                    QStringLiteral("没有档案资料,不能有档案借阅记录")};
        // The refusals are indexed by button, in the order items, files, pictures, lendings,
        // matching the labels laid out in the constructor.
        Information(refusals[button], this);
        return;
    }
    // Files, pictures and lendings quietly do nothing without the 资料 right.
    if (button != ItemsButton && !Rights[CurrencyRight]) {
        return;
    }
    // A modal window returns only once closed: the button is off meanwhile too.
    m_opening = button;
    m_bottom[button]->setEnabled(false);
    QWidget* window = m_openers[button](list->Text(QStringLiteral("ARCHIVE_RECORD_ID")));
    m_opening = -1;
    if (!window) {
        UpdateButtons();
        return;
    }
    // A returned window is tracked until it is destroyed, which clears the slot and re-enables the
    // button.
    m_windows[button] = window;
    m_bottom[button]->setEnabled(false);
    connect(window, &QObject::destroyed, this, [this, button] {
        m_windows[button] = nullptr;
        UpdateButtons();
    });
}

void TArchiveForm::UpdateButtons() {
    // As the list's data source switches "增加F5" (it may do so after us).
    const bool canAdd = !Query()->IsEditing() && DS()->RightAdd;
    ToolButton(QStringLiteral("button_batch"))->setEnabled(canAdd);
    ToolButton(QStringLiteral("button_move"))->setEnabled(canAdd);
    // While editing, the bottom buttons keep their current state.
    if (Query()->IsEditing()) {
        return;
    }
    // Files, pictures and lendings need the 资料 right besides: it is the
    // right the rights page grants for taking out and viewing files.
    for (int index = ItemsButton; index <= LendingsButton; ++index) {
        const bool right = index == ItemsButton || Rights[CurrencyRight];
        m_bottom[index]->setEnabled(m_openers[index] && !m_windows[index] && right);
    }
    // Keeps the button of an opener still running off, whatever the loop above decided.
    if (m_opening >= 0) {
        m_bottom[m_opening]->setEnabled(false);
    }
}

void TArchiveForm::Print() {
    // Offers the print chooser over the listed volumes.
    TSelectPrintTableForm::ShowFor(this, QStringLiteral("ArchiveForm"), Query(), QStringLiteral("M"), nullptr,
                                   QStringLiteral("档案资料"));
}
