/*
 * Installs the schema on a fresh PostgreSQL server and checks that it matches the local database:
 * tables, columns, keys, indexes and delivered rows alike, with server column types that follow
 * each field kind. initTestCase expects the server at version 0 and runs
 * TDatabaseInstaller::Upgrade on it once; the tests then compare what the two catalogues report.
 * The helpers look server names up in lower case and upper-case every result, so both sides
 * compare. The last test uses a separate fresh server database to check that a failing install is
 * rolled back.
 */
#include <QtSql/QSqlError>
#include <QtSql/QSqlIndex>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest>

#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SortIndexes.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

TSqlType Edition(const QSqlDatabase& db) {
    return TDatabaseInstaller::Edition(db);
}

// Each row comes back as its values joined by '|', with nulls as "NULL". A failing statement comes
// back as one "failed: ..." row.
QStringList Column(QSqlDatabase db, const QString& statement) {
    QStringList values;
    QSqlQuery query(db);
    if (!query.exec(statement)) {
        return {u"failed: "_s + query.lastError().text()};
    }
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i) {
            row.append(query.value(i).isNull() ? u"NULL"_s : query.value(i).toString());
        }
        values.append(row.join(u'|'));
    }
    return values;
}

// The program's tables, by upper-case name: the local engine's own tables
// and those of its text index have no counterpart on the server, nor has
// the server's version table one in the file.
QStringList ProgramTables(const QSqlDatabase& db) {
    QStringList tables;
    for (const QString& table : db.tables()) {
        const QString name = table.toUpper();
        if (name.startsWith(u"SQLITE_"_s) || TTextIndex::IsOwnTable(name) ||
            name == QLatin1String(TDatabaseInstaller::ServerVersionTable)) {
            continue;
        }
        tables.append(name);
    }
    // Sorted, so the order tables() happens to return does not matter.
    tables.sort();
    return tables;
}

QStringList Columns(const QSqlDatabase& db, const QString& table) {
    QStringList names;
    // The server keeps unquoted names in lower case, so it is asked in lower case; the local
    // engine takes the name as given.
    const QSqlRecord record = db.record(Edition(db) == TSqlType::urPostgreSQL ? table.toLower() : table);
    for (int i = 0; i < record.count(); ++i) {
        // The server's column of text pieces belongs to its text index.
        if (!TTextIndex::IsOwnColumn(record.fieldName(i))) {
            names.append(record.fieldName(i).toUpper());
        }
    }
    return names;
}

QStringList Keys(const QSqlDatabase& db, const QString& table) {
    QStringList names;
    const QSqlIndex key = db.primaryIndex(Edition(db) == TSqlType::urPostgreSQL ? table.toLower() : table);
    for (int i = 0; i < key.count(); ++i) {
        // Kept in the key's own column order, so a key declared in a different order also differs.
        names.append(key.fieldName(i).toUpper());
    }
    return names;
}

}  // namespace

class TestServerSchema : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestDatabase> m_local;
    std::unique_ptr<TServerTestDatabase> m_server;

private slots:
    void initTestCase() {
        m_local = std::make_unique<TTestDatabase>();
        QVERIFY(m_local->IsReady());
        m_server = std::make_unique<TServerTestDatabase>();
        QVERIFY2(m_server->IsReady(), qPrintable(m_server->Problem()));
        QSqlDatabase server = m_server->Database();
        // Version 0 means nothing was installed before this test run.
        QCOMPARE(TDatabaseInstaller::Version(server), 0);
        QString error;
        QVERIFY2(TDatabaseInstaller::Upgrade(server, &error), qUtf8Printable(error));
    }

    void cleanupTestCase() {
        m_server.reset();
        m_local.reset();
    }

    void installedAsTheCurrentVersion() {
        QSqlDatabase server = m_server->Database();
        QCOMPARE(TDatabaseInstaller::Edition(server), TSqlType::urPostgreSQL);
        QCOMPARE(TDatabaseInstaller::Edition(MainDatabase()), TSqlType::urStandard);
        QCOMPARE(TDatabaseInstaller::Version(server), TDatabaseInstaller::CurrentVersion);
        QVERIFY(TDatabaseInstaller::MissingTables(server).isEmpty());
        // A current database is left as it is.
        const QStringList rows = Column(server, u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE"_s);
        QString error;
        QVERIFY2(TDatabaseInstaller::Upgrade(server, &error), qUtf8Printable(error));
        QCOMPARE(Column(server, u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE"_s), rows);
    }

    void sameTablesAndColumns() {
        QSqlDatabase local = MainDatabase();
        QSqlDatabase server = m_server->Database();
        const QStringList tables = ProgramTables(local);
        QCOMPARE(ProgramTables(server), tables);
        // Every catalogue table must appear, with no more and no fewer tables than the catalogue
        // lists.
        QCOMPARE(tables.size(), TSchemaCatalogue::Tables().size());
        for (const QString& table : tables) {
            QCOMPARE(Columns(server, table), Columns(local, table));
            QCOMPARE(Keys(server, table), Keys(local, table));
        }
    }

    // Every column has the server type of its kind, texts compare by code point.
    void serverTypes() {
        QSqlDatabase server = m_server->Database();
        QSqlQuery query(server);
        QVERIFY(
            query.exec(u"SELECT upper(table_name), upper(column_name), data_type, collation_name "
                       "FROM information_schema.columns WHERE table_schema = current_schema()"_s));
        int checked = 0;
        while (query.next()) {
            const TColumnDef* column =
                TSchemaCatalogue::Column(query.value(0).toString(), query.value(1).toString());
            if (!column) {
                continue;
            }
            const auto type = [](TFieldKind kind) {
                switch (kind) {
                    case TFieldKind::Text:
                        return u"text"_s;
                    case TFieldKind::Date:
                        return u"date"_s;
                    case TFieldKind::Float:
                        return u"numeric"_s;
                    case TFieldKind::Integer:
                        return u"bigint"_s;
                    case TFieldKind::Blob:
                        return u"bytea"_s;
                }
                return QString();
            };
            const QString where = query.value(0).toString() + u'.' + column->name;
            QVERIFY2(query.value(2).toString() == type(column->kind), qPrintable(where));
            if (column->kind == TFieldKind::Text) {
                // Text columns must use the "C" collation, which compares by code point.
                QVERIFY2(query.value(3).toString() == u"C"_s, qPrintable(where));
            }
            ++checked;
        }
        int columns = 0;
        for (const TTableDef& table : TSchemaCatalogue::Tables()) {
            columns += table.columns.size();
        }
        // The number checked must equal the catalogue's column count, so every catalogue column
        // was found with its type.
        QCOMPARE(checked, columns);
    }

    void sameIndexes() {
        const auto indexes = [](QSqlDatabase db) {
            // The server would cut names past 63 characters: none is that long.
            const QStringList names =
                Edition(db) == TSqlType::urPostgreSQL
                    ? Column(
                          db,
                          u"SELECT upper(indexname) FROM pg_indexes WHERE schemaname = current_schema() "
                          "AND indexname NOT LIKE '%\\_pkey' AND tablename <> lower('QD_SCHEMA_VERSION')"_s)
                    : Column(db,
                             u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"_s);
            QStringList cut;
            for (const QString& name : names) {
                // The text indexes are each engine's own kind: full-text
                // tables in the file, an inverted index on the server.
                if (!TTextIndex::IsOwnTable(name)) {
                    cut.append(name);
                }
            }
            cut.sort();
            return cut;
        };
        const QStringList local = indexes(MainDatabase());
        QVERIFY(!local.isEmpty());
        for (const QString& name : local) {
            // Names are checked locally against the server's 63-character limit, since the server
            // would cut longer ones and they would no longer match.
            QVERIFY2(name.size() <= 63, qPrintable(name));
        }
        QCOMPARE(indexes(m_server->Database()), local);
    }

    void sameDeliveredRows() {
        QSqlDatabase local = MainDatabase();
        QSqlDatabase server = m_server->Database();
        for (const TTableDef& table : TSchemaCatalogue::Tables()) {
            const QString count = u"SELECT COUNT(*) FROM "_s + table.name;
            QCOMPARE(Column(server, count), Column(local, count));
        }
        for (const char* statement :
             {"SELECT COMPOSE_ID, COMPOSE_NAME FROM SYS_COMPOSE_TABLE ORDER BY COMPOSE_ID",
              "SELECT COMPOSE_ID, PROGRAM_ID, PROGRAM_NAME, ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, "
              "VERIFY_RIGHT, "
              "CURRENCY_RIGHT FROM SYS_PROGRAM_TABLE ORDER BY COMPOSE_ID, PROGRAM_ID"}) {
            const QStringList rows = Column(local, QString::fromLatin1(statement));
            QVERIFY(!rows.isEmpty());
            QCOMPARE(Column(server, QString::fromLatin1(statement)), rows);
        }
    }

    // The indexes of the sort chooser follow the field definitions alike.
    void sortIndexesFollowTheDefinitions() {
        QSqlDatabase local = MainDatabase();
        QSqlDatabase server = m_server->Database();
        for (QSqlDatabase db : {local, server}) {
            QSqlQuery query(db);
            QVERIFY(
                query.exec(u"INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_ORDER_TYPE) "
                           "VALUES ('TEXT_FIELD1', '是'), ('ARCHIVE_ID', '是')"_s));
            QVERIFY(
                query.exec(u"INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, FIELD_ORDER_TYPE) "
                           "VALUES ('DETAIL_TEXT_FIELD2', '是')"_s));
            QString error;
            QVERIFY2(TSortIndexes::Sync(db, &error), qUtf8Printable(error));
        }
        for (const char* table : {"QD_ARCHIVE_MASTER_TABLE", "QD_ARCHIVE_DETAIL_TABLE"}) {
            const QStringList made = TSortIndexes::Existing(local, QLatin1String(table));
            // An empty local list would let the server comparison pass without checking anything.
            QVERIFY(!made.isEmpty());
            QCOMPARE(TSortIndexes::Existing(server, QLatin1String(table)), made);
        }
        for (QSqlDatabase db : {local, server}) {
            QSqlQuery query(db);
            // Unmarking TEXT_FIELD1 and syncing again must drop its index on the server as it does
            // locally.
            QVERIFY(query.exec(u"DELETE FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME = 'TEXT_FIELD1'"_s));
            QString error;
            QVERIFY2(TSortIndexes::Sync(db, &error), qUtf8Printable(error));
        }
        QCOMPARE(TSortIndexes::Existing(server, u"QD_ARCHIVE_MASTER_TABLE"_s),
                 TSortIndexes::Existing(local, u"QD_ARCHIVE_MASTER_TABLE"_s));
        QVERIFY(!TSortIndexes::Existing(server, u"QD_ARCHIVE_MASTER_TABLE"_s)
                     .contains(u"QD_SORT_M_TEXT_FIELD1"_s));
    }

    // A step that fails leaves nothing behind: the server rolls the whole
    // installation back, tables included.
    void failedInstallLeavesNothing() {
        // A database of its own, so the failed install does not touch the one the other tests
        // share.
        TServerTestDatabase fresh;
        QVERIFY2(fresh.IsReady(), qPrintable(fresh.Problem()));
        QSqlDatabase db = fresh.Database();
        // A table of the catalogue already there without the columns of its
        // index makes the installation fail halfway.
        QSqlQuery query(db);
        // COMPOSE_ID as a date cannot hold what the installer writes, so Upgrade fails partway
        // through.
        QVERIFY(query.exec(u"CREATE TABLE SYS_COMPOSE_TABLE (COMPOSE_ID date)"_s));
        QString error;
        QVERIFY(!TDatabaseInstaller::Upgrade(db, &error));
        QVERIFY(!error.isEmpty());
        // Version 0 and only the pre-made table left show that every installed table was rolled
        // back.
        QCOMPARE(TDatabaseInstaller::Version(db), 0);
        QCOMPARE(ProgramTables(db), QStringList{u"SYS_COMPOSE_TABLE"_s});
    }
};

QTEST_GUILESS_MAIN(TestServerSchema)
#include "tst_serverschema.moc"
