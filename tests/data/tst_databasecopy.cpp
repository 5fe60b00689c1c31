/*
 * Tests that copy the program's database between a folder and a database server, and between two
 * of either. A shared source folder is built once with rows that are hard to carry over, and its
 * sorted, type-tagged contents become the expected result that each copy is compared against. Each
 * test goes through TDatabaseCopy, either directly or through the Copy helper, and then checks the
 * message it returns. It also checks that a refused or failed copy leaves the target as it found
 * it: no new relations on a server, and no folder or file on disk.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest>

#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseCopy.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/PortableValue.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/TextIndex.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// The archive title is built to break naive quoting: both kinds of quote, backslashes, a line
// break, a tab, an emoji and a character beyond the basic plane. The server test reads it back and
// compares it character for character.
const QString VolumeName = u"关于“档案”的通知 'quoted' \\back\\slash\n第二行\t制表 😀𠀀"_s;
constexpr int ItemRows = 600;  // more than two statements' worth, and a rest

// A connection of the test's own to a database file.
class TFileConnection {
public:
    // The connection name is made unique with a fresh UUID, so several of these connections can be
    // open at once without replacing one another in Qt's connection registry. The result of open()
    // is not kept; a failed open only shows up later, when queries fail.
    explicit TFileConnection(const QString& folder)
        : m_name(u"copy-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(TDM::DatabaseFile(folder));
        db.open();
    }
    // The handle is closed inside its own block so that no QSqlDatabase copy is still alive when
    // removeDatabase runs. Qt warns and keeps the connection if one is.
    ~TFileConnection() {
        {
            QSqlDatabase db = Database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Passing false looks up the registered connection without reopening it.
    QSqlDatabase Database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Without values the statement runs directly. With values it is prepared, and each value is bound
// in list order to the next positional placeholder. Any failure is logged with the statement and
// the driver's error, so a failing test shows which SQL broke.
bool Run(QSqlDatabase db, const QString& statement, const QVariantList& values = {}) {
    QSqlQuery query(db);
    bool ok = values.isEmpty() ? query.exec(statement) : query.prepare(statement);
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    // When prepare already failed, ok is false and exec() is skipped.
    ok = ok && (values.isEmpty() || query.exec());
    if (!ok) {
        qWarning("%s: %s", qUtf8Printable(statement), qUtf8Printable(query.lastError().text()));
    }
    return ok;
}

// Column names and bound values both come from the QVariantMap, which iterates in key order, so
// keys() and values() line up. For example, {B: 1, A: 2} gives "INSERT INTO T (A,B) VALUES (?,?)"
// and binds 2, then 1.
bool Insert(QSqlDatabase db, const QString& table, const QVariantMap& row) {
    const QStringList names = row.keys();
    return Run(db,
               u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, names.join(u','),
                                                        QStringList(names.size(), u"?"_s).join(u',')),
               row.values());
}

// Returns the first column of the first row. On an error, or when there is no row, it returns the
// text "failed", so a comparison with a number, date or expected text then fails visibly instead
// of matching a default.
QVariant Value(QSqlDatabase db, const QString& statement) {
    QSqlQuery query(db);
    if (!query.exec(statement) || !query.next()) {
        qWarning("%s: %s", qUtf8Printable(statement), qUtf8Printable(query.lastError().text()));
        return u"failed"_s;
    }
    return query.value(0);
}

// A null QVariant typed as QString. The driver binds it as a NULL of text type rather than an
// invalid variant, which keeps it distinct from the empty string inserted beside it.
QVariant Null() {
    return QVariant(QMetaType::fromType<QString>());
}

// A database folder as the program makes it, with rows that are hard to
// carry over: quotes, backslashes, line breaks, characters beyond the
// basic plane, empty beside NULL, a leap day, numbers no decimal fraction
// of a double writes exactly, the largest integers, bytes with zeros, a
// table without a key holding the same row twice, and items over several
// statements.
bool MakeSourceFolder(const QString& folder) {
    // CreateDatabase builds the program's empty schema in the new file. The rows below are then
    // written through the test's own connection, not through the program.
    QString error;
    if (!QDir().mkpath(folder) || !TDatabaseInstaller::CreateDatabase(TDM::DatabaseFile(folder), &error)) {
        qWarning("%s", qUtf8Printable(error));
        return false;
    }
    TFileConnection connection(folder);
    QSqlDatabase db = connection.Database();
    // All inserts share one transaction, and each step runs only while ok is still true. The first
    // failure therefore skips the rest, and the commit is never attempted.
    bool ok = db.transaction();
    ok = ok && Insert(db, u"QD_ARCHIVE_MASTER_TABLE"_s,
                      {{u"ARCHIVE_RECORD_ID"_s, u"A240101120000"_s},
                       {u"ARCHIVE_TYPE_ID"_s, u"G001"_s},
                       {u"ARCHIVE_ID"_s, u"2024-000001"_s},
                       {u"ARCHIVE_NAME"_s, VolumeName},
                       {u"TEXT_FIELD1"_s, u""_s},
                       {u"TEXT_FIELD2"_s, Null()},
                       {u"DATE_FIELD1"_s, u"2024-02-29"_s},
                       {u"DATE_FIELD2"_s, Null()},
                       {u"NUMBER_FIELD1"_s, 0.1 + 0.2},
                       {u"NUMBER_FIELD2"_s, 12345678901234.5678},
                       {u"NUMBER_FIELD3"_s, -0.5},
                       {u"NUMBER_FIELD4"_s, 1e21},
                       {u"NUMBER_FIELD5"_s, 0.0},
                       {u"TEXT_NOTE"_s, u"第一行\r\n第二行"_s}});
    // This second archive row sets only its key, so every other column takes its default or NULL.
    // The server-to-server test later fills NUMBER_FIELD6 on exactly this row.
    ok = ok && Insert(db, u"QD_ARCHIVE_MASTER_TABLE"_s, {{u"ARCHIVE_RECORD_ID"_s, u"A240101120001"_s}});
    // These are the two ends of the 64-bit range and 2^53 + 1. A double cannot hold 2^53 + 1
    // exactly, so any path that passes the order through a double changes it.
    const QList<std::pair<QString, qlonglong>> types{{u"G001"_s, std::numeric_limits<qlonglong>::max()},
                                                     {u"G001001"_s, std::numeric_limits<qlonglong>::min()},
                                                     {u"G001002"_s, 9007199254740993LL}};
    for (const auto& [id, order] : types) {
        ok =
            ok &&
            Insert(db, u"QD_ARCHIVE_TYPE_TABLE"_s,
                   {{u"ARCHIVE_TYPE_ID"_s, id}, {u"ARCHIVE_TYPE_NAME"_s, u"类型"_s}, {u"ORDER_ID"_s, order}});
    }
    ok = ok &&
         Insert(db, u"SYS_PRINT_DATA_TABLE"_s,
                {{u"PRINT_ID"_s, u"BX1"_s}, {u"PRINT_TABLE"_s, QByteArray("\0\1\xff\0QD", 6)}}) &&
         Insert(db, u"SYS_PRINT_DATA_TABLE"_s,
                {{u"PRINT_ID"_s, u"BX2"_s}, {u"PRINT_TABLE"_s, QByteArray("", 0)}}) &&
         Insert(db, u"SYS_PRINT_DATA_TABLE"_s,
                {{u"PRINT_ID"_s, u"BX3"_s}, {u"PRINT_TABLE"_s, QVariant(QMetaType::fromType<QByteArray>())}});
    // The same title is inserted twice, beside an empty text and a NULL. The copy must keep both
    // duplicates and keep empty text apart from NULL; the server test counts the duplicates.
    for (const QVariant& name : {QVariant(u"合同"_s), QVariant(u"合同"_s), QVariant(u""_s), Null()}) {
        ok = ok && Insert(db, u"QD_ARCHIVE_NAME_TABLE"_s, {{u"ARCHIVE_NAME"_s, name}});
    }
    ok = ok && Insert(db, u"SYS_ARCHIVE_FIELD_TABLE"_s,
                      {{u"FIELD_NAME"_s, u"TEXT_FIELD1"_s},
                       {u"FIELD_DISPLAY_NAME"_s, u"保管期限"_s},
                       {u"FIELD_TYPE"_s, u"String"_s},
                       {u"FIELD_ORDER_TYPE"_s, u"是"_s},
                       {u"FIELD_ORDER"_s, 2}});
    ok = ok && Insert(db, u"SYS_USER_TABLE"_s,
                      {{u"USE_ID"_s, u"0001"_s}, {u"USE_NAME"_s, u"管理员"_s}, {u"SYS_USER"_s, u"是"_s}});
    // ok is part of the loop condition, so the loop stops at the first failed insert. Keys are
    // zero-padded to six digits; for example, i = 7 gives "C000007", the row that the check fault
    // edits later. Dates rise one day per row, and i / 7.0 gives fractions that have no short
    // decimal form.
    for (int i = 0; ok && i < ItemRows; ++i) {
        ok = Insert(db, u"QD_ARCHIVE_DETAIL_TABLE"_s,
                    {{u"DETAIL_RECORD_ID"_s, u"C%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
                     {u"ARCHIVE_RECORD_ID"_s, u"A240101120000"_s},
                     {u"DETAIL_ARCHIVE_NAME"_s, u"明细 %1"_s.arg(i)},
                     {u"DETAIL_DATE_FIELD1"_s, QDate(1999, 12, 31).addDays(i).toString(Qt::ISODate)},
                     {u"DETAIL_NUMBER_FIELD1"_s, i / 7.0}});
    }
    return ok && db.commit();
}

// Every row of every table of the program, each value with the type it is
// stored as (a file keeps NULL, empty text, text and bytes apart), sorted:
// the order of rows is no part of a table's contents.
QStringList Contents(QSqlDatabase db) {
    // Tables are visited in catalogue order and rows are sorted only within each table. Because
    // every row is prefixed with its table name, two databases compare equal only if each table
    // holds the same multiset of rows.
    QStringList all;
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(u"SELECT * FROM "_s + table.name)) {
            // A failed SELECT makes the whole result a single "failed: ..." entry. The comparison
            // then fails and shows the driver's error.
            return {u"failed: "_s + query.lastError().text()};
        }
        QStringList rows;
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                if (value.isNull()) {
                    row.append(u"NULL"_s);
                } else if (value.typeId() == QMetaType::QByteArray) {
                    row.append(u"bytes:"_s + QString::fromLatin1(value.toByteArray().toHex()));
                } else if (value.typeId() == QMetaType::Double) {
                    // Doubles go through TPortableValue::DecimalOf rather than QVariant::toString,
                    // so the text for a given double is produced by one and the same routine on
                    // every side of the comparison.
                    row.append(u"double:"_s + TPortableValue::DecimalOf(value.toDouble()));
                } else {
                    // Every other value is tagged with its Qt type name, so text "1" and an
                    // integer 1 give different entries.
                    row.append(QString::fromLatin1(value.typeName()) + u':' + value.toString());
                }
            }
            rows.append(table.name + u": "_s + row.join(u" | "_s));
        }
        rows.sort();
        all += rows;
    }
    return all;
}

// Turns the test server's address into the text form that TDatabaseCopy takes as a source or
// target.
QString ServerText(const TServerTestDatabase& server) {
    return TDatabaseAlias::ServerText(server.Address());
}

// Every relation of a server's database outside the server's own schemas.
int Relations(QSqlDatabase db) {
    // Counts tables, partitioned tables, views, materialised views, foreign tables and sequences
    // in user schemas. The escaped underscore makes LIKE match the literal prefix "pg_". The tests
    // compare this count before and after a refused or failed copy to show that nothing was
    // created or dropped.
    return Value(db,
                 u"SELECT COUNT(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
                 "c.relnamespace WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') AND n.nspname <> "
                 "'information_schema' AND n.nspname NOT LIKE 'pg\\_%'"_s)
        .toInt();
}

QByteArray FileBytes(const QString& file) {
    QFile reading(file);
    // Returns "missing" for a file that cannot be opened, so a comparison fails instead of
    // matching an empty file.
    return reading.open(QIODevice::ReadOnly) ? reading.readAll() : QByteArray("missing");
}

QStringList FolderEntries(const QString& folder) {
    // Hidden entries are included and the list is sorted by name, so any leftover log or scratch
    // file beside the database makes the comparison fail.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Used by every test that needs no progress callback. An empty beforeChecking is passed straight
// to BeforeChecking.
TDatabaseCopy::TResult Copy(const QString& from, const QString& to,
                            const std::function<void(QSqlDatabase&)>& beforeChecking = {}) {
    TDatabaseCopy copy(from, to);
    copy.BeforeChecking(beforeChecking);
    return copy.Run();
}

// The check is complete only when there is one table result per catalogue table and every one of
// them reports Matches(). A missing table result fails it just as a mismatch does.
bool AllChecked(const TDatabaseCopy::TResult& result) {
    if (result.Tables.size() != TSchemaCatalogue::Tables().size()) {
        return false;
    }
    for (const TDatabaseCopy::TTable& table : result.Tables) {
        if (!table.Matches()) {
            return false;
        }
    }
    return true;
}

// Builds the text expected when a source is too new. For instance, with CurrentVersion 7 it reads
// "(版本 8)" followed by "版本 7 及以前".
QString NewerMessage() {
    return u"数据库是由较新版本的程序建立的(版本 %1)，本程序只能打开版本 %2 及以前的数据库"_s
        .arg(TDatabaseInstaller::CurrentVersion + 1)
        .arg(TDatabaseInstaller::CurrentVersion);
}

}  // namespace

class TestDatabaseCopy : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Built once in initTestCase and only read afterwards. Tests that need a changed source make
    // their own folder.
    QString m_source;
    // The snapshot of the source that copy results are compared against. It is taken before any
    // test runs, so a copy that wrote to its source would break the read-only check.
    QStringList m_sourceContents;

    QString Folder(const QString& name) const { return m_root.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_root.isValid());
        m_source = Folder(u"source"_s);
        QVERIFY(MakeSourceFolder(m_source));
        TFileConnection connection(m_source);
        m_sourceContents = Contents(connection.Database());
        // Being larger than ItemRows shows that the detail rows, and not just the few single rows,
        // were committed.
        QVERIFY(m_sourceContents.size() > ItemRows);
    }

    // To the server and back: every value as it was, and on the server as
    // the server edition reads it.
    void fileToServerToFile() {
        TServerTestDatabase server;
        QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
        // The server comes back empty from TServerTestDatabase. That matches the "empty target"
        // case which serverTarget shows being accepted.
        const TDatabaseCopy::TResult up = Copy(m_source, ServerText(server));
        QVERIFY2(up.Ok, qUtf8Printable(up.Message));
        QVERIFY(AllChecked(up));
        // The source is only read.
        {
            TFileConnection connection(m_source);
            QCOMPARE(Contents(connection.Database()), m_sourceContents);
        }

        QSqlDatabase db = server.Database();
        const QString volume = u" FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A240101120000'"_s;
        QCOMPARE(Value(db, u"SELECT ARCHIVE_NAME"_s + volume).toString(), VolumeName);
        QCOMPARE(Value(db, u"SELECT TEXT_FIELD1 IS NULL"_s + volume).toBool(), false);
        QCOMPARE(Value(db, u"SELECT length(TEXT_FIELD1)"_s + volume).toInt(), 0);
        QCOMPARE(Value(db, u"SELECT TEXT_FIELD2 IS NULL"_s + volume).toBool(), true);
        QCOMPARE(Value(db, u"SELECT DATE_FIELD1"_s + volume).toDate(), QDate(2024, 2, 29));
        // 0.1 + 0.2 as a double comes back in its shortest round-trip decimal form. The next two
        // checks show a value needing 17 significant digits and a large value written out in full
        // rather than with an exponent.
        QCOMPARE(Value(db, u"SELECT NUMBER_FIELD1"_s + volume).toString(), u"0.30000000000000004"_s);
        QCOMPARE(Value(db, u"SELECT NUMBER_FIELD2"_s + volume).toString(), u"12345678901234.568"_s);
        QCOMPARE(Value(db, u"SELECT NUMBER_FIELD4"_s + volume).toString(), u"1000000000000000000000"_s);
        QCOMPARE(Value(db, u"SELECT TEXT_NOTE"_s + volume).toString(), u"第一行\r\n第二行"_s);
        // The extremes are cast to text on the server, so the client driver never converts them
        // through another numeric type.
        QCOMPARE(
            Value(db,
                  u"SELECT MIN(ORDER_ID)::text || ' ' || MAX(ORDER_ID)::text FROM QD_ARCHIVE_TYPE_TABLE"_s)
                .toString(),
            u"-9223372036854775808 9223372036854775807"_s);
        QCOMPARE(Value(db, u"SELECT ORDER_ID FROM QD_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = 'G001002'"_s)
                     .toLongLong(),
                 9007199254740993LL);
        QCOMPARE(
            Value(db, u"SELECT encode(PRINT_TABLE, 'hex') FROM SYS_PRINT_DATA_TABLE WHERE PRINT_ID = 'BX1'"_s)
                .toString(),
            u"0001ff005144"_s);
        QCOMPARE(
            Value(db, u"SELECT octet_length(PRINT_TABLE) FROM SYS_PRINT_DATA_TABLE WHERE PRINT_ID = 'BX2'"_s)
                .toInt(),
            0);
        QCOMPARE(Value(db, u"SELECT COUNT(*) FROM SYS_PRINT_DATA_TABLE WHERE PRINT_TABLE IS NULL"_s).toInt(),
                 1);
        QCOMPARE(
            Value(db, u"SELECT COUNT(*) FROM QD_ARCHIVE_NAME_TABLE WHERE ARCHIVE_NAME = '合同'"_s).toInt(),
            2);
        QCOMPARE(Value(db, u"SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE"_s).toInt(), ItemRows);
        QCOMPARE(Value(db, u"SELECT COUNT(*) FROM SYS_USER_TABLE"_s).toInt(), 1);
        QCOMPARE(TDatabaseInstaller::Version(db), TDatabaseInstaller::CurrentVersion);
        // The sort index of the copied definitions is there, as after a change of them.
        QCOMPARE(
            Value(db, u"SELECT COUNT(*) FROM pg_indexes WHERE indexname = 'qd_sort_m_text_field1'"_s).toInt(),
            1);

        // The nested path has no parents yet, so this also checks that the copy makes missing
        // parent folders.
        const QString back = Folder(u"back/again"_s);
        const TDatabaseCopy::TResult down = Copy(ServerText(server), back);
        QVERIFY2(down.Ok, qUtf8Printable(down.Message));
        QVERIFY(AllChecked(down));
        TFileConnection connection(back);
        QCOMPARE(Contents(connection.Database()), m_sourceContents);
    }

    // A new folder gets one complete database file in the program's own
    // journal mode and nothing beside it.
    void fileToFile() {
        // Several parent folders are missing here too. Only the target folder itself is then
        // inspected.
        const QString target = Folder(u"new/parents/target"_s);
        const TDatabaseCopy::TResult result = Copy(m_source, target);
        QVERIFY2(result.Ok, qUtf8Printable(result.Message));
        QVERIFY(AllChecked(result));
        QCOMPARE(FolderEntries(target), QStringList{u"QDArchives.db"_s});
        {
            // The program opens it as its own.
            SetAliasFolder(target);
            TDM dm;
            QVERIFY(!dm.Terminated());
            const TDM::TConnectResult connected = dm.Connect();
            QVERIFY2(connected, qUtf8Printable(connected.Message));
            dm.Disconnect();
            RemoveAlias();
        }
        TFileConnection connection(target);
        QSqlDatabase db = connection.Database();
        QCOMPARE(Contents(db), m_sourceContents);
        // The copied file must be in WAL mode, the program's own journal mode, even though the
        // folder listing above showed no log file left beside it.
        QCOMPARE(Value(db, u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
        QCOMPARE(TDatabaseInstaller::Version(db), TDatabaseInstaller::CurrentVersion);
        // The text index covers what the copied definitions show, and has taken in every row.
        TTextIndex::Register(db);
        // Register is called before the index helpers are queried on this connection. Each indexed
        // table must cover exactly the columns its definitions want and have nothing left to
        // index.
        for (const QString& table : TTextIndex::Tables()) {
            QCOMPARE(TTextIndex::IndexedColumns(db, table), TTextIndex::WantedColumns(db, table));
            QVERIFY(!TTextIndex::HasPending(db, table));
        }
        QVERIFY(TTextIndex::IndexedColumns(db, u"QD_ARCHIVE_MASTER_TABLE"_s).contains(u"TEXT_FIELD1"_s));
        QCOMPARE(Value(db, u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
    }

    // Between two servers the server's exact numbers stay exact; the file,
    // which keeps doubles, refuses one it could not hold and is not made.
    void serverToServer() {
        TServerTestDatabase first;
        TServerTestDatabase second;
        QVERIFY2(first.IsReady() && second.IsReady(), qPrintable(first.Problem() + second.Problem()));
        QVERIFY(Copy(m_source, ServerText(first)).Ok);
        // A value with 18 significant digits fits the server's exact numbers but not a double.
        // Copying between servers must keep it exact, while the copy to a folder below must refuse
        // it.
        QVERIFY(Run(first.Database(),
                    u"UPDATE QD_ARCHIVE_MASTER_TABLE SET NUMBER_FIELD6 = 12345678901234.5678 "
                    "WHERE ARCHIVE_RECORD_ID = 'A240101120001'"_s));
        const TDatabaseCopy::TResult result = Copy(ServerText(first), ServerText(second));
        QVERIFY2(result.Ok, qUtf8Printable(result.Message));
        QVERIFY(AllChecked(result));
        QCOMPARE(Contents(second.Database()), Contents(first.Database()));
        QCOMPARE(
            Value(
                second.Database(),
                u"SELECT NUMBER_FIELD6 FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'A240101120001'"_s)
                .toString(),
            u"12345678901234.5678"_s);

        const QString target = Folder(u"too-exact/made"_s);
        // The target's parent does not exist beforehand. The check below shows that a refused copy
        // does not create even the parent.
        const TDatabaseCopy::TResult refused = Copy(ServerText(second), target);
        QVERIFY(!refused.Ok);
        QCOMPARE(refused.Message,
                 u"数据表 QD_ARCHIVE_MASTER_TABLE 里 ARCHIVE_RECORD_ID=A240101120001 的一行不能复制："
                 "列 NUMBER_FIELD6 "
                 "的值“12345678901234.5678”位数太多，单机版的数据库只能精确保存约十五位有效数字。\n"
                 "复制没有完成，目标文件夹 %1 里没有留下数据库文件。"_s.arg(target));
        QVERIFY(!QFileInfo::exists(Folder(u"too-exact"_s)));
    }

    // A target that holds anything beyond what a first start installs is
    // refused and left exactly as it was; one a first start made is taken.
    void serverTarget_data() {
        // setUp selects what is put on the server before copying: "installed" runs only the
        // installer, "user" adds a signed-up user, "renamed" changes a delivered row, "mixed" adds
        // a foreign table beside ours, and "foreign" creates only a foreign table.
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("message");
        QTest::newRow("first start only") << u"installed"_s << QString();
        QTest::newRow("a signed-up user")
            << u"user"_s
            << u"目标数据库 %1 里已经有资料（数据表 SYS_USER_TABLE 里有 1 "
               u"行），程序不会覆盖它，也没有改动它。"
               "只能复制到一个空的数据库，或者只是第一次打开过、还没有注册和登记任何资料的数据库。"_s;
        QTest::newRow("a delivered row changed")
            << u"renamed"_s
            << u"目标数据库 %1 里已经有资料（数据表 SYS_COMPOSE_TABLE 里有 2 "
               u"行），程序不会覆盖它，也没有改动它。"
               "只能复制到一个空的数据库，或者只是第一次打开过、还没有注册和登记任何资料的数据库。"_s;
        QTest::newRow("somebody else's table beside ours")
            << u"mixed"_s
            << u"目标数据库 %1 里有别的数据表（ORDERS），程序不会往里面复制，也没有改动它。"
               "请使用一个新建的空数据库（见使用说明“网络版的安装”）。"_s;
        QTest::newRow("somebody else's database")
            << u"foreign"_s
            << u"目标数据库 %1：数据库 %2 里已经有别的数据表，它不是档案管理系统的数据库，程序没有改动它。\n"
               "请换一个数据库名称，或者请数据库管理员为档案管理系统建立一个新的空数据库。"_s;
    }
    void serverTarget() {
        QFETCH(QString, setUp);
        QFETCH(QString, message);
        TServerTestDatabase server;
        QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
        QSqlDatabase db = server.Database();
        QString error;
        // For "foreign" the installer is skipped, so the server holds nothing of the program at
        // all.
        if (setUp != u"foreign"_s) {
            QVERIFY2(TDatabaseInstaller::Upgrade(db, &error), qUtf8Printable(error));
        }
        if (setUp == u"user"_s) {
            QVERIFY(Insert(db, u"SYS_USER_TABLE"_s, {{u"USE_ID"_s, u"0001"_s}, {u"USE_NAME"_s, u"张三"_s}}));
        } else if (setUp == u"renamed"_s) {
            QVERIFY(Run(db, u"UPDATE SYS_COMPOSE_TABLE SET COMPOSE_NAME = '档案' WHERE COMPOSE_ID = 1"_s));
        } else if (setUp == u"mixed"_s || setUp == u"foreign"_s) {
            QVERIFY(Run(db, u"CREATE TABLE orders (id integer)"_s));
            QVERIFY(Run(db, u"INSERT INTO orders VALUES (1)"_s));
        }
        // For "foreign" the program's tables do not exist, so Contents would return only a
        // failure. The snapshot is skipped and that comparison is made only for the other rows.
        const QStringList before = setUp == u"foreign"_s ? QStringList() : Contents(db);
        const int relations = Relations(db);

        const TDatabaseCopy::TResult result = Copy(m_source, ServerText(server));
        if (message.isEmpty()) {
            QVERIFY2(result.Ok, qUtf8Printable(result.Message));
            QCOMPARE(Value(db, u"SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE"_s).toInt(), ItemRows);
            TFileConnection connection(m_source);
            // On success the program's own rows arrive in the same number as in the source, so the
            // rows a first start installed were replaced rather than added to.
            QCOMPARE(Value(db, u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE"_s).toInt(),
                     Value(connection.Database(), u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE"_s).toInt());
            return;
        }
        QVERIFY(!result.Ok);
        // Only the "foreign" message has a %2, which takes the database name. The others take the
        // server text alone.
        QCOMPARE(result.Message, message.contains(u"%2"_s)
                                     ? message.arg(ServerText(server), server.Address().database)
                                     : message.arg(ServerText(server)));
        QCOMPARE(Relations(db), relations);
        if (setUp != u"foreign"_s) {
            QCOMPARE(Contents(db), before);
        }
        // For "foreign" the detail table does not exist, so Value returns "failed", whose toInt()
        // is 0, and this check holds there too.
        QCOMPARE(Value(db, u"SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE"_s).toInt(), 0);
    }

    // A folder that has a database, or what is left of one, is not a target.
    void folderTarget_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("database") << u"QDArchives.db"_s;
        // A log file left without its database also marks the folder as taken.
        QTest::newRow("log left behind") << u"QDArchives.db-wal"_s;
    }
    void folderTarget() {
        QFETCH(QString, file);
        const QString folder = Folder(u"taken-"_s + file);
        QVERIFY(QDir().mkpath(folder));
        QFile existing(folder + u'/' + file);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept as it is");
        existing.close();
        const TDatabaseCopy::TResult result = Copy(m_source, folder);
        QVERIFY(!result.Ok);
        QCOMPARE(result.Message,
                 u"目标文件夹 %1 里已经有档案管理系统的数据库（%2），程序不会覆盖它，也没有改动它。"
                 "请指定一个还没有数据库的文件夹。"_s.arg(folder, existing.fileName()));
        // The refused folder must still hold only the one file, with its bytes unchanged.
        QCOMPARE(FolderEntries(folder), QStringList{file});
        QCOMPARE(FileBytes(existing.fileName()), QByteArray("kept as it is"));
    }

    // Only a database of this program's version is copied; the target is
    // not even made for another.
    void sourceVersion_data() {
        QTest::addColumn<bool>("onServer");
        QTest::addColumn<int>("version");
        QTest::newRow("newer file") << false << TDatabaseInstaller::CurrentVersion + 1;
        QTest::newRow("newer server") << true << TDatabaseInstaller::CurrentVersion + 1;
        QTest::newRow("older file") << false << TDatabaseInstaller::CurrentVersion - 1;
    }
    void sourceVersion() {
        QFETCH(bool, onServer);
        QFETCH(int, version);
        // Each row gets its own source folder, so changing one source's version does not affect
        // another row.
        const QString folder = Folder(u"version-%1-%2"_s.arg(onServer).arg(version));
        QVERIFY(MakeSourceFolder(folder));
        // The server is only made ready for the server row. For the file rows the object exists
        // but is never used.
        TServerTestDatabase server;
        QString source = folder;
        if (onServer) {
            QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
            QVERIFY(Copy(folder, ServerText(server)).Ok);
            QVERIFY(
                Run(server.Database(), u"UPDATE QD_SCHEMA_VERSION SET SCHEMA_VERSION = %1"_s.arg(version)));
            source = ServerText(server);
        } else {
            TFileConnection connection(folder);
            QVERIFY(Run(connection.Database(), u"PRAGMA user_version = %1"_s.arg(version)));
        }
        const QString target = Folder(u"version-target"_s);
        const TDatabaseCopy::TResult result = Copy(source, target);
        QVERIFY(!result.Ok);
        if (version > TDatabaseInstaller::CurrentVersion) {
            QCOMPARE(result.Message, u"来源数据库 %1："_s.arg(source) + NewerMessage());
        } else {
            QCOMPARE(
                result.Message,
                u"来源数据库 %1 是较早版本的程序建立的(版本 %2)，本程序只复制版本 %3 的数据库。"
                "请先用本程序打开这个数据库一次（打开时程序会把它升级到版本 %3），然后再复制。"_s.arg(
                    source, QString::number(version), QString::number(TDatabaseInstaller::CurrentVersion)));
        }
        // All rows share one target path. A refused source must not create it, so no row leaves
        // anything for the next.
        QVERIFY(!QFileInfo::exists(target));
    }

    // A value the server cannot take, met late in the copy, a check that
    // finds the copy differs, and a copy stopped halfway: the server's
    // database stays empty, a folder gets no database file.
    void failureLeavesTargetAsItWas_data() {
        QTest::addColumn<bool>("toServer");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        const QString value =
            u"数据表 QD_ARCHIVE_LEND_TABLE 里 LEND_ID=L1，ARCHIVE_RECORD_ID=A240101120000 的一行不能复制："
            "列 RETURN_DATE 的值“2024-13-45”不是日期（日期要写成 年-月-日，例如 2024-05-06）。"_s;
        // Only the start of the message is fixed; result.Message is checked with startsWith, so
        // the rest of the check report may follow.
        const QString check = u"核对没有通过：数据表 QD_ARCHIVE_DETAIL_TABLE 在来源有 600 行"_s;
        QTest::newRow("value to a server") << true << u"value"_s << value;
        QTest::newRow("check on a server") << true << u"check"_s << check;
        QTest::newRow("check in a folder") << false << u"check"_s << check;
        QTest::newRow("stopped on a server") << true << u"stop"_s << u"复制已经停止。"_s;
        QTest::newRow("stopped in a folder") << false << u"stop"_s << u"复制已经停止。"_s;
    }
    void failureLeavesTargetAsItWas() {
        QFETCH(bool, toServer);
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QString source = m_source;
        if (fault == u"value"_s) {
            source = Folder(u"bad-date"_s);
            // The bad-date folder is made only if it does not exist yet, so a later run in the
            // same root reuses it.
            if (!QFileInfo::exists(source)) {
                QVERIFY(MakeSourceFolder(source));
                TFileConnection connection(source);
                QVERIFY(Insert(connection.Database(), u"QD_ARCHIVE_LEND_TABLE"_s,
                               {{u"LEND_ID"_s, u"L1"_s},
                                {u"ARCHIVE_RECORD_ID"_s, u"A240101120000"_s},
                                {u"LEND_DATE"_s, u"2024-01-05"_s},
                                {u"RETURN_DATE"_s, u"2024-13-45"_s}}));
            }
        }
        TServerTestDatabase server;
        const QString folder = Folder(u"failed/target"_s);
        QString target = folder;
        if (toServer) {
            QVERIFY2(server.IsReady(), qPrintable(server.Problem()));
            target = ServerText(server);
        }
        // The copy is built here rather than through Copy because the check and stop rows need
        // their own hooks before Run.
        TDatabaseCopy copy(source, target);
        if (fault == u"check"_s) {
            // A row changed between writing and reading back.
            copy.BeforeChecking([](QSqlDatabase& db) {
                QSqlQuery change(db);
                QVERIFY(change.exec(
                    u"UPDATE QD_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_NAME = 'x' WHERE DETAIL_RECORD_ID = 'C000007'"_s));
            });
        } else if (fault == u"stop"_s) {
            // Returning false stops the copy. This callback keeps going until the progress reaches
            // table number 12 with rows already counted, so the stop comes partway through the
            // copy.
            copy.OnProgress([](const TDatabaseCopy::TProgress& progress) {
                return progress.TableNumber < 12 || progress.Rows == 0;
            });
        }
        const TDatabaseCopy::TResult result = copy.Run();
        QVERIFY(!result.Ok);
        const QString untouched = toServer
                                      ? u"\n复制没有完成，目标数据库 %1 保持原样。"_s.arg(target)
                                      : u"\n复制没有完成，目标文件夹 %1 里没有留下数据库文件。"_s.arg(folder);
        // The message must begin with the specific fault and end with the sentence saying the
        // target was left unchanged. Both are checked, so neither part can be dropped.
        QVERIFY2(result.Message.startsWith(message) && result.Message.endsWith(untouched),
                 qUtf8Printable(result.Message));
        if (toServer) {
            // On a server a failed copy must leave no relation behind. In a folder even the parent
            // "failed" must be gone.
            QCOMPARE(Relations(server.Database()), 0);
        } else {
            QVERIFY(!QFileInfo::exists(Folder(u"failed"_s)));
        }
    }

    void refusedPlaces_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        // The trailing slash must not hide that this is the same folder as the source.
        QTest::newRow("same folder") << u"source"_s << u"source/"_s
                                     << u"复制的来源和目标是同一个数据库：%1"_s;
        QTest::newRow("no database in the folder")
            << u"empty"_s << u"target"_s << u"来源文件夹 %1 里没有档案管理系统的数据库文件 QDArchives.db。"_s;
        QTest::newRow("server written wrong")
            << u"source"_s << u"postgresql://host/db"_s
            << u"目标 postgresql://host/db 的写法不对：服务器上的数据库要写成 "
               "postgresql://用户名称@服务器地址:端口/数据库名称。"_s;
    }
    void refusedPlaces() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        // The "empty" folder exists but holds no database file.
        QVERIFY(QDir().mkpath(Folder(u"empty"_s)));
        // Text starting with "postgresql:" is a server address and is used as it is; anything else
        // is a folder name under the temporary root.
        const auto place = [this](const QString& text) {
            return text.startsWith(u"postgresql:"_s) ? text : Folder(text);
        };
        const TDatabaseCopy::TResult result = Copy(place(from), place(to));
        QVERIFY(!result.Ok);
        // Messages with %1 take the source folder. The malformed-server message has no placeholder
        // and is compared as it is.
        QCOMPARE(result.Message, message.contains(u"%1"_s) ? message.arg(Folder(from)) : message);
        // No refused case may create the target folder.
        QVERIFY(!QFileInfo::exists(Folder(u"target"_s)));
    }
};

// Builds a main function without a GUI that runs each private slot in turn, with initTestCase
// before the others.
QTEST_GUILESS_MAIN(TestDatabaseCopy)
#include "tst_databasecopy.moc"
