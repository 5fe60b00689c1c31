/*
 * Compacts the main database with VACUUM, or rebuilds one table's indexes with REINDEX; Run passes
 * the driver's error text back when the caller gives a pointer.
 */
#include "data/QDPackTable.h"

#include <QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/SqlHelpers.h"

namespace {

bool Run(const QString& statement, QString* error) {
    QSqlQuery query(MainDatabase());
    if (query.exec(statement)) {
        return true;
    }
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

}  // namespace

bool TQDPackTable::PackAll(QString* error) {
    return Run(QStringLiteral("VACUUM"), error);
}

bool TQDPackTable::PackTable(const QString& table, QString* error) {
    // The table name goes into the statement text, so only plain identifiers pass; any other name
    // fails with the name itself as the error.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plainName.match(table).hasMatch()) {
        if (error) {
            *error = table;
        }
        return false;
    }
    return Run(QStringLiteral("REINDEX ") + table, error);
}
