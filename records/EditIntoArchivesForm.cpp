/*
 * Extends the volume editor for staged intake rows, so that a corrected row can be filed from the
 * editor. It binds to the intake form's list and type chooser. It swaps in the staging rules and
 * replaces copying with a filing button and F3 key that both pass the shown row to the intake
 * form. Deleting here removes only the staged row.
 */
#include "records/EditIntoArchivesForm.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "data/QDGlobal.h"
#include "framework/QDDataSource.h"
#include "framework/QueryActions.h"
#include "records/IntoArchiveForm.h"
#include "records/VolumeRegisterRules.h"

TEditIntoArchivesForm::TEditIntoArchivesForm(QWidget* parent)
    : TEditArchivesForm(parent), m_file(new QPushButton(QStringLiteral("审核[F3]"), this)) {
    setObjectName(QStringLiteral("EditIntoArchivesForm"));
    m_file->setObjectName(QStringLiteral("FileButton"));
    m_file->setAutoDefault(false);
    // Filing takes the place of copying.
    CopyButton()->setVisible(false);
    static_cast<QBoxLayout*>(layout())->addWidget(m_file);
    connect(m_file, &QPushButton::clicked, this, &TEditIntoArchivesForm::File);
}

void TEditIntoArchivesForm::PrepareIntake(TIntoArchiveForm* intake, const QString& typeId,
                                          const QString& typeName, bool autoNumbering, TStart start) {
    m_intake = intake;
    // The list and chooser come from the intake form, so this editor and the intake form work on
    // the same staged rows.
    Prepare(intake->Query(), typeId, typeName, autoNumbering, start, intake->TypeChooser());
}

void TEditIntoArchivesForm::ApplyRules(TQDQuery& list, const QString& typeId, bool newRow) const {
    // Volumes added here are told from those added in the register by their key.
    list.SetRules(
        TVolumeRegisterRules::StagingRules(QDGlobal::CategoryNumbering, typeId, AutoNumbering(), newRow));
}

void TEditIntoArchivesForm::UpdateButtons() {
    // The base class runs first so the type button and the hidden copy button keep its logic, and
    // this override adds the filing button.
    TEditArchivesForm::UpdateButtons();
    // Filing adds a volume to the register: as "增加[F5]".
    const bool editing = DataSet() && DataSet()->IsEditing();
    m_file->setEnabled(!editing && Rights[AddRight]);
}

void TEditIntoArchivesForm::DeleteRow() {
    // A plain query delete is used, since a staged row is not yet a volume in the register.
    if (TQDQuery* list = DataSet(); list && list->Active() && !list->IsEmpty())
        TQueryActions::Delete(*list, this);
}

void TEditIntoArchivesForm::File() {
    // Testing the button's enabled state makes F3 obey the same editing and add-right limits as
    // the button. A destroyed intake form reads as null through QPointer.
    if (!m_file->isEnabled() || !m_intake) {
        return;
    }
    m_intake->FileCurrent(this);
}

void TEditIntoArchivesForm::keyPressEvent(QKeyEvent* event) {
    // Only a bare F3 files. With any modifier the key goes to the base form.
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        File();
        return;
    }
    TEditArchivesForm::keyPressEvent(event);
}
