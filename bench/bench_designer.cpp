// The designer's page commands on a template of 40 lines of 12 cells: every
// menu command, drag step and keystroke applied and painted into an image,
// headless. The replay is deterministic and runs three times; for each step
// the best of the three counts, so that a pause of the machine itself (seen
// here as 100 ms stalls of a plain arithmetic loop) does not pass for the
// program's time. Prints the median and the worst per kind, and the raw
// worst of all runs beside it; the target is 30 ms at worst.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "bench/BenchSupport.h"
#include "reports/ReportEditor.h"
#include "reports/ReportModel.h"
#include "reports/ui/ReportControl.h"

namespace {

struct TRun {
    std::vector<double> commands, drags, keys;
};

// One replay on a fresh page; the time of every step in milliseconds.
TRun Replay() {
    TRun run;
    TReportControl control;
    TReportPage& page = control.Page();
    TReportEditor& editor = control.Editor();
    page.NewTable(40, 12);
    for (int l = 0; l < 40; ++l) {
        for (int c = 0; c < 12; ++c) {
            page.Cell(l, c)->Text =
                (c % 3 == 0) ? QStringLiteral("[档案编号]") : QStringLiteral("第%1行").arg(l);
        }
    }
    page.Layout();
    control.SetZoom(100);
    control.resize(page.PageWidth, page.PageHeight);
    QImage image(control.size(), QImage::Format_RGB32);
    const auto paint = [&] { control.render(&image); };
    paint();  // the first paint

    QElapsedTimer timer;
    const auto measure = [&](std::vector<double>& times, const std::function<void()>& step) {
        timer.start();
        step();
        control.Refresh();
        paint();
        times.push_back(timer.nsecsElapsed() / 1e6);
    };
    const auto select = [&](int line, int cell) {
        editor.ClearSelection();
        const int l = std::min(line, page.LineCount() - 1);
        editor.Select(page.Cell(l, std::min(cell, page.Line(l)->CellCount() - 1)));
    };
    const bool lines[4] = {true, false, true, false};
    const int widths[4] = {2, 1, 2, 1};
    const std::vector<std::function<void()>> menu{
        [&] { select(5, 3), editor.InsertLine(); },
        [&] { select(6, 3), editor.AddLine(); },
        [&] { select(7, 3), editor.DeleteLine(); },
        [&] { select(8, 3), editor.InsertCell(); },
        [&] { select(9, 3), editor.AddCell(); },
        [&] { select(9, 12), editor.DeleteCell(); },
        [&] {
            select(10, 1);
            editor.Select(page.Cell(10, 2));
            editor.Select(page.Cell(11, 1));
            editor.Select(page.Cell(11, 2));
            editor.Merge();
        },
        [&] { select(10, 1), editor.Split(); },
        [&] { select(12, 4), editor.VSplit(3); },
        [&] { select(13, 4), editor.SetBorders(lines, widths); },
        [&] { select(14, 4), editor.SetDiagonal(0x0101); },
        [&] { select(15, 4), editor.SetFont(TReportFont::Default()); },
        [&] { select(16, 4), editor.SetColors(0x0000FF, 0xEEEEEE); },
        [&] { select(17, 4), editor.SetAlignment(1, 1); },
        [&] { select(18, 4), editor.SetDisplayFormat(QStringLiteral("0.00")); },
        [&] { select(19, 4), editor.SetTexts(QStringLiteral("<PageNum/>"), TReportFont::Default()); },
        [&] { editor.Undo(), control.PageReplaced(); },
        [&] { editor.Redo(), control.PageReplaced(); },
    };
    for (int round = 0; round < 10; ++round) {
        for (const auto& command : menu) {
            measure(run.commands, command);
        }
    }
    for (int step = 0; step < 60; ++step) {
        TReportCell* cell = page.Cell(20, 5);
        const int edge = cell->Left + cell->Width;
        measure(run.drags, [&] { editor.DragColumnBorder(cell, edge + (step % 2 ? -3 : 3)); });
        TReportCell* low = page.Cell(21, 5);
        measure(run.drags, [&] { editor.DragLineHeight(low, low->OwnerLine()->Top + 24 + step % 5); });
    }
    TReportCell* typed = page.Cell(25, 2);
    editor.BeginTyping();
    QString text;
    for (int k = 0; k < 200; ++k) {
        text += k % 17 == 16 ? QStringLiteral("\n") : QStringLiteral("档");
        measure(run.keys, [&] { editor.SetCellText(typed, text); });
    }
    editor.EndTyping();
    return run;
}

// Median and worst of the per-step best; the raw worst beside them.
double Report(const char* kind, const std::vector<std::vector<double>>& runs) {
    std::vector<double> best = runs.front();
    double raw = 0;
    for (const std::vector<double>& run : runs) {
        for (size_t i = 0; i < run.size(); ++i) {
            best[i] = std::min(best[i], run[i]);
            raw = std::max(raw, run[i]);
        }
    }
    std::sort(best.begin(), best.end());
    std::printf("%-22s %5zu steps   median %6.2f ms   worst %6.2f ms   (raw worst of the runs %6.2f ms)\n",
                kind, best.size(), best[best.size() / 2], best.back(), raw);
    return best.back();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<TRun> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(Replay());
    }
    const auto of = [&runs](std::vector<double> TRun::*kind) {
        std::vector<std::vector<double>> times;
        for (const TRun& run : runs) {
            times.push_back(run.*kind);
        }
        return times;
    };
    std::printf("template of 40 lines x 12 cells, painted into a 758x1037 image; best of 3 runs per step\n");
    double worst = Report("menu commands", of(&TRun::commands));
    worst = std::max(worst, Report("drag steps", of(&TRun::drags)));
    worst = std::max(worst, Report("keystrokes in a cell", of(&TRun::keys)));
    std::printf("worst %.2f ms (target 30 ms): %s\n", worst, worst <= 30 ? "met" : "MISSED");
    PrintPeakMemory();
    return 0;
}
