// A volume catalogue of 10,000 rows formed through the delivered template
// and written as a PDF file: time, pages and peak memory, beside the office
// suite converting the same rows from a UTF-8 CSV file, when it is installed.
// Arguments: the number of rows (10,000), and a file to keep the PDF in.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "bench/BenchSupport.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/SqlHelpers.h"
#include "reports/DefaultTemplates.h"
#include "reports/QueryDataSet.h"
#include "reports/ReportModel.h"
#include "reports/ReportRunTime.h"
#include "reports/ReportStream.h"
#include "reports/ui/ReportPrinter.h"

namespace {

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

struct TOfficeRun {
    double seconds = -1;  // negative: not installed or failed
    int pages = 0;
    bool textReadRight = false;
    QString problem;
};

// Pages of a PDF as its page objects count them; the suite writes them
// uncompressed.
int PdfPages(const QString& file) {
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly)) {
        return 0;
    }
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    const QString text = QString::fromLatin1(pdf.readAll());
    int pages = 0;
    for (auto match = page.globalMatch(text); match.hasNext(); match.next()) {
        ++pages;
    }
    return pages;
}

// The text of the PDF's first page through poppler's reader, when installed.
QString FirstPageText(const QString& file) {
    const QString reader = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (reader.isEmpty()) {
        return {};
    }
    QProcess process;
    process.start(reader, {QStringLiteral("-l"), QStringLiteral("1"), file, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The office suite converting the same rows from a UTF-8 CSV file to PDF.
// The import options name the separator (comma), the quote and the
// character set (76, UTF-8): without them the suite reads the file as
// Latin-1 and lays out pages of mojibake. Its profile is made by a first,
// untimed conversion, so the figure is the suite's steady pace, not its
// first start.
TOfficeRun OfficeRun(int volumes, const QString& folder) {
    TOfficeRun run;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        run.problem = QStringLiteral("office suite not installed");
        return run;
    }
    const QString outdir = folder + QStringLiteral("/office");
    QDir().mkpath(outdir);
    const auto write = [&](const QString& name, int rows) {
        QFile csv(folder + QLatin1Char('/') + name);
        if (!csv.open(QIODevice::WriteOnly)) {
            return QString();
        }
        csv.write("序号,档案编号,档案名称,档案日期,保密等级,备注\n");
        for (int i = 0; i < rows; ++i) {
            csv.write(QStringLiteral("%1,WS-2014-%2,关于档案工作的通知第%3号,2014-05-01,永久,\n")
                          .arg(i + 1)
                          .arg(i, 5, 10, QLatin1Char('0'))
                          .arg(i)
                          .toUtf8());
        }
        return csv.fileName();
    };
    const QString warmup = write(QStringLiteral("warmup.csv"), 10);
    const QString csv = write(QStringLiteral("volumes.csv"), volumes);
    if (warmup.isEmpty() || csv.isEmpty()) {
        run.problem = QStringLiteral("cannot write the CSV file");
        return run;
    }
    const QStringList options{QStringLiteral("-env:UserInstallation=") +
                                  QUrl::fromLocalFile(folder + QStringLiteral("/profile")).toString(),
                              QStringLiteral("--headless"),
                              QStringLiteral("--infilter=Text - txt - csv (StarCalc):44,34,76,1"),
                              QStringLiteral("--convert-to"),
                              QStringLiteral("pdf"),
                              QStringLiteral("--outdir"),
                              outdir};
    const auto convert = [&](const QString& file) {
        QProcess process;
        process.start(office, options + QStringList{file});
        return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    };
    if (!convert(warmup)) {
        run.problem = QStringLiteral("the office suite failed on a small file");
        return run;
    }
    QElapsedTimer timer;
    timer.start();
    if (!convert(csv)) {
        run.problem = QStringLiteral("the office suite failed");
        return run;
    }
    run.seconds = timer.elapsed() / 1000.0;
    const QString pdf = outdir + QStringLiteral("/volumes.pdf");
    run.pages = PdfPages(pdf);
    // The first page holds the first rows, each with its Chinese name read as written.
    const QString text = FirstPageText(pdf);
    run.textReadRight =
        text.contains(QStringLiteral("关于档案工作的通知第0号")) && text.contains(QStringLiteral("档案名称"));
    if (text.isEmpty()) {
        run.problem = QStringLiteral("pdftotext not installed: the suite's text is not checked");
    }
    return run;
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
    const QString failure = TReportPrinter::SavePdf(runtime.FormedPages(), runtime.Paper(), pdf);
    const double seconds = timer.elapsed() / 1000.0;
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    PrintFigure(QStringLiteral("catalogue rows"), volumes, QStringLiteral("rows"));
    PrintFigure(QStringLiteral("  pages"), runtime.FormedPages().size(), QStringLiteral("pages"));
    PrintFigure(QStringLiteral("  forming the pages"), formSeconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  formed and written as PDF"), seconds, QStringLiteral("s"));
    PrintFigure(QStringLiteral("  PDF size"), QFile(pdf).size() / 1048576.0, QStringLiteral("MB"));
    PrintPeakMemory(QStringLiteral("  peak memory"));
    // A second argument keeps a copy of the PDF, to compare pages before and after a change.
    if (argc > 2) {
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        QFile::copy(pdf, QString::fromLocal8Bit(argv[2]));
    }
    const TOfficeRun office = OfficeRun(volumes, folder.path());
    if (office.seconds < 0) {
        std::printf("no anchor: %s\n", qPrintable(office.problem));
        return 3;
    }
    PrintFigure(QStringLiteral("office suite, same rows from UTF-8 CSV to PDF"), office.seconds,
                QStringLiteral("s"));
    PrintFigure(QStringLiteral("  its pages"), office.pages, QStringLiteral("pages"));
    if (!office.problem.isEmpty()) {
        std::printf("  %s\n", qPrintable(office.problem));
    } else if (!office.textReadRight) {
        // Mojibake on its pages: the figure times another job than ours.
        std::printf("  the suite did not read the text as written: no anchor\n");
        return 3;
    }
    PrintFigure(QStringLiteral("  ratio ours / suite (target <= 0.5)"), seconds / office.seconds, QString());
    return seconds <= office.seconds / 2 ? 0 : 2;
}
