#include "tests/support/TestDatabase.h"

#include <QDir>

#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SqlHelpers.h"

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

namespace {
template <typename T>
T Checked(const TRead<T>& read) {
    if (!read) {
        qWarning("read failed: %s: %s", qUtf8Printable(read.Failure().Statement),
                 qUtf8Printable(read.Failure().Error.text()));
    }
    return read.Value();
}
}  // namespace

QString ValueText(const QString& statement, const QVariantList& values) {
    return Checked(ReadText(statement, values));
}

double ValueNumber(const QString& statement, const QVariantList& values) {
    return Checked(ReadNumber(statement, values));
}

QVariant ValueRow(const QString& statement, const QVariantList& values) {
    return Checked(ReadRow(statement, values));
}

QString FixturePath(const QString& relative) {
    return qEnvironmentVariable("QD_TEST_DATA") + QLatin1Char('/') + relative;
}
