/*
 * Keeps one index per sort-candidate column of the volume and item tables in step with their
 * definition tables. Sync reads each definition table's fields marked as sort candidates and keeps
 * only plain names of the list table's own columns. From these it builds the set of wanted index
 * names, drops every existing QD_SORT_ index outside that set, and creates the rest with IF NOT
 * EXISTS. Existing asks whichever engine the connection runs on, so its names compare with the
 * wanted ones in upper case.
 */
#include "data/engine/SortIndexes.h"

#include <QRegularExpression>
#include <QSet>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/SchemaCatalogue.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"

namespace {

// One list table as Sync needs it: the table holding its field definitions, the tag in its index
// names, and the columns no own index is made for.
struct TListTable {
    const char* table;
    const char* definitions;
    const char* tag;      // in the index names
    // When set, each candidate also gets an index on this column then the candidate, named with
    // IN_ after the prefix.
    const char* owner;    // a second index within the owner's rows, or nothing
    QStringList covered;  // columns the schema indexes already lead with
};

const QList<TListTable>& ListTables() {
    static const QList<TListTable> tables{
        {"QD_ARCHIVE_MASTER_TABLE",
         "SYS_ARCHIVE_FIELD_TABLE",
         "M",
         nullptr,
         {QStringLiteral("ARCHIVE_ID"), QStringLiteral("ARCHIVE_NAME")}},
        {"QD_ARCHIVE_DETAIL_TABLE",
         "SYS_ARCHIVE_DETAIL_FIELD_TABLE",
         "D",
         "ARCHIVE_RECORD_ID",
         {QStringLiteral("DETAIL_ARCHIVE_ID")}},
    };
    return tables;
}

// For tag D this gives QD_SORT_D_, the start of every index name Sync makes and drops for that
// table.
QString Prefix(const TListTable& list) {
    return QStringLiteral("QD_SORT_") + QLatin1String(list.tag) + QLatin1Char('_');
}

}  // namespace

QStringList TSortIndexes::Existing(QSqlDatabase& db, const QString& table) {
    QStringList names;
    QSqlQuery query(db);
    if (db.driverName() == QLatin1String(TServerConnection::DriverName)) {
        // The server keeps names as written without quotes: in lower case.
        query.prepare(QStringLiteral(
            "SELECT upper(indexname) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = "
            "lower(?) AND indexname LIKE 'qd\\_sort\\_%' ESCAPE '\\' ORDER BY upper(indexname) COLLATE "
            "\"C\""));
    } else {
        // The escaped underscores match only literal ones, so only names starting with QD_SORT_
        // are listed.
        query.prepare(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND name LIKE "
            "'QD\\_SORT\\_%' ESCAPE '\\' ORDER BY name"));
    }
    query.addBindValue(table);
    if (query.exec()) {
        while (query.next())
            names.append(query.value(0).toString());
    }
    return names;
}

bool TSortIndexes::Sync(QSqlDatabase& db, QString* error) {
    // Column names come from stored rows and go into statements as names:
    // only plain names of the table's own columns are taken.
    static const QRegularExpression plainName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    for (const TListTable& list : ListTables()) {
        const QString table = QLatin1String(list.table);
        QSet<QString> wanted;
        QSqlQuery candidates(db);
        if (!candidates.exec(QStringLiteral("SELECT FIELD_NAME FROM ") + QLatin1String(list.definitions) +
                             QStringLiteral(" WHERE FIELD_ORDER_TYPE = '是'"))) {
            if (error) {
                *error = candidates.lastError().text();
            }
            return false;
        }
        while (candidates.next()) {
            // Upper case, so a definition's archive_name matches the catalogue's ARCHIVE_NAME and
            // the index names read back.
            const QString column = candidates.value(0).toString().toUpper();
            if (!plainName.match(column).hasMatch() || !TSchemaCatalogue::Column(table, column)) {
                continue;
            }
            // For the detail table, DETAIL_ARCHIVE_ID gives only QD_SORT_D_IN_DETAIL_ARCHIVE_ID,
            // while another candidate gives both its plain and its IN_ index.
            if (!list.covered.contains(column)) {
                wanted.insert(Prefix(list) + column);
            }
            if (list.owner) {
                wanted.insert(Prefix(list) + QStringLiteral("IN_") + column);
            }
        }
        // The candidates' result is let go before the same connection drops and creates indexes.
        candidates.finish();
        for (const QString& name : Existing(db, table)) {
            if (!wanted.contains(name) &&
                !ExecuteOn(db, QStringLiteral("DROP INDEX IF EXISTS ") + name, error)) {
                return false;
            }
        }
        for (const QString& name : wanted) {
            const bool within = name.startsWith(Prefix(list) + QStringLiteral("IN_"));
            // For QD_SORT_D_IN_X the prefix is 10 characters and IN_ 3 more, leaving X.
            const QString column = name.mid(Prefix(list).size() + (within ? 3 : 0));
            const QStringList parts =
                within ? QStringList{QLatin1String(list.owner), column} : QStringList{column};
            const QString columns = TSchemaCatalogue::IndexColumns(
                parts, db.driverName() == QLatin1String(TServerConnection::DriverName)
                           ? TSqlType::urPostgreSQL
                           : TSqlType::urStandard);
            if (!ExecuteOn(db,
                           QStringLiteral("CREATE INDEX IF NOT EXISTS ") + name + QStringLiteral(" ON ") +
                               table + QStringLiteral(" (") + columns + QLatin1Char(')'),
                           error)) {
                return false;
            }
        }
    }
    return true;
}

bool TSortIndexes::Sync(QString* error) {
    QSqlDatabase db = MainDatabase();
    return Sync(db, error);
}
