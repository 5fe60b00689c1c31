#pragma once

#include <QString>
#include <QtSql/QSqlDatabase>

// Where the server edition's database lives. host is a machine's name or
// address, or the folder of the server's local socket. The password is never
// kept here: the client library reads it from the password file, the
// program's own when passwordFile names it, else the user's.
struct TServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString passwordFile;
};

// Connections to the PostgreSQL server. Every session is set up alike: the
// workstation's time zone (dates and time stamps are read as the workstation
// sees them), numbers read exactly as the server keeps them, and quotes the
// only thing special in a literal.
class TServerConnection {
public:
    static constexpr auto DriverName = "QPSQL";

    // Opens a connection of the given name and sets up its session; on
    // failure nothing of it is left and *error says why. A password given
    // here (one typed to test a connection) goes before the password file.
    static bool Open(const QString& connectionName, const TServerAddress& address, QString* error,
                     const QString& password = {});
    // The client library's options for an address, as the driver passes
    // them on: its time-out, its name and the password file.
    static QString ConnectOptions(const TServerAddress& address);
    // The address an open connection was made to, its password file
    // included, for a second connection of the same user to the same
    // database.
    static TServerAddress AddressOf(const QSqlDatabase& db);
    // Sets up the session of an open connection; it is set up again after a
    // reconnect, as the server forgets a session's settings.
    static bool SetUpSession(QSqlDatabase& db, QString* error);
    // The time zone statement for this workstation: its zone by name, or its
    // present offset from UTC when the system names no zone.
    static QString TimeZoneStatement();
    // The same by the offset alone, for a server that does not know the name.
    static QString TimeZoneOffsetStatement();
};
