/*
 * Gives a benchmark the server edition's database. The constructor switches standard paths to test
 * mode, then Start runs the cluster script's start in a temporary folder. Start next creates the
 * database over a separate admin connection, saves an alias pointing at it and opens a TDM on it.
 * m_ready records whether every step passed. Stop, which the destructor runs, drops the data
 * module, removes the alias setting and stops the cluster if a start was attempted.
 */
#include "bench/BenchServer.h"

#include <cstdio>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/ServerConnection.h"

namespace {

constexpr auto DatabaseName = "qdbench";
constexpr auto SuperUser = "qdtest";

bool RunScript(const QStringList& arguments) {
    // Runs the script named by QD_PG_CLUSTER_SCRIPT under bash with the given arguments;
    // QProcess::execute blocks, and only exit code 0 counts as success.
    return QProcess::execute(QStringLiteral("bash"),
                             QStringList{QStringLiteral(QD_PG_CLUSTER_SCRIPT)} + arguments) == 0;
}

// The tests' cluster keeps its memory small, as many tests share the
// machine; a server is given some, and the catalogue of a run fits in it.
const QStringList& ServerSettings() {
    // The same list is printed and appended to the start command's arguments.
    static const QStringList settings{QStringLiteral("shared_buffers = 1GB")};
    return settings;
}

// Makes the empty database on a connection of its own to the cluster's
// maintenance database.
bool CreateDatabase(const TServerAddress& cluster) {
    // A uuid-based connection name cannot collide with any other open connection.
    const QString name = QStringLiteral("QDBenchAdmin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    bool ok = false;
    if (TServerConnection::Open(name, cluster, &error)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery query(db);
            // template0 lets PostgreSQL create the database with UTF8 whatever encoding template1
            // has.
            ok = query.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'")
                                .arg(QLatin1String(DatabaseName)));
            if (!ok) {
                error = query.lastError().text();
            }
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (!ok) {
        std::fprintf(stderr, "cannot create the server's database: %s\n", qPrintable(error));
    }
    return ok;
}

}  // namespace

TBenchServer::TBenchServer() {
    // Keep the machine's own settings and database out of the run.
    QStandardPaths::setTestModeEnabled(true);
    m_ready = Start();
}

TBenchServer::~TBenchServer() {
    Stop();
}

bool TBenchServer::Start() {
    // When the temporary folder could not be made, nothing is started and m_ready stays false.
    if (!m_root.isValid()) {
        return false;
    }
    m_cluster = m_root.filePath(QStringLiteral("pg-cluster"));
    // Set before the script runs, so Stop still sends stop if the start fails partway.
    m_started = true;
    std::printf("server settings beyond the tests' cluster: %s\n",
                qPrintable(ServerSettings().join(QStringLiteral(", "))));
    if (!RunScript(QStringList{QStringLiteral("start"), m_cluster} + ServerSettings())) {
        std::fprintf(stderr, "cannot start the PostgreSQL cluster\n");
        return false;
    }
    // The address starts with the cluster folder's canonical path, port 5432 and the postgres
    // maintenance database; CreateDatabase uses it.
    TServerAddress address{QFileInfo(m_cluster).canonicalFilePath(), 5432, QStringLiteral("postgres"),
                           QLatin1String(SuperUser), QString()};
    if (!CreateDatabase(address)) {
        return false;
    }
    // Only the database changes; the alias is saved before the data module is made and connected.
    address.database = QLatin1String(DatabaseName);
    QString error;
    if (!TDatabaseAlias::OfServer(address).Save(QString(), &error)) {
        std::fprintf(stderr, "cannot keep the server's alias: %s\n", qPrintable(error));
        return false;
    }
    m_dm = std::make_unique<TDM>();
    const TDM::TConnectResult connected = m_dm->Connect();
    // TConnectResult tests as false on failure, with the reason in Message.
    if (!connected) {
        std::fprintf(stderr, "cannot connect to the server: %s\n", qPrintable(connected.Message));
        return false;
    }
    return true;
}

void TBenchServer::Stop() {
    // The connection goes before the cluster is stopped.
    m_dm.reset();
    RemoveSetting(QLatin1String(SettingNames::DatabaseAlias));
    if (m_started) {
        RunScript({QStringLiteral("stop"), m_cluster});
        m_started = false;
    }
}
