/*
 * Shows a read-only, single-column list of values for the user to pick from, and provides two
 * helpers that feed it. LookupValue finds the column's value table and reads the values matching
 * the typed text through PickValues. It opens the list only when at least one value matches.
 * LookupSearchValue adds a label taken from the field descriptors and writes the pick into both of
 * its out-parameters. Chosen reads the current row after acceptance, whether that came from 确认, F3
 * or a double-click.
 */
#include "framework/LookupValueForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/MessageBoxes.h"
#include "data/PickValues.h"
#include "data/QDGlobal.h"
#include "data/engine/DatabaseError.h"
#include "framework/ModalSeam.h"
#include "framework/UiHelpers.h"

// The grid gets one row per value up front; the loop below fills each cell.
TLookupValueForm::TLookupValueForm(const QString& label, const QStringList& values, QWidget* parent)
    : QDialog(parent)
    , m_grid(new QTableWidget(static_cast<int>(values.size()), 1, this))
    , m_ok(new QPushButton(QStringLiteral("确认[F3]"), this))
    , m_close(new QPushButton(QStringLiteral("关闭[F12]"), this)) {
    setObjectName(QStringLiteral("LookupValueForm"));
    setWindowTitle(QStringLiteral("数据选择窗口"));
    resize(420, 360);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels({label});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_grid->palette();
    palette.setColor(QPalette::Base, ColorFromWindows(QDGlobal::EditColor));
    m_grid->setPalette(palette);
    for (int row = 0; row < values.size(); ++row) {
        m_grid->setItem(row, 0, new QTableWidgetItem(values[row]));
    }
    // Making the first value current means confirming without moving picks it. With no values
    // nothing is current, and Chosen returns an empty string.
    if (!values.isEmpty())
        m_grid->setCurrentCell(0, 0);
    // With neither button auto-default, the dialog's default-button handling does not turn Enter
    // into a click of 确认 or 关闭.
    m_ok->setAutoDefault(false);
    m_close->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
}

QString TLookupValueForm::Chosen() const {
    const QTableWidgetItem* item = m_grid->currentItem();
    return item ? item->text() : QString();
}

// F3 and F12 go through click(), so they run exactly the connections the buttons have.
void TLookupValueForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F3) {
        m_ok->click();
        return;
    }
    if (event->key() == Qt::Key_F12) {
        m_close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString TLookupValueForm::ValueTable(const QString& column) {
    return PickValues::TableOf(column);
}

bool LookupValue(const QString& column, const QString& typed, const QString& label, QString* chosen,
                 QWidget* owner) {
    const QString table = TLookupValueForm::ValueTable(column);
    // A column without a value table returns false silently, with no message.
    if (table.isEmpty()) {
        return false;
    }
    const TRead<QStringList> values = PickValues::Matching(column, typed);
    if (!values) {
        ShowReadFailure(values.Failure(), owner);
        return false;
    }
    if (values->isEmpty()) {
        Information(QStringLiteral("不能找到符合查找条件的") + label, owner);
        return false;
    }
    TLookupValueForm form(label, *values, owner);
    if (TModalSeam::Exec(form) != QDialog::Accepted) {
        return false;
    }
    *chosen = form.Chosen();
    return true;
}

void LookupSearchValue(const TFieldsDataArray& fields, const QString& field, QString& shown, QString& value,
                       QWidget* owner) {
    if (TLookupValueForm::ValueTable(field).isEmpty()) {
        return;
    }
    // The label falls back to the field name. If several descriptors match the field, the last one
    // wins.
    QString label = field;
    for (const TFieldsData& column : fields) {
        if (column.FieldName == field) {
            label = column.DisplayLabel;
        }
    }
    QString chosen;
    // The shown text is used as the search text. If nothing matches or the user cancels, `shown`
    // and `value` are left unchanged.
    if (LookupValue(field, shown, label, &chosen, owner)) {
        shown = chosen;
        value = chosen;
    }
}
