/*
 * Window for editing the organisation row. Its query is configured by
 * Accounts::ConfigureCompanies; the edits for name, address, postcode, phone and note sit above a
 * grid bound to the same data source. The find dialog reruns the list with a search condition. The
 * list opens on the first show only. Add asks the database whether an organisation already exists
 * and refuses a second one, and a save that ends editing publishes the new name through QDGlobal
 * and the CompanyRenamed signal.
 */
#include "admin/CompanyForm.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "admin/Accounts.h"
#include "data/MessageBoxes.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "framework/FindFormDialog.h"
#include "framework/QDDBEdit.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "framework/QueryActions.h"
#include "framework/QueryHelpers.h"

TCompanyForm::TCompanyForm(QWidget* parent)
    : TQDDForm(parent), m_grid(new TQDNDBGrid(Panel1())), m_name(nullptr), m_find(new TFindFormDialog(this)) {
    setObjectName(QStringLiteral("CompanyForm"));
    setWindowTitle(QStringLiteral("单位资料编辑窗口"));
    ComposeName = ProgramNames::GroupArchives;
    ProgramName = ProgramNames::Company;
    resize(760, 460);

    TQDQuery* query = Query();
    Accounts::ConfigureCompanies(*query);

    auto* fields = new QGridLayout;
    struct Field {
        const char* column;
        QString label;
    };
    const Field edits[] = {{"COMPANY_NAME", QStringLiteral("单位名称")},
                           {"COMPANY_ADDRESS", QStringLiteral("单位地址")},
                           {"COMPANY_POSTCODE", QStringLiteral("邮编")},
                           {"COMPANY_PHONE", QStringLiteral("电话")},
                           {"NOTE", QStringLiteral("备注")}};
    int row = 0;
    for (const Field& field : edits) {
        auto* label = new QLabel(field.label, Panel1());
        auto* edit = new TQDDBEdit(Panel1());
        edit->setObjectName(QStringLiteral("QDDBEdit_") + QLatin1String(field.column));
        edit->Bind(DS(), QLatin1String(field.column));
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
        // The first edit made, the name, becomes the control the query focuses.
        if (!m_name)
            m_name = edit;
    }
    query->ActiveControl = m_name->objectName();
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->SetDataSource(DS());
    auto* layout = new QVBoxLayout(Panel1());
    layout->addLayout(fields);
    layout->addWidget(m_grid, 1);

    m_find->Form()->Caption = QStringLiteral("单位资料");
    m_find->Form()->SetAllDataVisible(true);
    // The find dialog offers the same columns the list configured.
    m_find->SetDescriptors(query->FieldsData);
}

void TCompanyForm::Find() {
    if (!m_find->Execute()) {
        return;
    }
    const QString condition = m_find->Condition();
    // The grid's descriptors are applied again after the list reruns.
    RunCounted(*Query(), Accounts::CompaniesStatement(condition));
    m_grid->ApplyDescriptors(Query()->FieldsData);
}

void TCompanyForm::showEvent(QShowEvent* event) {
    TQDDForm::showEvent(event);
    // m_opened keeps later shows from reopening the list.
    if (!m_opened) {
        m_opened = true;
        TQueryActions::Open(*Query(), this);
        m_grid->ApplyDescriptors(Query()->FieldsData);
        DS()->StateChanged();
    }
}

void TCompanyForm::Add() {
    // One organisation, whatever the list shows: a search may have emptied it.
    const TRead<bool> exists = Accounts::CompanyExists();
    if (!exists) {
        ShowReadFailure(exists.Failure(), this);
        return;
    }
    if (*exists) {
        Information(QStringLiteral("单位名称只能有一个"), this);
        return;
    }
    TQDDForm::Add();
}

void TCompanyForm::SaveRow() {
    // A save counts only when it ended editing: editing before and not after. A refused save
    // leaves the query editing, and the name is not published.
    const bool wasEditing = Query()->IsEditing();
    TQDDForm::SaveRow();
    if (wasEditing && !Query()->IsEditing()) {
        QDGlobal::CurrentCompanyName = Query()->Text(QStringLiteral("COMPANY_NAME"));
        emit CompanyRenamed(QDGlobal::CurrentCompanyName);
    }
}
