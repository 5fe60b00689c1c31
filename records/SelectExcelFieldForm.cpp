/*
 * A dialog that pairs spreadsheet columns with table fields for an import. The left combo offers
 * the non-blank sheet column names. The right combo offers the mapping's candidates, showing each
 * caption and keeping its field name as item data. The two lists below hold the chosen pairs, one
 * pair per row, and they stay aligned: each add or remove touches the same row in both, and
 * choosing a row in one selects it in the other. Stored pairs are loaded on construction. Pairs
 * translates shown captions back to field names, and 确定 saves them through TImportMapping, closing
 * only when the save succeeds.
 */
#include "records/SelectExcelFieldForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "framework/UiHelpers.h"

// The volume variant: the table side is captioned 档案字段, and the note explains which sheet data
// each field kind accepts.
TSelectExcelFieldForm::TSelectExcelFieldForm(const QStringList& sheetColumns, QWidget* parent)
    : TSelectExcelFieldForm(
          TImportTarget::Volumes, sheetColumns, QStringLiteral("档案字段"),
          QStringLiteral("注意: 档案的日期字段只能导入Excel 里的日期资料,数据字段只能导入Excel 里") +
              QLatin1Char('\n') +
              QStringLiteral("的数据资料,字符字段可以导入任意类型的资料,包括日期和数据资料。"),
          parent) {}

TSelectExcelFieldForm::TSelectExcelFieldForm(TImportTarget target, const QStringList& sheetColumns,
                                             const QString& tableCaption, const QString& note,
                                             QWidget* parent)
    : QDialog(parent)
    , m_mapping(target)
    // The window that opens this one has read the same just before.
    , m_candidates(m_mapping.Candidates().Value())
    , m_excel(new QComboBox(this))
    , m_table(new QComboBox(this))
    , m_excelList(new QListWidget(this))
    , m_tableList(new QListWidget(this))
    , m_add(new QToolButton(this))
    , m_remove(new QToolButton(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("SelectExcelFieldForm"));
    setWindowTitle(QStringLiteral("EXCEL导入字段设置窗口"));
    m_excel->setObjectName(QStringLiteral("ComboBox1"));
    m_table->setObjectName(QStringLiteral("ComboBox2"));
    m_excelList->setObjectName(QStringLiteral("ListBox1"));
    m_tableList->setObjectName(QStringLiteral("ListBox2"));
    m_add->setObjectName(QStringLiteral("SpeedButton1"));
    m_remove->setObjectName(QStringLiteral("SpeedButton2"));
    m_ok->setObjectName(QStringLiteral("button_ok"));
    m_close->setObjectName(QStringLiteral("button_close"));
    m_add->setText(QStringLiteral("增加导入字段"));
    m_remove->setText(QStringLiteral("删除导入字段"));
    for (QToolButton* button : {m_add, m_remove})
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Names that are empty after trimming are not offered, so a sheet column headed only by spaces
    // can never be paired.
    for (const QString& column : sheetColumns) {
        if (!column.trimmed().isEmpty())
            m_excel->addItem(column);
    }
    // Each candidate is a caption shown to the user plus the field name it stands for, kept as the
    // item's data.
    for (const auto& candidate : m_candidates)
        m_table->addItem(candidate.first, candidate.second);
    for (QComboBox* box : {m_excel, m_table}) {
        box->setMinimumWidth(220);
        box->setMaxVisibleItems(20);
    }

    auto* pickers = new QGridLayout;
    pickers->addWidget(new QLabel(QStringLiteral("EXCEL字段"), this), 0, 0);
    pickers->addWidget(new QLabel(tableCaption, this), 0, 1);
    pickers->addWidget(m_excel, 1, 0);
    pickers->addWidget(m_table, 1, 1);
    pickers->addWidget(m_excelList, 2, 0);
    pickers->addWidget(m_tableList, 2, 1);
    auto* speed = new QHBoxLayout;
    speed->addWidget(m_add);
    speed->addWidget(m_remove);
    speed->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* noteLabel = new QLabel(note, this);
    noteLabel->setObjectName(QStringLiteral("NoteLabel"));
    buttons->addWidget(noteLabel, 1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(speed);
    layout->addLayout(pickers, 1);
    layout->addLayout(buttons);
    resize(760, 480);

    // A line chosen on one side chooses its partner on the other.
    connect(m_excelList, &QListWidget::currentRowChanged, m_tableList, [this](int row) {
        // The equality guard ends the echo. Choosing row 2 on the left sets the right to 2, whose
        // signal finds the left already at 2 and stops.
        if (m_tableList->currentRow() != row)
            m_tableList->setCurrentRow(row);
    });
    connect(m_tableList, &QListWidget::currentRowChanged, m_excelList, [this](int row) {
        if (m_excelList->currentRow() != row)
            m_excelList->setCurrentRow(row);
    });
    connect(m_add, &QToolButton::clicked, this, &TSelectExcelFieldForm::AddPair);
    connect(m_remove, &QToolButton::clicked, this, &TSelectExcelFieldForm::RemovePair);
    connect(m_ok, &QPushButton::clicked, this, &TSelectExcelFieldForm::Confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    Load();
}

// Lists the stored pairs in their stored order, showing the caption for each field name. A stored
// pair whose field is not among the candidates is dropped, so it is not offered again and is not
// saved back.
void TSelectExcelFieldForm::Load() {
    // The window that opens this one has read the same just before.
    const QList<TImportPair> pairs = m_mapping.Load().Value();
    for (const TImportPair& pair : pairs) {
        for (const auto& candidate : m_candidates) {
            if (candidate.second == pair.FieldName) {
                m_excelList->addItem(pair.ExcelName);
                m_tableList->addItem(candidate.first);
                break;
            }
        }
    }
}

// Maps each right-hand caption back to its field name through the first candidate with that
// caption. A row whose caption matches no candidate is left out, so the result can be shorter than
// the lists.
QList<TImportPair> TSelectExcelFieldForm::Pairs() const {
    QList<TImportPair> pairs;
    for (int row = 0; row < m_excelList->count(); ++row) {
        const QString shown = m_tableList->item(row)->text();
        for (const auto& candidate : m_candidates) {
            if (candidate.first == shown) {
                pairs.append({m_excelList->item(row)->text(), candidate.second});
                break;
            }
        }
    }
    return pairs;
}

void TSelectExcelFieldForm::AddPair() {
    // Nothing happens when either combo is empty or no table field is chosen.
    if (m_excel->count() == 0 || m_table->count() == 0 || m_table->currentIndex() < 0) {
        return;
    }
    const QString excel = m_excel->currentText();
    const QString table = m_table->currentText();
    // The two duplicate checks keep each sheet column and each field in at most one pair.
    if (!m_excelList->findItems(excel, Qt::MatchExactly).isEmpty()) {
        Information(QStringLiteral("已有此项EXCEL导入字段"), this);
        m_excel->setFocus();
        return;
    }
    if (!m_tableList->findItems(table, Qt::MatchExactly).isEmpty()) {
        Information(QStringLiteral("已有此项档案导入字段"), this);
        m_table->setFocus();
        return;
    }
    m_excelList->addItem(excel);
    m_tableList->addItem(table);
    // Making the new row current also selects its partner through the row link.
    m_excelList->setCurrentRow(m_excelList->count() - 1);
}

void TSelectExcelFieldForm::RemovePair() {
    const int row = m_excelList->currentRow();
    if (row < 0) {
        return;
    }
    // The same row index is taken from both lists, which keeps them aligned. takeItem hands the
    // item back to the caller, hence the delete.
    delete m_excelList->takeItem(row);
    delete m_tableList->takeItem(row);
}

void TSelectExcelFieldForm::Confirm() {
    // A failed save is shown as an error or as information according to its kind, and the window
    // stays open so the pairs can be changed.
    const TQueryResult saved = m_mapping.Save(Pairs());
    if (!saved) {
        if (saved.Kind == TMessageKind::Error) {
            Error(saved.Message, this);
        } else {
            Information(saved.Message, this);
        }
        return;
    }
    accept();
}
