#pragma once

#include <memory>

#include <QString>
#include <QTemporaryDir>

class TDM;

// The server edition's database for one benchmark run: a throw-away
// PostgreSQL cluster of its own, started by the tests' script (it listens
// only on a socket in its folder), an empty database in it, and the
// program's connection opened on it by the data module as a workstation
// opens it, which installs the schema. The cluster is stopped and removed
// when the object goes.
class TBenchServer {
public:
    TBenchServer();
    ~TBenchServer();
    TBenchServer(const TBenchServer&) = delete;
    TBenchServer& operator=(const TBenchServer&) = delete;
    bool IsReady() const { return m_ready; }

private:
    bool Start();
    void Stop();

    QTemporaryDir m_root;
    QString m_cluster;
    std::unique_ptr<TDM> m_dm;
    bool m_started = false;
    bool m_ready = false;
};
