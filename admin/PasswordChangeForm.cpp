/*
 * Lets the signed-on user change their own password. OK (or F3) hands the three typed texts to the
 * account code with the current user's id, and a refusal is shown with focus moved to the field it
 * names. On success the new and confirmation fields are cleared and the dialog accepts.
 */
#include "admin/PasswordChangeForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include "admin/Accounts.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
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
    // All three fields hide what is typed and accept at most 10 characters.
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
    // OK is the button Enter can press; Close never becomes the default, even when it has focus.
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
    // F3 and F4 press OK and Close; any other key keeps the dialog's usual handling.
    if (!TQDChild::DialogKey(this, event, m_ok, Qt::Key_F3, m_close, Qt::Key_F4)) {
        QDialog::keyPressEvent(event);
    }
}

void TPasswordChangeForm::Refuse(const TQueryResult& refusal, TQDEdit* field) {
    // Error-kind refusals use the error box, every other kind the information box.
    if (refusal.Kind == TMessageKind::Error) {
        Error(refusal.Message, this);
    } else {
        Information(refusal.Message, this);
    }
    field->setFocus();
    // Typing again replaces what was refused instead of adding to it.
    field->selectAll();
}

void TPasswordChangeForm::Change() {
    const TQueryResult changed =
        Accounts::ChangePassword(QDGlobal::CurrentUserId, m_old->text(), m_new->text(), m_confirm->text());
    if (!changed) {
        const std::pair<const QString&, TQDEdit*> inputs[] = {{Accounts::OldPasswordField, m_old},
                                                              {Accounts::NewPasswordField, m_new},
                                                              {Accounts::ConfirmField, m_confirm}};
        // A refusal naming no known field, or none at all, sends focus to the new password.
        TQDEdit* field = m_new;
        for (const auto& [name, edit] : inputs) {
            if (name == changed.Field) {
                field = edit;
            }
        }
        Refuse(changed, field);
        return;
    }
    Information(QStringLiteral("口令改变成功"), this);
    m_new->clear();
    m_confirm->clear();
    accept();
}
