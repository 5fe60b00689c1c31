#pragma once

#include <QDialog>

#include "data/engine/ConnectionTest.h"
#include "data/engine/DatabaseAlias.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

// "数据库连接设置": which database this workstation uses, a folder of the
// single-user edition or a server's database. The setting is written only
// after a successful test of what is on the screen, or when the user says
// to save it untested.
class TConnectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TConnectionForm(QWidget* parent = nullptr);

    QRadioButton* SingleButton() const { return m_single; }
    QRadioButton* NetworkButton() const { return m_network; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QLineEdit* HostEdit() const { return m_host; }
    QSpinBox* PortBox() const { return m_port; }
    QLineEdit* DatabaseEdit() const { return m_database; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QPushButton* TestButton() const { return m_test; }
    QPushButton* ButtonOK() const { return m_ok; }
    QPushButton* ButtonCancel() const { return m_cancel; }

    // What a window that opened this one says after a save: the program's
    // connection stays on the database it opened.
    static QString AppliesNextStartMessage();

    // The alias as the window shows it now.
    TDatabaseAlias Alias() const;
    // Tests what the window shows, says what it found and goes to the field
    // to correct.
    TConnectionTestResult Test();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowAlias(const TDatabaseAlias& alias);
    void ShowKind();
    void ChooseFolder();
    void Save();
    QWidget* FieldOf(TConnectionTestResult::TField field) const;
    // What a successful test was made on: saving something else asks first.
    QString TestedKey() const;

    QRadioButton* m_single;
    QRadioButton* m_network;
    QLineEdit* m_folder;
    QPushButton* m_browse;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_database;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLabel* m_result;
    QPushButton* m_test;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QList<QWidget*> m_folderFields;
    QList<QWidget*> m_serverFields;
    QString m_tested;
};
