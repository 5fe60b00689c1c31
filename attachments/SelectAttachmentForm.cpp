/*
 * A modal list of one owner's attachments, opened by OpenAttachments with the owner dataset.
 * Prepare stores the owner and configures the list query. The first show builds the heading and
 * opens the list, and the First, Prior, Next and Last buttons step the owner dataset and rebuild
 * both. Add and EditRow open a TEditAttachmentForm on this same query, so its edits land in this
 * list. When the form is not editable, adding, editing and deleting are disabled and the editor
 * gets browse-only rights.
 */
#include "attachments/SelectAttachmentForm.h"

#include <memory>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "attachments/AttachmentActions.h"
#include "attachments/AttachmentRules.h"
#include "attachments/EditAttachmentForm.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/dataset/DisplayNames.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "records/VolumeSteps.h"

TSelectAttachmentForm::TSelectAttachmentForm(TAttachmentKind::TId kind, QWidget* parent)
    : TQDAppPopForm(parent), m_kind(TAttachmentKind::Of(kind)), m_heading(new QLabel(Panel3())) {
    setObjectName(m_kind.picture ? QStringLiteral("SelectArchivePictureForm")
                                 : QStringLiteral("SelectArchivesFileForm"));
    setWindowTitle(m_kind.Caption());
    setFixedSize(830, 500);
    for (const char* name : {"button_find", "button_save", "button_cancel", "button_ok"}) {
        Button(QLatin1String(name))->setVisible(false);
    }
    KeepPrintOff();
    m_heading->setObjectName(QStringLiteral("TitleLabel"));
    m_heading->setAlignment(Qt::AlignCenter);
    auto* top = new QVBoxLayout(Panel3());
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_heading);
    auto* buttons = new QHBoxLayout;
    // Each entry becomes a push button wired to its member handler.
    const struct {
        const char* name;
        QString caption;
        void (TSelectAttachmentForm::*handler)();
    } rows[] = {
        {"button_view", m_kind.picture ? QStringLiteral("浏览图片") : QStringLiteral("浏览电子文档"),
         &TSelectAttachmentForm::ViewOrExport},
        {"button_First", QStringLiteral("首条"), &TSelectAttachmentForm::FirstOwner},
        {"button_Prior", QStringLiteral("前条"), &TSelectAttachmentForm::PriorOwner},
        {"button_next", QStringLiteral("下条"), &TSelectAttachmentForm::NextOwner},
        {"button_Last", QStringLiteral("末条"), &TSelectAttachmentForm::LastOwner},
    };
    for (const auto& row : rows) {
        auto* push = new QPushButton(row.caption, this);
        push->setObjectName(QLatin1String(row.name));
        // Auto-default is off, so none of these buttons becomes the form's default button.
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, row.handler);
        buttons->addWidget(push);
    }
    buttons->addStretch();
    // The row of buttons is added after whatever the form's layout already holds; the layout is
    // taken to be a box layout.
    static_cast<QBoxLayout*>(layout())->addLayout(buttons);
    DBGrid()->SetLayout(m_kind.layoutTable, m_kind.layoutKey, QDGlobal::CurrentUserId, false);
    connect(DBGrid(), &QAbstractItemView::doubleClicked, this, &TSelectAttachmentForm::ViewOrExport);
}

void TSelectAttachmentForm::Prepare(TQDQuery* owner, bool editable) {
    m_owner = owner;
    m_editable = editable;
    // Configure uses the owner id as it is at this moment; BuildList reapplies the rules whenever
    // the owner changes.
    TAttachmentRules::Configure(*Query(), m_kind, OwnerId());
}

QString TSelectAttachmentForm::OwnerId() const {
    // An owner that is gone, which QPointer turns into null, or one that is closed gives an empty
    // id, and Add then does nothing.
    return m_owner && m_owner->Active() ? m_owner->Text(m_kind.ownerKey) : QString();
}

void TSelectAttachmentForm::showEvent(QShowEvent* event) {
    TQDAppPopForm::showEvent(event);
    // This runs on every show, so the look-only state is applied again each time.
    if (!m_editable) {
        for (const char* name : {"button_add", "button_edit", "button_delete"}) {
            Button(QLatin1String(name))->setEnabled(false);
        }
        // Besides the buttons, the data source's rights are cleared as well.
        DS()->RightAdd = DS()->RightEdit = DS()->RightDelete = false;
    }
    if (!m_shown) {
        m_shown = true;
        BuildList();
    }
}

void TSelectAttachmentForm::BuildList() {
    QString heading;
    // Without an active owner the heading stays empty, but the list is still opened with an empty
    // owner id.
    if (m_owner && m_owner->Active()) {
        const QString table = m_kind.DefinitionTable();
        const QString idLabel = ColumnDisplayName(table, m_kind.HeadingIdColumn(), QString());
        const QString nameLabel = ColumnDisplayName(table, m_kind.HeadingNameColumn(), QString());
        heading = idLabel + QStringLiteral(": ") + m_owner->Text(m_kind.HeadingIdColumn());
        // The name part is added only when the definition table gives the name column a display
        // name; otherwise the heading has just the id label and the id.
        if (!nameLabel.isEmpty()) {
            heading += QStringLiteral("  ") + nameLabel + QStringLiteral(": ") +
                       m_owner->Text(m_kind.HeadingNameColumn());
        }
    }
    m_heading->setText(heading);
    // The rules for the current owner are set first; the query is then closed, given the new
    // statement and reopened.
    Query()->SetRules(TAttachmentRules::Rules(m_kind, OwnerId()));
    Query()->Close();
    Query()->SetSql(TAttachmentRules::ListStatement(m_kind, OwnerId()));
    TQueryActions::Open(*Query(), this);
    // The grid takes its column descriptors from the opened query each time the list is rebuilt.
    DBGrid()->ApplyDescriptors(Query()->FieldsData);
    DS()->StateChanged();
}

// start holds a TEditAttachmentForm::TStart as an int; the editor is destroyed when the modal run
// returns.
void TSelectAttachmentForm::OpenEditor(int start) {
    std::unique_ptr<TEditAttachmentForm> editor;
    if (m_kind.picture) {
        editor = std::make_unique<TEditArchivePictureForm>(m_kind.ofItems, this);
    } else {
        editor = std::make_unique<TEditArchivesFileForm>(m_kind.ofItems, this);
    }
    // A look-only list hands the editor browse-only rights.
    editor->HandRights(m_editable ? Rights : BrowseOnly(Rights));
    editor->Prepare(Query(), OwnerId(), static_cast<TEditAttachmentForm::TStart>(start));
    TModalSeam::Exec(*editor);
}

void TSelectAttachmentForm::Add() {
    // No editor is opened without an owner row.
    if (m_editable && !OwnerId().isEmpty()) {
        OpenEditor(static_cast<int>(TEditAttachmentForm::TStart::Add));
    }
}

void TSelectAttachmentForm::EditRow() {
    // The empty-list message is shown even when the form is look-only; the editor opens only when
    // editable.
    if (!Query()->Active() || Query()->IsEmpty()) {
        Information(m_kind.picture ? QStringLiteral("没有图片资料") : QStringLiteral("没有档案资料"), this);
        return;
    }
    if (m_editable) {
        OpenEditor(static_cast<int>(TEditAttachmentForm::TStart::Edit));
    }
}

void TSelectAttachmentForm::DeleteRow() {
    if (m_editable) {
        TAttachmentActions::Delete(m_kind, *Query(), this);
    }
}

void TSelectAttachmentForm::ViewOrExport() {
    TAttachmentActions::ViewOrExport(m_kind, *Query(), this, false);
}

void TSelectAttachmentForm::FirstOwner() {
    // StepVolume moves the owner dataset; the list is rebuilt only when it reports that the owner
    // moved.
    if (StepVolume(m_owner, TVolumeStep::First, this)) {
        BuildList();
    }
}

void TSelectAttachmentForm::PriorOwner() {
    if (StepVolume(m_owner, TVolumeStep::Prior, this)) {
        BuildList();
    }
}

void TSelectAttachmentForm::NextOwner() {
    if (StepVolume(m_owner, TVolumeStep::Next, this)) {
        BuildList();
    }
}

void TSelectAttachmentForm::LastOwner() {
    if (StepVolume(m_owner, TVolumeStep::Last, this)) {
        BuildList();
    }
}

void OpenAttachments(TAttachmentKind::TId kind, TQDQuery* owner, bool editable, QWidget* parent) {
    // The form lives on the stack and this call returns only once the modal run has ended.
    TSelectAttachmentForm list(kind, parent);
    list.Prepare(owner, editable);
    TModalSeam::Exec(list);
}
