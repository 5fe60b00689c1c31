/*
 * Declares the sign-on dialog: a user box, a password edit and OK, cancel and connection buttons,
 * handed out through read-only accessors. It also keeps a failure count, starting at zero, beside
 * the constant limit of three.
 */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TQDComboBox;
class TQDEdit;

// The sign-on dialog "用户登陆窗口": a user id or name and the password.
class TLogonForm : public QDialog {
    Q_OBJECT
public:
    // The limit that m_failures is kept beside; only the count itself is readable from outside.
    static constexpr int AllowedFailures = 3;

    explicit TLogonForm(QWidget* parent = nullptr);

    TQDComboBox* UserIDBox() const { return m_user; }
    TQDEdit* PasswordEdit() const { return m_password; }
    QPushButton* ButtonOK() const { return m_ok; }
    QPushButton* ButtonCancel() const { return m_cancel; }
    QPushButton* ConnectionButton() const { return m_connection; }
    int Failures() const { return m_failures; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SignOn();
    void ChangeConnection();

    TQDComboBox* m_user;
    TQDEdit* m_password;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_connection;
    // Starts at zero for each dialog; only the class's own methods can change it.
    int m_failures = 0;
};
