/*
 * Shows the card's 21 slots as caption buttons beside disabled editors and fills the captions from
 * the stored definitions. Clicking a slot opens TSelectArchiveFieldForm for it and, on acceptance,
 * updates that slot's caption. The detail variant works on the item table and adds a title button.
 */
#include "catalogue/SetArchiveFieldForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchiveFieldForm.h"
#include "catalogue/SetTitleNameForm.h"
#include "framework/ModalSeam.h"

namespace {
// Editor x positions of the four columns; each slot's button sits 62 pixels left of its editor.
const int MiniLefts[4] = {63, 264, 466, 668};
}

TSetArchiveFieldForm::TSetArchiveFieldForm(bool items, QWidget* parent)
    : QDialog(parent), m_items(items), m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("SetArchiveFieldForm"));
    setWindowTitle(QStringLiteral("字段设置窗口"));
    setFixedSize(809, 210);
    for (int slot = 1; slot <= 21; ++slot) {
        auto* button = new QPushButton(QStringLiteral("未定义"), this);
        button->setObjectName(QStringLiteral("SlotButton%1").arg(slot));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        auto* editor = new QLineEdit(this);
        editor->setReadOnly(true);
        editor->setEnabled(false);
        // Slots 1–20 fill four columns by five rows, and slot 21 takes a full-width row. Example:
        // slot 6 gives column (6-1)%4 = 1, so left 264 and top 10 + 20*1 = 30, and its button
        // spans x 202 to 262.
        const int left = slot == 21 ? 63 : MiniLefts[(slot - 1) % 4];
        const int top = slot == 21 ? 110 : 10 + 20 * ((slot - 1) / 4);
        button->setGeometry(left - 62, top, 60, 20);
        editor->setGeometry(left, top, slot == 21 ? 738 : 135, 20);
        m_buttons[slot - 1] = button;
        connect(button, &QPushButton::clicked, this, [this, slot] { OpenSlot(slot); });
    }
    auto* hint = new QLabel(
        QStringLiteral(
            "备注字段、字符字段11 和字符字段12 可以输入160英文字符,其他字符字段可以输入50个英文字符"),
        this);
    hint->setGeometry(10, 140, 700, 20);
    m_close->setGeometry(700, 172, 90, 28);
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    Fill();
}

void TSetArchiveFieldForm::Fill() {
    const QString prefix = m_items ? QStringLiteral("DETAIL_") : QString();
    // Only the buttons' captions: a list that cannot be read shows the delivered ones.
    const TRead<QList<TFieldDefinitions::TDefined>> defined = TFieldDefinitions(m_items).Defined();
    const bool any = defined && !defined->isEmpty();
    // A row's slot is its stored order, except the identifier, name and note columns, which are
    // pinned to 1, 2 and 21 whatever order they carry; orders outside 1–21 are skipped.
    for (const TFieldDefinitions::TDefined& field : defined.Value()) {
        int slot = field.order;
        if (field.column == prefix + QStringLiteral("ARCHIVE_ID"))
            slot = 1;
        if (field.column == prefix + QStringLiteral("ARCHIVE_NAME"))
            slot = 2;
        if (field.column == prefix + QStringLiteral("TEXT_NOTE"))
            slot = 21;
        if (slot >= 1 && slot <= 21)
            m_buttons[slot - 1]->setText(field.displayName);
    }
    // The fixed captions are used when the read fails or returns no rows.
    if (!any) {
        const QList<std::pair<int, QString>> initial{
            {1, QStringLiteral("档案编号")}, {2, QStringLiteral("档案名称")}, {5, QStringLiteral("档案日期")},
            {6, QStringLiteral("存放位置")}, {7, QStringLiteral("保密等级")}, {21, QStringLiteral("备注")}};
        for (const auto& [slot, caption] : initial)
            m_buttons[slot - 1]->setText(caption);
    }
}

void TSetArchiveFieldForm::OpenSlot(int slot) {
    // Set before the dialog runs, so opening a slot counts as a change even when it is cancelled
    // or its read fails.
    m_changed = true;
    TSelectArchiveFieldForm dialog(slot, m_items, this);
    // A failed read is reported here and the dialog is never executed.
    if (dialog.ReadFailure()) {
        ShowReadFailure(*dialog.ReadFailure(), this);
        return;
    }
    if (TModalSeam::Exec(dialog) == QDialog::Accepted) {
        m_buttons[slot - 1]->setText(dialog.SavedName());
    }
}

// Item-table variant with an extra button that opens the title-name dialog; that dialog's result
// is not used.
TSetArchiveDetailFieldForm::TSetArchiveDetailFieldForm(QWidget* parent) : TSetArchiveFieldForm(true, parent) {
    auto* title = new QPushButton(QStringLiteral("修改标题"), this);
    title->setObjectName(QStringLiteral("TitleButton"));
    title->setGeometry(600, 172, 90, 28);
    title->setAutoDefault(false);
    connect(title, &QPushButton::clicked, this, [this] {
        TSetTitleNameForm form(this);
        TModalSeam::Exec(form);
    });
}
