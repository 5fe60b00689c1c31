// Many workstations on one server at once: each a thread with its own
// connection (the server listens on a local socket only: nothing leaves the
// machine), filing volumes, editing shared ones, searching and lending,
// against the clock. Prints the operations per second, the 50th, 95th and
// 99th percentile of each kind, the conflicts that were reported to the
// "user" and the rows that were committed but are not in the database (must
// be 0), for one workstation alone and then for twenty, in the same run.
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTimer>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "bench/BenchServer.h"
#include "bench/BenchSupport.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"

namespace {

// Volumes and SharedVolumes split the volume indices: edits draw from 0 to SharedVolumes−1 and
// lending from SharedVolumes to Volumes−1, so lends never touch the rows the desks contend over.
// main also passes Volumes to VolumesStatement.
constexpr int Volumes = 20000;
constexpr int SharedVolumes = 200;  // the ones every desk edits, for conflicts
// The p95 limits in milliseconds that Report prints in its target column and main checks against
// the many-desk run; only saves and searches have one.
constexpr double SaveTargetMs = 50;
constexpr double SearchTargetMs = 100;

// The kinds index the per-kind lists of TFigures and KindNames, and Kinds is their count, so a new
// kind goes before Kinds and needs a name in KindNames.
enum TKind { Save = 0, Edit, Search, Lend, Kinds };
const char* const KindNames[Kinds] = {"save (file a volume)", "edit a shared volume", "search (contains)",
                                      "lend and return"};

// Holds what one desk measured. Each thread fills only its own instance, and RunDesks merges them
// after the threads are joined, so no locking is needed.
struct TFigures {
    // Holds the latency in milliseconds of each operation that succeeded, per kind; conflicted and
    // failed operations are not timed.
    QList<double> ms[Kinds];
    int conflicts = 0;
    int failures = 0;
    QStringList filed;  // volume keys committed
    QStringList lent;   // lending keys committed
    // Holds the text of the first error this desk met; later errors only raise the failure count.
    QString firstFailure;
};

struct TSetting {
    TServerAddress address;
    QStringList searches;  // conditions on ARCHIVE_NAME, made on the program's connection
    // Sets how long each desk's timed loop runs; main sets it before each RunDesks call.
    qint64 milliseconds = 0;
    int run = 0;  // keys of each run apart from the runs before
};

// Prepares the statement and binds the values to its ? marks in list order. A failed prepare
// returns false without binding, and the error stays on the query for the caller to report.
bool Run(QSqlQuery& query, const QString& statement, const QVariantList& values = {}) {
    if (!query.prepare(statement)) {
        return false;
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    return query.exec();
}

// Whether the server refused because another desk holds or changed the row:
// the user is told "being edited elsewhere" and the form keeps the edit.
bool IsConflict(const QSqlError& error) {
    // These are the PostgreSQL SQLSTATE codes for lock not available, serialization failure and
    // deadlock detected; any other error counts as a failure.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("55P03") || code == QLatin1String("40001") || code == QLatin1String("40P01");
}

// Runs one desk on its own named connection until the setting's time is up, drawing and timing one
// operation each round. If the connection cannot open, it records the error and returns without
// running anything.
void Workstation(int desk, const TSetting& setting, TFigures& figures) {
    const QString name = QStringLiteral("bench-desk-%1").arg(desk);
    QString error;
    if (!TServerConnection::Open(name, setting.address, &error)) {
        figures.firstFailure = error;
        ++figures.failures;
        return;
    }
    {
        // The enclosing scope destroys this QSqlDatabase handle before removeDatabase below, as Qt
        // requires for a connection that is removed.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Each desk gets a fixed seed (desk 0 gives 17, desk 1 gives 7936), so it draws the same
        // sequence of kinds and volumes on every run.
        std::mt19937 random(static_cast<unsigned>(desk * 7919 + 17));
        std::uniform_int_distribution<int> percent(0, 99);
        QElapsedTimer clock;
        clock.start();
        int serial = 0;
        // Counts the failure and keeps only the first error text for the report.
        const auto fail = [&figures](const QSqlQuery& query) {
            ++figures.failures;
            if (figures.firstFailure.isEmpty()) {
                figures.firstFailure = query.lastError().text();
            }
        };
        while (clock.elapsed() < setting.milliseconds) {
            const int roll = percent(random);
            // Rolls 0–39 give a save, 40–64 an edit, 65–89 a search and 90–99 a lend: a
            // 40/25/25/10 mix.
            const TKind kind = roll < 40 ? Save : roll < 65 ? Edit : roll < 90 ? Search : Lend;
            // The serial also picks the search condition and the type id of a saved volume.
            ++serial;
            QElapsedTimer timer;
            timer.start();
            QSqlQuery query(db);
            bool committed = false;
            switch (kind) {
                case Save: {
                    // Run, two-digit desk and serial make the key unique across desks and runs;
                    // for example, run 1, desk 3, serial 42 gives W1-03-42.
                    const QString key = QStringLiteral("W%1-%2-%3")
                                            .arg(setting.run)
                                            .arg(desk, 2, 10, QLatin1Char('0'))
                                            .arg(serial);
                    // The type id cycles from 001 to 020 by serial (serial 42 gives 003). The
                    // commit is inside the timing, and only committed keys are listed for the
                    // lost-row check.
                    db.transaction();
                    if (Run(query,
                            QStringLiteral(
                                "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                "ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1, TEXT_FIELD1, CREATE_NAME, "
                                "CREATE_DATE) VALUES (?, ?, ?, ?, ?, ?, ?, CURRENT_DATE)"),
                            {key, QStringLiteral("%1").arg(1 + serial % 20, 3, 10, QLatin1Char('0')), key,
                             QStringLiteral("第%1号工作站归档的关于档案工作的通知").arg(desk),
                             QStringLiteral("2026-12-14"), QStringLiteral("永久"),
                             QStringLiteral("管理员")}) &&
                        db.commit()) {
                        committed = true;
                        figures.filed.append(key);
                    } else {
                        fail(query);
                        db.rollback();
                    }
                    break;
                }
                case Edit: {
                    // Read as a form shows it, then saved only if nobody changed
                    // it meanwhile: otherwise the user is told, as a conflict.
                    const QString key = QStringLiteral("A%1").arg(
                        std::uniform_int_distribution<int>(0, SharedVolumes - 1)(random), 12, 10,
                        QLatin1Char('0'));
                    // The key is A followed by the index padded to twelve digits, so index 7 gives
                    // A000000000007. shown holds the name as read, and the update requires it to
                    // be unchanged.
                    QString shown;
                    if (Run(query,
                            QStringLiteral("SELECT ARCHIVE_NAME FROM QD_ARCHIVE_MASTER_TABLE WHERE "
                                           "ARCHIVE_RECORD_ID = ?"),
                            {key}) &&
                        query.next()) {
                        shown = query.value(0).toString();
                    }
                    // Releases the read's result so the same query can be prepared again for the
                    // update.
                    query.finish();
                    db.transaction();
                    // The update matches only if ARCHIVE_NAME still equals the name that was read.
                    // A lock or serialization error, or zero rows matched because another desk
                    // renamed the volume first, both count as conflicts and roll back.
                    if (!Run(query,
                             QStringLiteral(
                                 "UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = ?, EDIT_NAME = ?, "
                                 "EDIT_DATE = CURRENT_DATE WHERE ARCHIVE_RECORD_ID = ? AND "
                                 "ARCHIVE_NAME = ?"),
                             {QStringLiteral("第%1号工作站改过%2次的通知").arg(desk).arg(serial), name, key,
                              shown})) {
                        if (IsConflict(query.lastError())) {
                            ++figures.conflicts;
                        } else {
                            fail(query);
                        }
                        db.rollback();
                    } else if (query.numRowsAffected() == 0) {
                        ++figures.conflicts;
                        db.rollback();
                    } else if (db.commit()) {
                        committed = true;
                    } else {
                        fail(query);
                    }
                    break;
                }
                case Search: {
                    // Cycles through the prepared conditions by serial: with five conditions,
                    // serial 12 gives the third. The condition is already SQL text, so it is
                    // concatenated rather than bound.
                    const QString& condition = setting.searches.at(serial % setting.searches.size());
                    if (Run(query, QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE WHERE ") +
                                       condition + QStringLiteral(" ORDER BY ARCHIVE_ID LIMIT 500"))) {
                        // Fetches every row so the time includes reading the result, not only
                        // running the query. A search has no transaction and counts as committed
                        // once its rows are read.
                        while (query.next()) {
                        }
                        committed = true;
                    } else {
                        fail(query);
                    }
                    break;
                }
                case Lend: {
                    // Draws only from the volumes no desk edits, so lending never contends with
                    // the edits.
                    const QString volume = QStringLiteral("A%1").arg(
                        std::uniform_int_distribution<int>(SharedVolumes, Volumes - 1)(random), 12, 10,
                        QLatin1Char('0'));
                    const QString key = QStringLiteral("L%1-%2-%3")
                                            .arg(setting.run)
                                            .arg(desk, 2, 10, QLatin1Char('0'))
                                            .arg(serial);
                    db.transaction();
                    // A second query keeps the insert's error apart from the return's, so the
                    // report names the statement that failed.
                    QSqlQuery back(db);
                    // Lends the volume for thirty days and, in the same transaction, marks every
                    // other open lend of that volume as returned, leaving the new lend as its only
                    // open one.
                    if (Run(query,
                            QStringLiteral(
                                "INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, "
                                "LEND_DATE, RETURN_LIMIT_DATE) VALUES (?, ?, ?, CURRENT_DATE, "
                                "CURRENT_DATE + 30)"),
                            {key, volume, QStringLiteral("借阅人%1").arg(desk)}) &&
                        Run(back,
                            QStringLiteral(
                                "UPDATE QD_ARCHIVE_LEND_TABLE SET RETURN_DATE = CURRENT_DATE WHERE "
                                "ARCHIVE_RECORD_ID = ? AND RETURN_DATE IS NULL AND LEND_ID <> ?"),
                            {volume, key}) &&
                        db.commit()) {
                        committed = true;
                        figures.lent.append(key);
                    } else {
                        // If the insert has no error, the failure came after it, so back's error
                        // is reported.
                        fail(query.lastError().isValid() ? query : back);
                        db.rollback();
                    }
                    break;
                }
                default:
                    break;
            }
            // Only committed operations are timed, in milliseconds with fractions taken from the
            // nanosecond clock.
            if (committed) {
                figures.ms[kind].append(timer.nsecsElapsed() / 1e6);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Takes a copy so sorting leaves the caller's list alone, then picks the value at floor(share × (n
// − 1)): with 200 values, 0.95 gives index 189. An empty list gives −1.
double Percentile(QList<double> values, double share) {
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<qsizetype>(share * static_cast<double>(values.size() - 1));
    return values.at(at);
}

// Runs `desks` workstations for the setting's time; the program's own
// connection meanwhile hears the notices, as a workstation's lists do.
TFigures RunDesks(int desks, const TSetting& setting) {
    // Each thread writes only its own slot of each. The vector is sized up front, so it never
    // reallocates while threads hold references into it.
    std::vector<TFigures> each(static_cast<size_t>(desks));
    std::vector<std::thread> threads;
    std::atomic<int> done = 0;
    for (int desk = 0; desk < desks; ++desk) {
        // desk is captured by value; the other captured objects outlive the threads because the
        // threads are joined before RunDesks returns.
        threads.emplace_back([desk, &setting, &each, &done] {
            Workstation(desk, setting, each[static_cast<size_t>(desk)]);
            ++done;
        });
    }
    // The main thread runs an event loop while the desks work, polling every 50 ms until all of
    // them have finished; joining only afterwards keeps the loop from being blocked.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &done, desks] {
        if (done == desks) {
            loop.quit();
        }
    });
    poll.start(50);
    loop.exec();
    for (std::thread& thread : threads) {
        thread.join();
    }
    TFigures all;
    // Merges the desks in order, so the first failure kept belongs to the lowest-numbered desk
    // that had one.
    for (const TFigures& figures : each) {
        for (int kind = 0; kind < Kinds; ++kind) {
            all.ms[kind] += figures.ms[kind];
        }
        all.conflicts += figures.conflicts;
        all.failures += figures.failures;
        all.filed += figures.filed;
        all.lent += figures.lent;
        if (all.firstFailure.isEmpty()) {
            all.firstFailure = figures.firstFailure;
        }
    }
    return all;
}

// Committed rows that cannot be found.
int Lost(const QString& table, const QString& column, const QStringList& keys) {
    // Checks the keys in chunks of 1000 quoted literals per IN list, so 2500 keys take three
    // queries of 1000, 1000 and 500. Each chunk adds its size minus the rows found.
    int lost = 0;
    for (qsizetype start = 0; start < keys.size(); start += 1000) {
        const QStringList some = keys.mid(start, 1000);
        QStringList quoted;
        for (const QString& key : some) {
            quoted.append(QuotedStr(key));
        }
        const double found = ReadNumber(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)")
                                            .arg(table, column, quoted.join(QLatin1Char(','))))
                                 .Value();
        lost += static_cast<int>(some.size() - static_cast<qsizetype>(found));
    }
    return lost;
}

// Rates are operations divided by the run's seconds; a kind with no timed operation prints −1 as
// its percentiles.
void Report(const QString& title, const TFigures& figures, double seconds) {
    std::printf("\n%s\n", qPrintable(title));
    int operations = 0;
    for (int kind = 0; kind < Kinds; ++kind) {
        operations += static_cast<int>(figures.ms[kind].size());
    }
    PrintFigure(QStringLiteral("operations"), operations / seconds, QStringLiteral("ops/s"));
    std::printf("  %-24s %8s %8s %8s %8s %8s\n", "kind", "ops/s", "p50 ms", "p95 ms", "p99 ms", "target");
    for (int kind = 0; kind < Kinds; ++kind) {
        const QList<double>& ms = figures.ms[kind];
        // Only save and search have a target, shown as p95<=limit; the other kinds leave the
        // column empty.
        const double target = kind == Save ? SaveTargetMs : kind == Search ? SearchTargetMs : 0;
        std::printf("  %-24s %8.1f %8.2f %8.2f %8.2f %8s\n", KindNames[kind], ms.size() / seconds,
                    Percentile(ms, 0.50), Percentile(ms, 0.95), Percentile(ms, 0.99),
                    target > 0 ? qPrintable(QStringLiteral("p95<=%1").arg(target)) : "");
    }
    // Both the filed volumes and the committed lends are checked, and their sum must be 0.
    const int lost =
        Lost(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), QStringLiteral("ARCHIVE_RECORD_ID"), figures.filed) +
        Lost(QStringLiteral("QD_ARCHIVE_LEND_TABLE"), QStringLiteral("LEND_ID"), figures.lent);
    PrintFigure(QStringLiteral("conflicts reported"), figures.conflicts, QStringLiteral("edits"));
    PrintFigure(QStringLiteral("failed operations"), figures.failures, QStringLiteral("ops"));
    PrintFigure(QStringLiteral("rows lost"), lost, QStringLiteral("rows"));
    if (!figures.firstFailure.isEmpty()) {
        std::printf("  first failure: %s\n", qPrintable(figures.firstFailure));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    // The arguments are the seconds of the many-desk run and the number of desks, 60 and 20 when
    // absent.
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    const int desks = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;
    TBenchServer server;
    // The volumes are loaded and the table analysed before any desk starts, so query plans use
    // current statistics.
    if (!server.IsReady() || !Execute(VolumesStatement(Volumes)) ||
        !Execute(QStringLiteral("ANALYZE QD_ARCHIVE_MASTER_TABLE"))) {
        std::fprintf(stderr, "the server's database could not be made\n");
        return 1;
    }
    TSetting setting;
    // The desks connect to the same server as the program's main database.
    setting.address = TServerConnection::AddressOf(MainDatabase());
    for (const QString& term : {QStringLiteral("卷宗1234"), QStringLiteral("工作站"),
                                QStringLiteral("99关于"), QStringLiteral("改过"), QStringLiteral("卷宗5")}) {
        // Each term is passed to ContainsCondition together with its plain LIKE '%term%' form.
        const QString plain =
            QStringLiteral("ARCHIVE_NAME LIKE ") + QuotedStr(QLatin1Char('%') + term + QLatin1Char('%'));
        setting.searches.append(TTextIndex::ContainsCondition(TSqlType::urPostgreSQL,
                                                              QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), {},
                                                              QStringLiteral("ARCHIVE_NAME"), term, plain));
    }
    std::printf("%d volumes, %d of them edited by every desk; local socket only; 2 cores shared\n", Volumes,
                SharedVolumes);

    // The single-desk run lasts a quarter of the time but at least 5 seconds: 60 gives 15 s, and
    // 12 gives 5 s.
    setting.milliseconds = std::max(5, seconds / 4) * 1000LL;
    const TFigures alone = RunDesks(1, setting);
    Report(QStringLiteral("one workstation, %1 s").arg(setting.milliseconds / 1000), alone,
           static_cast<double>(setting.milliseconds) / 1000.0);

    setting.milliseconds = seconds * 1000LL;
    // Run 1 gives the second run's keys a different prefix (W1- instead of W0-), so its inserts
    // never collide with rows from the first run.
    setting.run = 1;
    const TFigures many = RunDesks(desks, setting);
    Report(QStringLiteral("%1 workstations at once, %2 s").arg(desks).arg(seconds), many, seconds);

    // The verdict uses only the many-desk figures.
    const bool met = Percentile(many.ms[Save], 0.95) <= SaveTargetMs &&
                     Percentile(many.ms[Search], 0.95) <= SearchTargetMs;
    std::printf("\ntargets at %d workstations: %s\n", desks, met ? "met" : "NOT met");
    PrintPeakMemory();
    // The exit code is 1 when any operation of the many-desk run failed; conflicts and the
    // single-desk run do not affect it.
    return many.failures == 0 ? 0 : 1;
}
