// The text of attached files: OCR per page and extraction per megabyte on
// generated pages (Chinese text drawn in the program's own font, so what the
// page says is known), and a contains search over the text of 10,000 files
// (about 50 MB), timed to its first rows.
#include <cstdio>
#include <random>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtSql/QSqlQuery>

#include "bench/BenchSupport.h"
#include "data/engine/SqlHelpers.h"
#include "data/filetext/FileTextExtractor.h"
#include "data/filetext/FileTextSearch.h"
#include "data/filetext/FileTextStore.h"
#include "data/filetext/OcrEngine.h"

namespace {

// Four generated pages; the printed OCR time is the median of their per-page times and the
// accuracy is their mean.
constexpr int OcrPages = 4;
// The number of files whose text BuildTexts writes and BenchSearch searches, each file under a
// volume of its own.
constexpr int Files = 10000;
constexpr int FileCharacters = 1700;  // about 5 KB of UTF-8 a file

// Characters of everyday documents, so pages read like text, not noise.
const QString kCommon = QStringLiteral(
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而"
    "方"
    "后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应"
    "开"
    "它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命"
    "此"
    "变条只没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求"
    "老"
    "头基资边流路级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处府研档案"
    "卷");

// Draws length characters from kCommon, uniformly and with repetition, through the one shared
// generator. Every call advances the run's sequence, so all the pages, files and stored texts
// follow from the seed set in main.
QString Paragraph(std::mt19937& random, int length) {
    QString text;
    text.reserve(length);
    std::uniform_int_distribution<qsizetype> pick(0, kCommon.size() - 1);
    for (int i = 0; i < length; ++i) {
        text += kCommon.at(pick(random));
    }
    return text;
}

// Sizes the font in device pixels, so 50 on the page image and 40 on the PDF writer are glyph
// heights in that device's own 300-dpi dots.
QFont ProgramFont(int pixels) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    return font;
}

// An A4 page scanned at 300 dots an inch: 30 lines of 40 characters.
QImage ScannedPage(const QStringList& lines) {
    // 2480 by 3508 pixels is A4 (210 by 297 mm) at 300 dots an inch, for example 210 / 25.4 × 300
    // ≈ 2480.
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(255);
    // 11811 dots a meter is 300 dots an inch (300 / 0.0254 ≈ 11811), so the image carries the
    // resolution it is drawn at.
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    QPainter painter(&page);
    painter.setFont(ProgramFont(50));
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        // Baselines start 300 pixels down and step by 100, so the 30th line sits at 3200, inside
        // the 3508-pixel height.
        painter.drawText(200, 300 + 100 * i, lines.at(i));
    }
    return page;
}

// Scores read against expected as one minus the edit distance over the expected length, with
// whitespace stripped from both first. For example, 1,200 expected characters with 12
// single-character edits score 0.99.
double Accuracy(const QString& expected, const QString& read) {
    QString a = expected, b = read;
    a.remove(QRegularExpression(QStringLiteral("\\s")));
    b.remove(QRegularExpression(QStringLiteral("\\s")));
    // Two rolling rows of the edit-distance table keep memory at two rows of b's length plus one,
    // instead of the whole matrix.
    QList<int> previous(b.size() + 1), current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) {
        previous[j] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Column 0 of row i is the cost of deleting the first i characters of a.
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
        }
        // After the swap, previous holds row i, so once the last row is done previous[b.size()] is
        // the full distance.
        std::swap(previous, current);
    }
    // An empty expected text scores 1.0, which avoids dividing by zero.
    return a.isEmpty() ? 1.0 : 1.0 - double(previous[b.size()]) / double(a.size());
}

void BenchOcr(std::mt19937& random) {
    TOcrEngine ocr;
    QString why;
    // If the engine is not ready, the reason is printed and only the OCR figures are skipped; the
    // extraction and search still run.
    if (!ocr.IsReady(&why)) {
        std::printf("OCR: %s\n", qPrintable(why));
        return;
    }
    QList<double> seconds;
    double accuracy = 0;
    for (int page = 0; page < OcrPages; ++page) {
        QStringList lines;
        // 30 lines of 40 characters make the 1,200 characters a page that the figure's label
        // names.
        for (int i = 0; i < 30; ++i) {
            lines << Paragraph(random, 40);
        }
        const QImage image = ScannedPage(lines);
        // Only ocr.Read is timed; generating and drawing the page stay outside the timer.
        QElapsedTimer timer;
        timer.start();
        const QString read = ocr.Read(image);
        seconds << timer.nsecsElapsed() / 1e9;
        // The expected text is the lines joined with nothing between them, and Accuracy strips
        // whitespace, so line breaks in the OCR output cost nothing.
        accuracy += Accuracy(lines.join(QString()), read);
    }
    PrintFigure(QStringLiteral("OCR, A4 page of 1,200 characters at 300 dpi (median)"), Median(seconds),
                QStringLiteral("s/page"));
    PrintFigure(QStringLiteral("OCR accuracy over the pages"), 100 * accuracy / OcrPages,
                QStringLiteral("%"));
}

void BenchExtraction(std::mt19937& random, const QString& folder) {
    TOcrEngine ocr;
    TFileTextExtractor extractor(ocr);
    // A PDF with a text layer: 40 pages of 30 lines.
    const QString pdf = folder + QStringLiteral("/text.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        QPainter painter(&writer);
        painter.setFont(ProgramFont(40));
        for (int page = 0; page < 40; ++page) {
            // A new page is started only between pages, because the writer already begins on its
            // first page.
            if (page > 0) {
                writer.newPage();
            }
            for (int i = 0; i < 30; ++i) {
                painter.drawText(150, 200 + 100 * i, Paragraph(random, 40));
            }
        }
    }
    const QString plain = folder + QStringLiteral("/text.txt");
    {
        QFile file(plain);
        if (file.open(QIODevice::WriteOnly)) {
            // 2,000 lines of 1,000 characters at 3 UTF-8 bytes each, plus the newlines, make
            // 6,002,000 bytes, about 5.72 MB.
            for (int i = 0; i < 2000; ++i) {
                file.write(Paragraph(random, 1000).toUtf8());
                file.write("\n");
            }
        }
    }
    for (const auto& [name, path] : {std::pair{QStringLiteral("PDF text layer"), pdf},
                                     std::pair{QStringLiteral("plain text (UTF-8)"), plain}}) {
        // The size is in units of 1,048,576 bytes, the unit the s/MB figure is per.
        const double megabytes = QFile(path).size() / 1048576.0;
        QElapsedTimer timer;
        timer.start();
        const TExtractedText text = extractor.Extract(path, QFileInfo(path).fileName());
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("%s: %.2f MB, %lld characters, readable %d\n", qPrintable(name), megabytes,
                    static_cast<long long>(text.text.size()), text.readable ? 1 : 0);
        // Seconds over megabytes: for example, 0.5 s over 5.72 MB prints about 0.087 s/MB.
        PrintFigure(QStringLiteral("extraction, ") + name, seconds / megabytes, QStringLiteral("s/MB"));
    }
}

// Creates Files volumes with one file row each, then writes every file's generated text through
// TFileTextStore. It returns false at the first failing statement or write, and main then prints
// the last statement error.
bool BuildTexts(std::mt19937& random) {
    // Volumes, one file each, and the file's text as the indexer writes it.
    QSqlDatabase db = MainDatabase();
    if (!Execute(VolumesStatement(Files))) {
        return false;
    }
    if (!Execute(
            OverNumbers(Files, QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, "
                                              "ARCHIVE_RECORD_ID, FILE_TITLE_NAME, FILE_ORDER) SELECT 'A' || "
                                              "%1, 'A' || %1, '文件' || i || '.pdf', 1 FROM n")
                                   .arg(PaddedNumber(QStringLiteral("i"), 12))))) {
        return false;
    }
    qint64 characters = 0;
    for (int i = 0; i < Files; ++i) {
        TExtractedText text;
        text.readable = true;
        text.text = Paragraph(random, FileCharacters);
        // A rare term in a few files.
        if (i % 2000 == 7) {
            text.text.insert(FileCharacters / 2, QStringLiteral("鲲鹏"));
        }
        // This counts characters, 1,700 a file plus 2 in each of the five marked files, 17,000,010
        // in all.
        characters += text.text.size();
        // The id is "A" followed by i padded to twelve digits, for example A000000000042 for i =
        // 42.
        const QString id = QStringLiteral("A%1").arg(i, 12, 10, QLatin1Char('0'));
        if (!TFileTextStore::Write(db, {id, QString(), 0}, id, text)) {
            return false;
        }
    }
    // The estimate takes 3 UTF-8 bytes a character: 17,000,010 × 3 / 1,048,576 ≈ 48.6 MB.
    std::printf("%d files' text, %.1f MB of UTF-8\n", Files, characters * 3 / 1048576.0);
    return true;
}

// For each of three terms, five runs time the hit list of up to 50 files, and then the register's
// volume list filtered by TFileTextSearch::Condition up to its 500th row; the medians are printed.
void BenchSearch() {
    QSqlDatabase db = MainDatabase();
    // The first term is the one inserted into five files. The other two are made only of kCommon
    // characters, so they turn up by chance across more of the texts.
    for (const QString& term : {QStringLiteral("鲲鹏"), QStringLiteral("档案"), QStringLiteral("卷")}) {
        QList<double> first, list;
        qsizetype found = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            const auto hits =
                TFileTextSearch::Hits(db, MainEdition(), TFileTextSearch::TOwner::Volume, term, 50);
            first << timer.nsecsElapsed() / 1e9;
            // A missing result shows as -1 hits, apart from a search that found nothing.
            found = hits ? hits->size() : -1;
            // The register's list with the condition: its first page.
            timer.restart();
            QSqlQuery query(db);
            query.setForwardOnly(true);
            query.exec(QStringLiteral("SELECT M.ARCHIVE_RECORD_ID, M.ARCHIVE_ID, M.ARCHIVE_NAME FROM "
                                      "QD_ARCHIVE_MASTER_TABLE M WHERE %1 ORDER BY M.ARCHIVE_ID LIMIT 500")
                           .arg(TFileTextSearch::Condition(MainEdition(), TFileTextSearch::TOwner::Volume,
                                                           QStringLiteral("M.ARCHIVE_RECORD_ID"), term)));
            // Stepping through every row, up to 500, puts fetching them inside the timed figure as
            // well as executing the query.
            while (query.next()) {
            }
            list << timer.nsecsElapsed() / 1e9;
        }
        std::printf("term %s: %lld hits shown\n", qPrintable(term), static_cast<long long>(found));
        PrintFigure(QStringLiteral("  hit list, first 50 files with snippets"), Median(first),
                    QStringLiteral("s"));
        PrintFigure(QStringLiteral("  volume list with the condition, first 500 rows"), Median(list),
                    QStringLiteral("s"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This is set before the QGuiApplication is built, so no display is needed while QPainter
    // still draws text on images and PDFs.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A fixed seed makes every run draw the same pages and texts.
    std::mt19937 random(20261214);
    // The scratch folder holds the PDF and text files and is removed with them when main returns.
    QTemporaryDir scratch;
    BenchOcr(random);
    BenchExtraction(random, scratch.path());
    TBenchDatabase database;
    if (!database.IsReady()) {
        return 1;
    }
    QElapsedTimer built;
    built.start();
    if (!BuildTexts(random)) {
        std::printf("building the texts failed: %s\n", qPrintable(LastStatementError().text()));
        return 1;
    }
    std::printf("written in %.1f s\n", built.elapsed() / 1000.0);
    BenchSearch();
    PrintPeakMemory();
    return 0;
}
