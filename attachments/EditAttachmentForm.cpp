/*
 * Edits one attachment row of the list dataset handed over by Prepare: the title, picked through
 * its button, plus the order and a note. Prepare must run before the form is shown. The first show
 * binds the edits to the dataset and then starts adding or editing, as Prepare asked. Adding
 * rebuilds the rules for the owner and writes the owner key into the new row. The title button
 * attaches a file while editing and otherwise views or exports the current one; after an attach,
 * cancel stays disabled until the row is saved.
 */
#include "attachments/EditAttachmentForm.h"

#include <QFormLayout>
#include <QPushButton>

#include "attachments/AttachmentActions.h"
#include "attachments/AttachmentRules.h"
#include "data/MessageBoxes.h"
#include "framework/ControlTags.h"
#include "framework/QDDBComboEdit.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"

TEditAttachmentForm::TEditAttachmentForm(TAttachmentKind::TId kind, QWidget* parent)
    : TQDBasePopEditShowForm(parent)
    , m_kind(TAttachmentKind::Of(kind))
    , m_title(new TQDDBComboEdit(Panel1()))
    , m_order(new TQDDBEdit(Panel1()))
    , m_note(new TQDDBEdit(Panel1())) {
    setObjectName(m_kind.picture ? QStringLiteral("EditArchivePictureForm")
                                 : QStringLiteral("EditArchivesFileForm"));
    setWindowTitle(m_kind.picture ? QStringLiteral("档案图片保存窗口")
                                  : QStringLiteral("档案电子文档保存窗口"));
    for (const char* name : {"button_print", "button_ok"}) {
        Button(QLatin1String(name))->setVisible(false);
    }
    auto* form = new QFormLayout(Panel1());
    m_title->setObjectName(QStringLiteral("TitleEdit"));
    m_title->SetDirectInput(false);
    // The button attaches while adding or editing and views otherwise: the
    // edit-state pass leaves it alone.
    m_title->setProperty("Tag", TTag::Untouched);
    m_title->setMinimumWidth(420);
    m_order->setObjectName(QStringLiteral("OrderEdit"));
    m_order->SetEditType(TEditTypes::etInteger);
    m_note->setObjectName(QStringLiteral("NoteEdit"));
    form->addRow(m_kind.picture ? QStringLiteral("图片名称") : QStringLiteral("文件名称"), m_title);
    form->addRow(QStringLiteral("序号"), m_order);
    form->addRow(QStringLiteral("备注"), m_note);
    // The title's button is the only path into attaching or viewing from this form.
    m_title->OnButtonClick = [this] { PickFile(); };
}

void TEditAttachmentForm::Prepare(TQDQuery* list, const QString& ownerId, TStart start) {
    SetDataSet(list);
    m_ownerId = ownerId;
    m_start = start;
}

void TEditAttachmentForm::showEvent(QShowEvent* event) {
    TQDBasePopEditShowForm::showEvent(event);
    // Binding and starting happen only once; later shows leave the current row as it is.
    if (m_shown) {
        return;
    }
    m_shown = true;
    m_title->Bind(DS(), m_kind.titleColumn);
    m_title->SetButtonEnabled(true);
    m_order->Bind(DS(), m_kind.orderColumn);
    m_note->Bind(DS(), QStringLiteral("NOTE"));
    // Called after binding, so the new bindings and buttons see the dataset's current state.
    DS()->StateChanged();
    if (m_start == TStart::Add) {
        Add();
    } else if (m_start == TStart::Edit) {
        EditRow();
    }
}

void TEditAttachmentForm::Add() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active()) {
        return;
    }
    // The rules are rebuilt before inserting so that the order counter counts within this owner's
    // rows.
    list->SetRules(TAttachmentRules::Rules(m_kind, m_ownerId));
    TQDBasePopEditShowForm::Add();
    // The owner key is written only if the base Add actually left the dataset inserting; this ties
    // the new row to its owner.
    if (list->State() == TDataSetState::Insert) {
        list->SetValue(m_kind.ownerKey, m_ownerId);
        m_title->setFocus();
    }
}

void TEditAttachmentForm::EditRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active() || list->IsEmpty()) {
        Information(m_kind.picture ? QStringLiteral("没有图片资料") : QStringLiteral("没有档案资料"), this);
        return;
    }
    TQDBasePopEditShowForm::EditRow();
    m_title->setFocus();
}

void TEditAttachmentForm::DeleteRow() {
    if (TQDQuery* list = DataSet()) {
        TAttachmentActions::Delete(m_kind, *list, this);
    }
}

void TEditAttachmentForm::SaveRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->IsEditing()) {
        return;
    }
    // A row without an attached name is refused before saving; trimming makes a name of blanks
    // count as empty.
    if (list->Text(m_kind.titleColumn).trimmed().isEmpty()) {
        Information(QStringLiteral("必须选择要保存的电子文档"), this);
        m_title->setFocus();
        return;
    }
    TQDBasePopEditShowForm::SaveRow();
    // After a successful save the dataset no longer edits and cancel is disabled. After a failed
    // save it still edits and cancel is enabled again, even after an attach.
    Button(QStringLiteral("button_cancel"))->setEnabled(list->IsEditing());
}

void TEditAttachmentForm::PickFile() {
    TQDQuery* list = DataSet();
    if (!list) {
        return;
    }
    if (!list->IsEditing()) {
        // Outside editing, the button acts on the current row's stored file instead of choosing a
        // new one.
        TAttachmentActions::ViewOrExport(m_kind, *list, this, true);
        return;
    }
    if (TAttachmentActions::Attach(m_kind, *list, this)) {
        // The copy cannot be undone: the row must be saved now.
        Button(QStringLiteral("button_cancel"))->setEnabled(false);
    }
}
