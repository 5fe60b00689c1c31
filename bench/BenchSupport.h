#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

class TDM;

// A database in a scratch folder for one benchmark run, opened through the
// program's own data module.
class TBenchDatabase {
public:
    TBenchDatabase();
    ~TBenchDatabase();
    bool IsReady() const { return m_ready; }
    QString Folder() const;

private:
    QTemporaryDir m_root;
    std::unique_ptr<TDM> m_dm;
    bool m_ready = false;
};

// Peak resident memory of this process in megabytes.
double PeakMemoryMB();
// Every benchmark's peak resident memory is held to the same target.
constexpr double PeakMemoryTargetMB = 64;
// The peak so far, beside the target.
void PrintPeakMemory(const QString& name = QStringLiteral("peak memory"));

void PrintFigure(const QString& name, double value, const QString& unit);

// What the sqlite3 shell needs for the statement with LIMIT 500 on the same
// file (its own timer, median of five runs), in seconds; negative when the
// shell could not be run.
double ShellSeconds(const QString& databaseFile, const QString& statement);
// The same for the whole statement (no LIMIT): the anchor for counts and sums.
double ShellWholeSeconds(const QString& databaseFile, const QString& statement);

double Median(QList<double> values);
