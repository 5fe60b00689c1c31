/*
 * Runs the intake window: a type tree beside a grid of the staged volumes of the chosen type, with
 * importing, correcting, filing into the register, batch filing or deleting, moving and printing.
 * The constructor configures the list query through TIntakeFiling::ConfigureList and wires up the
 * tree, the grid and the buttons. The first show builds the list once, after an optional search.
 * Each change of type, search or staged rows rebuilds the list through BuildList, which restores
 * the previous statement when the new one fails to open. Filing uses a new TIntakeFiling each
 * time, prepared before use, for the current row in FileCurrent or for every listed key in
 * BatchFile.
 */
#include "records/IntoArchiveForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchivesTypeForm.h"
#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/engine/TextIndex.h"
#include "framework/FindFormDialog.h"
#include "framework/LookupValueForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDThread.h"
#include "framework/QDTreeView.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "records/ArchiveForm.h"
#include "records/EditIntoArchivesForm.h"
#include "records/IntakeFiling.h"
#include "records/SelectExcelIntoForm.h"
#include "records/VolumeRegisterRules.h"
#include "reports/DefaultTemplates.h"
#include "reports/ui/SelectPrintTableForm.h"

namespace {
// The staging table's name, given to the search form as the source table of the list's fields.
const QString kStaging = QStringLiteral("QD_TARCHIVE_MASTER_TABLE");

}  // namespace

TIntoArchiveForm::TIntoArchiveForm(QWidget* parent) : TTypeListForm(parent) {
    setObjectName(QStringLiteral("IntoArchiveForm"));
    m_caption = QStringLiteral("查找条件：");
    setWindowTitle(QStringLiteral("EXCEL资料导入管理窗口"));
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = ProgramNames::Import;
    resize(1000, 600);
    // Staged rows are corrected in the intake editor and leave by filing;
    // the print button is not shown, but F11 prints.
    for (const char* name : {"button_save", "button_cancel", "button_print"})
        ToolButton(QLatin1String(name))->setVisible(false);
    // A hidden action is never enabled, and its key is off with it: the
    // window's own key prints while the button would be enabled.
    auto* printKey = new QShortcut(QKeySequence(Qt::Key_F11), this);
    // Bound to this window and its children, so F11 pressed in another window does not print this
    // list.
    printKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(printKey, &QShortcut::activated, this, [this] {
        // Same condition as the print button's: not while a row is being edited, and with the
        // print right whenever rights are looked up.
        if (!Query()->IsEditing() && (!LookUpRights() || Rights[PrintRight]))
            Print();
    });
    ToolButton(QStringLiteral("button_add"))->setText(QStringLiteral("导入F5"));
    // Filing goes with the right to import, not with the verify right.
    QAction* verify = AddButton("button_verify", QStringLiteral("审核"), Qt::Key_unknown, true, true);
    QAction* batch = AddButton("button_batch", QStringLiteral("批处理"), Qt::Key_unknown, true, true);
    QAction* move = AddButton("button_move", QStringLiteral("移动"), Qt::Key_unknown, true, true);
    // Closing stays the last of the window's own buttons.
    QAction* close = ToolButton(QStringLiteral("button_close"));
    ToolBar()->removeAction(close);
    ToolBar()->addAction(close);
    connect(verify, &QAction::triggered, this, &TIntoArchiveForm::Check);
    connect(batch, &QAction::triggered, this, &TIntoArchiveForm::Batch);
    connect(move, &QAction::triggered, this, &TIntoArchiveForm::Move);

    TFieldDefinitions().SeedIfEmpty();
    // Read only once, here; the list configuration, the editor and every filing take this value,
    // so a changed setting shows only in a window opened later.
    m_autoNumbering = IsParameterOn(QStringLiteral("档案编号"));
    TQDQuery* list = Query();
    TIntakeFiling::ConfigureList(*list, m_autoNumbering, QDGlobal::CategoryNumbering);
    // The search form offers the list's columns, marked as coming from the staging table.
    m_find->SetDescriptors(WithSourceTable(list->FieldsData, kStaging));
    m_find->Form()->Caption = QStringLiteral("临时档案");
    m_find->Form()->SetAllDataVisible(true);
    // Value lookups in the search form use the field descriptors of the list as it currently is.
    m_find->Form()->PopupWindow = [this](QString& shown, QString& value, const QString& field) {
        ::LookupSearchValue(Query()->FieldsData, field, shown, value, m_find->Form());
    };

    m_grid->setObjectName(QStringLiteral("QDDBGrid1"));
    m_grid->SetLayout(QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE"), QStringLiteral("IntoArchiveForm"),
                      QDGlobal::CurrentUserId, false);
    m_grid->SetDataSource(DS());
    m_condition->setObjectName(QStringLiteral("ConditionLabel"));
    m_condition->setAlignment(Qt::AlignCenter);
    auto* footer =
        new QLabel(QStringLiteral("审核后的临时档案数据库中档案将移动到正式的档案数据库中"), Panel1());
    footer->setObjectName(QStringLiteral("FooterLabel"));
    footer->setAlignment(Qt::AlignCenter);
    auto* right = new QVBoxLayout;
    right->addWidget(m_condition);
    right->addWidget(m_grid, 1);
    right->addWidget(footer);
    // The tree and the grid column share the panel at a ratio of one to four.
    auto* layout = new QHBoxLayout(Panel1());
    layout->addWidget(m_tree, 1);
    layout->addLayout(right, 4);

    WatchTree();
    // Opens the intake editor without starting an edit or an add; the totals are refreshed
    // afterwards because the editor may have changed staged rows.
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] {
        if (!TreeReady())
            return;
        TEditIntoArchivesForm editor(this);
        editor.PrepareIntake(this, m_typeId, m_typeName, m_autoNumbering, TEditArchivesForm::TStart::None);
        TModalSeam::Exec(editor);
        RefreshFooters();
    });
    // The batch, verify and move buttons follow the list's editing state.
    connect(Query(), &TQDQuery::StateChanged, this, &TIntoArchiveForm::UpdateButtons);
}

TIntoArchiveForm::~TIntoArchiveForm() = default;

TSelectArchivesTypeForm* TIntoArchiveForm::TypeChooser() {
    // Created on first use and parented to the window; the QPointer clears itself if the chooser
    // is destroyed, so it is then created again.
    if (!m_chooser)
        m_chooser = new TSelectArchivesTypeForm(this);
    return m_chooser;
}

void TIntoArchiveForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    // Only the first show fills the working area, runs the search and builds the list; later shows
    // keep everything as it is.
    if (m_opened) {
        return;
    }
    m_opened = true;
    FillWorkingArea();
    // As in the register, the search comes first; it applies once a type is chosen.
    if (TArchiveTypeForm::AnyTypes() && m_find->Execute()) {
        // "All data" means no search condition at all.
        m_search = m_find->AllData() ? QString() : m_find->Condition();
        m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
    }
    // Forced, so the list opens even when the type key already matches the last listed one.
    BuildList(true);
    UpdateButtons();
}

void TIntoArchiveForm::NodeSelected(QTreeWidgetItem* node) {
    // No node falls back to the root key; the root node keeps its key but gets an empty name.
    m_typeId = node ? TQDTreeView::KeyOf(node) : RootKey();
    m_typeName = node && node != m_tree->Root() ? TQDTreeView::TextOf(node) : QString();
    // While a row is being edited, the type changes but the list is left alone until the next
    // build.
    if (m_opened && !Query()->IsEditing())
        BuildList();
}

void TIntoArchiveForm::BuildList(bool force) {
    TQDQuery* list = Query();
    // Skipped when the same type is already listed and open; imports, searches and filings pass
    // force because the rows themselves have changed.
    if (!force && m_listed && list->Active() && m_typeId == m_lastListed) {
        return;
    }
    const bool typeSelected = m_tree->currentItem() && m_tree->currentItem() != m_tree->Root();
    // Staged rows are looked at by type; the order is asked for only when
    // there is a choice.
    if (m_order.isEmpty() && typeSelected) {
        // The order is asked for once and kept until Find clears it; an empty answer leaves it
        // empty, so the question comes again on the next build.
        m_order = TSelectOptionForm::ChooseOrder(TVolumeRegisterRules::SortCandidates(),
                                                 QStringLiteral("ARCHIVE_ID"), this, 2);
    }
    const TWaitCursor waiting;
    const QString previous = list->Sql();
    const bool wasOpen = list->Active();
    // Closed before the statement changes; if the new one fails, the old statement is put back and
    // reopened only if it had been open, so the grid shows what it showed before.
    list->Close();
    list->SetSql(TIntakeFiling::ListStatement(m_typeId, typeSelected, m_search, m_order));
    if (!TQueryActions::Open(*list, this)) {
        list->SetSql(previous);
        if (wasOpen)
            list->Open();
        return;
    }
    // Recorded only after a successful open, so after a failure the next unforced call tries
    // again.
    m_lastListed = m_typeId;
    m_listed = true;
    m_condition->setText(m_caption);
    m_grid->ApplyDescriptors(list->FieldsData);
    DS()->StateChanged();
    RefreshFooters();
}

// Refuses when no type is visible at all, or when no node or only the root is current; each case
// tells the user why.
bool TIntoArchiveForm::TreeReady() {
    if (!TArchiveTypeForm::AnyTypes()) {
        Information(QStringLiteral("1 您没有看任何类别档案的权限,请与系统管理员联系给您授权!") +
                        QLatin1Char('\n') + QStringLiteral("2 ") + TArchiveTypeForm::NoTypesMessage(),
                    this);
        return false;
    }
    if (!m_tree->currentItem() || m_tree->currentItem() == m_tree->Root()) {
        Information(TArchiveTypeForm::NoNodeMessage(), this);
        return false;
    }
    return true;
}

void TIntoArchiveForm::Add() {
    if (!TreeReady()) {
        return;
    }
    TSelectExcelIntoForm import(this);
    import.Prepare(m_typeId, m_typeName, TypeChooser());
    if (TModalSeam::Exec(import) != QDialog::Accepted) {
        return;
    }
    // After an accepted import, the search is dropped so that every newly staged row is shown.
    m_search.clear();
    m_caption = QStringLiteral("查找条件：");
    BuildList(true);
}

void TIntoArchiveForm::EditRow() {
    if (!TreeReady()) {
        return;
    }
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(QStringLiteral("没有档案资料"), this);
        return;
    }
    TEditIntoArchivesForm editor(this);
    editor.PrepareIntake(this, m_typeId, m_typeName, m_autoNumbering, TEditArchivesForm::TStart::Edit);
    TModalSeam::Exec(editor);
    RefreshFooters();
}

void TIntoArchiveForm::DeleteRow() {
    // The base form does the deletion; this override only refreshes the totals.
    TQDDForm::DeleteRow();
    RefreshFooters();
}

void TIntoArchiveForm::Find() {
    if (!m_find->Execute()) {
        return;
    }
    m_search = m_find->AllData() ? QString() : m_find->Condition();
    m_caption = QStringLiteral("查找条件：") + m_find->DisplayText();
    // Cleared so that the next build asks for the order again.
    m_order.clear();
    BuildList(true);
}

void TIntoArchiveForm::Check() {
    // The base check runs first, then the current row is filed with this window as the owner of
    // the messages.
    TQDDForm::Check();
    FileCurrent(this);
}

bool TIntoArchiveForm::FileCurrent(QWidget* owner) {
    TQDQuery* list = Query();
    // A row in the middle of an edit is not filed, and nothing is shown.
    if (!list->Active() || list->IsEmpty() || list->IsEditing()) {
        return false;
    }
    // A new filing for a single row; a refusal from Prepare is shown against the list and nothing
    // is read.
    TIntakeFiling filing(m_typeId, m_autoNumbering, QDGlobal::CategoryNumbering);
    if (const TQueryResult ready = filing.Prepare(false); !ready) {
        Present(*list, ready, owner);
        return false;
    }
    // The key and position are taken before filing, because a filed row leaves the list.
    const QString key = list->Text(QStringLiteral("ARCHIVE_RECORD_ID"));
    const int row = list->RecNo();
    // What the save refuses or asks is shown by Settle; a row that could
    // not even be read is told here.
    bool settled = false;
    // The callback records that the save reached Settle, which runs it against the filing's target
    // query and shows any refusal or question itself.
    const TQueryResult filed = filing.FileOne(key, [&](const std::function<TQueryResult()>& save) {
        settled = true;
        return Settle(filing.Into(), save, owner);
    });
    if (!filed) {
        // Declined means the user answered no to a question, so nothing more is said.
        if (filed.Outcome == TQueryOutcome::Declined) {
            return false;
        }
        // The reason first, then the general words, unless they were the reason and already shown.
        const QString failed = TIntakeFiling::FailedMessage();
        // If Settle ran and failed with the general text, nothing more is shown; otherwise the
        // general text follows. If Settle never ran, a specific reason is presented first. So a
        // read failure with reason M shows M and then the general text.
        if (!settled && !filed.Message.isEmpty() && filed.Message != failed)
            Present(*list, filed, owner);
        if (!(settled && filed.Message == failed))
            Error(failed, owner);
        return false;
    }
    // Rebuilt so the filed row disappears; the position is clamped to RecordCount() - 1, so with
    // 10 rows, filing at position 9 leaves 9 rows and moves to min(9, 8) = 8.
    BuildList(true);
    if (!list->IsEmpty())
        list->MoveTo(std::min(row, list->RecordCount() - 1));
    return true;
}

void TIntoArchiveForm::Batch() {
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(TArchiveForm::NoVolumeMessage(), this);
        return;
    }
    TSelectOptionForm choice(QStringLiteral("操作选择"),
                             {QStringLiteral("批量导入审核"), QStringLiteral("批量删除")}, this);
    // Choices are numbered from 1: 1 files, 2 deletes, and any other answer does nothing; filing
    // is preselected.
    choice.SetSelected(1);
    if (TModalSeam::Exec(choice) != QDialog::Accepted) {
        return;
    }
    if (choice.Selected() == 1) {
        BatchFile();
    } else if (choice.Selected() == 2) {
        BatchDelete();
    }
}

void TIntoArchiveForm::BatchFile() {
    // Prepared for a batch, which may be refused for the same reasons as a single row.
    TIntakeFiling filing(m_typeId, m_autoNumbering, QDGlobal::CategoryNumbering);
    if (const TQueryResult ready = filing.Prepare(true); !ready) {
        Present(*Query(), ready, this);
        return;
    }
    // Keys are read with the list's current statement, so the batch covers exactly the type,
    // search and order on screen, in that order.
    const TRead<QStringList> listed = TIntakeFiling::ListedKeys(Query()->Sql());
    if (!listed) {
        ShowReadFailure(listed.Failure(), this);
        return;
    }
    const QStringList& keys = *listed;
    TQDThread progress(this);
    progress.SetCaption(QStringLiteral("正在审核....."));
    progress.SetProgressBars(true);
    progress.ShowStop = true;
    progress.Start();
    progress.SetMaximum(static_cast<int>(keys.size()));
    // Before each row the bar moves to the count done; once Stop is pressed, returning false ends
    // the batch before the next row.
    const TFilingReport report = filing.FileAll(keys, [&](int done, int) {
        progress.SetPosition(done);
        return !progress.StopRequested();
    });
    // The search index takes in the filed rows before the window is free.
    TTextIndex::FoldAll();
    progress.Stop();
    // Rebuilt after the progress window closes, so only the rows still staged are shown.
    BuildList(true);
    // A refused commit is always shown; when nothing was filed the summary is skipped, otherwise
    // the summary follows.
    if (!report.Result) {
        Error(report.Result.Message, this);
        if (report.Filed == 0) {
            return;
        }
    }
    if (report.Reasons.isEmpty()) {
        Information(QStringLiteral("数据导入审核完成"), this);
    } else {
        // Each distinct reason a row stayed staged appears once, on its own line.
        Information(QStringLiteral("数据导入审核完成,没导入的资料是下面的原因造成的") +
                        QStringLiteral("\n\r") + report.Reasons.join(QStringLiteral("\n\r")),
                    this);
    }
}

void TIntoArchiveForm::BatchDelete() {
    // No question is asked here; the list is rebuilt before the outcome is told, whether or not
    // the delete worked.
    const TQueryResult deleted = TIntakeFiling::DeleteListed(Query()->Sql());
    BuildList(true);
    if (!deleted) {
        Error(deleted.Message, this);
        return;
    }
    Information(QStringLiteral("数据删除完成"), this);
}

void TIntoArchiveForm::Print() {
    // Printing needs a type node, not the root.
    if (!m_tree->currentItem() || m_tree->currentItem() == m_tree->Root()) {
        Information(QStringLiteral("必须选择一个档案类别节点"), this);
        return;
    }
    TSelectPrintTableForm::ShowFor(this, TDefaultTemplates::IntakeKey, Query(), QStringLiteral("M"), nullptr,
                                   QStringLiteral("档案资料"), TDefaultTemplates::IntakeTable);
}

void TIntoArchiveForm::Move() {
    // Uses the register's move on the staged list, with the shared type chooser.
    TArchiveForm::MoveVolume(*Query(), *TypeChooser(), this);
}

void TIntoArchiveForm::UpdateButtons() {
    // All three buttons depend on the add right and on the list not being edited.
    const bool canAdd = !Query()->IsEditing() && DS()->RightAdd;
    ToolButton(QStringLiteral("button_batch"))->setEnabled(canAdd);
    ToolButton(QStringLiteral("button_verify"))->setEnabled(canAdd);
    ToolButton(QStringLiteral("button_move"))->setEnabled(canAdd);
}
