/*
 * Tests the single-user SQLite database. It covers the GBK byte widths the schema catalogue
 * enforces, and what TDM does on a first start, a second start, a missing folder, a newer or
 * locked file, and an older file that it upgrades. It also checks that the created tables match
 * the catalogue's columns and keys. Before each case, init removes the saved alias and the parent
 * of the default database folder, so every TDM starts as on a fresh install. DumpRows turns all
 * catalogue tables into sorted text, so the states after two starts can be compared row for row.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>
#include <QtTest>

#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// Every row of every table, as text, so two states of a database can be compared.
QStringList DumpRows() {
    QStringList rows;
    for (const TTableDef& table : TSchemaCatalogue::Tables()) {
        // Tables come from the catalogue, so a table the file has but the catalogue lacks is not
        // dumped.
        QSqlQuery query = ReadQuery(QStringLiteral("SELECT * FROM ") + table.name).Value();
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i) {
                values.append(query.value(i).toString());
            }
            // Each row becomes TABLE:v1|v2|..., with NULL shown empty; a ten-column user row with
            // only id A1 and a name gives A1|name followed by eight more separators.
            rows.append(table.name + QLatin1Char(':') + values.join(QLatin1Char('|')));
        }
    }
    // Sorted, so the comparison ignores the order in which tables and rows are read.
    rows.sort();
    return rows;
}

}  // namespace

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    // Widths count bytes of the code page: one for ASCII, two for a Chinese
    // character (through the quick count or the converter alike); a
    // character the code page lacks cannot be stored at all.
    void textLengthsCountCodePageBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::newRow("ascii") << QStringLiteral("A-100") << 5;
        QTest::newRow("ideographs") << QStringLiteral("档案资料") << 8;
        QTest::newRow("mixed") << QStringLiteral("第12卷") << 6;
        QTest::newRow("full-width punctuation") << QStringLiteral("合同，一") << 8;
        // U+4E00 and U+9FA5 are the first and last ideographs of the basic CJK block, and each
        // still counts two bytes.
        QTest::newRow("edge of the block") << QStringLiteral("\u4E00\u9FA5") << 4;
        // The second character lies outside the code page, so the whole text gets no length, shown
        // here as -1, although the first character alone would count 2.
        QTest::newRow("not in the code page") << QStringLiteral("王\U0001F600") << -1;
    }
    void textLengthsCountCodePageBytes() {
        QFETCH(QString, text);
        QFETCH(int, length);
        // value_or(-1) turns "cannot be stored" into the -1 the rows use.
        QCOMPARE(TSchemaCatalogue::GbkLength(text).value_or(-1), length);
    }

    void init() {
        RemoveAlias();
        // Removes the parent of the default database folder, the program folder checked below,
        // with everything under it.
        QDir(QFileInfo(TDM::DefaultDatabaseFolder()).path()).removeRecursively();
    }

    void firstStartCreatesEverySchemaTableAndTheDeliveredRows() {
        TRecordingPresenter messages;
        TDM dm;
        // Terminated would mean the start gave up; a first start must not give up and must show no
        // message.
        QVERIFY(!dm.Terminated());
        QVERIFY(messages.Entries().isEmpty());
        // With no alias saved, the start uses the default folder and creates the database file
        // there.
        QCOMPARE(TDM::AliasFolder(), TDM::DefaultDatabaseFolder());
        QVERIFY(QFileInfo(TDM::DatabaseFile(TDM::DefaultDatabaseFolder())).isFile());

        QVERIFY(dm.Connect());
        QCOMPARE(TDatabaseInstaller::MissingTables(MainDatabase()), QStringList());
        QCOMPARE(TDatabaseInstaller::Version(MainDatabase()), TDatabaseInstaller::CurrentVersion);
        QCOMPARE(QDGlobal::DatabaseFolder, TDM::DefaultDatabaseFolder());
        QCOMPARE(QDGlobal::ProgramFolder, QFileInfo(TDM::DefaultDatabaseFolder()).path());

        QCOMPARE(ReadText(QStringLiteral("SELECT COMPOSE_NAME FROM SYS_COMPOSE_TABLE WHERE COMPOSE_ID = 1"))
                     .Value(),
                 QStringLiteral("档案管理"));
        QCOMPARE(ReadText(QStringLiteral("SELECT COMPOSE_NAME FROM SYS_COMPOSE_TABLE WHERE COMPOSE_ID = 2"))
                     .Value(),
                 QStringLiteral("系统管理"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND "
                                    "PROGRAM_ID = 3"))
                .Value(),
            QStringLiteral("档案明细资料查询管理"));
        // Every function the windows check rights under, and only the numbers
        // enrolment grants plus the one left for the administrator.
        const QStringList groupOne{
            QStringLiteral("档案类别资料录入编辑"), QStringLiteral("档案资料录入编辑管理"),
            QStringLiteral("档案明细资料查询管理"), QStringLiteral("档案借阅记录查询管理"),
            QStringLiteral("EXCEL资料导入管理"),    QStringLiteral("单位名称录入编辑"),
            QStringLiteral("档案借阅管理"),         QStringLiteral("档案统计分析")};
        for (const QString& name : groupOne) {
            QCOMPARE(
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND "
                                          "PROGRAM_NAME = ?"),
                           {name})
                    .Value(),
                1.0);
        }
        // The two functions of group 2, each expected exactly once.
        for (const QString& name : {QStringLiteral("数据备份管理"), QStringLiteral("过时数据删除")}) {
            QCOMPARE(
                ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 2 AND "
                                          "PROGRAM_NAME = ?"),
                           {name})
                    .Value(),
                1.0);
        }
        // The highest ids, 8 and 2, match the eight and two names checked above.
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT MAX(PROGRAM_ID) FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1"))
                .Value(),
            8.0);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT MAX(PROGRAM_ID) FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 2"))
                .Value(),
            2.0);
        // Each row says for all five rights whether they can be granted.
        QCOMPARE(
            ReadNumber(
                QStringLiteral(
                    "SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE ADD_RIGHT IN ('是','否') AND BROWSE_RIGHT "
                    "= '是' "
                    "AND PRINT_RIGHT IN ('是','否') AND VERIFY_RIGHT IN ('是','否') AND CURRENCY_RIGHT IN "
                    "('是','否')"))
                .Value(),
            10.0);
    }

    void secondStartLeavesTheDatabaseAsItWas() {
        {
            // Each TDM lives in its own block, so its connection is closed before the next start
            // opens the file.
            TDM first;
            QVERIFY(first.Connect());
            QVERIFY(Execute(
                QStringLiteral("UPDATE SYS_PROGRAM_TABLE SET PROGRAM_NAME = ? WHERE COMPOSE_ID = 1 AND "
                               "PROGRAM_ID = 3"),
                {QStringLiteral("卷内文件查询管理")}));
            // Removing a delivered group checks that a later start does not insert it again.
            QVERIFY(Execute(QStringLiteral("DELETE FROM SYS_COMPOSE_TABLE WHERE COMPOSE_ID = 2")));
            QVERIFY(Execute(
                QStringLiteral("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME) VALUES ('A1', '张三')")));
        }
        QStringList before;
        {
            TDM second;
            QVERIFY(!second.Terminated());
            QVERIFY(second.Connect());
            before = DumpRows();
        }
        TDM third;
        QVERIFY(third.Connect());
        // The third start is compared with the second, so a start that finds the database complete
        // must change nothing.
        QCOMPARE(DumpRows(), before);
        // The added user keeps its id and name, and its eight other columns stay empty.
        QVERIFY(before.contains(QStringLiteral("SYS_USER_TABLE:A1|张三||||||||")));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND "
                                    "PROGRAM_ID = 3"))
                .Value(),
            QStringLiteral("卷内文件查询管理"));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPOSE_TABLE")).Value(), 1.0);
    }

    void aliasLeadingNowhereEndsTheProgram_data() {
        QTest::addColumn<bool>("createFolder");
        QTest::newRow("folder missing") << false;
        QTest::newRow("folder without database") << true;
    }

    // An alias that leads to a missing folder, or to a folder without the database file, ends the
    // program with one message and creates nothing.
    void aliasLeadingNowhereEndsTheProgram() {
        QFETCH(bool, createFolder);
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Database");
        if (createFolder) {
            QVERIFY(QDir().mkpath(folder));
        }
        // Points the saved alias at the folder before TDM reads it.
        SetAliasFolder(folder);
        TRecordingPresenter messages;
        TDM dm;
        QVERIFY(dm.Terminated());
        // Exactly one message, the one MissingAliasMessage gives.
        QCOMPARE(messages.Texts(), QStringList{TDM::MissingAliasMessage()});
        QCOMPARE(messages.Entries().first().title, QStringLiteral("提示信息"));
        // It names what is missing and what to do, for this machine.
        QVERIFY(messages.LastText().startsWith(QStringLiteral("没有找到数据库：") + folder));
        QVERIFY(messages.LastText().contains(QStringLiteral("用最新的数据备份恢复数据")));
        QVERIFY(!messages.LastText().contains(QStringLiteral("Window")));
        // Nothing is created behind the user's back.
        QCOMPARE(QDir(folder).exists(), createFolder);
        QVERIFY(!QFileInfo::exists(TDM::DatabaseFile(folder)));
    }

    // A newer program's database is refused before anything in it changes:
    // one kept with a rollback journal is not switched to the log.
    void databaseOfANewerProgramIsRefused() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // A user_version of 99, above CurrentVersion, marks the file as coming from a newer
        // program.
        QVERIFY(Execute(QStringLiteral("PRAGMA user_version = 99")));
        QSqlQuery rollback(MainDatabase());
        // A rollback journal is set so the test can see whether Connect switches the file to WAL;
        // finish releases the statement before the disconnect.
        QVERIFY(rollback.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        rollback.finish();
        db.DataModule()->Disconnect();
        const QString file = TDM::DatabaseFile(db.Folder());
        QFile header(file);
        QVERIFY(header.open(QIODevice::ReadOnly));
        // The whole file is kept, so it can later be shown unchanged byte for byte.
        const QByteArray before = header.readAll();
        header.close();
        // Byte 18 of the SQLite header is 1 for a rollback journal and 2 for WAL, so it would
        // change if the mode were switched.
        QCOMPARE(before.at(18), char(1));  // rollback journal
        {
            const TDM::TConnectResult opened = db.DataModule()->Connect();
            QVERIFY2(!opened, "the newer database was opened");
            QVERIFY2(opened.Message.contains(QStringLiteral("较新版本")), qPrintable(opened.Message));
        }
        QVERIFY(!db.DataModule()->IsConnected());
        QVERIFY(header.open(QIODevice::ReadOnly));
        QCOMPARE(header.readAll(), before);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    }

    // Another program holding the database is not damage: the user is told
    // to wait for it rather than to restore a backup.
    void aDatabaseHeldByAnotherProgramIsReportedAsBusy() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        db.DataModule()->Disconnect();
        QProcess other;
        // A second process runs the sqlite3 shell in interactive mode, so it acts on each line as
        // it arrives on stdin.
        other.start(QStandardPaths::findExecutable(QStringLiteral("sqlite3")),
                    {QStringLiteral("-interactive"), TDM::DatabaseFile(db.Folder())});
        QVERIFY(other.waitForStarted());
        // The exclusive locking mode and transaction hold the file; "held" is printed only once
        // the lock is taken.
        other.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\nSELECT 'held';\n");
        QByteArray said;
        // Output builds up until "held" appears, for up to 10 s, so Connect runs only while the
        // lock is held.
        QTRY_VERIFY_WITH_TIMEOUT((said += other.readAllStandardOutput()).contains("held"), 10000);
        {
            const TDM::TConnectResult opened = db.DataModule()->Connect();
            QVERIFY2(!opened, "the held database was opened");
            QCOMPARE(opened.Message, TDM::BusyMessage());
            QVERIFY(!opened.Message.contains(QStringLiteral("请用最新的数据备份恢复数据")));
        }
        // Rolling back and quitting releases the lock, after which the same data module must
        // connect.
        other.write("ROLLBACK;\n.quit\n");
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        QVERIFY(db.DataModule()->Connect());
        QVERIFY(db.DataModule()->IsConnected());
    }

    void olderDatabaseIsUpgradedKeepingItsRows() {
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/Database");
        QVERIFY(QDir().mkpath(folder));
        {
            QSqlDatabase old = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            old.setDatabaseName(TDM::DatabaseFile(folder));
            QVERIFY(old.open());
            QSqlQuery query(old);
            // Only the user table with one administrator row is created; every other table is
            // missing and the upgrade has to add it.
            QVERIFY(query.exec(
                QStringLiteral("CREATE TABLE SYS_USER_TABLE (USE_ID TEXT PRIMARY KEY, USE_NAME TEXT, "
                               "USE_PASSWORD TEXT, SYS_USER TEXT, STOP_RIGHT TEXT, NOTE TEXT, "
                               "CREATE_NAME TEXT, CREATE_DATE TEXT, EDIT_NAME TEXT, EDIT_DATE TEXT)")));
            QVERIFY(
                query.exec(QStringLiteral("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, SYS_USER) VALUES "
                                          "('ADMIN', '管理员', '是')")));
            old.close();
        }
        // Runs after the block has ended old, so the connection can be removed without being in
        // use.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        SetAliasFolder(folder);
        TDM dm;
        QVERIFY(!dm.Terminated());
        QVERIFY(dm.Connect());
        QCOMPARE(TDatabaseInstaller::MissingTables(MainDatabase()), QStringList());
        QCOMPARE(
            ReadText(QStringLiteral("SELECT USE_NAME FROM SYS_USER_TABLE WHERE USE_ID = 'ADMIN'")).Value(),
            QStringLiteral("管理员"));
        // The ten delivered function rows are added to the upgraded file.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE")).Value(), 10.0);
        // The administrator it had may use the statistics, which came later.
        QCOMPARE(
            ReadText(QStringLiteral("SELECT BROWSE_RIGHT || PRINT_RIGHT FROM SYS_RIGHT_TABLE WHERE USE_ID = "
                                    "'ADMIN' AND COMPOSE_ID = 1 AND PROGRAM_ID = 8"))
                .Value(),
            QStringLiteral("是是"));
    }

    void tablesHaveTheCatalogueColumnsAndKeys() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        for (const TTableDef& table : TSchemaCatalogue::Tables()) {
            QSqlQuery info =
                ReadQuery(QStringLiteral("PRAGMA table_info(") + table.name + QLatin1Char(')')).Value();
            QStringList columns, keys;
            while (info.next()) {
                columns.append(info.value(1).toString());
                if (info.value(5).toInt() > 0) {
                    keys.append(info.value(1).toString());
                }
            }
            QStringList expected;
            for (const TColumnDef& column : table.columns) {
                expected.append(column.name);
            }
            QCOMPARE(columns, expected);
            QCOMPARE(keys, table.KeyColumns());
        }
        // A few the screens depend on.
        QCOMPARE(TSchemaCatalogue::Column(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"),
                                          QStringLiteral("TEXT_FIELD11"))
                     ->width,
                 160);
        QCOMPARE(TSchemaCatalogue::Table(QStringLiteral("QD_ARCHIVE_LEND_TABLE"))->KeyColumns(),
                 (QStringList{QStringLiteral("LEND_ID"), QStringLiteral("ARCHIVE_RECORD_ID")}));
        QCOMPARE(TSchemaCatalogue::Column(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"),
                                          QStringLiteral("DETAIL_NUMBER_FIELD6"))
                     ->kind,
                 TFieldKind::Float);
        QCOMPARE(
            TSchemaCatalogue::Column(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("USE_NAME"))->width,
            20);
        // Indexes with SQL text were created explicitly; the automatic indexes SQLite makes for
        // keys have NULL there.
        QVERIFY(ReadNumber(
                    QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                   "'QD_ARCHIVE_DETAIL_TABLE' AND sql IS NOT NULL"))
                    .Value() >= 2);
    }

    void textWidthsCountCodePageBytes_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("fits");
        // Six ASCII letters fit and seven do not, three Chinese characters (six bytes) fit and
        // four do not, so USE_ID holds six bytes. USE_NAME, twenty bytes wide, holds ten
        // characters.
        QTest::newRow("six latin letters in USE_ID") << "USE_ID"
                                                     << "ABCDEF" << true;
        QTest::newRow("seven latin letters in USE_ID") << "USE_ID"
                                                       << "ABCDEFG" << false;
        QTest::newRow("three Chinese in USE_ID") << "USE_ID"
                                                 << "张三丰" << true;
        QTest::newRow("four Chinese in USE_ID") << "USE_ID"
                                                << "张三丰李" << false;
        QTest::newRow("ten Chinese in USE_NAME") << "USE_NAME"
                                                 << "一二三四五六七八九十" << true;
        QTest::newRow("eleven Chinese in USE_NAME") << "USE_NAME"
                                                    << "一二三四五六七八九十百" << false;
        QTest::newRow("character outside the code page") << "USE_NAME"
                                                         << "😀" << false;
    }

    void textWidthsCountCodePageBytes() {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, fits);
        const TColumnDef* def = TSchemaCatalogue::Column(QStringLiteral("SYS_USER_TABLE"), column);
        QVERIFY(def);
        // WidthProblem returns empty text when the value fits the column.
        QCOMPARE(TSchemaCatalogue::WidthProblem(*def, value).isEmpty(), fits);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
