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
