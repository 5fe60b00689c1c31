/*
 * Declares the field-mapping dialog: accessors for its widgets, the pair operations, and a
 * protected constructor that takes the import target, the caption over the table side and the
 * note. The public constructor fills these in for volumes.
 */
#pragma once

#include <QDialog>

#include "records/ImportMapping.h"

class QComboBox;
class QListWidget;
class QToolButton;
class QPushButton;

// The mapping window "EXCEL导入字段设置窗口": which spreadsheet column feeds
// which volume column. Opens before every import; "确定" stores the pairs.
class TSelectExcelFieldForm : public QDialog {
    Q_OBJECT
public:
    TSelectExcelFieldForm(const QStringList& sheetColumns, QWidget* parent = nullptr);

    QComboBox* ExcelFields() const { return m_excel; }
    QComboBox* TableFields() const { return m_table; }
    QListWidget* ExcelList() const { return m_excelList; }
    QListWidget* TableList() const { return m_tableList; }
    QToolButton* AddButton() const { return m_add; }
    QToolButton* RemoveButton() const { return m_remove; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CloseButton() const { return m_close; }
    // The pairs as listed.
    QList<TImportPair> Pairs() const;

    void AddPair();
    void RemovePair();
    void Confirm();

protected:
    TSelectExcelFieldForm(TImportTarget target, const QStringList& sheetColumns, const QString& tableCaption,
                          const QString& note, QWidget* parent);

private:
    void Load();

    // Must stay declared before m_candidates, whose initializer reads from it, because members are
    // built in declaration order.
    TImportMapping m_mapping;
    // Caption and field name pairs read once at construction; every translation between the two
    // goes through this list.
    QList<QPair<QString, QString>> m_candidates;
    QComboBox* m_excel;
    QComboBox* m_table;
    QListWidget* m_excelList;
    QListWidget* m_tableList;
    QToolButton* m_add;
    QToolButton* m_remove;
    QPushButton* m_ok;
    QPushButton* m_close;
};
