/*
 * Lists the items of the volume current in a volume list and lets the user open the item editor,
 * import a spreadsheet, delete one or all items, open attachments, change the item fields and step
 * between volumes. Prepare hands in the volume list and configures the item query; the first show
 * builds the list, and each volume step, accepted import or field change rebuilds it through
 * BuildList, which sets the volume's rules, title, order and rows again. Buttons follow the list
 * query's state and the rights handed to the form.
 */
#include "records/SelectArchivesDetailForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "catalogue/FieldDefinitions.h"
#include "catalogue/SetArchiveFieldForm.h"
#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDThread.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "records/EditArchivesDetailForm.h"
#include "records/ItemCascade.h"
#include "records/ItemRules.h"
#include "records/SelectArchivesDetailExcelIntoForm.h"
#include "records/VolumeSteps.h"
#include "reports/ui/SelectPrintTableForm.h"

namespace {

// After this many deletions the list is read afresh, so a long batch never
// walks a list that grew stale underneath it.
constexpr int kReopenEvery = 51;

}  // namespace

TSelectArchivesDetailForm::TSelectArchivesDetailForm(QWidget* parent)
    : TQDAppPopForm(parent), m_title(new QLabel(Panel3())) {
    setObjectName(QStringLiteral("SelectArchivesDetailForm"));
    setWindowTitle(QDGlobal::DetailTitle + QStringLiteral("显示窗口"));
    setFixedSize(820, 520);
    // Entry happens in the item editor; this list only chooses.
    for (const char* name : {"button_find", "button_save", "button_cancel", "button_ok"}) {
        Button(QLatin1String(name))->setVisible(false);
    }
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    auto* top = new QVBoxLayout(Panel3());
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_title);

    auto* bottom = new QHBoxLayout;
    QPushButton* import = AddBottomButton("button_import", QStringLiteral("导入Excel"));
    QPushButton* batch = AddBottomButton("button_batchdelete", QStringLiteral("批量删除"));
    QPushButton* files = AddBottomButton("button_files", QStringLiteral("电子文档"));
    QPushButton* pictures = AddBottomButton("button_pictures", QStringLiteral("图片资料"));
    QPushButton* settings = AddBottomButton("button_settings", QStringLiteral("设置"));
    QPushButton* first = AddBottomButton("button_first", QStringLiteral("首条"));
    QPushButton* prior = AddBottomButton("button_prior", QStringLiteral("前条"));
    QPushButton* next = AddBottomButton("button_next", QStringLiteral("下条"));
    QPushButton* last = AddBottomButton("button_last", QStringLiteral("末条"));
    for (QPushButton* button : {import, batch, files, pictures, settings, first, prior, next, last}) {
        bottom->addWidget(button);
    }
    bottom->addStretch();
    static_cast<QBoxLayout*>(layout())->addLayout(bottom);
    // The attachments' buttons wait for their windows to be handed in.
    for (QPushButton* later : {files, pictures}) {
        later->setEnabled(false);
    }
    connect(import, &QPushButton::clicked, this, &TSelectArchivesDetailForm::ImportSheet);
    connect(files, &QPushButton::clicked, this, [this] {
        OpenAttachment(m_files, QStringLiteral("没有") + QDGlobal::DetailTitle + QStringLiteral(",不能有") +
                                    QDGlobal::DetailTitle + QStringLiteral("电子文档"));
    });
    connect(pictures, &QPushButton::clicked, this, [this] {
        OpenAttachment(m_pictures, QStringLiteral("没有") + QDGlobal::DetailTitle +
                                       QStringLiteral(",不能有") + QDGlobal::DetailTitle +
                                       QStringLiteral("图片资料"));
    });
    // Shown to administrators here and narrowed again on each show by the add right.
    settings->setVisible(QDGlobal::CurrentUserIsAdministrator);
    connect(batch, &QPushButton::clicked, this, &TSelectArchivesDetailForm::BatchDelete);
    connect(settings, &QPushButton::clicked, this, &TSelectArchivesDetailForm::Settings);
    connect(first, &QPushButton::clicked, this, &TSelectArchivesDetailForm::FirstVolume);
    connect(prior, &QPushButton::clicked, this, &TSelectArchivesDetailForm::PriorVolume);
    connect(next, &QPushButton::clicked, this, &TSelectArchivesDetailForm::NextVolume);
    connect(last, &QPushButton::clicked, this, &TSelectArchivesDetailForm::LastVolume);

    TFieldDefinitions(true).SeedIfEmpty();
    // Read once per window; the same setting drives the rules, the editor and the import.
    m_autoNumbering = IsParameterOn(QStringLiteral("档案明细编号"));
    DBGrid()->SetLayout(QStringLiteral("SYS_ARCHIVE_DETAIL_TABLE"),
                        QStringLiteral("SelectArchivesDetailForm"), QDGlobal::CurrentUserId, false);
    // A double click opens the editor without starting an add or an edit; the int round trip
    // matches OpenEditor's signature.
    connect(DBGrid(), &QAbstractItemView::doubleClicked, this,
            [this] { OpenEditor(static_cast<int>(TEditArchivesDetailForm::TStart::None)); });
    connect(Query(), &TQDQuery::StateChanged, this, &TSelectArchivesDetailForm::UpdateButtons);
}

QPushButton* TSelectArchivesDetailForm::AddBottomButton(const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// Must come before the window is shown: the first show builds the list from the volume list's
// current row, and Configure takes the volume id as it is now.
void TSelectArchivesDetailForm::Prepare(TQDQuery* volumes) {
    m_volumes = volumes;
    TItemRules::Configure(*Query(), VolumeId(), m_autoNumbering);
}

// Empty when no volume list was handed in or it is closed; otherwise the current volume's record
// id, which keys its items.
QString TSelectArchivesDetailForm::VolumeId() const {
    return m_volumes && m_volumes->Active() ? m_volumes->Text(QStringLiteral("ARCHIVE_RECORD_ID"))
                                            : QString();
}

// BuildList runs on the first show only, so later shows keep the list and chosen order and just
// refresh the buttons.
void TSelectArchivesDetailForm::showEvent(QShowEvent* event) {
    TQDAppPopForm::showEvent(event);
    // Opened to look only, nothing here may be changed, the definitions neither.
    findChild<QPushButton*>(QStringLiteral("button_settings"))
        ->setVisible(QDGlobal::CurrentUserIsAdministrator && Rights[AddRight]);
    if (!m_shown) {
        m_shown = true;
        BuildList();
    }
    UpdateButtons();
}

// Each callback receives the list query, whether changes are allowed and the parent; an empty one
// keeps its button disabled.
void TSelectArchivesDetailForm::SetAttachments(TAttachments files, TAttachments pictures) {
    m_files = std::move(files);
    m_pictures = std::move(pictures);
    UpdateButtons();
}

// Does nothing without a callback or the currency right; a closed or empty list gets the refusal
// message instead.
void TSelectArchivesDetailForm::OpenAttachment(const TAttachments& open, const QString& refusal) {
    if (!open || !Rights[CurrencyRight]) {
        return;
    }
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(refusal, this);
        return;
    }
    // The register's add right decides whether they can be changed.
    open(Query(), Rights[AddRight], this);
}

// Runs on every state change of the list query and on each show, so import and batch delete are
// off while a row is being edited.
void TSelectArchivesDetailForm::UpdateButtons() {
    // The batch delete goes with the add right, as the add button does.
    const bool canAdd = Rights[AddRight] && !Query()->IsEditing();
    findChild<QPushButton*>(QStringLiteral("button_batchdelete"))->setEnabled(canAdd);
    findChild<QPushButton*>(QStringLiteral("button_import"))->setEnabled(canAdd);
    // Files and pictures are taken out only with the 资料 right, which this
    // register has from the volume register that opened it.
    findChild<QPushButton*>(QStringLiteral("button_files"))->setEnabled(m_files && Rights[CurrencyRight]);
    findChild<QPushButton*>(QStringLiteral("button_pictures"))
        ->setEnabled(m_pictures && Rights[CurrencyRight]);
}

// The import uses the volume current at the click, and the list is rebuilt only when the import
// window is accepted.
void TSelectArchivesDetailForm::ImportSheet() {
    const QString volume = VolumeId();
    if (volume.isEmpty()) {
        Information(QStringLiteral("没有档案记录不能有档案的") + QDGlobal::DetailTitle, this);
        return;
    }
    TSelectArchivesDetailExcelIntoForm import(this);
    import.PrepareItems(volume, m_autoNumbering);
    if (TModalSeam::Exec(import) == QDialog::Accepted)
        BuildList();
}

// Rules are set again for a new row each time, since a volume step may have changed the volume;
// the sort order is asked once and kept until the field settings clear it. The query is closed
// before its statement changes, then the grid takes the new field descriptors and the footers are
// recomputed.
void TSelectArchivesDetailForm::BuildList() {
    const QString volume = VolumeId();
    Query()->SetRules(TItemRules::Rules(volume, m_autoNumbering, true));
    m_title->setText(m_volumes && m_volumes->Active()
                         ? TItemRules::TitleLine(m_volumes->Text(QStringLiteral("ARCHIVE_ID")),
                                                 m_volumes->Text(QStringLiteral("ARCHIVE_NAME")))
                         : QString());
    if (m_order.isEmpty()) {
        m_order = TSelectOptionForm::ChooseOrder(TItemRules::SortCandidates(),
                                                 QStringLiteral("DETAIL_ARCHIVE_ID"), this, 2);
    }
    const TWaitCursor waiting;
    Query()->Close();
    Query()->SetSql(TItemRules::ListStatement(volume, m_order));
    TQueryActions::Open(*Query(), this);
    DBGrid()->ApplyDescriptors(Query()->FieldsData);
    DS()->StateChanged();
    RefreshFooters();
}

// The editor works modally on this list query itself with this window's rights, so footers are
// refreshed once it closes.
void TSelectArchivesDetailForm::OpenEditor(int start) {
    TEditArchivesDetailForm editor(this);
    editor.HandRights(Rights);
    editor.Prepare(Query(), VolumeId(), m_autoNumbering, static_cast<TEditArchivesDetailForm::TStart>(start));
    TModalSeam::Exec(editor);
    RefreshFooters();
}

// Adding needs a current volume, since every new item is keyed to one.
void TSelectArchivesDetailForm::Add() {
    if (VolumeId().isEmpty()) {
        Information(QStringLiteral("没有档案记录不能有档案的") + QDGlobal::DetailTitle, this);
        return;
    }
    OpenEditor(static_cast<int>(TEditArchivesDetailForm::TStart::Add));
}

void TSelectArchivesDetailForm::EditRow() {
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(QStringLiteral("没有") + QDGlobal::DetailTitle, this);
        return;
    }
    OpenEditor(static_cast<int>(TEditArchivesDetailForm::TStart::Edit));
}

void TSelectArchivesDetailForm::DeleteRow() {
    DeleteListedItem(*Query(), this);
    RefreshFooters();
}

// After confirmation, deletes the list's first row again and again behind a progress caption until
// the list is empty or a deletion fails. Every 51st deletion the query is closed, reopened and
// counted in m_reopenings: 120 items give reopenings after 51 and 102, two in all. A failure ends
// the loop at once and shows the error message.
void TSelectArchivesDetailForm::BatchDelete() {
    if (!Question(QStringLiteral(
                      "该档案的明细删除时，档案明细的电子文件也同时被删除，是否开始删除该档案的全部档案明细"),
                  this)) {
        return;
    }
    TQDQuery* list = Query();
    m_reopenings = 0;
    int deleted = 0;
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在删除数据，请稍候....."));
    progress.Start();
    bool failed = false;
    list->First();
    while (list->Active() && !list->IsEmpty()) {
        if (!DeleteListedItem(*list, this, false)) {
            failed = true;
            break;
        }
        if (++deleted % kReopenEvery == 0) {
            list->Close();
            TQueryActions::Open(*list, this);
            ++m_reopenings;
        }
        // Deletion always takes the top row, so the cursor goes back to it, reopened or not,
        // before the list is checked for emptiness again.
        list->First();
    }
    progress.Stop();
    RefreshFooters();
    Information(failed ? QStringLiteral("数据删除过程发生错误") : QStringLiteral("数据删除完成"), this);
}

// Administrators only; when the field window reports a change, the sort order is cleared so
// BuildList asks for it again, and the list is rebuilt.
void TSelectArchivesDetailForm::Settings() {
    if (!QDGlobal::CurrentUserIsAdministrator) {
        Information(QStringLiteral("只有系统管理员才能设置"), this);
        return;
    }
    TSetArchiveDetailFieldForm fields(this);
    TModalSeam::Exec(fields);
    setWindowTitle(QDGlobal::DetailTitle + QStringLiteral("显示窗口"));
    if (fields.Changed()) {
        // Every user's stored widths hide columns they never saw: start afresh.
        DBGrid()->Layout().ResetForAllUsers();
        m_order.clear();
        BuildList();
    }
}

// The list and title are rebuilt only when StepVolume returns true, that is when the volume list
// moved.
void TSelectArchivesDetailForm::FirstVolume() {
    if (StepVolume(m_volumes, TVolumeStep::First, this)) {
        BuildList();
    }
}

void TSelectArchivesDetailForm::PriorVolume() {
    if (StepVolume(m_volumes, TVolumeStep::Prior, this)) {
        BuildList();
    }
}

void TSelectArchivesDetailForm::NextVolume() {
    if (StepVolume(m_volumes, TVolumeStep::Next, this)) {
        BuildList();
    }
}

void TSelectArchivesDetailForm::LastVolume() {
    if (StepVolume(m_volumes, TVolumeStep::Last, this)) {
        BuildList();
    }
}

// Printing goes through the shared table print window with the item list, the volume list behind
// it and the item title.
void TSelectArchivesDetailForm::Print() {
    TSelectPrintTableForm::ShowFor(this, QStringLiteral("SelectArchivesDetailForm"), Query(),
                                   QStringLiteral("D"), m_volumes.data(), QDGlobal::DetailTitle);
}
