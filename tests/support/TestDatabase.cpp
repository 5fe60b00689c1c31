#include "tests/support/TestDatabase.h"

#include <QDir>

#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseInstaller.h"

void SetAliasFolder(const QString& folder) {
    WriteSetting(QLatin1String(SettingNames::DatabaseAlias), folder);
}

void RemoveAlias() {
    RemoveSetting(QLatin1String(SettingNames::DatabaseAlias));
}

TTestDatabase::TTestDatabase() {
    const QString folder = Folder();
    QString error;
    if (!QDir().mkpath(folder) || !TDatabaseInstaller::CreateDatabase(TDM::DatabaseFile(folder), &error)) {
        qWarning("test database: %s", qPrintable(error));
        return;
    }
    SetAliasFolder(folder);
    m_dm = std::make_unique<TDM>();
    if (m_dm->Terminated()) {
        return;
    }
    m_ready = static_cast<bool>(m_dm->Connect());
}

TTestDatabase::~TTestDatabase() {
    m_dm.reset();
    RemoveAlias();
}

QString TTestDatabase::Folder() const {
    return m_root.path() + QStringLiteral("/QDArchives/Database");
}
