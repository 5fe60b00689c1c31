#pragma once

#include <memory>

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class TDM;
class TServerTestDatabase;

// A database of its own for one test: a fresh folder, the alias pointing at it,
// the schema and delivered rows created by the installer, and the program's
// connection open on it. When the test runs on the server (OnServer()), the
// database is one of its own on the test cluster instead, installed alike,
// and the program's connection is open on it; the folder is still made, for
// what the program keeps beside its database, but there is no data module.
class TTestDatabase {
public:
    // Empty: on the server, a database with nothing in it and no connection
    // open, as an administrator hands one over for the program's first start
    // (the file edition's first start makes its own file: nothing is made).
    enum class TContent { Installed, Empty };

    explicit TTestDatabase(TContent content = TContent::Installed);
    ~TTestDatabase();

    bool IsReady() const { return m_ready; }
    QString Folder() const;
    QString Root() const { return m_root.path(); }
    // nullptr on the server.
    TDM* DataModule() const { return m_dm.get(); }
    // The server's database of this test; nullptr on the database file.
    const TServerTestDatabase* Server() const { return m_server.get(); }

    // Whether this run's tests use the server: the test was registered for
    // both editions and this is its server run (QD_TEST_EDITION=server).
    static bool OnServer();

    // On the server: the server's clock reads what the program's clock
    // reads now, for a test that set the program's clock after making the
    // database (as it is made, it reads the program's clock when fixed).
    static void FollowClock();

    // For a test that starts the program on this server database: closes
    // the program's connection, as a start finds the database, and points
    // the alias at the database; it stays until this object goes.
    void HandOverToProgram();

private:
    bool OpenOnServer(TContent content);

    QTemporaryDir m_root;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TServerTestDatabase> m_server;
    bool m_ready = false;
    bool m_handedOver = false;
};

// Skips the rest of a test function on the server with the reason given.
#define QD_SKIP_ON_SERVER(reason)      \
    do {                               \
        if (TTestDatabase::OnServer()) \
            QSKIP(reason);             \
    } while (false)

// Points the alias at a folder without creating anything.
void SetAliasFolder(const QString& folder);
void RemoveAlias();

// Reads for checking what a test stored: the value, or the empty one with a
// warning naming the statement when the read fails (the comparison after it
// then fails with the statement in the log).
QString ValueText(const QString& statement, const QVariantList& values = {});
double ValueNumber(const QString& statement, const QVariantList& values = {});
QVariant ValueRow(const QString& statement, const QVariantList& values = {});

// A file under tests/fixtures, e.g. FixturePath(u"sheets/volumes.xls").
QString FixturePath(const QString& relative);
