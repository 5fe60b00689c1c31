// Files volumes through the statement helpers, as a batch import would: bound
// inserts, committed every few hundred rows.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "bench/BenchSupport.h"
#include "data/engine/SqlHelpers.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const int volumes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    // Rows a transaction: the default 100,000 volumes make 200 commits.
    constexpr int CommitEvery = 500;

    TBenchDatabase db;
    if (!db.IsReady()) {
        return 1;
    }
    const QString statement = QStringLiteral(
        "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, ARCHIVE_NAME, "
        "DATE_FIELD1, TEXT_FIELD1, TEXT_FIELD2, NUMBER_FIELD1, CREATE_NAME, CREATE_DATE) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    QElapsedTimer timer;
    timer.start();
    int failed = 0;
    for (int start = 0; start < volumes; start += CommitEvery) {
        TTransaction transaction;
        // The last batch is shorter when volumes is not a multiple of 500.
        for (int i = start; i < std::min(volumes, start + CommitEvery); ++i) {
            // i padded to six digits, for example 42 becomes 000042, giving the key A000042 and
            // the number 2015000042.
            const QString n = QString::number(i).rightJustified(6, QLatin1Char('0'));
            // The type id cycles from 001 to 200 through 1 + i % 200, and NUMBER_FIELD1 cycles
            // from 0 to 96.
            const bool ok = Execute(
                statement,
                {QStringLiteral("A") + n, QStringLiteral("%1").arg(1 + i % 200, 3, 10, QLatin1Char('0')),
                 QStringLiteral("2015") + n, QStringLiteral("关于档案管理工作的通知第%1号").arg(i),
                 QStringLiteral("2015-03-25"), QStringLiteral("永久"), QStringLiteral("办公室"),
                 double(i % 97), QStringLiteral("管理员"), QStringLiteral("2015-03-25")});
            failed += ok ? 0 : 1;
        }
        transaction.Commit();
    }
    // The time covers every insert and commit.
    const double seconds = timer.elapsed() / 1000.0;
    const double stored = ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value();
    PrintFigure(QStringLiteral("volumes inserted"), stored, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("failed inserts"), failed, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("insert time"), seconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("insert rate"), volumes / seconds, QStringLiteral("rows/s"));
    PrintPeakMemory();
    // Exits 0 only when no insert failed and the table holds exactly the requested count, which
    // also needs the table to start empty.
    return failed == 0 && stored == volumes ? 0 : 1;
}
