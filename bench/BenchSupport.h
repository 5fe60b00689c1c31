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

// The server edition's figure beside the single-user edition's, in the same
// unit, with the ratio server / file and its target: for times the server
// should need at most `target` times as long, for rates (`rate`) reach at
// least `target` times the file's. A target of 0 is none.
void PrintEditions(const QString& name, double file, double server, const QString& unit, double target,
                   bool rate = false);
// The heading of a table of PrintEditions lines.
void PrintEditionsHeading(const QString& title);

// What the sqlite3 shell needs for the statement with LIMIT 500 on the same
// file (its own timer, median of five runs), in seconds; negative when the
// shell could not be run.
double ShellSeconds(const QString& databaseFile, const QString& statement);
// The same for the whole statement (no LIMIT): the anchor for counts and sums.
double ShellWholeSeconds(const QString& databaseFile, const QString& statement);

double Median(QList<double> values);

// Statement text for building a catalogue in either edition: the open
// connection's. A number written with at least `width` digits, as printf's
// %0<width>d.
QString PaddedNumber(const QString& number, int width);
// An INSERT … SELECT over the numbers 0 to count - 1, read as `i` from `n`:
// `statement` ends in "FROM n".
QString OverNumbers(int count, const QString& statement);
// The volumes every catalogue starts with: `count` of them in 200 types,
// numbered in 2014.
QString VolumesStatement(int count);
