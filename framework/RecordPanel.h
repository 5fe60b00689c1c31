#pragma once

#include <QGridLayout>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "data/dataset/QDQuery.h"
#include "framework/QDDataSource.h"

class QPushButton;
class QWidget;

// The record side every base form shares: the dataset it works on, its data
// source, the record buttons under it with their keys, the record actions
// over the dataset and the refusal to close over a row not yet saved. The
// form owns one and hands its buttons and keys to it; every box it shows
// belongs to the form.
class TRecordPanel : public QObject {
    Q_OBJECT
public:
    explicit TRecordPanel(QWidget* form);
    ~TRecordPanel() override;

    // The dataset the actions work on: the form's own, or a caller's.
    void SetDataSet(TQDQuery* dataSet) { m_dataSet = dataSet; }
    TQDQuery* DataSet() const { return m_dataSet; }
    TQDDataSource* DS() const { return m_ds; }
    // Whether there is a current row to edit, delete, move from or choose.
    bool Navigable() const { return m_dataSet && m_dataSet->Active() && !m_dataSet->IsEmpty(); }

    // A button in the bottom rows at (row, column), bound to its role; key,
    // when not 0, presses it.
    QPushButton* AddButton(const char* name, const QString& caption, bool enabled,
                           TQDDataSource::TButton role, int row, int column, int key = 0);
    QPushButton* Button(const QString& name) const { return m_buttons.value(name); }
    // The rows of buttons, for the form's layout.
    QGridLayout* Rows() const { return m_rows; }
    // The key's button, if the window shows it and it is on; true when the
    // key belongs to a button (pressed or not).
    bool PressKey(int key);
    // Closes the gaps hidden buttons leave, keeping the others in their order.
    void CompactButtons(int columns);

    // The record actions: each does nothing without a dataset to act on and
    // shows what the dataset reports. Add and Edit are true when the row is
    // in edit.
    bool Add();
    bool Edit();
    void Delete();
    // Text still in the focused control goes to its column, and the focus
    // moves to park (the save button or the tool bar) before the row is saved.
    void StoreFocused(QWidget* park);
    void Save();
    void Cancel();
    // "历史记录" of the current row; with `mayRestore` the chosen version is
    // written back as an edit, which the edit's rules check and the save
    // reports as any save.
    void History(bool mayRestore);
    // Moving through the rows. Without rows a window that says so names
    // EmptyMessage; at either end the window is told it is there.
    void First();
    void Prior();
    void Next();
    void Last();
    QString EmptyMessage;

    // 确定 of a pick list or an editor: false, saying why, without a row.
    bool Confirmable();
    // Closing over a row being added or changed is refused with the refusal
    // shown; true when refused.
    bool RefuseClose(const QString& refusal);
    // The list moves off the row being edited: saved first, asking what the
    // save asks.
    bool SaveBeforeMoving(TQDQuery& query);

private:
    bool Navigation();

    QWidget* m_form;
    QPointer<TQDQuery> m_dataSet;
    TQDDataSource* m_ds;
    // Watched: the window's layout deletes it once it has taken it.
    QPointer<QGridLayout> m_rows;
    QHash<QString, QPushButton*> m_buttons;
    QList<QPushButton*> m_order;
    QHash<int, QString> m_keys;
};
