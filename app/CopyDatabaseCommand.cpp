/*
 * Runs the command-line database copy. Run installs interrupt handlers and gives TDatabaseCopy a
 * progress callback that prints to the error output and can stop the copy. It then runs the copy,
 * restores the handlers, and prints the checked tables and the outcome. The only state shared with
 * the signal handlers is the interrupted flag, which the callback reads at each progress report.
 */
#include "app/CopyDatabaseCommand.h"

#include <csignal>
#include <cstdio>

#include <QStringList>

#include "data/engine/DatabaseCopy.h"

namespace CopyDatabaseCommand {

namespace {

// Only Interrupt sets it, and nothing in a run clears it; volatile sig_atomic_t is the type a
// signal handler may write.
volatile std::sig_atomic_t interrupted = 0;

void Interrupt(int) {
    interrupted = 1;
}

void Write(std::FILE* stream, const QString& text) {
    // Every write is flushed at once, so progress on the error output and tables on the standard
    // output come out in the order they were written.
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// Rows of a large table are told every this many.
constexpr qint64 ProgressStep = 100000;
// The columns of the table of checked tables; the sum is shown by its first digits.
constexpr int NameWidth = 36;
constexpr int RowsWidth = 10;
constexpr int SumWidth = 16;

QString Padded(const QString& text, int width) {
    return text.leftJustified(width, QLatin1Char(' '));
}

void WriteTables(const QList<TDatabaseCopy::TTable>& tables) {
    qint64 rows = 0;
    int checked = 0;
    for (const TDatabaseCopy::TTable& table : tables) {
        checked += table.Checked ? 1 : 0;
    }
    if (checked == 0) {
        return;
    }
    // On a terminal each Chinese character of the header takes two columns.
    const auto blank = [](int columns) { return QString(columns, QLatin1Char(' ')); };
    // Each Chinese character fills two terminal columns. So "数据表" uses 6 of the 36 name columns,
    // "行数" ends the rows column after 10 - 4 blanks, and "校验和" is followed by 16 - 6 blanks.
    Write(stdout, QStringLiteral("数据表") + blank(NameWidth - 6) + blank(RowsWidth - 4) +
                      QStringLiteral("行数  校验和") + blank(SumWidth - 6) + QStringLiteral("  核对\n"));
    for (const TDatabaseCopy::TTable& table : tables) {
        if (!table.Checked) {
            continue;
        }
        // Only checked tables add to the total printed after the list.
        rows += table.Target.Rows();
        // Padded does not cut, so a name longer than NameWidth pushes the rest of its row to the
        // right; the checksum is cut to its first SumWidth characters.
        Write(stdout,
              Padded(table.Name, NameWidth) + QString::number(table.Target.Rows()).rightJustified(RowsWidth) +
                  QStringLiteral("  ") + table.Target.Hex().left(SumWidth) + QStringLiteral("  ") +
                  (table.Matches() ? QStringLiteral("OK") : QStringLiteral("不符")) + QLatin1Char('\n'));
    }
    Write(stdout, QStringLiteral("合计 %1 个数据表，%2 行\n").arg(checked).arg(rows));
}

}  // namespace

int Run(const QString& from, const QString& to) {
    // Stopped by the keyboard or the system, the copy still ends as a
    // failed one does: nothing is left on the target.
    std::signal(SIGINT, Interrupt);
    std::signal(SIGTERM, Interrupt);
    Write(stderr, QStringLiteral("把 %1 复制到 %2\n").arg(from, to));
    TDatabaseCopy copy(from, to);
    copy.OnProgress([](const TDatabaseCopy::TProgress& progress) {
        if (interrupted) {
            return false;
        }
        // A report is a milestone when the rows fall in the first BatchRows past a multiple of
        // ProgressStep, excluding 0 and the full count. For example, Rows 200000 leaves remainder
        // 0 and prints, while Rows equal to Total is left to the table-done line.
        const bool milestone = progress.Rows > 0 && progress.Rows < progress.Total &&
                               progress.Rows % ProgressStep < TDatabaseCopy::BatchRows;
        // A finished table prints only its row count, a milestone prints rows out of the total,
        // and any other report just lets the copy go on.
        if (!progress.TableDone && !milestone) {
            return true;
        }
        const QString stage = progress.Stage == TDatabaseCopy::TStage::Copying ? QStringLiteral("复制")
                                                                               : QStringLiteral("核对");
        const QString rows = progress.TableDone
                                 ? QStringLiteral("%1 行").arg(progress.Rows)
                                 : QStringLiteral("%1/%2 行").arg(progress.Rows).arg(progress.Total);
        Write(stderr, QStringLiteral("%1 %2/%3 %4 %5\n")
                          .arg(stage, QString::number(progress.TableNumber),
                               QString::number(progress.TableCount), progress.Table, rows));
        return true;
    });
    const TDatabaseCopy::TResult result = copy.Run();
    // The default handlers are back before the results print, so an interrupt from here on ends
    // the program as usual.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Checked tables are listed even when the copy failed, before the failure message and exit
    // code 1.
    WriteTables(result.Tables);
    if (!result.Ok) {
        Write(stderr, QStringLiteral("复制失败：%1\n").arg(result.Message));
        return 1;
    }
    Write(stdout, QStringLiteral("复制完成，全部数据表核对无误：%1 → %2\n").arg(from, to));
    return 0;
}

}  // namespace CopyDatabaseCommand
