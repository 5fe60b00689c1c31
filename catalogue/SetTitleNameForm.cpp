/*
 * Dialog for renaming the detail title held in QDGlobal::DetailTitle. Each show loads the current
 * title. Save checks the trimmed text, makes sure the stored title can be read, stores the new one
 * and emits TitleChanged.
 */
#include "catalogue/SetTitleNameForm.h"

#include <QLabel>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "framework/QDEdit.h"

TSetTitleNameForm::TSetTitleNameForm(QWidget* parent)
    : QDialog(parent)
    , m_title(new TQDEdit(this))
    , m_save(new QPushButton(QStringLiteral("保存"), this))
    , m_close(new QPushButton(QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("SetTitleNameForm"));
    setWindowTitle(QStringLiteral("标题编辑修改窗口"));
    setFixedSize(301, 153);
    auto* label = new QLabel(QStringLiteral("标题"), this);
    label->setBuddy(m_title);
    label->setGeometry(20, 30, 40, 24);
    m_title->setObjectName(QStringLiteral("TitleEdit"));
    // Titles are capped at 18 characters.
    m_title->setMaxLength(18);
    m_title->setGeometry(64, 30, 210, 24);
    m_save->setGeometry(60, 96, 80, 28);
    m_close->setGeometry(160, 96, 80, 28);
    // With auto-default off on both buttons, Enter in the edit presses neither button.
    m_save->setAutoDefault(false);
    m_close->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &TSetTitleNameForm::Save);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TSetTitleNameForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The text is reloaded on each show, so an edit abandoned with 关闭 does not come back.
    m_title->setText(QDGlobal::DetailTitle);
    m_title->setFocus();
}

void TSetTitleNameForm::Save() {
    const QString title = m_title->text().trimmed();
    if (title.isEmpty()) {
        Information(QStringLiteral("必须输入标题"), this);
        m_title->setFocus();
        return;
    }
    const TRead<QString> current = ReadStoredDetailTitle();
    if (!current) {
        ShowReadFailure(current.Failure(), this);
        return;
    }
    // When the stored title reads as empty, or StoreDetailTitle returns false, neither the store
    // nor the global changes and no signal is sent, yet the dialog is still accepted.
    if (!current->isEmpty() && StoreDetailTitle(title)) {
        QDGlobal::DetailTitle = title;
        emit TitleChanged(title);
    }
    accept();
}
