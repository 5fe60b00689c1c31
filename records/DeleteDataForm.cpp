/*
 * Provides the two dialogs of the old-data deletion function. TDeleteDataForm offers three options
 * and runs the chosen TDataDeletion call while a progress caption is shown; after a success,
 * Finish compacts the database and reports. For the condition option it opens TDeleteArchivesForm.
 * That dialog lists volumes by a search, which opens on its own at first show, asks for
 * confirmation and closes as accepted. The caller then reads chooser.Condition() and does the
 * deleting, so that dialog removes nothing itself. m_condition is kept equal to the condition of
 * the rows on show.
 */
#include "records/DeleteDataForm.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchivesTypeForm.h"
#include "catalogue/TypeTree.h"
#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/dataset/QDQuery.h"
#include "framework/FindFormDialog.h"
#include "framework/InputYearForm.h"
#include "framework/LookupValueForm.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDThread.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/UiHelpers.h"
#include "records/DataDeletion.h"
#include "records/VolumeCascade.h"
#include "records/VolumeRegisterRules.h"

namespace {

// The caption label's prefix; the search's display text is appended after it.
const QString kCaption = QStringLiteral("查找条件：");
// Appended to both confirmation questions in Delete.
const QString kBackupAdvice = QStringLiteral(
    "(包括档案电子文档资料、档案借阅资料,建议删除前先做个数据备份,"
    "在删除了不该删除的资料有用刚做的数据备份恢复)");

}  // namespace

TDeleteArchivesForm::TDeleteArchivesForm(QWidget* parent)
    : QDialog(parent)
    , m_list(new TQDQuery(this))
    , m_ds(new TQDDataSource(this))
    , m_grid(new TQDNDBGrid(this))
    , m_caption(new QLabel(this))
    , m_find(new QPushButton(QStringLiteral("查找[F10]"), this))
    , m_delete(new QPushButton(QStringLiteral("删除"), this))
    , m_close(new QPushButton(QStringLiteral("关闭[F12]"), this))
    , m_search(new TFindFormDialog(this)) {
    setObjectName(QStringLiteral("DeleteArchivesForm"));
    setWindowTitle(QStringLiteral("档案删除窗口"));
    resize(900, 560);
    TFieldDefinitions().SeedIfEmpty();
    TVolumeRegisterRules::Configure(*m_list, false, QDGlobal::CategoryNumbering);
    m_ds->SetDataSet(m_list);
    TFieldsDataArray searched = WithSourceTable(m_list->FieldsData, m_list->TableName());
    // The type is searched with its subtypes, chosen in the type tree.
    for (TFieldsData& field : searched) {
        // The type is searched with kind "BS", and LookupSearchValue supplies a subtree condition
        // for its value.
        if (field.FieldName == QLatin1String("ARCHIVE_TYPE_NAME"))
            field.SearchKind = QStringLiteral("BS");
    }
    m_search->SetDescriptors(searched);
    m_search->Form()->SetAllDataVisible(true);
    // The search form's value lookup is routed to this dialog, so the type field can get its own
    // chooser.
    m_search->Form()->PopupWindow = [this](QString& shown, QString& value, const QString& field) {
        LookupSearchValue(shown, value, field);
    };
    m_grid->setObjectName(QStringLiteral("QDDBGrid1"));
    // The column layout is kept per user under this form's name and saved in the destructor.
    m_grid->SetLayout(QStringLiteral("SYS_ARCHIVE_DBGRID_TABLE"), QStringLiteral("DeleteArchivesForm"),
                      QDGlobal::CurrentUserId, false);
    m_grid->SetDataSource(m_ds);
    m_caption->setObjectName(QStringLiteral("ConditionLabel"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setText(kCaption);
    m_find->setShortcut(QKeySequence(Qt::Key_F10));
    m_close->setShortcut(QKeySequence(Qt::Key_F12));
    // With auto-default off, Enter pressed in the grid does not trigger whichever button has
    // focus.
    for (QPushButton* button : {m_find, m_delete, m_close}) {
        button->setAutoDefault(false);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_find);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_caption);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    connect(m_find, &QPushButton::clicked, this, [this] { Find(); });
    connect(m_delete, &QPushButton::clicked, this, &TDeleteArchivesForm::Delete);
    // Closing rejects, so the caller sees no acceptance and deletes nothing.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

TDeleteArchivesForm::~TDeleteArchivesForm() {
    m_grid->SaveLayout();
}

QString TDeleteArchivesForm::ConditionText() const {
    return m_caption->text();
}

void TDeleteArchivesForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_opened) {
        m_opened = true;
        // The search opens once the window is up, so it sits in front of it.
        QMetaObject::invokeMethod(
            this, [this] { Find(true); }, Qt::QueuedConnection);
    }
}

// Other fields use the shared lookup over the list's fields. The type field opens the type chooser
// and turns the chosen type into a condition covering its whole subtree.
void TDeleteArchivesForm::LookupSearchValue(QString& shown, QString& value, const QString& field) {
    if (field != QLatin1String("ARCHIVE_TYPE_NAME")) {
        ::LookupSearchValue(m_list->FieldsData, field, shown, value, m_search->Form());
        return;
    }
    TSelectArchivesTypeForm chooser(m_search->Form());
    // A cancelled chooser leaves shown and value unchanged.
    if (TModalSeam::Exec(chooser) != QDialog::Accepted) {
        return;
    }
    shown = chooser.SelectedTypeName();
    value = TypeTree::SubtreeCondition(chooser.SelectedTypeId());
}

void TDeleteArchivesForm::Find(bool opening) {
    if (!m_search->Execute()) {
        // On opening a cancelled search lists nothing; asked again, everything.
        if (opening) {
            List(NoVolumeCondition, kCaption);
        } else {
            List({}, kCaption);
        }
        return;
    }
    // "All data" lists with an empty condition, which Delete then treats as deleting everything.
    if (m_search->AllData()) {
        List({}, kCaption + m_search->DisplayText());
    } else {
        List(m_search->Condition(), kCaption + m_search->DisplayText());
    }
}

void TDeleteArchivesForm::List(const QString& condition, const QString& caption) {
    // The order is asked for on the first listing only, with ARCHIVE_ID preselected. If the choice
    // comes back empty, the next listing asks again.
    if (m_order.isEmpty()) {
        m_order = TSelectOptionForm::ChooseOrder(TVolumeRegisterRules::SortCandidates(),
                                                 QStringLiteral("ARCHIVE_ID"), this);
    }
    const TWaitCursor waiting;
    m_list->Close();
    // Lists from the type tree's root, so volumes of every type are candidates.
    m_list->SetSql(VolumeListStatement(TypeTree::RootKey, true, condition, m_order));
    if (!TQueryActions::Open(*m_list, this)) {
        // After a failed open, nothing is shown, so the condition is reset to match the empty
        // view.
        m_condition = NoVolumeCondition;
        m_caption->setText(kCaption);
        return;
    }
    // The condition is stored only once its rows are actually listed, so the accepted condition is
    // the one the user saw.
    m_condition = condition;
    m_caption->setText(caption);
    m_grid->ApplyDescriptors(m_list->FieldsData);
    m_ds->StateChanged();
}

void TDeleteArchivesForm::Delete() {
    if (!m_list->Active() || m_list->IsEmpty()) {
        Information(QStringLiteral("没有要被删除的档案记录"), this);
        return;
    }
    // An empty condition means every volume, hence the question about deleting everything.
    const QString question = m_condition.isEmpty() ? QStringLiteral("是否要删除全部档案资料") + kBackupAdvice
                                                   : QStringLiteral("是否要删除这些档案资料") + kBackupAdvice;
    if (Question(question, this)) {
        // The list is closed before accepting; the deletion itself runs in the caller using the
        // condition.
        m_list->Close();
        accept();
    }
}

TDeleteDataForm::TDeleteDataForm(QWidget* parent)
    : QDialog(parent)
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("DeleteDataForm"));
    setWindowTitle(QStringLiteral("数据删除选择窗口"));
    auto* group = new QGroupBox(QStringLiteral("删除选项"), this);
    auto* options = new QVBoxLayout(group);
    const QString captions[] = {QStringLiteral("删除指定年份的档案借阅纪录和档案归还纪录"),
                                QStringLiteral("删除指定条件的档案纪录"), QStringLiteral("删除全部档案资料")};
    // The indexes 0 to 2 match the branches in Confirm.
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(captions[i], group);
        options->addWidget(m_options[i]);
    }
    // Deleting needs the function's editing right, not only looking at it.
    group->setEnabled(TRightsStore::RightsOf(ProgramNames::GroupSystem, ProgramNames::OldDataDeletion,
                                             QDGlobal::CurrentUserId)[AddRight]);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TDeleteDataForm::Confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TDeleteDataForm::Confirm() {
    if (m_options[0]->isChecked()) {
        DeleteLendings();
    } else if (m_options[1]->isChecked()) {
        DeleteVolumes();
    } else if (m_options[2]->isChecked()) {
        DeleteAll();
    } else {
        Information(QStringLiteral("必须选择删除选项"), this);
    }
}

void TDeleteDataForm::DeleteLendings() {
    TInputYearForm yearForm(this);
    // The year entered last in this dialog is offered again.
    yearForm.YearEdit()->setText(m_year);
    if (TModalSeam::Exec(yearForm) != QDialog::Accepted) {
        return;
    }
    m_year = yearForm.Year();
    bool number = false;
    // Only plain digits parse: "2000" gives 2000, while "2000年" fails and brings up the message.
    const int year = m_year.toInt(&number);
    if (!number) {
        Information(QStringLiteral("错误的年份,正确的年份如2000年是:\"2000\""), this);
        return;
    }
    Information(QStringLiteral("如果借出的档案未归还，该档案借阅纪录就不能删除"), this);
    // The caption is shown only around the deletion call, which runs synchronously here.
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在删除数据....."));
    progress.Start();
    const TDataDeletion::TResult done = TDataDeletion::DeleteReturnedLendings(year);
    progress.Stop();
    if (!done.ok) {
        Error(done.message, this);
        return;
    }
    Finish();
}

void TDeleteDataForm::DeleteVolumes() {
    TDeleteArchivesForm chooser(this);
    // The chooser is accepted only through its Delete confirmation.
    if (TModalSeam::Exec(chooser) != QDialog::Accepted) {
        return;
    }
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在删除数据....."));
    progress.Start();
    // An empty condition deletes every volume together with everything that hangs on it.
    const TDataDeletion::TResult done = TDataDeletion::DeleteVolumes(chooser.Condition());
    progress.Stop();
    if (!done.ok) {
        Error(done.message, this);
        return;
    }
    Finish();
}

void TDeleteDataForm::DeleteAll() {
    if (!Question(QStringLiteral("删除全部档案资料(包括档案电子文档资料、档案借阅资料)"), this)) {
        return;
    }
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在删除数据....."));
    progress.Start();
    const TDataDeletion::TResult done = TDataDeletion::DeleteAll();
    progress.Stop();
    if (!done.ok) {
        Error(done.message, this);
        return;
    }
    Finish();
}

// Runs after each successful deletion: it packs, then reports success.
void TDeleteDataForm::Finish() {
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在删除数据....."));
    progress.Start();
    QString error;
    // The pack's error text is not shown; only the fact that packing failed is reported.
    const bool packed = TDataDeletion::Pack(&error);
    progress.Stop();
    if (packed) {
        Information(QStringLiteral("数据成功删除"), this);
    } else {
        // The deletion itself is kept; only the compacting did not happen.
        Information(QStringLiteral("数据成功删除") + QStringLiteral("\n") +
                        QStringLiteral("但是数据库整理过程发生错误"),
                    this);
    }
}
