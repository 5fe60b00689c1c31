/*
 * Edits one volume row of the register's list on a record card titled with its type path, and
 * chooses the type that scopes each volume's checks. Prepare hands in the list, the starting type,
 * auto numbering, the start mode and the type chooser. The first show builds the card, sets the
 * title and begins an add or an edit. Add, EditRow and ChooseType all send the rules through the
 * virtual ApplyRules, which a subclass can replace. m_typeId is shared state: the chooser and Copy
 * change it, and later adds reuse it. The title follows the current row through the CurrentChanged
 * connection.
 */
#include "records/EditArchivesForm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalogue/SelectArchivesTypeForm.h"
#include "catalogue/TypeTree.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/dataset/DisplayNames.h"
#include "framework/ModalSeam.h"
#include "framework/QDDataSource.h"
#include "records/RecordCard.h"
#include "records/VolumeCascade.h"
#include "records/VolumeRegisterRules.h"

using TKind = TRecordCardLayout::TKind;

TEditArchivesForm::TEditArchivesForm(QWidget* parent)
    : TQDBasePopEditShowForm(parent)
    , m_card(new TRecordCard({}, false, 144, Panel1()))
    , m_title(new QLabel(Panel1()))
    , m_typeButton(new QPushButton(QStringLiteral("档案类别选择"), this))
    , m_copyButton(new QPushButton(QStringLiteral("档案资料复制"), this)) {
    setObjectName(QStringLiteral("EditArchivesForm"));
    setWindowTitle(QStringLiteral("档案资料录入编辑窗口"));
    // Volumes are printed from the register's list, not from here.
    Button(QStringLiteral("button_print"))->setVisible(false);
    m_title->setObjectName(QStringLiteral("TitleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFixedWidth(777);
    auto* layout = new QVBoxLayout(Panel1());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_card);
    m_typeButton->setObjectName(QStringLiteral("TypeButton"));
    m_copyButton->setObjectName(QStringLiteral("CopyButton"));
    // Neither button is auto-default, so pressing Enter on the card does not trigger them. Both
    // join the form's top layout, which the cast takes to be a box layout.
    for (QPushButton* button : {m_typeButton, m_copyButton}) {
        button->setAutoDefault(false);
        static_cast<QBoxLayout*>(this->layout())->addWidget(button);
    }
    connect(m_typeButton, &QPushButton::clicked, this, &TEditArchivesForm::ChooseType);
    connect(m_copyButton, &QPushButton::clicked, this, &TEditArchivesForm::Copy);
}

// The chooser is held by QPointer, so a chooser destroyed elsewhere reads as null and Add and
// ChooseType then refuse. The two connections keep the buttons and title in step with the list.
void TEditArchivesForm::Prepare(TQDQuery* list, const QString& typeId, const QString& typeName,
                                bool autoNumbering, TStart start, TSelectArchivesTypeForm* chooser) {
    SetDataSet(list);
    m_typeId = typeId;
    m_typeName = typeName;
    m_autoNumbering = autoNumbering;
    m_start = start;
    m_chooser = chooser;
    connect(list, &TQDQuery::StateChanged, this, &TEditArchivesForm::UpdateButtons);
    connect(list, &TQDQuery::CurrentChanged, this, &TEditArchivesForm::UpdateTitle);
}

QString TEditArchivesForm::TypePath(const QString& typeId, QObject* owner) {
    // When the read fails, the failure is shown with the owner and whatever the result holds is
    // still returned as the title.
    const TRead<QString> path = TypeTree::Path(typeId);
    if (!path) {
        ShowReadFailure(path.Failure(), owner);
    }
    return *path;
}

void TEditArchivesForm::ApplyRules(TQDQuery& list, const QString& typeId, bool newRow) const {
    // The numbering scope is read from the global setting each time, so the rules follow it when
    // it changes.
    list.SetRules(TVolumeRegisterRules::Rules(QDGlobal::CategoryNumbering, typeId, m_autoNumbering, newRow));
}

void TEditArchivesForm::showEvent(QShowEvent* event) {
    TQDBasePopEditShowForm::showEvent(event);
    if (m_shown) {
        return;
    }
    m_shown = true;
    m_card->Apply(TRecordCard::ReadDefinitions(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE")), DS());
    // The title is set before the add or edit starts, so a type chosen by Add then overwrites it.
    UpdateTitle();
    if (m_start == TStart::Add) {
        Add();
    } else if (m_start == TStart::Edit) {
        EditRow();
    }
    UpdateButtons();
}

void TEditArchivesForm::UpdateTitle() {
    TQDQuery* list = DataSet();
    // The row's own type wins over the register's selection. For example, a register on type A
    // showing a row of type B gets B's path; with no active list or an empty type, m_typeId is
    // used.
    const QString own = list && list->Active() ? list->Text(QStringLiteral("ARCHIVE_TYPE_ID")) : QString();
    m_title->setText(TypePath(own.isEmpty() ? m_typeId : own, this));
}

void TEditArchivesForm::UpdateButtons() {
    const bool editing = DataSet() && DataSet()->IsEditing();
    // The type can only be changed while a row is open, because SetType writes into that row.
    m_typeButton->setEnabled(editing);
    // Copying adds a volume: the add right, and only while browsing.
    m_copyButton->setEnabled(!editing && Rights[AddRight]);
}

// The type's name is shown by the list when it carries it; it is not stored
// with the volume.
void TEditArchivesForm::SetType(TQDQuery& list) {
    // The name column is written only when the list has one, so a list without the looked-up name
    // is left as it is.
    list.SetValue(QStringLiteral("ARCHIVE_TYPE_ID"), m_typeId);
    if (list.HasField(QStringLiteral("ARCHIVE_TYPE_NAME")))
        list.SetValue(QStringLiteral("ARCHIVE_TYPE_NAME"), m_typeName);
}

void TEditArchivesForm::Add() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active()) {
        return;
    }
    // Under the root a concrete type must first be chosen. A cancelled or missing chooser ends the
    // add with a message, and the chosen type stays in m_typeId for later adds.
    if (m_typeId == TypeTree::RootKey) {
        if (!m_chooser || TModalSeam::Exec(*m_chooser) != QDialog::Accepted) {
            Information(QStringLiteral("必须选择一个档案类别"), this);
            return;
        }
        m_typeId = m_chooser->SelectedTypeId();
        m_typeName = m_chooser->SelectedTypeName();
        m_title->setText(TypePath(m_typeId, this));
    }
    // An empty type is refused only under the own-type scope; other scopes add without a type.
    if (m_typeId.isEmpty() && QDGlobal::CategoryNumbering == TNumberingScope::OwnType) {
        Information(QStringLiteral("错误的档案类别"), this);
        return;
    }
    ApplyRules(*list, m_typeId, true);
    TQDBasePopEditShowForm::Add();
    // When the base Add does not reach Insert, the type is not set and no focus moves.
    if (list->State() != TDataSetState::Insert) {
        return;
    }
    SetType(*list);
    if (QWidget* id = m_card->Editor(QStringLiteral("ARCHIVE_ID"), TKind::Plain))
        id->setFocus();
    UpdateTitle();
}

void TEditArchivesForm::EditRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active() || list->IsEmpty()) {
        return;
    }
    const TNumberingScope scope = QDGlobal::CategoryNumbering;
    const QString own = list->Text(QStringLiteral("ARCHIVE_TYPE_ID"));
    // The checks are scoped by the edited volume's own type, whatever node
    // of the tree the register has selected (the root would match nothing).
    if ((scope == TNumberingScope::TopType || scope == TNumberingScope::OwnType) && own.isEmpty()) {
        Information(QStringLiteral("错误的档案类别"), this);
        return;
    }
    // An empty own type falls back to m_typeId. This is reached only under the scopes not tested
    // above.
    ApplyRules(*list, own.isEmpty() ? m_typeId : own, false);
    TQDBasePopEditShowForm::EditRow();
    if (QWidget* id = m_card->Editor(QStringLiteral("ARCHIVE_ID"), TKind::Plain))
        id->setFocus();
}

void TEditArchivesForm::DeleteRow() {
    if (TQDQuery* list = DataSet())
        DeleteListedVolume(*list, this);
}

void TEditArchivesForm::SaveRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->IsEditing()) {
        return;
    }
    QString field;
    // MissingValue reads the open row through the lambda and reports the column it found empty
    // through field.
    const QString missing = TVolumeRegisterRules::MissingValue(
        [list](const QString& column) { return list->Text(column); }, &field);
    if (!missing.isEmpty()) {
        Information(missing, this);
        QWidget* editor = m_card->Editor(field, TKind::Plain);
        // Focus moves only to an editor the user can reach, one visible, enabled and placed above
        // the card's out-of-sight position.
        if (editor && editor->isVisible() && editor->isEnabled() &&
            editor->y() < TRecordCardLayout::OutOfSight)
            editor->setFocus();
        return;
    }
    TQDBasePopEditShowForm::SaveRow();
}

void TEditArchivesForm::ChooseType() {
    TQDQuery* list = DataSet();
    // A cancelled choice leaves the type, rules and title as they were.
    if (!list || !list->IsEditing() || !m_chooser || TModalSeam::Exec(*m_chooser) != QDialog::Accepted) {
        return;
    }
    m_typeId = m_chooser->SelectedTypeId();
    m_typeName = m_chooser->SelectedTypeName();
    SetType(*list);
    // The rules are applied again for the new type, as an insert or an edit depending on the
    // list's state.
    ApplyRules(*list, m_typeId, list->State() == TDataSetState::Insert);
    m_title->setText(TypePath(m_typeId, this));
}

void TEditArchivesForm::Copy() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active() || list->IsEmpty() || list->IsEditing()) {
        return;
    }
    QHash<QString, QVariant> remembered;
    for (int i = 0; i < list->FieldCount(); ++i) {
        remembered.insert(list->Field(i).name, list->Value(list->Field(i).name));
    }
    // The copied row's type replaces m_typeId before Add, so copying with the root selected does
    // not ask for a type. An empty type keeps the current selection.
    const QString type = remembered.value(QStringLiteral("ARCHIVE_TYPE_ID")).toString();
    if (!type.isEmpty())
        m_typeId = type;
    Add();
    if (list->State() != TDataSetState::Insert) {
        return;
    }
    for (auto it = remembered.constBegin(); it != remembered.constEnd(); ++it) {
        // The key is never copied back, since Add gives the new volume its own. The number is
        // skipped only under auto numbering, so the generated one is kept.
        if (it.key() == QLatin1String("ARCHIVE_RECORD_ID") ||
            (it.key() == QLatin1String("ARCHIVE_ID") && m_autoNumbering))
            continue;
        list->SetValue(it.key(), it.value());
    }
}
