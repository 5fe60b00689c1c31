#include "data/engine/DatabaseInstaller.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/Password.h"
#include "data/ProgramNames.h"
#include "data/engine/ChangeTriggers.h"
#include "data/engine/History.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SortIndexes.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "data/filetext/FileTextStore.h"

namespace {

bool Run(QSqlDatabase& db, const QString& statement, QString* error, const QVariantList& values = {}) {
    QSqlQuery query(db);
    bool ok = false;
    if (values.isEmpty()) {
        ok = query.exec(statement);
    } else if (query.prepare(statement)) {
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        ok = query.exec();
    }
    if (!ok && error) {
        *error = query.lastError().text() + QStringLiteral(": ") + statement;
    }
    return ok;
}

QString Flag(bool yes) {
    return yes ? QStringLiteral("是") : QStringLiteral("否");
}

}  // namespace

TSqlType TDatabaseInstaller::Edition(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String(TServerConnection::DriverName) ? TSqlType::urPostgreSQL
                                                                           : TSqlType::urStandard;
}

int TDatabaseInstaller::Version(const QSqlDatabase& db) {
    QSqlQuery query(db);
    if (Edition(db) == TSqlType::urPostgreSQL) {
        // Asked first, as a statement that fails would spoil a transaction.
        if (!query.exec(QStringLiteral("SELECT to_regclass(%1) IS NOT NULL")
                            .arg(QuotedStr(QLatin1String(ServerVersionTable)))) ||
            !query.next()) {
            return -1;
        }
        if (!query.value(0).toBool()) {
            return 0;
        }
        if (query.exec(QStringLiteral("SELECT MAX(SCHEMA_VERSION) FROM ") +
                       QLatin1String(ServerVersionTable)) &&
            query.next()) {
            return query.value(0).toInt();
        }
        return -1;
    }
    if (query.exec(QStringLiteral("PRAGMA user_version")) && query.next()) {
        return query.value(0).toInt();
    }
    return -1;
}

QStringList TDatabaseInstaller::MissingTables(const QSqlDatabase& db) {
    const QStringList present = db.tables();
    QStringList missing;
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        if (!present.contains(table.name, Qt::CaseInsensitive)) {
            missing.append(table.name);
        }
    }
    return missing;
}

bool TDatabaseInstaller::CreateSchema(QSqlDatabase& db, QString* error) {
    const QStringList missing = MissingTables(db);
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        if (!missing.contains(table.name)) {
            continue;
        }
        if (!Run(db, TSchemaCatalogue::CreateTableStatement(table, Edition(db)), error)) {
            return false;
        }
        for (const QString& index : TSchemaCatalogue::CreateIndexStatements(table, Edition(db))) {
            if (!Run(db, index, error)) {
                return false;
            }
        }
    }
    return true;
}

bool TDatabaseInstaller::WriteDeliveredRows(QSqlDatabase& db, QString* error) {
    QSqlQuery count(db);
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPOSE_TABLE")) && count.next() &&
        count.value(0).toInt() > 0) {
        return true;  // the groups are there already; never touch an administrator's edits
    }
    count.finish();
    const QList<std::pair<int, QString>> groups{{1, ProgramNames::GroupArchives},
                                                {2, ProgramNames::GroupSystem}};
    for (const auto& [id, name] : groups) {
        if (!Run(db, QStringLiteral("INSERT INTO SYS_COMPOSE_TABLE (COMPOSE_ID, COMPOSE_NAME) VALUES (?, ?)"),
                 error, {id, name})) {
            return false;
        }
    }
    for (const ProgramNames::TDeliveredProgram& program : ProgramNames::DeliveredPrograms()) {
        if (!Run(db,
                 QStringLiteral(
                     "INSERT INTO SYS_PROGRAM_TABLE (COMPOSE_ID, PROGRAM_ID, PROGRAM_NAME, ADD_RIGHT, "
                     "BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 error,
                 {program.composeId, program.programId, program.name, Flag(program.add), Flag(program.browse),
                  Flag(program.print), Flag(program.verify), Flag(program.currency)})) {
            return false;
        }
    }
    return true;
}

bool TDatabaseInstaller::HashStoredPasswords(QSqlDatabase& db, QString* error) {
    QSqlQuery users(db);
    if (!users.exec(QStringLiteral("SELECT USE_ID, USE_PASSWORD FROM SYS_USER_TABLE"))) {
        if (error)
            *error = users.lastError().text();
        return false;
    }
    QList<std::pair<QString, QString>> clear;
    while (users.next()) {
        const QString stored = users.value(1).toString();
        if (!stored.isEmpty() && !TPassword::IsHashed(stored)) {
            clear.append({users.value(0).toString(), stored});
        }
    }
    users.finish();
    for (const auto& [id, password] : clear) {
        if (!Run(db, QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = ? WHERE USE_ID = ?"), error,
                 {TPassword::Hash(password), id})) {
            return false;
        }
    }
    return true;
}

// The statistics function, delivered after the first databases were made:
// its row, and every right of it for each administrator, who had every
// function enrolment grants. Other users get it as any function, from the
// administrator.
bool TDatabaseInstaller::AddStatistics(QSqlDatabase& db, QString* error) {
    // The two numbers are written into the statements: the server types a
    // value bound into a SELECT list as text, which an integer column refuses.
    const QString group = QString::number(1);
    const QString program = QString::number(ProgramNames::StatisticsProgram);
    for (const ProgramNames::TDeliveredProgram& delivered : ProgramNames::DeliveredPrograms()) {
        if (delivered.composeId != 1 || delivered.programId != ProgramNames::StatisticsProgram) {
            continue;
        }
        if (!Run(db,
                 QStringLiteral(
                     "INSERT INTO SYS_PROGRAM_TABLE (COMPOSE_ID, PROGRAM_ID, PROGRAM_NAME, ADD_RIGHT, "
                     "BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) "
                     "SELECT %1, %2, ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM "
                     "SYS_PROGRAM_TABLE WHERE COMPOSE_ID = %1 AND PROGRAM_ID = %2)")
                     .arg(group, program),
                 error,
                 {delivered.name, Flag(delivered.add), Flag(delivered.browse), Flag(delivered.print),
                  Flag(delivered.verify), Flag(delivered.currency)})) {
            return false;
        }
    }
    return Run(
        db,
        QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, "
                       "DELETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) "
                       "SELECT U.USE_ID, %1, %2, '是', '是', '是', '是', '是', '是', '是' FROM "
                       "SYS_USER_TABLE U WHERE U.SYS_USER = '是' AND NOT EXISTS (SELECT 1 FROM "
                       "SYS_RIGHT_TABLE R WHERE R.USE_ID = U.USE_ID AND R.COMPOSE_ID = %1 AND "
                       "R.PROGRAM_ID = %2)")
            .arg(group, program),
        error);
}

// The server tells every workstation which rows were written, so their
// open lists follow; the file has nobody else to tell. Installed over every
// table after any upgrade, so tables a step adds are followed too.
bool TDatabaseInstaller::AddChangeNotices(QSqlDatabase& db, QString* error) {
    return Edition(db) != TSqlType::urPostgreSQL || TChangeTriggers::Install(db, error);
}

// The tables that let workstations share one server: attached files in
// pieces and the sign-on register. Created on both editions, so a database
// file moved to a server has them.
bool TDatabaseInstaller::AddSharedStores(QSqlDatabase& db, QString* error) {
    return CreateSchema(db, error);
}

bool TDatabaseInstaller::AddAttachmentText(QSqlDatabase& db, QString* error) {
    return CreateSchema(db, error) && TTextIndex::Register(db) && TTextIndex::Sync(db, error) &&
           TFileTextStore::EnqueueAll(db, error);
}

// For many desks at once: the counter rows of running numbers, and the
// count of saves of every row that several desks edit. A series has no
// counter row until its first save, which starts it after the largest
// number the series holds then (the number the form proposed, read from the
// table): an older database's numbers go on from where they are without
// being counted here first. Rows already there count as never saved.
bool TDatabaseInstaller::AddConcurrentEditing(QSqlDatabase& db, QString* error) {
    if (!CreateSchema(db, error)) {
        return false;
    }
    const QString version = QLatin1String(TSchemaCatalogue::RowVersionColumn);
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        const TColumnDef* column = table.Column(version);
        if (!column) {
            continue;
        }
        // The columns as the table has them (the server names them in lower case).
        QSqlQuery columns(db);
        if (!columns.exec(QStringLiteral("SELECT * FROM ") + table.name + QStringLiteral(" WHERE 1 = 0"))) {
            if (error)
                *error = columns.lastError().text();
            return false;
        }
        const QSqlRecord record = columns.record();
        columns.finish();
        bool present = false;
        for (int i = 0; i < record.count() && !present; ++i)
            present = record.fieldName(i).compare(version, Qt::CaseInsensitive) == 0;
        if (present) {
            continue;
        }
        if (!Run(db,
                 QStringLiteral("ALTER TABLE ") + table.name + QStringLiteral(" ADD COLUMN ") + version +
                     QLatin1Char(' ') + TSchemaCatalogue::ColumnType(column->kind, Edition(db)),
                 error)) {
            return false;
        }
    }
    return true;
}

// The history's tables and the triggers that write it. Last of all, so
// that the delivered rows of a new database are not noted as changes.
bool TDatabaseInstaller::AddHistory(QSqlDatabase& db, QString* error) {
    return THistory::Install(db, error);
}

QString TDatabaseInstaller::NewerMessage(int version) {
    return QStringLiteral("数据库是由较新版本的程序建立的(版本 %1)，本程序只能打开版本 %2 及以前的数据库")
        .arg(version)
        .arg(CurrentVersion);
}

bool TDatabaseInstaller::RunSteps(QSqlDatabase& db, int version, QString* error) {
    const bool server = Edition(db) == TSqlType::urPostgreSQL;
    bool ok = true;
    // Version 0 is a database without our tables (or one made before versions
    // were recorded): create what is missing and the delivered rows.
    if (version < 1) {
        ok = CreateSchema(db, error) && WriteDeliveredRows(db, error);
    }
    // Version 2 keeps passwords only as hashes.
    if (ok && version < 2) {
        ok = HashStoredPasswords(db, error);
    }
    // Version 3 has an index for every order the sort chooser offers.
    if (ok && version < 3) {
        ok = TSortIndexes::Sync(db, error);
    }
    // Version 4 has the text index behind contains searches: the file's
    // full-text tables, the server's columns of pieces.
    if (ok && version < 4) {
        ok = TTextIndex::Register(db) && TTextIndex::Sync(db, error);
    }
    // Version 5 has the statistics function.
    if (ok && version < 5) {
        ok = AddStatistics(db, error);
    }
    // Version 6 keeps attached files and the sign-on register in the database.
    if (ok && version < 6) {
        ok = AddSharedStores(db, error);
    }
    // Version 7 searches the text of attached files.
    if (ok && version < 7) {
        ok = AddAttachmentText(db, error);
    }
    // Version 8 takes running numbers from counter rows at save time and
    // refuses a save over another desk's.
    if (ok && version < 8) {
        ok = AddConcurrentEditing(db, error);
    }
    // Version 9 keeps the history of every change.
    if (ok && version < 9) {
        ok = AddHistory(db, error);
    }
    // Every table, old and new, tells the other workstations of its writes.
    if (ok) {
        ok = AddChangeNotices(db, error);
    }
    if (server) {
        const QString table = QLatin1String(ServerVersionTable);
        return ok &&
               Run(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (SCHEMA_VERSION integer NOT NULL)")
                       .arg(table),
                   error) &&
               Run(db, QStringLiteral("DELETE FROM ") + table, error) &&
               Run(db,
                   QStringLiteral("INSERT INTO %1 (SCHEMA_VERSION) VALUES (%2)")
                       .arg(table)
                       .arg(CurrentVersion),
                   error);
    }
    return ok && Run(db, QStringLiteral("PRAGMA user_version = %1").arg(CurrentVersion), error);
}

namespace {
// The version of a database the steps may run on: -1 when unread, else the
// version, which is refused when newer than this program's.
int UpgradableVersion(const QSqlDatabase& db, QString* error) {
    const int version = TDatabaseInstaller::Version(db);
    if (version < 0) {
        if (error)
            *error = QStringLiteral("不能读取数据库的版本");
    } else if (version > TDatabaseInstaller::CurrentVersion) {
        if (error)
            *error = TDatabaseInstaller::NewerMessage(version);
        return -1;
    }
    return version;
}
}  // namespace

bool TDatabaseInstaller::UpgradeWithin(QSqlDatabase& db, QString* error) {
    const int version = UpgradableVersion(db, error);
    return version == CurrentVersion || (version >= 0 && RunSteps(db, version, error));
}

bool TDatabaseInstaller::Upgrade(QSqlDatabase& db, QString* error) {
    const int version = UpgradableVersion(db, error);
    if (version < 0) {
        return false;
    }
    if (version == CurrentVersion) {
        return true;
    }
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (!RunSteps(db, version, error)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    return true;
}

bool TDatabaseInstaller::CreateDatabase(const QString& file, QString* error) {
    if (QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("数据库文件已经存在: ") + file;
        return false;
    }
    const QString connection = QStringLiteral("QDArchivesInstall-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            ok = Run(db, QStringLiteral("PRAGMA journal_mode=WAL"), error) && Upgrade(db, error);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!ok) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
    }
    return ok;
}
