#include <functional>
#include <memory>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"
#include "reports/ui/PageSetupForms.h"
#include "reports/ui/PrintFonts.h"
#include "reports/ui/ReportPrinter.h"

namespace {

// A one-cell page holding the text in the given face.
QByteArray OneCellPage(const QString& text, const QString& face) {
    TReportPage page;
    page.NewTable(1, 1);
    TReportCell* cell = page.Cell(0, 0);
    cell->Font.SetFaceName(face);
    cell->Font.height = -24;
    cell->Text = text;
    page.Layout();
    return TReportStream::SaveFilled(page);
}

QString PdfText(const QString& file) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!process.waitForFinished(60000)) {
        return QStringLiteral("pdftotext did not finish");
    }
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

QByteArray Bitmap(const QSize& size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A page of every look a cell can have: backgrounds in two colours, rules
// of widths 0 to 2, a merged cell, diagonals, texts in two fonts and colours
// (one too long for its cell), and a picture.
void FillVariedPage(TReportPage& page) {
    page.NewTable(4, 4);
    for (int l = 0; l < 4; ++l) {
        for (int c = 0; c < 4; ++c) {
            TReportCell* cell = page.Cell(l, c);
            cell->Text = QStringLiteral("档案%1-%2").arg(l).arg(c);
            cell->LeftLineWidth = c % 3;
            cell->BottomLineWidth = (l + c) % 3;
            cell->TopLine = l != 2;
            cell->BackColor = (l + c) % 3 == 0 ? 0x00F0F0F0 : ((l + c) % 3 == 1 ? 0x00FFFFFF : 0x0000FFFF);
            cell->TextColor = c == 2 ? 0x000000FF : 0;
            cell->HorzAlign = c % 3;
        }
    }
    page.Cell(1, 1)->Font.SetFaceName(QStringLiteral("黑体"));
    page.Cell(1, 1)->Font.weight = 700;
    page.Cell(1, 1)->Font.height = -20;
    page.Cell(2, 2)->Diagonal = (1 << 0) | (1 << 9);
    page.Cell(3, 3)->Text = QStringLiteral("很长的备注文字").repeated(30);
    page.Cell(0, 3)->Picture = Bitmap(QSize(30, 12), Qt::red);
    page.Cell(1, 0)->AddSlave(page.Cell(2, 0));
    page.Layout();
}

}  // namespace

class TestReportPrinter : public QObject {
    Q_OBJECT

private slots:
    // What a saved PDF holds as text is what was drawn, also in a face
    // that draws radicals and ideographs with the same glyphs.
    void pdfTextIsWhatWasDrawn_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("text");
        const QString common = QStringLiteral("日工目人一用户首页档案目录");
        QTest::newRow("serif") << QStringLiteral("Noto Serif CJK SC") << common;
        QTest::newRow("sans") << QStringLiteral("Noto Sans CJK SC") << common;
        QTest::newRow("the designer's default") << TReportFont::Default().FaceName() << common;
        QTest::newRow("digits and latin")
            << QStringLiteral("Noto Serif CJK SC") << QStringLiteral("第1/2页ABC2015-03-25");
    }
    void pdfTextIsWhatWasDrawn() {
        QFETCH(QString, face);
        QFETCH(QString, text);
        // The test setup installs poppler-utils: a missing reader is a failure, not a pass.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("页.pdf"));
        TReportRunTime::TPaper paper{9, 1, 0, 0, false};
        QCOMPARE(TReportPrinter::SavePdf({OneCellPage(text, face)}, paper, file), QString());
        QCOMPARE(PdfText(file), text);
    }

    // Faces that share glyphs between radicals and ideographs are known as
    // such, and printing takes another face for them.
    void sharedGlyphsAreFound() {
        QFont noto(QStringLiteral("Noto Serif CJK SC"));
        if (!QFontInfo(noto).family().startsWith(QLatin1String("Noto Serif CJK"))) {
            QSKIP("Noto Serif CJK is not installed");
        }
        QVERIFY(!TPrintFonts::ReadsBack(noto));
        const QFont paper = TPrintFonts::ForPaper(noto);
        QVERIFY(TPrintFonts::ReadsBack(paper));
        QCOMPARE(paper.pixelSize(), noto.pixelSize());
        QCOMPARE(paper.weight(), noto.weight());
        // A face that reads back is kept.
        QCOMPARE(TPrintFonts::ForPaper(paper).families(), paper.families());
    }

    // Pictures are printed first; every cell's borders are drawn over them
    // and a background never hides a picture.
    void picturesUnderBorders() {
        TReportPage page;
        page.NewTable(1, 3);
        TReportLine* line = page.Line(0);
        line->DragHeight = 60;
        TReportCell* cell = page.Cell(0, 1);
        cell->Picture = Bitmap(QSize(400, 400), Qt::red);
        cell->BackColor = 0x0000FFFF;  // yellow
        for (TReportCell* border : {page.Cell(0, 0), cell, page.Cell(0, 2)}) {
            border->LeftLineWidth = border->TopLineWidth = border->RightLineWidth = border->BottomLineWidth =
                2;
        }
        page.Layout();
        QImage image(page.PageWidth, page.PageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            TReportPrinter::DrawPage(page, painter, false, true);
        }
        const QRect rect = cell->CellRect.ToRect();
        const int middleY = rect.center().y();
        QCOMPARE(image.pixelColor(rect.center()), QColor(Qt::red));
        for (const QPoint& border :
             {QPoint(rect.left(), middleY), QPoint(rect.right(), middleY),
              QPoint(rect.center().x(), rect.top()), QPoint(rect.center().x(), rect.bottom())}) {
            QCOMPARE(image.pixelColor(border), QColor(Qt::black));
        }
        // Nothing outside the cell is painted red.
        QCOMPARE(image.pixelColor(rect.left() - 4, middleY), QColor(Qt::white));
        QCOMPARE(image.pixelColor(rect.right() + 4, middleY), QColor(Qt::white));
    }

    // A page drawn for paper or the preview looks as it does when each cell
    // is drawn on its own, at the page's size and scaled as onto a sheet.
    void aPageLooksAsItsCells_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("paper");
        QTest::newRow("preview") << 1.0 << false;
        QTest::newRow("on paper, scaled") << 3.27 << true;
    }
    void aPageLooksAsItsCells() {
        QFETCH(double, scale);
        QFETCH(bool, paper);
        TReportPage page;
        FillVariedPage(page);
        const QSize size(qRound(page.PageWidth * scale), qRound(page.PageHeight * scale));
        const auto draw = [&](bool wholePage) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setViewport(0, 0, size.width(), size.height());
            painter.setWindow(0, 0, page.PageWidth, page.PageHeight);
            if (wholePage) {
                TReportPrinter::DrawPage(page, painter, false, paper);
                return image;
            }
            const std::function<QFont(const QFont&)> font = paper ? &TPrintFonts::ForPaper : nullptr;
            for (int l = 0; l < page.LineCount(); ++l) {
                for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
                    page.Cell(l, c)->DrawPicture(painter);
                }
            }
            for (int l = 0; l < page.LineCount(); ++l) {
                for (int c = 0; c < page.Line(l)->CellCount(); ++c) {
                    page.Cell(l, c)->DrawFace(painter, false, font);
                }
            }
            return image;
        };
        const QImage whole = draw(true);
        QCOMPARE(whole, draw(false));
        // The page is not blank: rules, the background and the picture are there.
        const QRect picture = page.Cell(0, 3)->CellRect.ToRect();
        QCOMPARE(whole.pixelColor(QPointF(picture.center()).toPoint() * scale), QColor(Qt::red));
    }

    // A PDF written from the kept pages is the one written from their
    // streams: the same pages, text and look.
    void keptPagesPrintAsTheirStreams() {
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty());
        QList<std::shared_ptr<const TReportPage>> kept;
        QList<QByteArray> streams;
        for (int p = 0; p < 2; ++p) {
            auto page = std::make_shared<TReportPage>();
            FillVariedPage(*page);
            page->Cell(0, 0)->Text = QStringLiteral("第 %1/2 页").arg(p + 1);
            page->Layout();
            streams << TReportStream::SaveFilled(*page);
            kept << page;
        }
        QTemporaryDir folder;
        const TReportRunTime::TPaper paper{9, 1, 0, 0, false};
        const QString fromKept = folder.filePath(QStringLiteral("kept.pdf"));
        const QString fromStreams = folder.filePath(QStringLiteral("streams.pdf"));
        QCOMPARE(TReportPrinter::SavePdf(kept, paper, fromKept), QString());
        QCOMPARE(TReportPrinter::SavePdf(streams, paper, fromStreams), QString());
        QCOMPARE(PdfText(fromKept), PdfText(fromStreams));
        QVERIFY(PdfText(fromKept).contains(QStringLiteral("第2/2页")));
        const auto pixels = [&](const QString& file, const QString& name) {
            QProcess process;
            process.start(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("60"), file, folder.filePath(name)});
            process.waitForFinished(60000);
            QList<QImage> pages;
            for (int p = 1; p <= 2; ++p) {
                pages << QImage(folder.filePath(name + QStringLiteral("-%1.ppm").arg(p)));
            }
            return pages;
        };
        const QList<QImage> keptPixels = pixels(fromKept, QStringLiteral("kept"));
        const QList<QImage> streamPixels = pixels(fromStreams, QStringLiteral("streams"));
        QVERIFY(!keptPixels[0].isNull() && !keptPixels[1].isNull());
        QCOMPARE(keptPixels, streamPixels);
    }

    // Standard papers keep their size code; the user's own paper is 256 and
    // is named once by its size.
    void standardPapersKeepTheirCode_data() {
        QTest::addColumn<QPageSize>("size");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("label");
        QTest::newRow("A4") << QPageSize(QPageSize::A4) << 9 << QStringLiteral("A4 210×297毫米 纵向");
        QTest::newRow("B5") << QPageSize(QPageSize::B5) << 34 << QStringLiteral("B5 176×250毫米 纵向");
        QTest::newRow("JIS B5") << QPageSize(QPageSize::JisB5) << 13
                                << QStringLiteral("JIS B5 182×257毫米 纵向");
        QTest::newRow("B4") << QPageSize(QPageSize::B4) << 42 << QStringLiteral("B4 250×353毫米 纵向");
        QTest::newRow("own") << QPageSize(QSizeF(100, 120), QPageSize::Millimeter) << 256
                             << QStringLiteral("自定义 100×120毫米 纵向");
    }
    void standardPapersKeepTheirCode() {
        QFETCH(QPageSize, size);
        QFETCH(int, code);
        QFETCH(QString, label);
        QPrinter printer;
        printer.setFullPage(true);
        QVERIFY(printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF())));
        const TReportPrinter::TPrinterPaper paper = TReportPrinter::PaperOf(printer);
        QCOMPARE(paper.size, code);
        QCOMPARE(TMarginForm::PaperText(printer), label);
        // Given back to a printer, the code names the same sheet.
        QPrinter again;
        TReportPrinter::SetPaper(again, {paper.size, paper.orientation, paper.length, paper.width, false});
        QCOMPARE(again.pageLayout().pageSize().sizePoints(), size.sizePoints());
    }
};

QTEST_MAIN(TestReportPrinter)
#include "tst_reportprinter.moc"
