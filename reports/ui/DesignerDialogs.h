#pragma once

#include <functional>

#include <QDialog>
#include <QList>
#include <QString>

#include "reports/TemplateRegister.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// "请输入表格的行列的数目": the lines and columns of a new table.
class TfrmNewTable : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewTable(QWidget* parent = nullptr);
    int Lines() const;
    int Columns() const;
    QSpinBox* LinesBox() const { return m_lines; }
    QSpinBox* ColumnsBox() const { return m_columns; }

private:
    QSpinBox* m_lines;
    QSpinBox* m_columns;
};

// "边框线": the four borders of the selected cells and their widths.
class TBorderForm : public QDialog {
    Q_OBJECT
public:
    explicit TBorderForm(QWidget* parent = nullptr);
    void SetBorders(const bool lines[4], const int widths[4]);
    void Borders(bool lines[4], int widths[4]) const;
    QCheckBox* Line(int index) const { return m_lines[index]; }

private:
    QCheckBox* m_lines[4];
    QSpinBox* m_widths[4];
};

// "斜线设置": the diagonals, as the cell's bits.
class TDiagonalForm : public QDialog {
    Q_OBJECT
public:
    explicit TDiagonalForm(QWidget* parent = nullptr);
    int Bits() const;
    QCheckBox* Box(int index) const { return m_boxes[index]; }

private:
    QCheckBox* m_boxes[6];
};

// "颜色设置": text and background colours chosen on a sample.
class TColorForm : public QDialog {
    Q_OBJECT
public:
    explicit TColorForm(QWidget* parent = nullptr);
    // Colours as 0x00BBGGRR.
    void SetColors(quint32 text, quint32 back);
    quint32 TextColor() const { return m_text; }
    quint32 BackColor() const { return m_back; }

private:
    void ShowSample();
    QLabel* m_sample;
    quint32 m_text = 0;
    quint32 m_back = 0xFFFFFF;
};

// "横向拆分单元格": into how many pieces a cell is split side by side.
class TVSplitForm : public QDialog {
    Q_OBJECT
public:
    explicit TVSplitForm(QWidget* parent = nullptr);
    int Pieces() const;
    QSpinBox* PiecesBox() const { return m_pieces; }

private:
    QSpinBox* m_pieces;
};

// "报表模板标题录入编辑选择窗口": the title a template is saved under.
class TSavePrintTableForm : public QDialog {
    Q_OBJECT
public:
    explicit TSavePrintTableForm(QWidget* parent = nullptr);
    QString Title() const;
    QLineEdit* TitleEdit() const { return m_title; }
    // Why a title cannot be taken; empty when it can.
    std::function<QString(const QString&)> Check;
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_title;
};

// "报表模板资料录入编辑窗口": the register rows of a key and kind, to open
// one, retitle one or remove one.
class TSavePrintTableEditForm : public QDialog {
    Q_OBJECT
public:
    TSavePrintTableEditForm(TTemplateRegister& store, QWidget* parent = nullptr);

    using TRow = TTemplateRegister::TEntry;
    const QList<TRow>& Rows() const { return m_rows; }
    // The row chosen by "确定[F3]".
    TRow Chosen() const { return m_chosen; }
    bool IsEditing() const { return m_editing; }
    QTableWidget* Grid() const { return m_grid; }
    QLineEdit* TitleEdit() const { return m_title; }

    void Choose();
    void EditTitle();
    void SaveTitle();
    void CancelTitle();
    void DeleteRow();
    void ReadRows();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowCurrent();
    void UpdateButtons();

    TTemplateRegister& m_store;
    QList<TRow> m_rows;
    TRow m_chosen;
    bool m_editing = false;
    QLineEdit* m_title;
    QTableWidget* m_grid;
    QPushButton* m_ok;
    QPushButton* m_edit;
    QPushButton* m_delete;
    QPushButton* m_save;
    QPushButton* m_cancel;
    QPushButton* m_close;
};
