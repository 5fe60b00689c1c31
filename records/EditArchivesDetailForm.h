#pragma once

#include "framework/QDBasePopEditShowForm.h"

class QPushButton;
class TRecordCard;

// The item editor (DetailTitle + "录入编辑窗口"): one item of the item
// register's list on the record card, added to the register's volume.
class TEditArchivesDetailForm : public TQDBasePopEditShowForm {
    Q_OBJECT
public:
    enum class TStart { None, Add, Edit };

    explicit TEditArchivesDetailForm(QWidget* parent = nullptr);

    // What the item register hands in.
    void Prepare(TQDQuery* list, const QString& volumeId, bool autoNumbering, TStart start);

    TRecordCard* Card() const { return m_card; }
    QPushButton* CopyButton() const { return m_copyButton; }

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void SaveRow() override;
    void Copy();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateButtons();
    void FocusIdentifier();

    TRecordCard* m_card;
    QPushButton* m_copyButton;
    QString m_volumeId;
    bool m_autoNumbering = false;
    TStart m_start = TStart::None;
    bool m_shown = false;
};
