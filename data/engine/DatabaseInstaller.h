#pragma once

#include <QString>
#include <QStringList>
#include <QtSql/QSqlDatabase>

#include "data/engine/SqlType.h"

// Creates the program's database on first start and brings an older one up to
// the current schema. The schema version is kept in the database header of a
// file, in a table of its own on the server, so a later program can tell what
// it is opening. A server's empty database is installed by Upgrade exactly
// as a new file: every table, index and delivered row, in one transaction.
class TDatabaseInstaller {
public:
    static constexpr int CurrentVersion = 9;
    // Where the server keeps the schema version.
    static constexpr auto ServerVersionTable = "QD_SCHEMA_VERSION";

    // The edition behind a connection: the server's driver, else the file.
    static TSqlType Edition(const QSqlDatabase& db);

    // Creates a new database file with every table, index and delivered row.
    static bool CreateDatabase(const QString& file, QString* error);

    static int Version(const QSqlDatabase& db);

    // Runs the upgrade steps from the database's version to the current one, in
    // one transaction. A current database is left exactly as it is; one written
    // by a newer program is refused.
    static bool Upgrade(QSqlDatabase& db, QString* error);
    // The same steps inside a transaction the caller holds and ends, for work
    // that installs a database and fills it as one whole.
    static bool UpgradeWithin(QSqlDatabase& db, QString* error);
    // Why a database of the given, newer version is refused.
    static QString NewerMessage(int version);

    // Tables of the catalogue that the database lacks.
    static QStringList MissingTables(const QSqlDatabase& db);

private:
    static bool RunSteps(QSqlDatabase& db, int version, QString* error);
    static bool CreateSchema(QSqlDatabase& db, QString* error);
    static bool WriteDeliveredRows(QSqlDatabase& db, QString* error);
    static bool HashStoredPasswords(QSqlDatabase& db, QString* error);
    static bool AddStatistics(QSqlDatabase& db, QString* error);
    static bool AddChangeNotices(QSqlDatabase& db, QString* error);
    static bool AddSharedStores(QSqlDatabase& db, QString* error);
    // The attached files' text: its tables, their index, and every file
    // attached so far in the queue to be read.
    static bool AddAttachmentText(QSqlDatabase& db, QString* error);
    static bool AddConcurrentEditing(QSqlDatabase& db, QString* error);
    static bool AddHistory(QSqlDatabase& db, QString* error);
};
