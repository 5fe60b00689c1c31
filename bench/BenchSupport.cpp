/*
 * Supplies helpers shared by the benchmarks. TBenchDatabase creates a single-user database file in
 * a temporary folder and points the alias setting at it. The printing helpers write aligned
 * figures, and PrintEditions puts the file and server editions side by side against a target.
 * PaddedNumber, OverNumbers and VolumesStatement build statement text in the main edition's
 * dialect. ShellRuns times the sqlite3 shell as a reference.
 */
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SqlHelpers.h"

TBenchDatabase::TBenchDatabase() {
    // Keep the machine's own settings and database out of the run.
    QStandardPaths::setTestModeEnabled(true);
    // Folder lies under the temporary root, so the whole tree goes with m_root.
    const QString folder = Folder();
    QString error;
    // If either step fails, the error is printed, no data module is made and m_ready stays false.
    if (!QDir().mkpath(folder) || !TDatabaseInstaller::CreateDatabase(TDM::DatabaseFile(folder), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return;
    }
    WriteSetting(QLatin1String(SettingNames::DatabaseAlias), folder);
    m_dm = std::make_unique<TDM>();
    // m_ready is set only when the data module has not terminated during its construction.
    if (!m_dm->Terminated()) {
        m_dm->Connect();
        m_ready = true;
    }
}

TBenchDatabase::~TBenchDatabase() {
    // The data module goes before the alias it was opened through is removed.
    m_dm.reset();
    RemoveSetting(QLatin1String(SettingNames::DatabaseAlias));
}

QString TBenchDatabase::Folder() const {
    return m_root.path() + QStringLiteral("/QDArchives/Database");
}

double PeakMemoryMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes, so 65536 becomes 64 MB.
    return usage.ru_maxrss / 1024.0;
}

void PrintPeakMemory(const QString& name) {
    PrintFigure(name + QStringLiteral(" (target <= %1)").arg(PeakMemoryTargetMB), PeakMemoryMB(),
                QStringLiteral("MB"));
}

void PrintFigure(const QString& name, double value, const QString& unit) {
    // The name is left-aligned in 50 columns and the value printed with three decimals; the flush
    // keeps lines in order with stderr.
    std::printf("%-50s %12.3f %s\n", name.toLocal8Bit().constData(), value, unit.toLocal8Bit().constData());
    std::fflush(stdout);
}

void PrintEditionsHeading(const QString& title) {
    std::printf(
        "\n%s\n(ratio: server / file; a time's target is judged with a millisecond either way)\n"
        "%-46s %12s %12s %-7s %7s   %s\n",
        title.toLocal8Bit().constData(), "", "file", "server", "", "ratio", "target");
    std::fflush(stdout);
}

void PrintEditions(const QString& name, double file, double server, const QString& unit, double target,
                   bool rate) {
    // A ratio of -1 marks a missing figure: a file figure that is not positive or a negative
    // server figure.
    const double ratio = file > 0 && server >= 0 ? server / file : -1;
    QString verdict;
    if (target > 0) {
        // A millisecond either way is below what a user tells apart, as the
        // benchmarks' other ratios of times count it.
        const double judged = rate || ratio < 0 ? ratio : (server + 0.001) / (file + 0.001);
        // A negative judged ratio always gives MISSED.
        const bool met = judged >= 0 && (rate ? judged >= target : judged <= target);
        verdict = QStringLiteral("%1 %2  %3")
                      .arg(rate ? QStringLiteral(">=") : QStringLiteral("<="))
                      .arg(target, 0, 'f', 1)
                      .arg(met ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    }
    std::printf("%-46s %12.4f %12.4f %-7s %7.2f   %s\n", name.toLocal8Bit().constData(), file, server,
                unit.toLocal8Bit().constData(), ratio, verdict.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString PaddedNumber(const QString& number, int width) {
    if (MainEdition() == TSqlType::urPostgreSQL) {
        // greatest keeps lpad from cutting numbers longer than width: width 3 turns 7 into '007'
        // and leaves 1234 as '1234'.
        return QStringLiteral("lpad((%1)::text, greatest(%2, length((%1)::text)), '0')")
            .arg(number, QString::number(width));
    }
    // Put together, not filled in: "%0" would be taken for a place to fill.
    return QStringLiteral("printf('%0") + QString::number(width) + QStringLiteral("d', ") + number +
           QLatin1Char(')');
}

QString OverNumbers(int count, const QString& statement) {
    if (MainEdition() == TSqlType::urPostgreSQL) {
        QString over = statement;
        // Replaces the last "FROM n" (six characters) with a series; for count 3 this is
        // generate_series(0, 2).
        return over.replace(over.lastIndexOf(QLatin1String("FROM n")), 6,
                            QStringLiteral("FROM generate_series(0, %1) AS n(i)").arg(count - 1));
    }
    // Counts up from 0 while i + 1 < count: for count 3 the rows are 0, 1, 2. The seed row 0 is
    // there even when count is 0 or less.
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) ")
               .arg(count) +
           statement;
}

QString VolumesStatement(int count) {
    // Example i = 25: record 'A000000000025', type '006' || '002', number '2014000025'. The type
    // parts cycle through 20 and then 10 values, giving 200 types.
    return OverNumbers(
        count,
        QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                       "ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1, TEXT_FIELD1, CREATE_NAME, "
                       "CREATE_DATE) SELECT 'A' || %1, %2 || %3, '2014' || %4, '卷宗' || i || "
                       "'关于档案工作的通知', '2014-05-01', '永久', '管理员', '2014-05-01' FROM n")
            .arg(PaddedNumber(QStringLiteral("i"), 12), PaddedNumber(QStringLiteral("1 + i % 20"), 3),
                 PaddedNumber(QStringLiteral("1 + (i / 20) % 10"), 3), PaddedNumber(QStringLiteral("i"), 6)));
}

// The list is taken by value, so sorting leaves the caller's alone. With an even count the upper
// middle is taken: [1,2,3,4] gives 3.
double Median(QList<double> values) {
    if (values.isEmpty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

namespace {

// Median of five runs of the statement in the sqlite3 shell, by its own timer.
double ShellRuns(const QString& databaseFile, const QString& statement) {
    QList<double> runs;
    // Matches the line that ".timer on" prints after each statement.
    static const QRegularExpression timer(QStringLiteral("Run Time: real ([0-9.]+)"));
    for (int run = 0; run < 5; ++run) {
        QProcess shell;
        // A fresh shell each run; a failed start or a missing timer line makes the whole result
        // -1.
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), databaseFile});
        if (!shell.waitForStarted()) {
            return -1;
        }
        // Query output is discarded so that stdout carries only the timer lines.
        shell.write(".timer on\n.output /dev/null\n");
        shell.write(statement.toUtf8());
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        const QRegularExpressionMatch match = timer.match(QString::fromUtf8(shell.readAllStandardOutput()));
        if (!match.hasMatch()) {
            return -1;
        }
        runs.append(match.captured(1).toDouble());
    }
    return Median(runs);
}

}  // namespace

double ShellSeconds(const QString& databaseFile, const QString& statement) {
    // The statement must come without a terminator; LIMIT and ";" are appended here.
    return ShellRuns(databaseFile, statement + QStringLiteral(" LIMIT 500;\n"));
}

double ShellWholeSeconds(const QString& databaseFile, const QString& statement) {
    return ShellRuns(databaseFile, statement + QStringLiteral(";\n"));
}
