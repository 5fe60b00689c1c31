#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include "data/engine/ReadResult.h"
#include "data/engine/ServerConnection.h"

// The data module: checks on creation that the database alias leads to a
// database (creating the default one on a machine that has never run the
// program), and holds the program's one connection, "QDArchivesDataBase":
// to the database file in the alias's folder, or to the server it names.
class TDM : public QObject {
    Q_OBJECT
public:
    static constexpr auto DatabaseFileName = "QDArchives.db";

    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    // Set when the alias leads nowhere; the program must end before any window.
    bool Terminated() const { return m_terminated; }

    // Why the database did not open: the message for the user and the
    // engine's code behind it (empty when the engine gave none).
    struct TConnectResult {
        bool Ok = true;
        QString Message;
        QString NativeCode;
        explicit operator bool() const { return Ok; }
        // The same as a failed read, for a window that shows it as one.
        TReadFailure Failure() const {
            return {QSqlError(Message, {}, QSqlError::ConnectionError, NativeCode), {}};
        }
    };
    // Opens the connection, upgrading an older database in place; says why
    // when the database cannot be opened, and then no connection is left.
    TConnectResult Connect();
    bool IsConnected() const;
    // Closes the connection so that the database file can be copied or replaced.
    void Disconnect();

    // The folder the alias names, empty when there is no alias.
    static QString AliasFolder();
    static QString DefaultDatabaseFolder();
    static QString DatabaseFile(const QString& folder);
    // The database folder without its last component: where attachments live.
    static QString ProgramFolderOf(const QString& databaseFolder);

    // The program's connection is the server's.
    static bool OnServer();
    // Why repair, which works on the database folder, refuses a server's
    // database.
    static QString ServerRepairMessage();

    // Sets StartDateText to today from the clock of this edition.
    static void Today();
    // The working date Today() set last (the server's date on the server),
    // this machine's before it ever ran.
    static QDate WorkingDate();
    // The moment on the database's clock: the server's on the server, so
    // that every workstation reads the same time; else this machine's.
    static QDateTime Now();

    static QString MissingAliasMessage();
    // The database file is no longer the one that was opened (moved, deleted,
    // replaced): commits are refused and this is what the user is told.
    static QString VanishedMessage();
    // Why an existing file cannot be used as the database; empty when it can
    // be opened. Nothing is written to the file to find out.
    static QString Unusable(const QString& file);
    // What a start-up step says when the database refused it; the program
    // then ends with the database as it was.
    static QString StartFailureMessage(const QString& detail);
    // What the start says when another program holds the database locked.
    static QString BusyMessage();
    // Whether a start-up failure is that lock rather than damage.
    static bool IsBusyError(const QString& nativeCode);

private:
    bool InstallDefault();
    TConnectResult ConnectServer(const TServerAddress& address);

    bool m_terminated = false;
};
