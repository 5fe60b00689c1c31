#pragma once

#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/ServerConnection.h"

// What a test of the database connection found, in the user's words, with
// the field the user should look at when the database cannot be used.
struct TConnectionTestResult {
    enum class TField { None, Folder, Host, Port, Database, User, Password };

    bool Ok = true;
    QString Message;
    TField Focus = TField::None;
    // The server's SQLSTATE behind a refusal, empty when the server said none.
    QString Code;
    explicit operator bool() const { return Ok; }

    static TConnectionTestResult Refused(const QString& message, TField focus, const QString& code = {}) {
        return {false, message, focus, code};
    }
};

// The connection test behind the connection window and the start-up: whether
// a database folder or a server's database can be used, and if not, why.
class TConnectionTest {
public:
    // Seconds a server has to answer before it counts as not reachable.
    static constexpr int AnswerSeconds = 8;

    // The folder holds a database file the program can open.
    static TConnectionTestResult TestFolder(const QString& folder);
    // Signs on to the server with the password (or the password file of the
    // address when it is empty), then looks at what the database holds.
    // Nothing in the database is changed.
    static TConnectionTestResult TestServer(const TServerAddress& address, const QString& password);

    // Signs on and off again: why the server cannot be used, from the
    // server's own code for it, else from how far the attempt came.
    static TConnectionTestResult Reach(const TServerAddress& address, const QString& password);
    // What an open connection's database holds: nothing (the program will
    // install itself there), the program's tables of this or an older
    // version, those of a newer program, or somebody else's tables.
    static TConnectionTestResult Inspect(QSqlDatabase& db, const TServerAddress& address);
};
