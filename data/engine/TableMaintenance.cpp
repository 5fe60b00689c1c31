#include "data/engine/TableMaintenance.h"

#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/engine/DatabaseInstaller.h"
#include "data/engine/History.h"
#include "data/engine/QDPackTable.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

QStringList TTableMaintenance::Tables() {
    QStringList tables;
    QSqlQuery query(MainDatabase());
    if (MainEdition() == TSqlType::urPostgreSQL) {
        // The program's tables by the names the file gives them; the schema
        // version has no table in the file.
        if (query.exec(QStringLiteral("SELECT upper(table_name) FROM information_schema.tables WHERE "
                                      "table_schema = current_schema() AND table_type = 'BASE TABLE' "
                                      "AND upper(table_name) <> '%1' ORDER BY 1")
                           .arg(QLatin1String(TDatabaseInstaller::ServerVersionTable)))) {
            while (query.next()) {
                tables.append(query.value(0).toString());
            }
        }
        return tables;
    }
    if (query.exec(QStringLiteral(
            // The engine's own tables, the text indexes and the tables behind
            // them are looked after with the tables they belong to.
            "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name"))) {
        while (query.next()) {
            if (!TTextIndex::IsOwnTable(query.value(0).toString())) {
                tables.append(query.value(0).toString());
            }
        }
    }
    return tables;
}

bool TTableMaintenance::PackAll(QString* error) {
    return TQDPackTable::PackAll(error);
}

namespace {

// The table's own definition and those of its indexes.
bool Describe(const QString& table, QString* create, QStringList* indexes) {
    QSqlQuery query(MainDatabase());
    query.prepare(
        QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL"));
    query.addBindValue(table);
    if (!query.exec()) {
        return false;
    }
    while (query.next()) {
        if (query.value(0).toString() == QLatin1String("table")) {
            *create = query.value(1).toString();
        } else if (query.value(0).toString() == QLatin1String("index")) {
            indexes->append(query.value(1).toString());
        }
    }
    return !create->isEmpty();
}

// A fresh table under the same definition, filled with the readable rows,
// takes the old one's place; its indexes are made again.
bool Rebuild(const QString& table, const QString& create, const QStringList& indexes) {
    const QString fresh = QStringLiteral("QD_REBUILD_") + table;
    // The name follows the keyword; a short name could also occur inside it.
    const qsizetype keyword = create.indexOf(QLatin1String("TABLE"), 0, Qt::CaseInsensitive);
    const qsizetype at = keyword < 0 ? -1 : create.indexOf(table, keyword + 5, Qt::CaseInsensitive);
    if (at < 0) {
        return false;
    }
    QString freshCreate = create;
    freshCreate.replace(at, table.size(), fresh);
    TSavepoint rebuild(QStringLiteral("QDREBUILD"));
    if (!rebuild.IsActive() || !Execute(QStringLiteral("DROP TABLE IF EXISTS ") + fresh) ||
        !Execute(freshCreate)) {
        return false;
    }
    // Row by row, so one unreadable row loses only itself.
    QSqlQuery rows(MainDatabase());
    rows.setForwardOnly(true);
    // A table that cannot be read at all keeps its place: dropping it would
    // throw away rows the copy cannot give back inside this database.
    if (!rows.exec(QStringLiteral("SELECT * FROM ") + table)) {
        return false;
    }
    const int columns = rows.record().count();
    QStringList marks(columns, QStringLiteral("?"));
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO ") + fresh + QStringLiteral(" VALUES (") +
                           marks.join(QLatin1Char(',')) + QLatin1Char(')');
    int copied = 0;
    while (rows.next()) {
        QVariantList values;
        for (int i = 0; i < columns; ++i)
            values.append(rows.value(i));
        // A row the fresh table refuses for a reason other than a duplicate
        // key means the fresh table is not sound; nothing is swapped.
        if (!Execute(insert, values)) {
            return false;
        }
        ++copied;
    }
    // Reading that stopped on the first row found nothing to salvage; the
    // old table stays rather than being replaced by an empty one.
    if (rows.lastError().isValid() && copied == 0) {
        return false;
    }
    rows.finish();
    if (!Execute(QStringLiteral("DROP TABLE ") + table) ||
        !Execute(QStringLiteral("ALTER TABLE ") + fresh + QStringLiteral(" RENAME TO ") + table)) {
        return false;
    }
    for (const QString& index : indexes) {
        if (!Execute(index)) {
            return false;
        }
    }
    return rebuild.Release();
}

}  // namespace

QStringList TTableMaintenance::Repair(const QStringList& tables, const std::function<void(int)>& progress) {
    QStringList log;
    const bool server = MainEdition() == TSqlType::urPostgreSQL;
    for (int i = 0; i < tables.size(); ++i) {
        const QString& table = tables[i];
        if (server) {
            // The server keeps its tables' rows itself; what can be made
            // again from them is each table's indexes.
            QString error;
            if (ReadText(QStringLiteral("SELECT to_regclass(?)::text"), {table.toLower()})->isEmpty()) {
                log << table + QStringLiteral(" 数据文件数据结构错误，不能修复！") << Separator();
            } else if (!TQDPackTable::PackTable(table, &error)) {
                log << table + QStringLiteral(" 数据文件修复失败！") << Separator();
            }
            if (progress) {
                progress(i);
            }
            continue;
        }
        QString create;
        QStringList indexes;
        // The engine renames a rebuilt table only while no trigger names a
        // table that is gone: the history's triggers step aside meanwhile.
        QSqlDatabase db = MainDatabase();
        const bool history = THistory::IsOwnTable(table);
        QString historyError;
        if (history && !THistory::RemoveTriggers(db, &historyError)) {
            log << table + QStringLiteral(" 数据文件修复失败！") << Separator();
        } else if (!Describe(table, &create, &indexes)) {
            log << table + QStringLiteral(" 数据文件数据结构错误，不能修复！") << Separator();
        } else if (!Rebuild(table, create, indexes)) {
            log << table + QStringLiteral(" 数据文件修复失败！") << Separator();
        } else {
            // The rebuilt rows have new row numbers and the old triggers went
            // with the old table: the text index is made again from the rows.
            QString error;
            if (!TTextIndex::Rebuild(db, table, &error) || !THistory::Rebuild(db, table, &error)) {
                log << table + QStringLiteral(" 数据文件修复失败！") << Separator();
            }
        }
        if (history && !THistory::Install(db, &historyError)) {
            log << table + QStringLiteral(" 数据文件修复失败！") << Separator();
        }
        if (progress) {
            progress(i);
        }
    }
    return log;
}
