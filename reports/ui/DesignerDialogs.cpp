/*
 * Builds the small modal dialogs the report designer opens: table size, cell borders, diagonals,
 * colours, vertical split, and two template-title dialogs. Each dialog's constructor builds its
 * widgets. The caller may preset values through a setter, runs the dialog, and reads the result
 * through getters once it is accepted. The title-entry dialog passes each title through an
 * optional Check callback before it accepts. The register dialog reads its rows from the
 * TTemplateRegister it is given. It writes each retitle or delete to that register straight away,
 * then reads the rows again so the grid matches the store.
 */
#include "reports/ui/DesignerDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DatabaseError.h"
#include "framework/ModalSeam.h"
#include "framework/UiHelpers.h"

namespace {

// Unpacks a colour value with red in the low byte, then green, then blue; for example 0x563412
// gives red 0x12, green 0x34, blue 0x56. Bits above 23 are ignored.
QColor ColorOf(quint32 value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The inverse of ColorOf: red 0x12, green 0x34, blue 0x56 pack back to 0x563412. Any alpha channel
// is dropped.
quint32 ValueOf(const QColor& color) {
    return static_cast<quint32>(color.red()) | (static_cast<quint32>(color.green()) << 8) |
           (static_cast<quint32>(color.blue()) << 16);
}

// Makes a spin box with an object name, so it can be found by name, and a range. The range is set
// before the value so the value is kept inside it.
QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setValue(value);
    return box;
}

}  // namespace

TfrmNewTable::TfrmNewTable(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewTable"));
    setWindowTitle(QStringLiteral("请输入表格的行列的数目"));
    // At most as many columns as fit the page at the narrowest cell.
    m_lines = Spin(this, "LinesBox", 1, 500, 10);
    // Cells per row are limited to 1 to 60 and rows to 1 to 500. The boxes start at 10 rows and 6
    // columns.
    m_columns = Spin(this, "ColumnsBox", 1, 60, 6);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("行："), m_lines);
    form->addRow(QStringLiteral("列："), m_columns);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // OkCancelRow supplies the accept and reject buttons. Lines and Columns are read from the spin
    // boxes after the dialog returns.
    layout->addLayout(OkCancelRow(this));
}

int TfrmNewTable::Lines() const {
    return m_lines->value();
}

int TfrmNewTable::Columns() const {
    return m_columns->value();
}

TBorderForm::TBorderForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BorderForm"));
    setWindowTitle(QStringLiteral("边框线"));
    const QString names[] = {QStringLiteral("左边线"), QStringLiteral("上边线"), QStringLiteral("右边线"),
                             QStringLiteral("下边线")};
    auto* grid = new QGridLayout;
    // Row i of the grid holds side i in the order left, top, right, bottom. SetBorders and Borders
    // use the same index order. Every side starts checked with width 1, and widths are limited to
    // 1 or 2. All four width boxes share the object name "WidthBox".
    for (int i = 0; i < 4; ++i) {
        m_lines[i] = new QCheckBox(names[i], this);
        m_lines[i]->setChecked(true);
        m_widths[i] = Spin(this, "WidthBox", 1, 2, 1);
        grid->addWidget(m_lines[i], i, 0);
        grid->addWidget(new QLabel(QStringLiteral("线宽:"), this), i, 1);
        grid->addWidget(m_widths[i], i, 2);
    }
    auto* all = new QPushButton(QStringLiteral("添加全部"), this);
    auto* none = new QPushButton(QStringLiteral("取消全部"), this);
    // Without auto-default these helper buttons never become the dialog's default, so Enter still
    // reaches the dialog's own default button and not "all" or "none".
    all->setAutoDefault(false);
    none->setAutoDefault(false);
    connect(all, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : m_lines) {
            box->setChecked(true);
        }
    });
    // These buttons only toggle the check boxes. The width boxes keep their values, so a side that
    // is checked again gets back its old width.
    connect(none, &QPushButton::clicked, this, [this] {
        for (QCheckBox* box : m_lines) {
            box->setChecked(false);
        }
    });
    auto* both = new QHBoxLayout;
    both->addWidget(all);
    both->addWidget(none);
    both->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(both);
    layout->addLayout(OkCancelRow(this));
}

// Both arrays must hold four entries in left, top, right, bottom order. Widths outside 1 to 2 are
// clamped by the spin boxes.
void TBorderForm::SetBorders(const bool lines[4], const int widths[4]) {
    for (int i = 0; i < 4; ++i) {
        m_lines[i]->setChecked(lines[i]);
        m_widths[i]->setValue(widths[i]);
    }
}

// Fills the caller's arrays with every checked state and width, including the widths of unchecked
// sides.
void TBorderForm::Borders(bool lines[4], int widths[4]) const {
    for (int i = 0; i < 4; ++i) {
        lines[i] = m_lines[i]->isChecked();
        widths[i] = m_widths[i]->value();
    }
}

TDiagonalForm::TDiagonalForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DiagonalForm"));
    setWindowTitle(QStringLiteral("斜线设置"));
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        m_boxes[i] = new QCheckBox(
            (i < 3 ? QStringLiteral("左斜线%1") : QStringLiteral("右斜线%1")).arg(i % 3 + 1), this);
        // Boxes 0 to 2 fill the first column and boxes 3 to 5 the second, each column top to
        // bottom.
        grid->addWidget(m_boxes[i], i % 3, i / 3);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(OkCancelRow(this));
}

// Packs the checked boxes into a mask. The first three boxes map to bits 0 to 2 and the last three
// to bits 8 to 10. For example, checking box 1 and box 4 gives (1 << 1) | (1 << 9) = 0x202. The
// mask is 0 when nothing is checked.
int TDiagonalForm::Bits() const {
    int bits = 0;
    for (int i = 0; i < 6; ++i) {
        if (m_boxes[i]->isChecked()) {
            bits |= 1 << (i < 3 ? i : 8 + i - 3);
        }
    }
    return bits;
}

TColorForm::TColorForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ColorForm"));
    setWindowTitle(QStringLiteral("颜色设置"));
    m_sample = new QLabel(QStringLiteral("颜色设置"), this);
    m_sample->setObjectName(QStringLiteral("Sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumSize(200, 60);
    // Auto-fill is needed so the label paints the Window colour that ShowSample puts in its
    // palette as the background.
    m_sample->setAutoFillBackground(true);
    auto* text = new QPushButton(QStringLiteral("前景色"), this);
    auto* back = new QPushButton(QStringLiteral("背景色"), this);
    text->setAutoDefault(false);
    back->setAutoDefault(false);
    connect(text, &QPushButton::clicked, this, [this] {
        // QColorDialog::getColor returns an invalid colour when the user cancels, so the stored
        // value and the sample only change on a real choice.
        const QColor chosen = QColorDialog::getColor(ColorOf(m_text), this, QStringLiteral("前景色"));
        if (chosen.isValid()) {
            m_text = ValueOf(chosen);
            ShowSample();
        }
    });
    connect(back, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(ColorOf(m_back), this, QStringLiteral("背景色"));
        if (chosen.isValid()) {
            m_back = ValueOf(chosen);
            ShowSample();
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(text);
    buttons->addWidget(back);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sample);
    layout->addLayout(buttons);
    layout->addLayout(OkCancelRow(this));
    // Draws the sample with the members' initial colours, so the label is coloured before any
    // SetColors call.
    ShowSample();
}

// Callers pass the cell's current colours in the ColorOf packing. The same members are read back
// after the dialog is accepted.
void TColorForm::SetColors(quint32 text, quint32 back) {
    m_text = text;
    m_back = back;
    ShowSample();
}

void TColorForm::ShowSample() {
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::WindowText, ColorOf(m_text));
    palette.setColor(QPalette::Window, ColorOf(m_back));
    m_sample->setPalette(palette);
}

TVSplitForm::TVSplitForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("VSplitForm"));
    setWindowTitle(QStringLiteral("横向拆分单元格"));
    // A cell can be split into 2 to 50 pieces, starting at 2.
    m_pieces = Spin(this, "PiecesBox", 2, 50, 2);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("拆分个数"), m_pieces);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(OkCancelRow(this));
}

int TVSplitForm::Pieces() const {
    return m_pieces->value();
}

TSavePrintTableForm::TSavePrintTableForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SavePrintTableForm"));
    setWindowTitle(QStringLiteral("报表模板标题录入编辑选择窗口"));
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("TitleEdit"));
    // The 50-character limit keeps typed titles inside what the edit allows. Title trims
    // surrounding spaces, so a title of only spaces counts as empty.
    m_title->setMaxLength(50);
    m_title->setMinimumWidth(300);
    auto* ok = new QPushButton(QStringLiteral("确定[F3]"), this);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭[F12]"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TSavePrintTableForm::accept);
    connect(close, &QPushButton::clicked, this, &TSavePrintTableForm::reject);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("报表模板标题"), m_title);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString TSavePrintTableForm::Title() const {
    return m_title->text().trimmed();
}

// Every way of accepting passes through here, including the button, the F3 key and Enter on the
// default button. The title is checked first for emptiness, then against the optional Check
// callback, which returns a non-empty message to refuse it. Selecting the text after a refusal
// lets the user simply type over it.
void TSavePrintTableForm::accept() {
    if (Title().isEmpty()) {
        Information(QStringLiteral("必须输入报表模板标题"), this);
        m_title->setFocus();
        return;
    }
    if (const QString problem = Check ? Check(Title()) : QString(); !problem.isEmpty()) {
        Information(problem, this);
        m_title->setFocus();
        m_title->selectAll();
        return;
    }
    QDialog::accept();
}

// F3 and F12 go through accept and reject so that the same validation applies as with the buttons.
void TSavePrintTableForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F3) {
        accept();
        return;
    }
    if (event->key() == Qt::Key_F12) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The dialog keeps a reference to the register, so the register must outlive it. Every read,
// retitle and delete goes straight to that store.
TSavePrintTableEditForm::TSavePrintTableEditForm(TTemplateRegister& store, QWidget* parent)
    : QDialog(parent), m_store(store) {
    setObjectName(QStringLiteral("SavePrintTableEditForm"));
    setWindowTitle(QStringLiteral("报表模板资料录入编辑窗口"));
    resize(520, 400);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("TitleEdit"));
    m_title->setMaxLength(50);
    // The title edit mirrors the selected row and can only be typed into after EditTitle switches
    // the dialog into editing mode.
    m_title->setReadOnly(true);
    m_grid = new QTableWidget(0, 1, this);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("报表名称")});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    m_ok = button(QStringLiteral("确定[F3]"), "OkButton");
    m_edit = button(QStringLiteral("编辑[F6]"), "EditButton");
    m_delete = button(QStringLiteral("删除[F7]"), "DeleteButton");
    m_save = button(QStringLiteral("保存[F8]"), "SaveButton");
    m_cancel = button(QStringLiteral("取消[F9]"), "CancelButton");
    m_close = button(QStringLiteral("关闭[F12]"), "CloseButton");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("报表模板标题"), m_title);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {m_ok, m_edit, m_delete, m_save, m_cancel, m_close}) {
        buttons->addWidget(b);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &TSavePrintTableEditForm::Choose);
    connect(m_edit, &QPushButton::clicked, this, &TSavePrintTableEditForm::EditTitle);
    connect(m_delete, &QPushButton::clicked, this, &TSavePrintTableEditForm::DeleteRow);
    connect(m_save, &QPushButton::clicked, this, &TSavePrintTableEditForm::SaveTitle);
    connect(m_cancel, &QPushButton::clicked, this, &TSavePrintTableEditForm::CancelTitle);
    connect(m_close, &QPushButton::clicked, this, &TSavePrintTableEditForm::reject);
    // A double-click picks the row only outside editing. This keeps a half-typed title from being
    // lost by closing the dialog.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!m_editing) {
            Choose();
        }
    });
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { ShowCurrent(); });
    ReadRows();
}

// Reloads the rows from the store and tries to keep the selection on the same index. The index is
// clamped into the new range: for example, row 5 of a list that now has 3 rows becomes row 2, and
// no previous row (-1) becomes row 0. With no rows, nothing is selected and the title is cleared.
void TSavePrintTableEditForm::ReadRows() {
    const int was = m_grid->currentRow();
    const TRead<QList<TRow>> entries = m_store.Entries();
    if (!entries) {
        Error(QStringLiteral("报表模板记录不能读取：") + entries.Failure().Error.text(), this);
    }
    m_rows = *entries;
    m_grid->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        m_grid->setItem(r, 0, new QTableWidgetItem(m_rows[r].name));
    }
    if (!m_rows.isEmpty()) {
        m_grid->setCurrentCell(std::clamp(was, 0, static_cast<int>(m_rows.size()) - 1), 0);
    }
    ShowCurrent();
}

// Skipped while editing, so a change of the current cell cannot overwrite the title being typed.
void TSavePrintTableEditForm::ShowCurrent() {
    if (m_editing) {
        return;
    }
    const int row = m_grid->currentRow();
    m_title->setText(row >= 0 && row < m_rows.size() ? m_rows[row].name : QString());
    UpdateButtons();
}

// Editing and browsing exclude each other. Save and cancel work only while editing. Choose, edit,
// delete and the grid work only outside it, and edit and delete also need at least one row.
// Disabling the grid while editing keeps the current row fixed until SaveTitle uses it.
void TSavePrintTableEditForm::UpdateButtons() {
    const bool rows = !m_rows.isEmpty();
    m_ok->setEnabled(!m_editing);
    m_edit->setEnabled(!m_editing && rows);
    m_delete->setEnabled(!m_editing && rows);
    m_save->setEnabled(m_editing);
    m_cancel->setEnabled(m_editing);
    m_grid->setEnabled(!m_editing);
    m_title->setReadOnly(!m_editing);
}

// Copies the chosen row into m_chosen before accepting, so the caller reads it after the dialog
// closes.
void TSavePrintTableEditForm::Choose() {
    if (m_editing) {
        return;
    }
    const int row = m_grid->currentRow();
    if (m_rows.isEmpty() || row < 0) {
        Information(QStringLiteral("必须选择一个记录"), this);
        return;
    }
    m_chosen = m_rows[row];
    accept();
}

// Needs a current row, because SaveTitle later indexes m_rows by it.
void TSavePrintTableEditForm::EditTitle() {
    if (m_editing || m_grid->currentRow() < 0) {
        return;
    }
    m_editing = true;
    UpdateButtons();
    m_title->setFocus();
    m_title->selectAll();
}

void TSavePrintTableEditForm::SaveTitle() {
    if (!m_editing) {
        return;
    }
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        Information(QStringLiteral("必须输入报表模板标题"), this);
        m_title->setFocus();
        return;
    }
    // The row is still the one EditTitle started on, because the grid stays disabled while
    // editing. TitleTaken receives the row's own id so that keeping the same title is not counted
    // as a clash.
    const TRow& row = m_rows[m_grid->currentRow()];
    const TRead<bool> taken = m_store.TitleTaken(title, row.id);
    if (!taken) {
        ShowReadFailure(taken.Failure(), this);
        return;
    }
    if (*taken) {
        Information(TTemplateRegister::TitleTakenMessage(title), this);
        m_title->setFocus();
        return;
    }
    const TTemplateRegister::TResult retitled = m_store.Retitle(row.id, title);
    if (!retitled.ok) {
        Error(retitled.message, this);
        return;
    }
    // Editing ends only after the store accepts the new title. On any refusal the dialog stays in
    // editing mode with the typed text kept.
    m_editing = false;
    ReadRows();
}

void TSavePrintTableEditForm::CancelTitle() {
    m_editing = false;
    ShowCurrent();
}

// Asks for confirmation before removing. The rows are read again even when the removal fails, so
// the grid shows what the store really holds.
void TSavePrintTableEditForm::DeleteRow() {
    const int row = m_grid->currentRow();
    if (m_editing || row < 0 || row >= m_rows.size()) {
        return;
    }
    if (!Question(TQDQuery::DeleteQuestion(), this)) {
        return;
    }
    const TTemplateRegister::TResult removed = m_store.Remove(m_rows[row].id);
    if (!removed.ok) {
        Error(removed.message, this);
    }
    ReadRows();
}

// Escape, the close button and F12 all come here. Leaving is blocked while a title edit is open,
// so the user must first save it or cancel it.
void TSavePrintTableEditForm::reject() {
    if (m_editing) {
        Information(QStringLiteral("必须保存或取消新增、修改的数据"), this);
        return;
    }
    QDialog::reject();
}

void TSavePrintTableEditForm::keyPressEvent(QKeyEvent* event) {
    // Each function key clicks its button only when that button is enabled. This gives the keys
    // the same rules as the mouse, and a disabled key is still consumed.
    const std::pair<int, QPushButton*> keys[] = {{Qt::Key_F3, m_ok},     {Qt::Key_F6, m_edit},
                                                 {Qt::Key_F7, m_delete}, {Qt::Key_F8, m_save},
                                                 {Qt::Key_F9, m_cancel}, {Qt::Key_F12, m_close}};
    for (const auto& [key, button] : keys) {
        if (event->key() == key) {
            if (button->isEnabled()) {
                button->click();
            }
            return;
        }
    }
    // None of the buttons is a default button, so Enter is handled here. It saves the title while
    // editing and otherwise picks the current row.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_editing) {
            SaveTitle();
        } else {
            Choose();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}
