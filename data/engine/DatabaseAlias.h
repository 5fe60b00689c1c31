#pragma once

#include <optional>

#include <QString>

#include "data/engine/ServerConnection.h"

// Which database this workstation uses. The alias QDBArchivesLink names
// either the folder that holds the database file (the single-user edition) or
// a database on a server, written as postgresql://user@host:port/database.
// The password is never part of it: it is kept in the password file.
class TDatabaseAlias {
public:
    enum class TKind { Folder, Server };

    TKind Kind = TKind::Folder;
    QString Folder;
    TServerAddress Server;

    bool IsServer() const { return Kind == TKind::Server; }

    static TDatabaseAlias OfFolder(const QString& folder);
    static TDatabaseAlias OfServer(const TServerAddress& server);

    // The alias as the settings hold it, read back; a text that is not a
    // server's address is a folder, as aliases have always been.
    static TDatabaseAlias Parse(const QString& text);
    QString Text() const;

    // This workstation's alias; a folder alias with an empty folder when
    // none is set.
    static TDatabaseAlias Current();
    // Writes the alias, and for a server a password given into the password
    // file first, so that a setting never names a server whose password
    // could not be kept; without one, the kept password stays as it is.
    // *error says what failed.
    bool Save(const QString& password, QString* error) const;

    // The server as the settings hold it, empty for an address that lacks
    // the host, the database or the user.
    static QString ServerText(const TServerAddress& server);
    static std::optional<TServerAddress> ParseServer(const QString& text);
};
