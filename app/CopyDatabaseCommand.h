#pragma once

#include <QString>

// QDArchives --copy-database FROM TO, for the administrator who moves the
// archives from one database to another (a workstation's folder to the
// server, the server to a folder, one server to another). The copy itself
// is the data layer's; here its progress goes to the error output, the
// checked tables and the outcome to the standard output. The exit code is 0
// only for a copy that is committed (and, in a folder, on the disk).
namespace CopyDatabaseCommand {

// The places as the command line gives them.
int Run(const QString& from, const QString& to);

}  // namespace CopyDatabaseCommand
