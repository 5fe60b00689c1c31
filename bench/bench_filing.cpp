// Filing volumes one by one into one open list, as the volume editor does it
// (Insert, fill, Save, with the register's checks and the per-year number, in
// one transaction), beside a loop of the same twelve statements a row through
// the engine's own interface, without Qt, in the same run on a copy of the
// same file, so both start from the same catalogue.
// The list should keep its pace as it grows: the rate over all the rows is
// set beside the rate over the first 5,000.
// The same filing then runs on the server edition over its local socket (a
// throw-away cluster of the run's own) from the same catalogue, and the two
// editions' rates are set side by side.
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchServer.h"
#include "bench/BenchSupport.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "records/VolumeRegisterRules.h"

namespace {

constexpr int FirstFigure = 5000;

// Volumes already on file in 200 types, so the checks look through a table
// of some size; numbered in another year than the filings.
bool BuildCatalogue(int volumes) {
    const QString build = VolumesStatement(volumes);
    // The register's own rules over the number and a name that is asked
    // about when it repeats; both searched by contains, so every filing
    // keeps the text index in step.
    const QString fields = QStringLiteral(
        "INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
        "FIELD_DISPLAY_WIDTH, FIELD_FIND_TYPE, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
        "('ARCHIVE_ID', '档案编号', 'String', 12, 'T', 1, '是', 0), "
        "('ARCHIVE_NAME', '档案名称', 'String', 30, 'T', 2, '是', 1)");
    {
        TTransaction transaction;
        QSqlQuery query(MainDatabase());
        for (const QString& statement : {build, fields}) {
            if (!query.exec(statement)) {
                std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
                return false;
            }
        }
        if (!transaction.Commit()) {
            return false;
        }
    }
    QString error;
    if (!TTextIndex::Sync(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // The server's own upkeep would have looked at the new rows by now.
    return Execute(MainEdition() == TSqlType::urPostgreSQL ? QStringLiteral("VACUUM ANALYZE")
                                                           : QStringLiteral("ANALYZE"));
}

struct TFilingFigures {
    double first = -1;  // rows/s over the first FirstFigure rows
    double all = -1;    // rows/s over all rows
    double last = -1;   // rows/s over the last FirstFigure rows
    int failed = 0;
};

TFilingFigures FileThroughList(int filings) {
    TFilingFigures figures;
    TQDQuery volumesList;
    TVolumeRegisterRules::Configure(volumesList, true, TNumberingScope::Whole);
    volumesList.SetSql(
        QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G001'"));
    if (!volumesList.Open()) {
        figures.failed = filings;
        return figures;
    }
    QElapsedTimer timer;
    timer.start();
    qint64 lastStart = 0;
    TTransaction batch;
    for (int i = 0; i < filings; ++i) {
        if (i == filings - FirstFigure) {
            lastStart = timer.nsecsElapsed();
        }
        if (!volumesList.Insert()) {
            ++figures.failed;
            continue;
        }
        volumesList.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("新卷宗%1").arg(i));
        volumesList.SetValue(QStringLiteral("DATE_FIELD1"), QStringLiteral("2015-3-25"));
        volumesList.SetValue(QStringLiteral("TEXT_FIELD1"), QStringLiteral("长期"));
        if (!volumesList.Save()) {
            ++figures.failed;
            volumesList.Cancel();
        }
        if (i + 1 == FirstFigure) {
            figures.first = FirstFigure / (timer.nsecsElapsed() / 1e9);
        }
    }
    if (!batch.Commit()) {
        figures.failed = filings;
    }
    const qint64 total = timer.nsecsElapsed();
    figures.all = filings / (total / 1e9);
    figures.last = FirstFigure / ((total - lastStart) / 1e9);
    return figures;
}

// The statements the list runs for one filing, in its order: the key's
// check, the year's last number, the number's check, the register's three
// checks, then the savepoint around the insert with its checks before and
// after, and the key pinned in the list's temporary table.
const char* const RawStatements[] = {
    "SELECT 1 FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?1 LIMIT 1",
    "SELECT SUBSTR(ARCHIVE_ID,5,10) FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID >= '2016' AND ARCHIVE_ID < "
    "'2017' ORDER BY ARCHIVE_ID DESC LIMIT 1",
    "SELECT 1 FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = ?2 LIMIT 1",
    "SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = ?2",
    "SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME = ?3",
    "SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?1",
    "SAVEPOINT QDSAVE",
    "SELECT 1 FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?1",
    "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID,ARCHIVE_TYPE_ID,ARCHIVE_ID,ARCHIVE_NAME,"
    "DATE_FIELD1,DATE_FIELD2,DATE_FIELD3,DATE_FIELD4,TEXT_FIELD1,TEXT_FIELD2,TEXT_FIELD3,TEXT_FIELD4,"
    "TEXT_FIELD5,TEXT_FIELD6,TEXT_FIELD7,TEXT_FIELD8,TEXT_FIELD9,TEXT_FIELD10,TEXT_FIELD11,TEXT_FIELD12,"
    "TEXT_NOTE,NUMBER_FIELD1,NUMBER_FIELD2,NUMBER_FIELD3,NUMBER_FIELD4,NUMBER_FIELD5,NUMBER_FIELD6,"
    "CREATE_NAME,CREATE_DATE,EDIT_NAME,EDIT_DATE) VALUES (?1,NULL,?2,?3,'2016-03-25',NULL,NULL,NULL,'长期',"
    "NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,'管理员',"
    "'2016-03-25',NULL,NULL)",
    "SELECT 1 FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?1",
    "RELEASE QDSAVE",
    "INSERT OR IGNORE INTO temp.RAW_PINNED VALUES (?1)",
};

bool RawOk(sqlite3* engine, int code) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
        std::fprintf(stderr, "raw loop: %s\n", sqlite3_errmsg(engine));
        return false;
    }
    return true;
}

// Rows/s of the raw loop; negative when it failed. Its rows are numbered in a
// year of their own, apart from the catalogue's.
double RawLoop(const QString& databaseFile, int filings) {
    sqlite3* engine = nullptr;
    if (sqlite3_open_v2(databaseFile.toLocal8Bit().constData(), &engine, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(engine);
        return -1;
    }
    // The same settings as the program's connection.
    sqlite3_busy_timeout(engine, BusyTimeoutMs);
    bool ok = RawOk(engine, sqlite3_exec(engine, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) &&
              RawOk(engine, sqlite3_exec(engine, "CREATE TEMP TABLE RAW_PINNED (K0, PRIMARY KEY (K0))",
                                         nullptr, nullptr, nullptr));
    constexpr int Count = sizeof(RawStatements) / sizeof(RawStatements[0]);
    sqlite3_stmt* prepared[Count] = {};
    for (int s = 0; ok && s < Count; ++s) {
        ok = RawOk(engine, sqlite3_prepare_v3(engine, RawStatements[s], -1, SQLITE_PREPARE_PERSISTENT,
                                              &prepared[s], nullptr));
    }
    QElapsedTimer timer;
    timer.start();
    ok = ok && RawOk(engine, sqlite3_exec(engine, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    char key[32];
    char number[32];
    char name[64];
    for (int i = 0; ok && i < filings; ++i) {
        std::snprintf(key, sizeof key, "B%012d", i);
        for (int s = 0; ok && s < Count; ++s) {
            sqlite3_stmt* statement = prepared[s];
            const int parameters = sqlite3_bind_parameter_count(statement);
            if (parameters >= 1) {
                sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
            }
            if (parameters >= 2) {
                sqlite3_bind_text(statement, 2, number, -1, SQLITE_STATIC);
            }
            if (parameters >= 3) {
                sqlite3_bind_text(statement, 3, name, -1, SQLITE_STATIC);
            }
            int code = sqlite3_step(statement);
            if (s == 1) {
                // The next number follows the year's last one.
                const long previous =
                    code == SQLITE_ROW
                        ? std::strtol(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                      nullptr, 10)
                        : 0;
                std::snprintf(number, sizeof number, "2016%06ld", previous + 1);
                std::snprintf(name, sizeof name, "原生卷宗%d", i);
            }
            while (code == SQLITE_ROW) {
                code = sqlite3_step(statement);
            }
            ok = RawOk(engine, code) && RawOk(engine, sqlite3_reset(statement));
        }
    }
    ok = ok && RawOk(engine, sqlite3_exec(engine, "COMMIT", nullptr, nullptr, nullptr));
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (sqlite3_stmt* statement : prepared) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(engine);
    return ok ? filings / seconds : -1;
}

void PrintFiling(const TFilingFigures& list, int filings) {
    const QString at = QString::number(filings);
    PrintFigure(QStringLiteral("filing through Insert + Save"), filings, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  failed"), list.failed, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  rate at 5000"), list.first, QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("  rate at ") + at, list.all, QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("  rate over the last 5000"), list.last, QStringLiteral("rows/s"));
    PrintFigure(QStringLiteral("  ratio at ") + at + QStringLiteral(" / at 5000 (target >= 0.8)"),
                list.all / list.first, QStringLiteral("x"));
}

double FiledRows() {
    return ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID >= "
                                     "'2015' AND ARCHIVE_ID < '2016'"))
        .Value();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int filings = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 40000;
    const int volumes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000;
    if (filings < FirstFigure) {
        std::fprintf(stderr, "at least %d filings\n", FirstFigure);
        return 1;
    }
    TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
    QDGlobal::StartDateText = QStringLiteral("2015-03-25");
    QDGlobal::CurrentUserName = QStringLiteral("管理员");
    const QString at = QString::number(filings);

    TFilingFigures file;
    {
        std::printf("== single-user edition (database file)\n");
        TBenchDatabase db;
        if (!db.IsReady() || !BuildCatalogue(volumes)) {
            return 1;
        }
        PrintFigure(QStringLiteral("catalogue built"), volumes, QStringLiteral("volumes"));
        const QString database = TDM::DatabaseFile(db.Folder());
        const QString copy = db.Folder() + QStringLiteral("/raw-loop.db");
        if (!Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !QFile::copy(database, copy)) {
            std::fprintf(stderr, "cannot copy the database for the raw loop\n");
            return 1;
        }
        const double raw = RawLoop(copy, filings);
        file = FileThroughList(filings);
        PrintFiling(file, filings);
        PrintFigure(QStringLiteral("raw loop, same statements, engine interface"), raw,
                    QStringLiteral("rows/s"));
        PrintFigure(QStringLiteral("  ratio list / raw at ") + at + QStringLiteral(" (target >= 0.5)"),
                    raw > 0 ? file.all / raw : -1, QStringLiteral("x"));
        PrintFigure(QStringLiteral("  filed rows"), FiledRows(), QStringLiteral("rows"));
        PrintPeakMemory();
        if (file.failed > 0 || raw <= 0) {
            return 1;
        }
    }

    TFilingFigures server;
    {
        std::printf("\n== server edition (PostgreSQL over its local socket)\n");
        TBenchServer db;
        if (!db.IsReady() || !BuildCatalogue(volumes)) {
            return 1;
        }
        PrintFigure(QStringLiteral("catalogue built"), volumes, QStringLiteral("volumes"));
        server = FileThroughList(filings);
        PrintFiling(server, filings);
        PrintFigure(QStringLiteral("  filed rows"), FiledRows(), QStringLiteral("rows"));
        PrintPeakMemory();
        if (server.failed > 0) {
            return 1;
        }
    }

    PrintEditionsHeading(QStringLiteral("the server edition beside the single-user edition"));
    PrintEditions(QStringLiteral("filing: rate at 5000"), file.first, server.first, QStringLiteral("rows/s"),
                  0, true);
    PrintEditions(QStringLiteral("filing: rate at ") + at, file.all, server.all, QStringLiteral("rows/s"),
                  0.5, true);
    PrintEditions(QStringLiteral("filing: rate over the last 5000"), file.last, server.last,
                  QStringLiteral("rows/s"), 0, true);
    return 0;
}
