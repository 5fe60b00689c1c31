#include "app/Program.h"

#include <QApplication>

#include "admin/Accounts.h"
#include "admin/ConnectionForm.h"
#include "app/EnrolForm.h"
#include "app/LogonForm.h"
#include "app/MainForm.h"
#include "app/QDMain.h"
#include "app/ShowForm.h"
#include "data/MessageBoxes.h"
#include "data/QDGlobal.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseError.h"
#include "framework/ModalSeam.h"
#include "reports/DefaultTemplates.h"

TProgram::TProgram() = default;

TProgram::~TProgram() {
    m_mainForm.reset();
    m_dm.reset();
    TQDMain::ReleaseUnusedClaim();
}

bool TProgram::Start() {
    {
        TShowForm splash;
        splash.ShowAndWait();
    }
    QApplication::setApplicationName(QStringLiteral("QDArchives"));
    // A second copy stops here, before it opens the database: even opening
    // and closing it could take the first copy's log away, and a restore
    // the first copy is running must not be "recovered" by the second.
    if (!TQDMain::ClaimSingleCopy()) {
        return false;
    }
    m_dm = std::make_unique<TDM>();
    if (m_dm->Terminated()) {
        return false;
    }
    for (;;) {
        const TDM::TConnectResult connected = m_dm->Connect();
        if (connected) {
            break;
        }
        // A server that cannot be used is mostly a setting to correct, and the
        // sign-on window with its way to the setting is not reached: the
        // connection window is offered here, and the new setting tried.
        if (!TDatabaseAlias::Current().IsServer()) {
            Error(QStringLiteral("不能打开数据库:\n") + connected.Message);
            return false;
        }
        if (!Question(QStringLiteral("不能打开数据库:\n") + connected.Message +
                      QStringLiteral("\n\n是否现在修改数据库连接设置"))) {
            return false;
        }
        TConnectionForm form;
        if (TModalSeam::Exec(form) != QDialog::Accepted) {
            return false;
        }
        if (!TDatabaseAlias::Current().IsServer()) {
            // A folder is checked by the data module as it is made.
            m_dm = std::make_unique<TDM>();
            if (m_dm->Terminated()) {
                return false;
            }
        }
    }
    // The delivered report templates lie beside the database, on a server in
    // its template table; one that is missing (a new database, or one made
    // before templates were delivered) is written again. A place that cannot
    // be written only means printing through those templates says the
    // template is missing.
    TDefaultTemplates::DeliverMissing(QDGlobal::DatabaseFolder);
    // The intake's catalogue lies in the database; a database that cannot
    // take it (read-only, damaged) prints without it, and a damaged one is
    // reported by the first window's reads below.
    TDefaultTemplates::SeedIntake();
    // A database that opens but fails at its first reads (a damaged or missing
    // table) ends the program with a message; nothing has been written to it.
    const auto refuse = [this](const TReadFailure& failure) {
        Error(TDM::IsBusyError(failure.Error.nativeErrorCode())
                  ? TDM::BusyMessage()
                  : TDM::StartFailureMessage(failure.Error.text()));
        m_mainForm.reset();
        return false;
    };
    m_mainForm = std::make_unique<TMainForm>();
    m_mainForm->SetDataModule(m_dm.get());
    if (m_mainForm->StartFailure()) {
        return refuse(*m_mainForm->StartFailure());
    }
    if (!m_mainForm->Started()) {
        return false;  // another copy runs and has been brought forward
    }
    QDGlobal::EnrolledThisRun = false;
    const TRead<bool> administrators = Accounts::AnyAdministrator();
    if (!administrators) {
        return refuse(administrators.Failure());
    }
    int result = QDialog::Rejected;
    if (*administrators) {
        TLogonForm logon;
        result = TModalSeam::Exec(logon);
    } else {
        TEnrolForm enrol;
        result = TModalSeam::Exec(enrol);
    }
    if (result == QDialog::Accepted) {
        if (TReadFailure failure; !m_mainForm->UpdateCaption(&failure) || !m_mainForm->LoadValues(&failure)) {
            return refuse(failure);
        }
        // The other workstations of a server see who is on from here.
        m_mainForm->SignOn();
        m_mainForm->StartIndexing();
    }
    return result == QDialog::Accepted;
}
