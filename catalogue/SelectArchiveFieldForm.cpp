/*
 * Shows and edits one slot's definition. The constructor reads the stored row through
 * TFieldDefinitions::ReadSlot, or fills defaults for the fixed slots, into fixed-position widgets.
 * FieldChosen keeps the input-kind box and the repeat box in line with the chosen column class.
 * Confirm packs the widgets into a TChoice for TFieldDefinitions::Save and keeps the dialog open
 * on a refusal. The field box is filled from Classes() in order, so its index is the class
 * position Save expects.
 */
#include "catalogue/SelectArchiveFieldForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "framework/QDComboBox.h"
#include "framework/QDEdit.h"

using TClass = TFieldDefinitions::TClass;

TSelectArchiveFieldForm::TSelectArchiveFieldForm(int slot, bool items, QWidget* parent)
    : QDialog(parent)
    , m_slot(slot)
    , m_definitions(items)
    , m_name(new TQDEdit(this))
    , m_fields(new TQDComboBox(this))
    , m_inputs(new TQDComboBox(this))
    , m_sort(new QCheckBox(QStringLiteral("是排序字段"), this))
    , m_repeat(new QCheckBox(QStringLiteral("是否重复提示"), this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("SelectArchiveFieldForm"));
    setWindowTitle(QStringLiteral("字段选择窗口"));
    setFixedSize(369, 149);
    auto* nameLabel = new QLabel(QStringLiteral("字段名称"), this);
    auto* fieldLabel = new QLabel(QStringLiteral("字段选择"), this);
    auto* inputLabel = new QLabel(QStringLiteral("输入方式选择"), this);
    nameLabel->setBuddy(m_name);
    fieldLabel->setBuddy(m_fields);
    inputLabel->setBuddy(m_inputs);
    m_name->setObjectName(QStringLiteral("QDEdit1"));
    m_fields->setObjectName(QStringLiteral("QDComboBox1"));
    m_inputs->setObjectName(QStringLiteral("QDComboBox2"));
    m_sort->setObjectName(QStringLiteral("CheckBox1"));
    m_repeat->setObjectName(QStringLiteral("CheckBox2"));
    m_ok->setObjectName(QStringLiteral("Button_ok"));
    m_close->setObjectName(QStringLiteral("Button_Close"));
    for (const TFieldDefinitions::TColumnClass& kind : TFieldDefinitions::Classes())
        m_fields->addItem(kind.choice);
    m_inputs->addItems({QStringLiteral("直接输入"), QStringLiteral("选择输入")});
    nameLabel->setGeometry(10, 10, 80, 22);
    m_name->setGeometry(96, 10, 260, 24);
    fieldLabel->setGeometry(10, 40, 80, 22);
    m_fields->setGeometry(96, 40, 120, 24);
    inputLabel->setGeometry(10, 70, 84, 22);
    m_inputs->setGeometry(96, 70, 120, 24);
    m_sort->setGeometry(230, 40, 130, 22);
    m_repeat->setGeometry(230, 70, 130, 22);
    m_ok->setGeometry(90, 110, 80, 28);
    m_close->setGeometry(200, 110, 80, 28);
    m_ok->setAutoDefault(false);
    m_close->setAutoDefault(false);

    // Both reads happen before the dialog can be shown. A failure is only recorded in
    // m_readFailure, and the caller checks ReadFailure() before running the dialog.
    const TRead<TFieldDefinitions::TSlot> read = m_definitions.ReadSlot(slot);
    const TRead<bool> empty = m_definitions.IsEmpty();
    if (!read || !empty) {
        m_readFailure = !read ? read.Failure() : empty.Failure();
    }
    const TFieldDefinitions::TSlot& current = *read;
    const bool emptyTable = *empty;
    int choice = -1;
    // A stored row fills every widget and leaves its column in m_previous, which Save deletes or
    // replaces. With no row, slots 1 and 2 get their fixed column and label, and slot 21 gets the
    // note column only while the table is empty; otherwise slot 21 gets just the label and no
    // class.
    if (current.found) {
        m_previous = current.column;
        m_name->setText(current.displayName);
        choice = m_definitions.ClassIndex(current.column);
        m_sort->setChecked(current.sort);
        m_repeat->setChecked(current.repeat);
    } else if (slot == 1 || slot == 2 || (slot == 21 && emptyTable)) {
        const QString bare = slot == 1   ? QStringLiteral("ARCHIVE_ID")
                             : slot == 2 ? QStringLiteral("ARCHIVE_NAME")
                                         : QStringLiteral("TEXT_NOTE");
        m_name->setText(slot == 1   ? QStringLiteral("档案编号")
                        : slot == 2 ? QStringLiteral("档案名称")
                                    : QStringLiteral("档案备注"));
        choice = m_definitions.ClassIndex(bare);
    } else if (slot == 21) {
        m_name->setText(QStringLiteral("档案备注"));
    }
    // -1 leaves the box with no selection, which Save refuses. The identifier, name and note
    // classes are locked here, and Save refuses a blank name for them.
    m_fields->setCurrentIndex(choice);
    const TClass kind = choice >= 0 ? TFieldDefinitions::Classes()[choice].kind : TClass::Text;
    m_locked = choice >= 0 && (kind == TClass::Identifier || kind == TClass::Name || kind == TClass::Note);
    m_fields->setEnabled(!m_locked);
    // Input kind 1 is chosen for find types "DT" and "D"; FieldChosen below overrides it for
    // classes with a fixed input kind.
    m_inputs->setCurrentIndex(
        current.findType == QLatin1String("DT") || current.findType == QLatin1String("D") ? 1 : 0);
    // Called by hand because the index changes above happen before the signal is connected.
    FieldChosen();
    connect(m_fields, &QComboBox::currentIndexChanged, this, &TSelectArchiveFieldForm::FieldChosen);
    connect(m_ok, &QPushButton::clicked, this, &TSelectArchiveFieldForm::Confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Date classes force input kind 1, and number, identifier and note classes force 0, both disabling
// the box; text and name classes leave the choice open.
void TSelectArchiveFieldForm::FieldChosen() {
    const int choice = m_fields->currentIndex();
    if (choice < 0) {
        m_repeat->setVisible(false);
        return;
    }
    const TFieldDefinitions::TColumnClass& kind = TFieldDefinitions::Classes()[choice];
    if (kind.kind == TClass::Date) {
        m_inputs->setCurrentIndex(1);
        m_inputs->setEnabled(false);
    } else if (kind.kind == TClass::Number || kind.kind == TClass::Identifier || kind.kind == TClass::Note) {
        m_inputs->setCurrentIndex(0);
        m_inputs->setEnabled(false);
    } else {
        m_inputs->setEnabled(true);
    }
    // isVisibleTo is used because the dialog may not be shown yet, when isVisible would report
    // false. A hidden repeat box is unchecked so that a class that isn't String sends no repeat.
    m_repeat->setVisible(kind.type == QLatin1String("String"));
    if (!m_repeat->isVisibleTo(this))
        m_repeat->setChecked(false);
}

void TSelectArchiveFieldForm::Confirm() {
    TFieldDefinitions::TChoice choice;
    choice.slot = m_slot;
    choice.previousColumn = m_previous;
    choice.displayName = m_name->text();
    choice.choice = m_fields->currentIndex();
    choice.inputKind = m_inputs->currentIndex();
    choice.sort = m_sort->isChecked();
    choice.repeat = m_repeat->isChecked();
    choice.locked = m_locked;
    const TFieldDefinitions::TResult result = m_definitions.Save(choice);
    // On a refusal the dialog stays open with the message; only a duplicate name moves focus back
    // to the name editor.
    if (!result.closed) {
        Information(result.message, this);
        if (result.message == QStringLiteral("字段名称重复"))
            m_name->setFocus();
        return;
    }
    m_removed = result.removed;
    // The caption handed back is "未定义" after a removal, otherwise the trimmed name as Save stored
    // it.
    m_saved = result.removed ? QStringLiteral("未定义") : m_name->text().trimmed();
    accept();
}
