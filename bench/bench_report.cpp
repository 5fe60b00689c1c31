// A volume catalogue of 10,000 rows formed through the delivered template
// and written as a PDF file: time, pages and peak memory, beside the office
// suite converting the same rows from a spreadsheet when it is installed.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/BenchSupport.h"
#include "data/QDQuery.h"
#include "data/SqlHelpers.h"
#include "reports/DefaultTemplates.h"
#include "reports/QueryDataSet.h"
#include "reports/ReportModel.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"
#include "reports/ui/ReportPrinter.h"

namespace {

constexpr double kOfficeSeconds = 9.0;  // measured here with the office suite, 10,000 rows

bool BuildVolumes(int volumes) {
    TTransaction transaction;
    return Execute(QStringLiteral(
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < @COUNT) "
                       "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                       "ARCHIVE_NAME, DATE_FIELD1, TEXT_FIELD1, TEXT_NOTE, CREATE_NAME, CREATE_DATE) "
                       "SELECT printf('A%012d', i), '001001', printf('WS-2014-%05d', i), "
                       "'关于档案工作的通知第' || i || '号', '2014-05-01', '永久', '', '管理员', "
                       "'2014-05-01' FROM n")
                       .replace(QStringLiteral("@COUNT"), QString::number(volumes))) &&
           transaction.Commit();
}

// The office suite's time for the same rows from a CSV file; negative when
// it is not installed.
double OfficeSeconds(int volumes, const QString& folder) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        return -1;
    }
    QFile csv(folder + QStringLiteral("/volumes.csv"));
    if (!csv.open(QIODevice::WriteOnly)) {
        return -1;
    }
    csv.write("序号,档案编号,档案名称,档案日期,保密等级,备注\n");
    for (int i = 0; i < volumes; ++i) {
        csv.write(QStringLiteral("%1,WS-2014-%2,关于档案工作的通知第%3号,2014-05-01,永久,\n")
                      .arg(i + 1)
                      .arg(i, 5, 10, QLatin1Char('0'))
                      .arg(i)
                      .toUtf8());
    }
    csv.close();
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(office, {QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), folder, csv.fileName()});
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        return -1;
    }
    return timer.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const int volumes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    TBenchDatabase db;
    if (!db.IsReady()) {
        return 1;
    }
    if (!BuildVolumes(volumes)) {
        std::fprintf(stderr, "%s\n", qPrintable(LastStatementError().text()));
        return 1;
    }
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("catalogue.pdf"));

    QElapsedTimer timer;
    timer.start();
    TQDQuery query;
    query.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
    query.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
    if (!query.Open()) {
        std::fprintf(stderr, "cannot open the list\n");
        return 1;
    }
    TQueryDataSet rows(query);
    TReportRunTime runtime;
    const std::unique_ptr<TReportPage> catalogue = TDefaultTemplates::Make(QStringLiteral("200700000007"));
    if (!runtime.LoadTemplate(TReportStream::Save(*catalogue)).isEmpty()) {
        std::fprintf(stderr, "cannot load the template\n");
        return 1;
    }
    runtime.SetDataSet(QStringLiteral("M"), &rows);
    runtime.SetDefaultDataSet(&rows);
    runtime.SetVariable(QStringLiteral("单位名称"), QStringLiteral("测试档案室"));
    const TReportRunTime::TResult formed = runtime.Form();
    const double formSeconds = timer.elapsed() / 1000.0;
    if (!formed.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(formed.message));
        return 1;
    }
    const QString failure = TReportPrinter::SavePdf(runtime.Pages(), runtime.Paper(), pdf);
    const double seconds = timer.elapsed() / 1000.0;
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    PrintFigure(QStringLiteral("catalogue rows"), volumes, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  pages"), runtime.Pages().size(), QStringLiteral("pages"));
    PrintFigure(QStringLiteral("  forming the pages"), formSeconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  formed and written as PDF"), seconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  PDF size"), QFile(pdf).size() / 1048576.0, QStringLiteral("MB"));
    PrintFigure(QStringLiteral("  peak memory (target <= 150)"), PeakMemoryMB(), QStringLiteral("MB"));
    const double office = OfficeSeconds(volumes, folder.path());
    if (office < 0) {
        std::printf("office suite not installed here: compared with its time measured before, %.1f s\n",
                    kOfficeSeconds);
    } else {
        PrintFigure(QStringLiteral("  office suite, same rows to PDF"), office, QStringLiteral("s"));
    }
    const double target = (office < 0 ? kOfficeSeconds : office) / 2;
    PrintFigure(QStringLiteral("  target (half the office suite)"), target, QStringLiteral("s"));
    return seconds <= target ? 0 : 2;
}
