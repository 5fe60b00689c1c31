/*
 * Edits one item row of a list handed in by Prepare, and gives every new or edited item the rules
 * of the volume it belongs to. On first show the record card is built from the item field
 * definitions, and the form then starts an add or an edit as Prepare asked. Add and EditRow set
 * the list's rules before the base class opens the row, so the insert or edit already runs under
 * them. Copy takes a snapshot of the current row, calls Add, and writes the snapshot back into the
 * new row. The copy button follows the list's state through the StateChanged connection made in
 * Prepare.
 */
#include "records/EditArchivesDetailForm.h"

#include <QBoxLayout>
#include <QPushButton>

#include "data/AuditStamps.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/dataset/DisplayNames.h"
#include "framework/QDDataSource.h"
#include "records/ItemCascade.h"
#include "records/ItemRules.h"
#include "records/RecordCard.h"

using TKind = TRecordCardLayout::TKind;

TEditArchivesDetailForm::TEditArchivesDetailForm(QWidget* parent)
    : TQDBasePopEditShowForm(parent)
    , m_card(new TRecordCard(QStringLiteral("DETAIL_"), false, 138, Panel1()))
    , m_copyButton(new QPushButton(QDGlobal::DetailTitle + QStringLiteral("复制"), this)) {
    setObjectName(QStringLiteral("EditArchivesDetailForm"));
    setWindowTitle(QDGlobal::DetailTitle + QStringLiteral("录入编辑窗口"));
    // Items are printed from the register's list, not from here; the editor
    // is left with 关闭, not chosen from.
    Button(QStringLiteral("button_print"))->setVisible(false);
    Button(QStringLiteral("button_ok"))->setVisible(false);
    auto* layout = new QVBoxLayout(Panel1());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card);
    m_copyButton->setObjectName(QStringLiteral("CopyButton"));
    m_copyButton->setAutoDefault(false);
    // The form's top layout is cast to a box layout with no check, so the base form must build it
    // as one. The copy button is appended after whatever that layout already holds.
    static_cast<QBoxLayout*>(this->layout())->addWidget(m_copyButton);
    connect(m_copyButton, &QPushButton::clicked, this, &TEditArchivesDetailForm::Copy);
}

// Must run before the first show, because showEvent reads m_start and DS(). The StateChanged
// connection keeps the copy button in step with browsing and editing.
void TEditArchivesDetailForm::Prepare(TQDQuery* list, const QString& volumeId, bool autoNumbering,
                                      TStart start) {
    SetDataSet(list);
    m_volumeId = volumeId;
    m_autoNumbering = autoNumbering;
    m_start = start;
    connect(list, &TQDQuery::StateChanged, this, &TEditArchivesDetailForm::UpdateButtons);
}

void TEditArchivesDetailForm::showEvent(QShowEvent* event) {
    TQDBasePopEditShowForm::showEvent(event);
    // Later shows (for example after the dialog is hidden and shown again) must not rebuild the
    // card or start another add or edit.
    if (m_shown) {
        return;
    }
    m_shown = true;
    m_card->Apply(TRecordCard::ReadDefinitions(QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE")), DS());
    if (m_start == TStart::Add) {
        Add();
    } else if (m_start == TStart::Edit) {
        EditRow();
    }
    UpdateButtons();
}

void TEditArchivesDetailForm::UpdateButtons() {
    // Copying adds an item: the add right, and only while browsing.
    m_copyButton->setEnabled(DataSet() && !DataSet()->IsEditing() && Rights[AddRight]);
}

void TEditArchivesDetailForm::FocusIdentifier() {
    QWidget* id = m_card->Editor(QStringLiteral("DETAIL_ARCHIVE_ID"), TKind::Plain);
    if (id && id->isVisible() && id->isEnabled()) {
        id->setFocus();
    }
}

// Rules are set with newRow true before the base Add, so the numbering and checks apply to the
// insert it begins.
void TEditArchivesDetailForm::Add() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active()) {
        return;
    }
    list->SetRules(TItemRules::Rules(m_volumeId, m_autoNumbering, true));
    TQDBasePopEditShowForm::Add();
    // The base Add may not enter Insert, for example when it is refused. Then the volume key is
    // not written and the identifier is not focused.
    if (list->State() != TDataSetState::Insert) {
        return;
    }
    // The new item is tied to the volume this editor was prepared with.
    list->SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), m_volumeId);
    FocusIdentifier();
}

// An empty list has no row to edit, so nothing happens and the rules are left as they were.
void TEditArchivesDetailForm::EditRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active() || list->IsEmpty()) {
        return;
    }
    list->SetRules(TItemRules::Rules(m_volumeId, m_autoNumbering, false));
    TQDBasePopEditShowForm::EditRow();
    FocusIdentifier();
}

void TEditArchivesDetailForm::DeleteRow() {
    if (TQDQuery* list = DataSet()) {
        DeleteListedItem(*list, this);
    }
}

void TEditArchivesDetailForm::SaveRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->IsEditing()) {
        return;
    }
    // Text of only spaces counts as missing. The message uses the identifier's display name from
    // the definitions, or "资料编号" when none is found.
    if (list->Text(QStringLiteral("DETAIL_ARCHIVE_ID")).trimmed().isEmpty()) {
        Information(QStringLiteral("必须输入") +
                        ColumnDisplayName(QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE"),
                                          QStringLiteral("DETAIL_ARCHIVE_ID"), QStringLiteral("资料编号")),
                    this);
        FocusIdentifier();
        return;
    }
    TQDBasePopEditShowForm::SaveRow();
}

// Every field is read before Add, because Add moves the list onto a blank row.
void TEditArchivesDetailForm::Copy() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active() || list->IsEmpty() || list->IsEditing()) {
        return;
    }
    QHash<QString, QVariant> remembered;
    for (int i = 0; i < list->FieldCount(); ++i) {
        remembered.insert(list->Field(i).name, list->Value(list->Field(i).name));
    }
    // Add sets the item rules and the volume key. If no insert follows, the copy stops with
    // nothing written.
    Add();
    if (list->State() != TDataSetState::Insert) {
        return;
    }
    // The copy is a new item of the same volume: its own key and stamps.
    static const QStringList own = QStringList{QStringLiteral("DETAIL_RECORD_ID")} + TAuditStamps::Columns();
    for (auto it = remembered.constBegin(); it != remembered.constEnd(); ++it) {
        if (own.contains(it.key()) || (it.key() == QLatin1String("DETAIL_ARCHIVE_ID") && m_autoNumbering)) {
            continue;
        }
        list->SetValue(it.key(), it.value());
    }
}
