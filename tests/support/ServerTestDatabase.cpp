/*
 * Gives each test a uniquely named PostgreSQL database on the test cluster. The constructor
 * creates it through a short-lived administrative connection, then opens a named connection on it;
 * the destructor closes and removes that connection before dropping the database the same way. On
 * failure IsReady stays false, Problem holds the reason, and whichever name was not made is
 * cleared, so the destructor only undoes what exists.
 */
#include "tests/support/ServerTestDatabase.h"

#include <QFileInfo>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

namespace {
// Statements that make and drop databases, on a connection of their own to
// the maintenance database (a database cannot be dropped from inside).
bool Administer(const QString& statement, QString* error) {
    // A fresh UUID-based connection name keeps each call apart from the other connections
    // registered in the process.
    const QString name = QStringLiteral("QDTestAdmin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    if (TServerConnection::Open(name, TServerTestDatabase::Cluster(), error)) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok && error) {
                *error = query.lastError().text() + QStringLiteral(": ") + statement;
            }
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    return ok;
}
}  // namespace

TServerAddress TServerTestDatabase::Cluster() {
    const QString link = qEnvironmentVariable("QD_TEST_PG_CLUSTER");
    // The variable names a link to the cluster's folder; its resolved path serves as the host,
    // empty when unset or when the link does not resolve.
    const QString folder = link.isEmpty() ? QString() : QFileInfo(link).canonicalFilePath();
    return {folder, 5432, QStringLiteral("postgres"), QStringLiteral("qdtest")};
}

TServerTestDatabase::TServerTestDatabase() {
    const TServerAddress cluster = Cluster();
    if (cluster.host.isEmpty()) {
        m_problem = QStringLiteral("no PostgreSQL test cluster: QD_TEST_PG_CLUSTER names none");
        return;
    }
    // Id128 gives 32 hex digits with no braces or dashes, so the database name is a plain SQL
    // identifier.
    const QString unique = QUuid::createUuid().toString(QUuid::Id128);
    m_address = cluster;
    m_address.database = QStringLiteral("qdtest_") + unique;
    if (!Administer(QStringLiteral("CREATE DATABASE ") + m_address.database +
                        QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8'"),
                    &m_problem)) {
        // Cleared so the destructor does not drop a database that was never created.
        m_address.database.clear();
        return;
    }
    m_connection = QStringLiteral("QDTestServer-") + unique;
    m_ready = TServerConnection::Open(m_connection, m_address, &m_problem);
    if (!m_ready) {
        m_connection.clear();
    }
}

TServerTestDatabase::~TServerTestDatabase() {
    if (!m_connection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (!m_address.database.isEmpty()) {
        QString error;
        // FORCE ends sessions still attached to the database so the drop does not fail on them.
        if (!Administer(QStringLiteral("DROP DATABASE IF EXISTS ") + m_address.database +
                            QStringLiteral(" WITH (FORCE)"),
                        &error)) {
            qWarning("test database %s not dropped: %s", qPrintable(m_address.database), qPrintable(error));
        }
    }
}

QSqlDatabase TServerTestDatabase::Database() const {
    return QSqlDatabase::database(m_connection, false);
}
