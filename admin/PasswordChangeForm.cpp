#include "admin/PasswordChangeForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "data/MessageBoxes.h"
#include "data/Password.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/QDChild.h"
#include "framework/QDEdit.h"

TPasswordChangeForm::TPasswordChangeForm(QWidget* parent)
    : QDialog(parent)
    , m_old(new TQDEdit(this))
    , m_new(new TQDEdit(this))
    , m_confirm(new TQDEdit(this))
    , m_ok(new QPushButton(QStringLiteral("确定[F3]"), this))
    , m_close(new QPushButton(QStringLiteral("关闭[F4]"), this)) {
    setObjectName(QStringLiteral("PasswordChangeForm"));
    setWindowTitle(QStringLiteral("用户口令修改窗口"));
    auto* form = new QFormLayout(this);
    for (TQDEdit* edit : {m_old, m_new, m_confirm}) {
        edit->setMaxLength(10);
        edit->SetPasswordChar();
        edit->setMinimumWidth(180);
    }
    m_old->setObjectName(QStringLiteral("OldPassword"));
    m_new->setObjectName(QStringLiteral("NewPassword"));
    m_confirm->setObjectName(QStringLiteral("ConfirmPassword"));
    form->addRow(QStringLiteral("老口令"), m_old);
    form->addRow(QStringLiteral("新口令"), m_new);
    form->addRow(QStringLiteral("确认新口令"), m_confirm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    form->addRow(buttons);
    m_ok->setAutoDefault(true);
    m_close->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &TPasswordChangeForm::Change);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordChangeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_old->setFocus();
}

void TPasswordChangeForm::keyPressEvent(QKeyEvent* event) {
    if (!TQDChild::DialogKey(this, event, m_ok, Qt::Key_F3, m_close, Qt::Key_F4)) {
        QDialog::keyPressEvent(event);
    }
}

void TPasswordChangeForm::Refuse(const QString& message, TQDEdit* field) {
    Information(message, this);
    field->setFocus();
    // Typing again replaces what was refused instead of adding to it.
    field->selectAll();
}

void TPasswordChangeForm::Change() {
    const QString old = m_old->text().trimmed();
    const QString fresh = m_new->text().trimmed();
    const QString confirm = m_confirm->text().trimmed();
    if (old.isEmpty()) {
        Refuse(QStringLiteral("必须输入新口令"), m_new);
        return;
    }
    // The stored password is a hash: the old one is checked against it, never
    // compared in a statement.
    const QString stored =
        ValueText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = ?"),
                  {QDGlobal::CurrentUserId});
    if (stored.isEmpty() || !TPassword::Verify(old, stored)) {
        Refuse(QStringLiteral("错误的老口令"), m_old);
        return;
    }
    if (fresh.isEmpty()) {
        Refuse(QStringLiteral("必须输入新口令"), m_new);
        return;
    }
    if (confirm.isEmpty()) {
        Refuse(QStringLiteral("必须输入新口令"), m_confirm);
        return;
    }
    if (fresh != confirm) {
        Refuse(QStringLiteral("新口令与确认的新口令不一致"), m_new);
        return;
    }
    const QString hash = TPassword::Hash(fresh);
    if (hash.isEmpty() ||
        !Execute(QStringLiteral("Update SYS_USER_TABLE set USE_PASSWORD = ? where USE_ID = ?"),
                 {hash, QDGlobal::CurrentUserId})) {
        Refuse(QStringLiteral("口令改变过程发生错误"), m_new);
        return;
    }
    Information(QStringLiteral("口令改变成功"), this);
    m_new->clear();
    m_confirm->clear();
    accept();
}
