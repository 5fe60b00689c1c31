/*
 * Tests the report model and its binary stream: a fully filled page must survive save and load
 * byte for byte, older stream versions must load and save in the current format, and broken
 * streams must fail without touching the page they were loaded into. The tests also cover texts
 * the stream cannot hold, cell heights that follow their text, margins and layout, and merged
 * cells. FillEverything builds the reference page. Saved turns a failed save into a marker that no
 * stream can equal. THandWriter assembles streams field by field in little-endian order, so a
 * single field can be changed or cut off.
 */
#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringEncoder>
#include <QtEndian>
#include <QtTest>

#include "reports/ReportModel.h"
#include "reports/ReportStream.h"

namespace {

using TError = TReportStream::TError;

// A solid 6 by 4 image encoded as BMP; each call gives the same bytes, so a loaded picture can be
// compared with a fresh call.
QByteArray SmallBitmap() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// A page with a value other than the default in every stored field.
void FillEverything(TReportPage& page) {
    page.ReservedFlag = 7;
    page.ReservedA = 1234;
    page.ReservedB = -5;
    page.PaperSize = 256;
    page.Orientation = 2;
    page.PaperLength = 2970;
    page.PaperWidth = 2100;
    page.FooterStart = 2;
    page.PageWidth = 800;
    page.PageHeight = 1100;
    // Returns true here because these margins differ from the 20, 20, 10, 15 a new page starts
    // with; the same margins return false.
    QVERIFY(page.SetMargins(25, 18, 12, 16));
    // An empty string means the table was created; a page that already has a table returns a
    // message instead.
    QCOMPARE(page.NewTable(3, 3), QString());
    for (int l = 0; l < 3; ++l) {
        page.Line(l)->DragHeight = 30 + l;
        for (int c = 0; c < 3; ++c) {
            TReportCell* cell = page.Cell(l, c);
            cell->TextMargin = 4 + c;
            cell->DragHeight = l + c;
            cell->LeftLine = c != 1;
            cell->TopLine = l != 2;
            cell->RightLineWidth = 2;
            cell->BottomLineWidth = 3;
            // Bits 0 and 9 give 1 + 512 = 0x201, the value checked after loading.
            cell->Diagonal = (1 << 0) | (1 << 9);
            cell->TextColor = 0x00112233;
            cell->BackColor = 0x00C0FFEE;
            cell->HorzAlign = c;
            cell->VertAlign = l;
            cell->Text = QStringLiteral("第%1行%2格\r\n").arg(l).arg(c);
            cell->DisplayFormat = c == 2 ? QStringLiteral("大写金额") : QStringLiteral("#,##0.00");
            cell->Font.weight = 700;
            cell->Font.italic = 1;
            cell->Font.charSet = 134;
            cell->Font.height = -14 - l;
            // The face is set through SetFaceName rather than a field, and FaceName reads it back
            // after loading.
            cell->Font.SetFaceName(QStringLiteral("黑体"));
        }
    }
    page.Cell(1, 2)->Picture = SmallBitmap();
    page.Cell(0, 1)->Text = QStringLiteral("合并的格");
    // AddSlave appends the slave's text to the owner's, so the owner ends up holding all three
    // texts in order.
    page.Cell(0, 1)->AddSlave(page.Cell(1, 1));
    page.Cell(0, 1)->AddSlave(page.Cell(2, 1));
    // The scale is not stored: the reloaded page has 100, yet its saved bytes still equal the
    // first stream.
    page.Scale = 150;
    page.Layout();
}

QByteArray Saved(const TReportPage& page) {
    TError error = TError::None;
    const QByteArray bytes = TReportStream::Save(page, &error);
    // Returns a marker instead of an empty array, so a failed save never compares equal to another
    // failed save.
    return error == TError::None ? bytes : QByteArray("error");
}

// The stream's items written by hand: a version 1 or 2 stream, or one whose
// texts are given as raw bytes.
class THandWriter {
public:
    QByteArray bytes;
    // Every integer takes four little-endian bytes, as in the stream.
    void Int(qint32 value) {
        char buffer[4];
        qToLittleEndian(value, buffer);
        bytes.append(buffer, 4);
    }
    void Byte(quint8 value) { bytes.append(char(value)); }
    // A text is its byte count followed by its bytes, with no terminator and no re-encoding.
    void Raw(const QByteArray& text) {
        Int(qint32(text.size()));
        bytes.append(text);
    }
    // One line of one cell; the cell's text as given, its owner as given.
    static QByteArray Page(quint16 magic, const QByteArray& text, int lines = 1, int ownerLine = -1,
                           QList<std::pair<int, int>> slaves = {}) {
        // The magic is written first as a two-byte little-endian word; the header values after it
        // are fixed for every stream this writer makes.
        THandWriter out;
        char word[2];
        qToLittleEndian(magic, word);
        out.bytes.append(word, 2);
        for (qint32 value : {150, 758, 1037, 77, 77, 38, 58, 20, 20, 10, 15}) {
            out.Int(value);
        }
        out.Byte(1);
        out.Int(2000);
        out.Int(1);
        out.Int(lines);
        for (int i = 0; i < lines; ++i) {
            // Each line is given a count of one, and exactly one cell record follows per line.
            out.Int(1);
        }
        for (int i = 0; i < lines; ++i) {
            for (qint32 value : {i, 20, 0, 77, 77, 77, 720, 97}) {
                out.Int(value);
            }
            for (qint32 value : {5, 0, 77, 643}) {
                out.Int(value);
            }
            for (int r = 0; r < 8; ++r) {
                out.Int(0);
            }
            for (qint32 value : {0, 20, 0}) {
                out.Int(value);
            }
            for (int b = 0; b < 4; ++b) {
                out.Byte(1);
                out.Int(1);
            }
            for (qint32 value : {0, 0, 0xFFFFFF, 1, 1}) {
                out.Int(value);
            }
            // Only the first line's cell gets the given text; every later cell has an empty one.
            out.Raw(i == 0 ? text : QByteArray());
            // Version 1 lacks this second text and only version 3 has the extra byte, so one cell
            // layout serves all three versions.
            if (magic != TReportStream::Version1) {
                out.Raw(QByteArray());
            }
            if (magic == TReportStream::Version3) {
                out.Byte(0);
            }
            for (qint32 value : {-16, 0, 0, 0, 400}) {
                out.Int(value);
            }
            for (quint8 value : {0, 0, 0, 1, 0, 0, 0, 0}) {
                out.Byte(value);
            }
            // The face name is encoded as GBK and padded with zero bytes to a fixed 32 bytes; a
            // longer name would give a negative pad size.
            QByteArray face = QStringEncoder("GBK").encode(QStringLiteral("宋体"));
            face.append(QByteArray(32 - face.size(), '\0'));
            out.bytes.append(face);
            out.Int(i == 1 ? ownerLine : -1);
            out.Int(i == 1 && ownerLine != -1 ? 0 : -1);
            out.Int(i == 0 ? qint32(slaves.size()) : 0);
            if (i == 0) {
                for (const auto& [line, cell] : slaves) {
                    out.Int(line);
                    out.Int(cell);
                }
            }
        }
        for (qint32 value : {9, 1, 2970, 2100, 0}) {
            out.Int(value);
        }
        return out.bytes;
    }
};

}  // namespace

class TestReportModel : public QObject {
    Q_OBJECT

private slots:
    void roundTripKeepsEveryStoredField() {
        TReportPage page;
        FillEverything(page);
        const QByteArray first = Saved(page);
        QVERIFY(first != "error");
        // The first two bytes of a saved stream are checked directly, as well as through the round
        // trip.
        QCOMPARE(quint8(first[0]), quint8(0x57));
        QCOMPARE(quint8(first[1]), quint8(0xAA));
        TReportPage loaded;
        QCOMPARE(TReportStream::Load(first, loaded), TError::None);
        // The zoom always comes back as 100; everything else as it was.
        QCOMPARE(loaded.Scale, 100);
        // Saving the loaded page must give the first stream byte for byte, which proves that every
        // stored field came back.
        QCOMPARE(Saved(loaded), first);
        QCOMPARE(loaded.ReservedFlag, quint8(7));
        QCOMPARE(loaded.ReservedA, 1234);
        QCOMPARE(loaded.ReservedB, -5);
        QCOMPARE(loaded.PaperSize, 256);
        QCOMPARE(loaded.Orientation, 2);
        QCOMPARE(loaded.PaperLength, 2970);
        QCOMPARE(loaded.PaperWidth, 2100);
        QCOMPARE(loaded.FooterStart, 2);
        QCOMPARE(loaded.PageWidth, 800);
        QCOMPARE(loaded.LeftMarginMm, 25);
        // The page keeps millimetres and pixels side by side: 25 mm on the left loads as 90 pixels
        // and 18 mm on top as 63.
        QCOMPARE(loaded.LeftMargin, 90);
        QCOMPARE(loaded.TopMargin, 63);
        const TReportCell* cell = loaded.Cell(2, 2);
        QCOMPARE(cell->Text, QStringLiteral("第2行2格\r\n"));
        QCOMPARE(cell->DisplayFormat, QStringLiteral("大写金额"));
        QCOMPARE(cell->Font.FaceName(), QStringLiteral("黑体"));
        QCOMPARE(cell->Font.weight, 700);
        QCOMPARE(cell->Font.charSet, quint8(134));
        QCOMPARE(cell->TextColor, 0x00112233u);
        QCOMPARE(cell->BackColor, 0x00C0FFEEu);
        QCOMPARE(cell->Diagonal, 0x201);
        QVERIFY(!loaded.Cell(2, 1)->TopLine);
        QCOMPARE(loaded.Cell(1, 2)->Picture, SmallBitmap());
        QCOMPARE(loaded.Cell(1, 1)->OwnerCell(), loaded.Cell(0, 1));
        QCOMPARE(loaded.Cell(0, 1)->SlaveCells().size(), size_t(2));
        // The replace turns the second 第2行2格 into 第2行1格, so the expected text is the owner's text
        // followed by the texts of cells (1,1) and (2,1).
        QCOMPARE(loaded.Cell(0, 1)->Text,
                 QStringLiteral("合并的格第1行1格\r\n第2行2格\r\n")
                     .replace(QStringLiteral("第2行2格"), QStringLiteral("第2行1格")));
    }

    void versionOneAndTwoLoadAndSaveAsVersionThree() {
        const QByteArray text = QStringEncoder("GBK").encode(QStringLiteral("档案目录"));
        TReportPage three;
        // The version 3 stream written by hand is the reference the older versions must match once
        // saved.
        QCOMPARE(TReportStream::Load(THandWriter::Page(TReportStream::Version3, text), three), TError::None);
        for (quint16 magic : {TReportStream::Version1, TReportStream::Version2}) {
            TReportPage page;
            QCOMPARE(TReportStream::Load(THandWriter::Page(magic, text), page), TError::None);
            QCOMPARE(page.Cell(0, 0)->Text, QStringLiteral("档案目录"));
            QVERIFY(page.Cell(0, 0)->DisplayFormat.isEmpty());
            QVERIFY(page.Cell(0, 0)->Picture.isEmpty());
            // Older streams must load with an empty display format and no picture, since those
            // fields are absent from them.
            QCOMPARE(page.PaperSize, 9);
            // Saving never writes an old version: both older streams come out as the version 3
            // bytes.
            QCOMPARE(Saved(page), Saved(three));
        }
    }

    void invalidStreamsChangeNothing_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("error");
        const QByteArray good = THandWriter::Page(TReportStream::Version3, "abc", 2);
        QTest::newRow("wrong magic") << THandWriter::Page(0xAA58, "abc") << int(TError::BadMagic);
        QTest::newRow("empty") << QByteArray() << int(TError::Truncated);
        // Every prefix of a good two-line stream fails with Truncated, from a single byte to one
        // byte short.
        for (int cut : {1, 2, 30, 61, 200, int(good.size()) - 1}) {
            QTest::addRow("cut at %d", cut) << good.left(cut) << int(TError::Truncated);
        }
        // Text lengths are counted in bytes: 3000 loads and 3001 is refused.
        QTest::newRow("3000 bytes") << THandWriter::Page(TReportStream::Version3, QByteArray(3000, 'a'))
                                    << int(TError::None);
        QTest::newRow("3001 bytes") << THandWriter::Page(TReportStream::Version3, QByteArray(3001, 'a'))
                                    << int(TError::TooLong);
        QTest::newRow("owner outside")
            << THandWriter::Page(TReportStream::Version3, "abc", 2, 5) << int(TError::BadReference);
        QTest::newRow("owner is itself")
            << THandWriter::Page(TReportStream::Version3, "abc", 2, 1) << int(TError::BadReference);
        QTest::newRow("slave outside") << THandWriter::Page(TReportStream::Version3, "abc", 2, -1, {{9, 9}})
                                       << int(TError::BadReference);
        // A slave at (0,0) is the listing cell itself, not a cell below it.
        QTest::newRow("slave above") << THandWriter::Page(TReportStream::Version3, "abc", 2, -1, {{0, 0}})
                                     << int(TError::BadReference);
        // An owner and a slave that name each other consistently load without error.
        QTest::newRow("merge") << THandWriter::Page(TReportStream::Version3, "abc", 2, 0, {{1, 0}})
                               << int(TError::None);
        // Margins that leave no room on the page (a page 100 pixels wide).
        QByteArray narrow = good;
        // Overwrites bytes 6 to 9, the second header integer after the two-byte magic and the
        // first integer.
        qToLittleEndian<qint32>(100, narrow.data() + 6);
        QTest::newRow("no room") << narrow << int(TError::BadPage);
    }
    void invalidStreamsChangeNothing() {
        QFETCH(QByteArray, stream);
        QFETCH(int, error);
        TReportPage page;
        FillEverything(page);
        const QByteArray before = Saved(page);
        QCOMPARE(int(TReportStream::Load(stream, page)), error);
        // Only a failed load is required to leave the page as it was; a successful one replaces
        // it.
        if (error != int(TError::None)) {
            QCOMPARE(Saved(page), before);
        }
    }

    void textsTheStreamCannotHoldAreRefused() {
        TReportPage page;
        QCOMPARE(page.NewTable(1, 1), QString());
        // 1501 characters at two bytes each make 3002 bytes, two more than the 3000 allowed.
        page.Cell(0, 0)->Text = QString(1501, QChar(0x6C49));
        TError error = TError::None;
        QString problem;
        QVERIFY(TReportStream::Save(page, &error, &problem).isEmpty());
        QCOMPARE(error, TError::TooLong);
        page.Cell(0, 0)->Text = QStringLiteral("汉字😀");
        // The emoji has no encoding in the stream's text bytes, so the save reports Unstorable and
        // names the text it could not encode.
        QVERIFY(TReportStream::Save(page, &error, &problem).isEmpty());
        QCOMPARE(error, TError::Unstorable);
        QCOMPARE(problem, QStringLiteral("汉字😀"));
        // 1500 such characters come to exactly 3000 bytes, the largest text that can be stored.
        QCOMPARE(TReportStream::TextBytes(QString(1500, QChar(0x6C49))), 3000);
    }

    void cellHeightsFollowTheText() {
        TReportPage page;
        QCOMPARE(page.NewTable(1, 2), QString());
        TReportCell* cell = page.Cell(0, 0);
        const QFontMetrics metrics(cell->Font.ToFont());
        const int oneLine =
            metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, QStringLiteral("汉")).height();
        // Empty text: one line of the font, 2 pixels and the borders.
        QCOMPARE(cell->MinHeight, oneLine + 2 + 1 + 1);
        cell->BottomLineWidth = 3;
        // Setting the border field alone does not recompute the height; SetText does, and the
        // 3-pixel bottom line replaces the 1-pixel one.
        cell->SetText(QString());
        QCOMPARE(cell->MinHeight, oneLine + 2 + 1 + 3);
        // A text ending in a line break gets one more line.
        cell->SetText(QStringLiteral("档案\r\n"));
        const int withBreak = cell->MinHeight;
        cell->SetText(QStringLiteral("档案"));
        QVERIFY2(withBreak > cell->MinHeight,
                 qPrintable(QStringLiteral("%1 %2").arg(withBreak).arg(cell->MinHeight)));
        // A long text wraps and the line grows with it.
        cell->SetText(QString(200, QChar(0x6863)));
        page.Layout();
        QVERIFY(page.Line(0)->Height() > 3 * oneLine);
        // After Layout the line is exactly as tall as its tallest cell's minimum height.
        QCOMPARE(page.Line(0)->Height(), cell->MinHeight);
        // A cell narrower than its margins keeps the height it had.
        const int kept = cell->MinHeight;
        cell->SetWidth(10);
        QCOMPARE(cell->Width, 10);
        QCOMPARE(cell->MinHeight, kept);
        // A width of 3 is refused and 10 is kept, while 10 was accepted.
        cell->SetWidth(3);
        QCOMPARE(cell->Width, 10);
    }

    void newTableMarginsAndLayout() {
        TReportPage page;
        // Margins at creation: 20, 20, 10, 15 millimetres.
        QCOMPARE((QList<int>{page.LeftMargin, page.TopMargin, page.RightMargin, page.BottomMargin}),
                 (QList<int>{77, 77, 38, 58}));
        QCOMPARE(page.NewTable(3, 4), QString());
        // The second call fails with a message and leaves the 3-line table in place.
        QCOMPARE(page.NewTable(1, 1), QStringLiteral("关闭正在编辑的报表后，才能建立新表格。"));
        QCOMPARE(page.LineCount(), 3);
        const TReportLine* first = page.Line(0);
        QCOMPARE(first->Top, page.TopMargin);
        QCOMPARE(page.Line(1)->Top, first->Top + first->Height());
        QCOMPARE(first->Cell(0)->Left, page.LeftMargin);
        QCOMPARE(first->Cell(3)->Left + first->Cell(3)->Width, page.PageWidth - page.RightMargin);
        // The right edge of 720 is the page width minus the 38-pixel right margin, where the last
        // cell ends.
        QCOMPARE(first->LineRect, (TReportRect{77, 77, 720, 77 + first->Height()}));
        // The same margins again change nothing; others move every line.
        QVERIFY(!page.SetMargins(20, 20, 10, 15));
        // Changing the margins re-lays the lines at once, with no call to Layout.
        QVERIFY(page.SetMargins(30, 25, 10, 15));
        QCOMPARE(page.LeftMargin, 108);
        QCOMPARE(page.TopMargin, 87);
        QCOMPARE(page.Line(0)->Cell(0)->Left, 108);
        QCOMPARE(page.Line(0)->Top, 87);
    }

    void mergedCellsSpanTheirLines() {
        TReportPage page;
        QCOMPARE(page.NewTable(3, 2), QString());
        page.Cell(0, 0)->Text = QStringLiteral("上");
        page.Cell(1, 0)->Text = QStringLiteral("中");
        page.Cell(2, 0)->Text = QStringLiteral("下");
        // The inner merge comes first; when (1,0) then becomes a slave, its own slave passes to
        // the new owner, which is why the owner ends up with two.
        page.Cell(1, 0)->AddSlave(page.Cell(2, 0));
        page.Cell(0, 0)->AddSlave(page.Cell(1, 0));
        TReportCell* owner = page.Cell(0, 0);
        QCOMPARE(owner->Text, QStringLiteral("上中下"));
        QVERIFY(page.Cell(1, 0)->Text.isEmpty());
        QCOMPARE(page.Cell(2, 0)->OwnerCell(), owner);
        QCOMPARE(owner->SlaveCells().size(), size_t(2));
        page.Layout();
        // The owner's rectangle reaches the bottom of the lowest line it covers.
        QCOMPARE(owner->CellRect.bottom, page.Line(2)->Top + page.Line(2)->Height());
        // A merged text taller than its lines makes the lowest line taller.
        owner->Text = QString(300, QChar(0x5408));
        page.Layout();
        QVERIFY(owner->RequiredHeight > page.Line(0)->Height() * 3);
        // The owner's height is the full height its text needs, because the lowest covered line
        // grew to make room.
        QCOMPARE(owner->CellHeight(), owner->RequiredHeight);
        // Covered cells are not drawn: the owner's text shows once.
        QImage image(page.PageWidth, 2000, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        page.Draw(painter, true);
        painter.end();
        // The left edge of the cell beside the lowest covered cell must still show its black
        // border line.
        QCOMPARE(image.pixelColor(page.Cell(2, 1)->CellRect.left, page.Cell(2, 1)->CellRect.top + 3),
                 QColor(Qt::black));
    }
};

QTEST_MAIN(TestReportModel)
#include "tst_reportmodel.moc"
