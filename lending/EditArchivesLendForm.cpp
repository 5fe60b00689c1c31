/*
 * Edits one lending row in a volume's lending list. The constructor lays out six edits on the
 * panel and wires the date and borrower buttons. Prepare hands over the list, the volume id and
 * the start mode, and must be called before the form is shown, because binding and the requested
 * add or edit run on the first showEvent. SaveRow checks the required fields and the date order
 * before the base save. The pickers write straight into the row being added or edited and then
 * move the focus on.
 */
#include "lending/EditArchivesLendForm.h"

#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBComboEdit.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"
#include "framework/SelectDateForm.h"
#include "records/SelectEditForm.h"

TEditArchivesLendForm::TEditArchivesLendForm(QWidget* parent)
    : TQDBasePopEditShowForm(parent)
    , m_number(new TQDDBEdit(Panel1()))
    , m_lendDate(new TQDDBComboEdit(Panel1()))
    , m_borrower(new TQDDBComboEdit(Panel1()))
    , m_limitDate(new TQDDBComboEdit(Panel1()))
    , m_returnDate(new TQDDBComboEdit(Panel1()))
    , m_note(new TQDDBEdit(Panel1())) {
    setObjectName(QStringLiteral("EditArchivesLendForm"));
    setWindowTitle(QStringLiteral("档案借阅录入编辑窗口"));
    // Lendings are printed from the register; the editor is left with 关闭.
    Button(QStringLiteral("button_print"))->setVisible(false);
    Button(QStringLiteral("button_ok"))->setVisible(false);
    auto* form = new QFormLayout(Panel1());
    const struct {
        QWidget* edit;
        const char* name;
        QString label;
    } rows[] = {{m_number, "LEND_ID", QStringLiteral("借阅编号")},
                {m_lendDate, "LEND_DATE", QStringLiteral("借阅日期")},
                {m_borrower, "LEND_NAME", QStringLiteral("借阅人员")},
                {m_limitDate, "RETURN_LIMIT_DATE", QStringLiteral("归还期限")},
                {m_returnDate, "RETURN_DATE", QStringLiteral("归还日期")},
                {m_note, "NOTE", QStringLiteral("备注")}};
    for (const auto& row : rows) {
        // Object names become "Lend_" plus the field name, for example Lend_LEND_ID.
        row.edit->setObjectName(QStringLiteral("Lend_") + QLatin1String(row.name));
        row.edit->setMinimumWidth(360);
        form->addRow(row.label, row.edit);
    }
    for (TQDDBComboEdit* date : {m_lendDate, m_limitDate, m_returnDate}) {
        date->SetEditType(TEditTypes::etDate);
    }
    // Each date picker moves focus to the next field to fill: the lending date goes on to the
    // borrower, and either return date goes on to the note.
    m_lendDate->OnButtonClick = [this] { PickDate(m_lendDate, QStringLiteral("LEND_DATE"), m_borrower); };
    m_limitDate->OnButtonClick = [this] {
        PickDate(m_limitDate, QStringLiteral("RETURN_LIMIT_DATE"), m_note);
    };
    m_returnDate->OnButtonClick = [this] { PickDate(m_returnDate, QStringLiteral("RETURN_DATE"), m_note); };
    m_borrower->OnButtonClick = [this] { PickBorrower(); };
}

void TEditArchivesLendForm::Prepare(TQDQuery* list, const QString& volumeId, TStart start) {
    SetDataSet(list);
    m_volumeId = volumeId;
    m_start = start;
}

void TEditArchivesLendForm::showEvent(QShowEvent* event) {
    TQDBasePopEditShowForm::showEvent(event);
    // Binding and the start action run on the first show only, so hiding and reshowing the form
    // neither rebinds nor starts a second add.
    if (m_shown) {
        return;
    }
    m_shown = true;
    m_number->Bind(DS(), QStringLiteral("LEND_ID"));
    m_lendDate->Bind(DS(), QStringLiteral("LEND_DATE"));
    m_borrower->Bind(DS(), QStringLiteral("LEND_NAME"));
    m_limitDate->Bind(DS(), QStringLiteral("RETURN_LIMIT_DATE"));
    m_returnDate->Bind(DS(), QStringLiteral("RETURN_DATE"));
    m_note->Bind(DS(), QStringLiteral("NOTE"));
    DS()->StateChanged();
    // The start action comes only after every edit is bound.
    if (m_start == TStart::Add) {
        Add();
    } else if (m_start == TStart::Edit) {
        EditRow();
    }
}

void TEditArchivesLendForm::Add() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active()) {
        return;
    }
    TQDBasePopEditShowForm::Add();
    // The volume id is written only if the base Add actually put the list into insert state; this
    // links the new lending to the register's volume.
    if (list->State() == TDataSetState::Insert) {
        list->SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), m_volumeId);
        m_number->setFocus();
    }
}

void TEditArchivesLendForm::EditRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->Active() || list->IsEmpty()) {
        Information(QStringLiteral("没有档案资料"), this);
        return;
    }
    // Focus moves to the number only when the base call left the list in edit state.
    TQDBasePopEditShowForm::EditRow();
    if (list->State() == TDataSetState::Edit) {
        m_number->setFocus();
    }
}

// Always returns false; callers use it only for the message and the focus, and then return.
bool TEditArchivesLendForm::Refuse(const QString& message, QWidget* field) {
    Information(message, this);
    field->setFocus();
    return false;
}

void TEditArchivesLendForm::SaveRow() {
    TQDQuery* list = DataSet();
    if (!list || !list->IsEditing()) {
        return;
    }
    // The focused data-aware edit stores its pending text into the field first, so the checks
    // below read what the user has typed.
    if (auto* aware = dynamic_cast<TQDDataAware*>(focusWidget())) {
        aware->StoreToField();
    }
    // In this order: the number, the lending date, then the borrower.
    if (list->Text(QStringLiteral("LEND_ID")).trimmed().isEmpty()) {
        Refuse(QStringLiteral("必须输入借阅编号"), m_number);
        return;
    }
    if (list->Text(QStringLiteral("LEND_DATE")).trimmed().isEmpty()) {
        Refuse(QStringLiteral("必须选择借阅日期"), m_lendDate);
        return;
    }
    if (list->Text(QStringLiteral("LEND_NAME")).trimmed().isEmpty()) {
        Refuse(QStringLiteral("必须输入借阅人员"), m_borrower);
        return;
    }
    // A volume cannot be due or come back before it went out (dates are
    // compared as yyyy-MM-dd once the row has them in that form).
    const QDate lent =
        QDate::fromString(list->Text(QStringLiteral("LEND_DATE")), QStringLiteral("yyyy-MM-dd"));
    const QDate due =
        QDate::fromString(list->Text(QStringLiteral("RETURN_LIMIT_DATE")), QStringLiteral("yyyy-MM-dd"));
    const QDate back =
        QDate::fromString(list->Text(QStringLiteral("RETURN_DATE")), QStringLiteral("yyyy-MM-dd"));
    // A blank or unparseable date skips its comparison. Example: a limit one day before the
    // lending date is refused, while a limit equal to it passes, since only strictly earlier dates
    // fail.
    if (lent.isValid() && due.isValid() && due < lent) {
        Refuse(QStringLiteral("归还期限不能早于借阅日期"), m_limitDate);
        return;
    }
    if (lent.isValid() && back.isValid() && back < lent) {
        Refuse(QStringLiteral("归还日期不能早于借阅日期"), m_returnDate);
        return;
    }
    TQDBasePopEditShowForm::SaveRow();
}

void TEditArchivesLendForm::PickDate(TQDDBComboEdit* edit, const QString& field, QWidget* next) {
    TQDQuery* list = DataSet();
    if (!list || !list->IsEditing()) {
        return;  // the pickers work only while a lending is added or edited
    }
    // An empty result from the date dialog leaves the field and the focus as they were.
    const QString day = SelectDate(edit->text(), QDGlobal::StartDateText, this);
    if (!day.isEmpty()) {
        list->SetValue(field, day);
        next->setFocus();
    }
}

void TEditArchivesLendForm::PickBorrower() {
    TQDQuery* list = DataSet();
    if (!list || !list->IsEditing()) {
        return;
    }
    TSelectEditForm names(QStringLiteral("LEND_NAME"), QStringLiteral("借阅人员"),
                          QStringLiteral("QD_LEND_NAME_TABLE"), this);
    // Only an accepted selection writes the chosen name; focus then goes to the return date.
    if (TModalSeam::Exec(names) == QDialog::Accepted) {
        list->SetValue(QStringLiteral("LEND_NAME"), names.ChosenValue());
        m_returnDate->setFocus();
    }
}
