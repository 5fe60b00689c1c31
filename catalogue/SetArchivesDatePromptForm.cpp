/*
 * Chooses which date column drives the reminder and how many days ahead it fires. Run reads the
 * date fields, handles the case of none, shows the dialog, then writes the parameters and the
 * QDGlobal reminder values. The constructor only preselects the current setting, and Confirm
 * demands days when a field is chosen.
 */
#include "catalogue/SetArchivesDatePromptForm.h"

#include <cmath>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "catalogue/FieldDefinitions.h"
#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/engine/ReadResult.h"
#include "framework/ModalSeam.h"
#include "framework/QDComboBox.h"
#include "framework/QDEdit.h"

TSetArchivesDatePromptForm::TSetArchivesDatePromptForm(const QStringList& dateLabels, QWidget* parent)
    : QDialog(parent)
    , m_fields(new TQDComboBox(this))
    , m_days(new TQDEdit(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this)) {
    setObjectName(QStringLiteral("SetArchivesDatePromptForm"));
    setWindowTitle(QStringLiteral("档案提醒字段选择设置窗口"));
    setFixedSize(383, 172);
    auto* fieldLabel = new QLabel(QStringLiteral("提醒字段选择"), this);
    auto* daysLabel = new QLabel(QStringLiteral("提醒天数输入"), this);
    fieldLabel->setBuddy(m_fields);
    daysLabel->setBuddy(m_days);
    m_fields->setObjectName(QStringLiteral("ComboBox1"));
    m_fields->addItems(dateLabels);
    // Two blank entries follow the date labels so that no field can be picked.
    m_fields->addItems({QString(), QString()});
    m_days->setObjectName(QStringLiteral("DaysEdit"));
    m_days->SetEditType(TEditTypes::etInteger);
    fieldLabel->setGeometry(24, 24, 90, 24);
    m_fields->setGeometry(120, 24, 220, 24);
    daysLabel->setGeometry(24, 64, 90, 24);
    m_days->setGeometry(120, 64, 100, 24);
    m_ok->setGeometry(146, 116, 90, 28);
    m_ok->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &TSetArchivesDatePromptForm::Confirm);
    // The current setting.
    m_fields->setCurrentIndex(
        std::max(0, static_cast<int>(m_fields->findText(ParameterValue(QStringLiteral("提醒名称"))))));
    m_days->setText(QString::number(QDGlobal::ReminderDays));
}

void TSetArchivesDatePromptForm::Confirm() {
    // Days are required only when a field is chosen; a blank field passes with any days text.
    if (!m_fields->currentText().isEmpty() && m_days->text().trimmed().isEmpty()) {
        Information(QStringLiteral("必须输入提醒天数"), this);
        m_days->setFocus();
        return;
    }
    accept();
}

bool TSetArchivesDatePromptForm::Run(QWidget* owner) {
    QStringList labels, names;
    // Date fields come from the volume table, never the item table.
    const TRead<QList<TFieldDefinitions::TDefined>> dates = TFieldDefinitions().DateFields();
    if (!dates) {
        ShowReadFailure(dates.Failure(), owner);
        return false;
    }
    for (const TFieldDefinitions::TDefined& date : *dates) {
        names.append(date.column);
        labels.append(date.displayName);
    }
    // With no date field the reminder is switched off in both the parameter and the global before
    // returning.
    if (labels.isEmpty()) {
        Information(QStringLiteral("档案字段没有日期字段,不能设置提醒字段"), owner);
        SetParameter(QStringLiteral("提醒字段"), QStringLiteral("否"));
        QDGlobal::ReminderField.clear();
        return false;
    }
    TSetArchivesDatePromptForm form(labels, owner);
    if (TModalSeam::Exec(form) != QDialog::Accepted) {
        return false;
    }
    // labels and names were appended together, so a label's position gives its column; with
    // duplicate labels the first one wins.
    const QString chosen = form.FieldBox()->currentText();
    if (!chosen.isEmpty()) {
        QDGlobal::ReminderField = names.at(labels.indexOf(chosen));
    }
    // An empty entry with a column already set keeps that column watching.
    if (!QDGlobal::ReminderField.isEmpty()) {
        // The chosen label is stored as the name even when blank. Days are stored as trimmed text,
        // and the global gets them rounded with std::lround.
        SetParameter(QStringLiteral("提醒名称"), chosen);
        SetParameter(QStringLiteral("提醒字段"), QDGlobal::ReminderField);
        SetParameter(QStringLiteral("提醒天数"), form.DaysEdit()->text().trimmed());
        QDGlobal::ReminderDays = static_cast<int>(std::lround(ParseNumber(form.DaysEdit()->text())));
    } else {
        SetParameter(QStringLiteral("提醒字段"), QStringLiteral("否"));
    }
    // True only means the dialog was accepted, whether or not a reminder field is now set.
    return true;
}
