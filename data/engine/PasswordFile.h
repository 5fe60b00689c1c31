#pragma once

#include <optional>

#include <QString>

#include "data/engine/ServerConnection.h"

// The server edition's passwords, out of the settings file: a file in the
// client library's own format (host:port:database:user:password a line) that
// only its owner may read, which the library reads itself when it connects.
// Lines for other servers are kept as they are.
class TPasswordFile {
public:
    // Beside the settings file.
    static QString Location();

    // Keeps the password for this address, replacing its earlier one; an
    // empty password removes the line. The file is written whole beside the
    // old one, with only the owner's read and write rights from its first
    // byte, and then renamed over it.
    static bool Store(const QString& file, const TServerAddress& address, const QString& password,
                      QString* error);
    // The line for an address, as the client library matches it.
    static QString Line(const TServerAddress& address, const QString& password);
    // The password the client library would take from the file for an
    // address: the first line whose fields match, a * matching anything.
    // Nothing when the file has no such line or cannot be read.
    static std::optional<QString> Lookup(const QString& file, const TServerAddress& address);
};
