/*
 * Declares the password change dialog, its field and button getters for callers that drive it, and
 * Change, which is public and can run without a click.
 */
#pragma once

#include <QDialog>

class QPushButton;
class TQDEdit;
struct TQueryResult;

// "用户口令修改窗口": the signed-on user changes their own password.
class TPasswordChangeForm : public QDialog {
    Q_OBJECT
public:
    explicit TPasswordChangeForm(QWidget* parent = nullptr);

    TQDEdit* OldEdit() const { return m_old; }
    TQDEdit* NewEdit() const { return m_new; }
    TQDEdit* ConfirmEdit() const { return m_confirm; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CloseButton() const { return m_close; }

    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows the refusal, then puts focus on the field with its text selected.
    void Refuse(const TQueryResult& refusal, TQDEdit* field);

    TQDEdit* m_old;
    TQDEdit* m_new;
    TQDEdit* m_confirm;
    QPushButton* m_ok;
    QPushButton* m_close;
};
