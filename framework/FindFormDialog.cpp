/*
 * Runs either the simple or the full find form, chosen once at construction. Condition gives an
 * empty string for "all data" or no fragments. Otherwise it joins the fragments with no separator
 * inside one pair of parentheses, so "x" and "y" become "(xy)".
 */
#include "framework/FindFormDialog.h"

#include "framework/ModalSeam.h"

TFindFormDialog::TFindFormDialog(QObject* parent, bool simple) : QObject(parent) {
    if (simple) {
        m_form = std::make_unique<TQDFindSimpleForm>();
    } else {
        m_form = std::make_unique<TQDFindForm>();
    }
}

TFindFormDialog::~TFindFormDialog() = default;

bool TFindFormDialog::Execute() {
    return TModalSeam::Exec(*m_form) == QDialog::Accepted;
}

QString TFindFormDialog::Condition() const {
    if (m_form->AllData() || m_form->Fragments().isEmpty()) {
        return {};
    }
    return QLatin1Char('(') + m_form->Fragments().join(QString()) + QLatin1Char(')');
}
