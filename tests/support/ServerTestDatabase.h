#pragma once

#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/ServerConnection.h"

// A database of its own for one test on the throw-away PostgreSQL cluster of
// the test run (tests/support/pg-cluster.sh, found through the environment
// variable QD_TEST_PG_CLUSTER): created empty under a unique name with a
// connection of the program's kind open on it, and dropped at the end.
class TServerTestDatabase {
public:
    TServerTestDatabase();
    ~TServerTestDatabase();
    TServerTestDatabase(const TServerTestDatabase&) = delete;
    TServerTestDatabase& operator=(const TServerTestDatabase&) = delete;

    bool IsReady() const { return m_ready; }
    // Why the database could not be made.
    QString Problem() const { return m_problem; }
    QSqlDatabase Database() const;
    QString ConnectionName() const { return m_connection; }
    const TServerAddress& Address() const { return m_address; }

    // The cluster's address with the maintenance database; empty host when
    // the test run started no cluster.
    static TServerAddress Cluster();

private:
    TServerAddress m_address;
    QString m_connection;
    QString m_problem;
    bool m_ready = false;
};
