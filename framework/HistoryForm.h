#pragma once

#include <functional>

#include <QDialog>
#include <QList>
#include <QMap>
#include <QVariant>

#include "data/history/HistoryLog.h"

class QLabel;
class QPushButton;
class QTreeWidget;

// "历史记录": a record's changes, newest first, each with who made it, when
// and where, and under it the columns it changed, old → new. "恢复此版本"
// closes the window with the record as it was right after the chosen entry;
// the caller writes that back as an edit, under the edit's rules.
class THistoryForm : public QDialog {
    Q_OBJECT
public:
    // `caption` names the record ("案卷 2024-001"); `label` gives a column
    // the name the user knows it by.
    THistoryForm(const QString& caption, QList<THistoryEntry> entries,
                 std::function<QString(const QString&)> label, bool mayRestore, QWidget* parent = nullptr);

    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* RestoreButton() const { return m_restore; }
    // The chosen version's columns and values, once "恢复此版本" closed the window.
    const QMap<QString, QVariant>& Chosen() const { return m_chosen; }

    // Opens the window over a record's history: false (having said why)
    // when it cannot be read.
    static bool Show(const QString& table, const QString& key, const QString& caption,
                     const std::function<QString(const QString&)>& label, bool mayRestore, QWidget* owner,
                     QMap<QString, QVariant>* chosen);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Restore();
    qsizetype SelectedEntry() const;

    QList<THistoryEntry> m_entries;
    QLabel* m_caption;
    QTreeWidget* m_tree;
    QPushButton* m_restore;
    QPushButton* m_close;
    QMap<QString, QVariant> m_chosen;
};
