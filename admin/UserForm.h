#pragma once

#include "framework/QDDForm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class TQDDBComboBox;
class TQDDBEdit;
class TQDNDBGrid;

// The user window "用户管理" (administrators only): the users on the first
// page, and on the second the rights of a user in each function, written as
// each box is ticked.
class TUserForm : public TQDDForm {
    Q_OBJECT
public:
    explicit TUserForm(QWidget* parent = nullptr);
    ~TUserForm() override;

    QTabWidget* Pages() const { return m_pages; }
    TQDNDBGrid* Grid() const { return m_grid; }
    TQDDBEdit* IdEdit() const { return m_id; }
    TQDDBComboBox* StatusBox() const { return m_status; }
    QListWidget* Users() const { return m_users; }
    QComboBox* Groups() const { return m_groups; }
    QListWidget* Functions() const { return m_functions; }
    QCheckBox* RightBox(int index) const;
    QGroupBox* RightsPanel() const { return m_panel; }
    QPushButton* AllButton() const { return m_all; }
    QPushButton* InvertButton() const { return m_invert; }

    void Add() override;
    void EditRow() override;
    void DeleteRow() override;
    void SaveRow() override;
    void CancelRow() override;
    void Find() override;
    // The printed user list.
    void Print() override;

    // The users' rights and column layouts of users that are gone.
    static void RemoveLeftovers();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void PageChanged(int page);
    void LoadUsers();
    void LoadFunctions();
    void ShowRights();
    void RightToggled(int index, bool checked);
    void CheckAll(bool invert);
    int SelectedGroup() const;
    int SelectedFunction() const;
    QString SelectedUser() const;

    QTabWidget* m_pages;
    TQDNDBGrid* m_grid;
    TQDDBEdit* m_id;
    TQDDBEdit* m_name;
    TQDDBComboBox* m_status;
    TQDDBEdit* m_note;
    QListWidget* m_users;
    QComboBox* m_groups;
    QListWidget* m_functions;
    QGroupBox* m_panel;
    QList<QCheckBox*> m_boxes;  // the right indexes of RightIndexes(), in order
    QPushButton* m_all;
    QPushButton* m_invert;
    bool m_showing = false;
    bool m_opened = false;
};
