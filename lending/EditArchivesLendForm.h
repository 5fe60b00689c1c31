/*
 * Declares the lending editor form: its start modes, the preparation call, accessors for its six
 * edits, and the overrides that add, edit and save a lending.
 */
#pragma once

#include "framework/QDBasePopEditShowForm.h"

class QLabel;
class TQDDBComboEdit;
class TQDDBEdit;

// The lending editor "档案借阅录入编辑窗口": one lending of the register's
// volume; a volume comes back by entering its return date here.
class TEditArchivesLendForm : public TQDBasePopEditShowForm {
    Q_OBJECT
public:
    // None only binds the edits on first show; Add starts a new lending, and Edit edits the
    // current row.
    enum class TStart { None, Add, Edit };

    explicit TEditArchivesLendForm(QWidget* parent = nullptr);

    void Prepare(TQDQuery* list, const QString& volumeId, TStart start);

    TQDDBEdit* NumberEdit() const { return m_number; }
    TQDDBComboEdit* LendDateEdit() const { return m_lendDate; }
    TQDDBComboEdit* BorrowerEdit() const { return m_borrower; }
    TQDDBComboEdit* LimitDateEdit() const { return m_limitDate; }
    TQDDBComboEdit* ReturnDateEdit() const { return m_returnDate; }
    TQDDBEdit* NoteEdit() const { return m_note; }

    void Add() override;
    void EditRow() override;
    void SaveRow() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PickDate(TQDDBComboEdit* edit, const QString& field, QWidget* next);
    void PickBorrower();
    bool Refuse(const QString& message, QWidget* field);

    TQDDBEdit* m_number;
    TQDDBComboEdit* m_lendDate;
    TQDDBComboEdit* m_borrower;
    TQDDBComboEdit* m_limitDate;
    TQDDBComboEdit* m_returnDate;
    TQDDBEdit* m_note;
    // Written into ARCHIVE_RECORD_ID of each newly added lending.
    QString m_volumeId;
    TStart m_start = TStart::None;
    // Set by the first showEvent, so binding and the start action run once.
    bool m_shown = false;
};
