#pragma once

#include <QDialog>

#include "data/engine/BackgroundRead.h"

class QLabel;
class QListWidget;
class QPushButton;
class TFileTextIndexer;

// "全文索引管理": how many attached files have their text indexed, how many
// wait and how many could not be read (with the reasons); the administrator
// may have every file read again, or pause the reading.
class TFileTextIndexForm : public QDialog {
    Q_OBJECT
public:
    explicit TFileTextIndexForm(TFileTextIndexer* indexer, QWidget* parent = nullptr);

    QLabel* IndexedLabel() const { return m_indexed; }
    QLabel* WaitingLabel() const { return m_waiting; }
    QLabel* UnreadableLabel() const { return m_unreadable; }
    QListWidget* UnreadableList() const { return m_reasons; }
    QPushButton* RebuildButton() const { return m_rebuild; }
    QPushButton* PauseButton() const { return m_pause; }

    // Reads the counts again, off the window's thread.
    void Refresh();
    // Queues every attached file after the question.
    void Rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdatePauseButton();

    TFileTextIndexer* m_indexer;
    TBackgroundRead m_read;
    QLabel* m_indexed;
    QLabel* m_waiting;
    QLabel* m_unreadable;
    QListWidget* m_reasons;
    QPushButton* m_rebuild;
    QPushButton* m_pause;
    QPushButton* m_close;
};
