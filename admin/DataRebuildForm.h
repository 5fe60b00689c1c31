#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// "数据修复管理窗口": a copy of the database folder first, then every table
// checked and rebuilt from its readable rows; problems are listed.
class TDataRebuildForm : public QDialog {
    Q_OBJECT
public:
    explicit TDataRebuildForm(QWidget* parent = nullptr);

    QPushButton* RepairButton() const { return m_repair; }
    QPushButton* CloseButton() const { return m_close; }
    QProgressBar* Progress() const { return m_progress; }
    // The lines of the last repair's log.
    QStringList LogLines() const { return m_log; }

    void Repair();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool CopyFirst();
    void ShowLog();

    QLabel* m_warning;
    QLabel* m_progressLabel;
    QProgressBar* m_progress;
    QPushButton* m_repair;
    QPushButton* m_close;
    QStringList m_log;
};
