#include "data/engine/QDPackTable.h"

#include <QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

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

// What identifies the rows of each indexed table by their row numbers.
QList<QVariant> RowNumbering() {
    QList<QVariant> numbering;
    for (const QString& table : TTextIndex::Tables()) {
        QSqlQuery query(MainDatabase());
        numbering << (query.exec(QStringLiteral("SELECT COUNT(*), TOTAL(rowid) FROM ") + table) &&
                              query.next()
                          ? QVariant(query.value(0).toString() + QLatin1Char('/') + query.value(1).toString())
                          : QVariant());
    }
    return numbering;
}

}  // namespace

bool TQDPackTable::PackAll(QString* error) {
    // The server gives the space of deleted rows back to its tables and
    // brings its planner's figures up to date; it refuses to inside a
    // transaction.
    if (MainEdition() == TSqlType::urPostgreSQL) {
        if (InTransaction()) {
            if (error) {
                *error = QStringLiteral("VACUUM cannot run inside a transaction");
            }
            return false;
        }
        return Run(QStringLiteral("VACUUM ANALYZE"), error);
    }
    // The text indexes refer to rows by their row numbers. The engine keeps
    // them when compacting, but does not promise to: should they have moved,
    // the indexes are made again so no search misses a row.
    const QList<QVariant> before = RowNumbering();
    if (!Run(QStringLiteral("VACUUM"), error)) {
        return false;
    }
    const QList<QVariant> after = RowNumbering();
    QSqlDatabase db = MainDatabase();
    for (int i = 0; i < before.size(); ++i) {
        if (before[i] != after[i] && !TTextIndex::Rebuild(db, TTextIndex::Tables()[i], error)) {
            return false;
        }
    }
    return true;
}

bool TQDPackTable::PackTable(const QString& table, QString* error) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plainName.match(table).hasMatch()) {
        if (error) {
            *error = table;
        }
        return false;
    }
    return Run((MainEdition() == TSqlType::urPostgreSQL ? QStringLiteral("REINDEX TABLE ")
                                                        : QStringLiteral("REINDEX ")) +
                   table,
               error);
}
