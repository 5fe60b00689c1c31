/*
 * Tests how text is read from archive attachments and then searched. The inputs are plain and GBK
 * text, docx and xlsx, PDF text layers, and scanned pages read by OCR; the tests also cover how
 * that text is cut into parts, stored, queued and found. The helpers build sample files on disk,
 * keep them as a record's stored copy through TFileStorage, and insert volume, item and attachment
 * rows. Adding an attachment row also puts it on the text queue through TFileTextStore::Enqueue.
 * IndexAll then drains that queue with TFileTextIndexer::IndexNext, and Owners or
 * TFileTextSearch::Hits check which records a term reaches. init gives each test a fresh
 * TTestDatabase and temporary program folder, while one TOcrEngine serves the whole run.
 */
#include <zip.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

#include "data/StoreNames.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/FileStorage.h"
#include "data/filetext/FileTextExtractor.h"
#include "data/filetext/FileTextIndexer.h"
#include "data/filetext/FileTextSearch.h"
#include "data/filetext/FileTextStore.h"
#include "data/filetext/OcrEngine.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// A page as a scanner gives it: known Chinese text in the program's own font.
const QStringList kScannedLines{u"档案管理系统能够按照附件中的文字查找案卷"_s,
                                u"扫描的图片经过文字识别以后可以用两个汉字查到"_s,
                                u"本页用于检验识别的准确程度每行有二十个字左右"_s};

// Draws the lines in black on a white page 1800 pixels wide and 120 plus 90 per line high, so the
// three lines of kScannedLines give a page 390 pixels high.
QImage ScannedPage(const QStringList& lines) {
    QImage page(1800, 120 + 90 * static_cast<int>(lines.size()), QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(11811);  // 300 dots an inch
    page.setDotsPerMeterY(11811);
    QPainter painter(&page);
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        // The y given to drawText is the baseline, so the glyphs sit above it. The baselines fall
        // at 110, 200 and 290, which leaves 100 pixels below the last line.
        painter.drawText(60, 110 + 90 * i, lines.at(i));
    }
    return page;
}

// The share of the expected characters the recogniser got right: one less
// the edit distance over the expected length, white space left out.
double Accuracy(const QString& expected, const QString& read) {
    QString a = expected, b = read;
    a.remove(QRegularExpression(u"\\s"_s));
    b.remove(QRegularExpression(u"\\s"_s));
    // Computes the edit distance with two rolling rows: previous is row i-1 and current is row i,
    // each indexed by how many characters of b are used.
    QList<int> previous(b.size() + 1), current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j) {
        previous[j] = static_cast<int>(j);
    }
    // Worked example: expected 档案 read as 档案案 needs one deletion, so the distance is 1 and the
    // accuracy is 1 - 1/2 = 0.5.
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
        }
        // After the swap, previous holds the finished row, which is why the result below is read
        // from previous and not from current.
        std::swap(previous, current);
    }
    // An empty expected text counts as fully read. A read much longer than expected can go below
    // zero: 2 expected characters against 5 unrelated ones gives 1 - 5/2 = -1.5.
    return a.isEmpty() ? 1.0 : 1.0 - double(previous[b.size()]) / double(a.size());
}

// Puts one string on each PDF page at 150 dots an inch, drawn as real text so the file has a text
// layer. Returns false if the painter cannot begin on the writer; otherwise it returns whether
// ending the painter succeeded.
bool WritePdf(const QString& path, const QStringList& pages) {
    QPdfWriter writer(path);
    writer.setResolution(150);
    QPainter painter(&writer);
    if (!painter.isActive()) {
        return false;
    }
    QFont font(u"Noto Sans CJK SC"_s);
    font.setPointSize(14);
    painter.setFont(font);
    for (int i = 0; i < pages.size(); ++i) {
        // The writer already holds a first page, so a new page is started only before the second
        // and later strings.
        if (i > 0) {
            writer.newPage();
        }
        painter.drawText(100, 200, pages.at(i));
    }
    return painter.end();
}

// Builds a zip archive with the given entries in order, each deflated at level 6. Once one call
// fails, ok stays false and the && skips every later call, but the archive is still closed; the
// result is true only if every entry and the close succeeded.
bool WriteZip(const QString& path, const QList<std::pair<const char*, QByteArray>>& entries) {
    zipFile zip = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    bool ok = true;
    for (const auto& [name, content] : entries) {
        ok = ok &&
             zipOpenNewFileInZip(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6) ==
                 ZIP_OK &&
             zipWriteInFileInZip(zip, content.constData(), static_cast<unsigned>(content.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Returns true only when the file opens for writing and the number of bytes written equals the
// input size.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Keeps what write puts at a path as an attachment's stored copy, where the
// edition keeps them: the folder beside the database, or the database.
bool Keep(const QTemporaryDir& program, const QString& recordId,
          const std::function<bool(const QString&)>& write) {
    // The write callback first creates the file at a staging path named after the record, Store
    // then keeps it for the main edition, and the staged file is removed last. Each step runs only
    // if the one before succeeded, so a failing Store leaves the staged file in place.
    const QString staged = program.filePath(u"staged-"_s + recordId);
    return write(staged) &&
           TFileStorage::ForEdition(MainEdition(), program.path())->Store(staged, recordId) &&
           QFile::remove(staged);
}

// Sets only the key, number and name columns of the volume row.
bool AddVolume(const QString& recordId, const QString& number, const QString& name) {
    return Execute(
        u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) "
        "VALUES (?, ?, ?)"_s,
        {recordId, number, name});
}

// Adds an attachment row under a volume and queues the attachment under its title. The result is
// false if either step fails, and the queue step does not run if the insert fails.
bool AddVolumeFile(const QString& fileId, const QString& volume, const QString& title) {
    return Execute(
               u"INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
               "FILE_TITLE_NAME, FILE_ORDER) VALUES (?, ?, ?, 1)"_s,
               {fileId, volume, title}) &&
           TFileTextStore::Enqueue(fileId, title);
}

// Adds a picture under an item rather than a volume, and queues it the same way; the search tests
// rely on that owner to tell item hits from volume hits.
bool AddItemPicture(const QString& pictureId, const QString& item, const QString& title) {
    return Execute(
               u"INSERT INTO QD_DARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, DETAIL_RECORD_ID, "
               "PICTURE_TITLE_NAME, PICTURE_ORDER) VALUES (?, ?, ?, 1)"_s,
               {pictureId, item, title}) &&
           TFileTextStore::Enqueue(pictureId, title);
}

// Finds the volume or item keys whose attachments hold the term. It splices the SQL text from
// TFileTextSearch::Condition for column M.key into a plain SELECT on the owner table, sorted by
// key. A failed query comes back as a one-element list starting with error:, so any comparison
// fails and shows the message.
QStringList Owners(TFileTextSearch::TOwner owner, const QString& term) {
    const bool volumes = owner == TFileTextSearch::TOwner::Volume;
    const QString table = volumes ? u"QD_ARCHIVE_MASTER_TABLE"_s : u"QD_ARCHIVE_DETAIL_TABLE"_s;
    const QString key = volumes ? u"ARCHIVE_RECORD_ID"_s : u"DETAIL_RECORD_ID"_s;
    QSqlQuery query(MainDatabase());
    QStringList owners;
    if (!query.exec(u"SELECT M.%1 FROM %2 M WHERE %3 ORDER BY M.%1"_s.arg(
            key, table, TFileTextSearch::Condition(MainEdition(), owner, u"M."_s + key, term)))) {
        return {u"error: "_s + query.lastError().text()};
    }
    while (query.next()) {
        owners << query.value(0).toString();
    }
    return owners;
}

}  // namespace

class TestFileText : public QObject {
    Q_OBJECT

private:
    // Created fresh by init for each test and reset in cleanup before the program folder.
    std::unique_ptr<TTestDatabase> m_db;
    // Temporary program folder holding staged files and stored copies; it is deleted together with
    // them in cleanup.
    std::unique_ptr<QTemporaryDir> m_program;
    // Created once in initTestCase. Every extractor takes it by reference, so it must outlive
    // them.
    std::unique_ptr<TOcrEngine> m_ocr;

    // Reads every queued file on the program's connection.
    int IndexAll() {
        QSqlDatabase db = MainDatabase();
        TFileTextExtractor extractor(*m_ocr);
        int indexed = 0;
        QString error;
        // Loops until IndexNext gives a step other than Indexed. Failed returns -1 and logs the
        // error; any other step ends the loop with the count. A file that is recorded as
        // unreadable still comes back as Indexed, which is why
        // damagedPdfIsRecordedAndTheQueueGoesOn expects 2.
        for (;;) {
            const TFileTextIndexer::TStep step =
                TFileTextIndexer::IndexNext(db, extractor, m_program->path(), {}, &error);
            if (step == TFileTextIndexer::TStep::Indexed) {
                ++indexed;
                continue;
            }
            if (step == TFileTextIndexer::TStep::Failed) {
                qWarning() << "indexing failed:" << error;
                return -1;
            }
            return indexed;
        }
    }

private slots:
    void initTestCase() { m_ocr = std::make_unique<TOcrEngine>(); }

    // The attachment folder is created before any test stores a copy into it.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        m_program = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(AttachmentFolderOf(m_program->path())));
    }

    // The database is dropped first, then the folder its stored copies live in.
    void cleanup() {
        m_db.reset();
        m_program.reset();
    }

    // Spaces and line breaks are dropped between Chinese characters, and between Chinese and Latin
    // letters or digits. Spaces between Latin words stay, a run of blank lines becomes one line
    // break, and the ends are trimmed.
    void joinsChineseText_data() {
        QTest::addColumn<QString>("recognised");
        QTest::addColumn<QString>("joined");
        QTest::newRow("between characters") << u"档 案 管 理"_s << u"档案管理"_s;
        QTest::newRow("line break inside a sentence") << u"档案\n管理"_s << u"档案管理"_s;
        QTest::newRow("latin words keep theirs") << u"PDF file 2024"_s << u"PDF file 2024"_s;
        QTest::newRow("latin lines keep theirs") << u"first\n\nsecond"_s << u"first\nsecond"_s;
        QTest::newRow("latin beside chinese") << u"第 3 页 PDF 文件"_s << u"第3页PDF文件"_s;
        QTest::newRow("edges") << u"  档案 \n"_s << u"档案"_s;
    }
    void joinsChineseText() {
        QFETCH(QString, recognised);
        QFETCH(QString, joined);
        QCOMPARE(TOcrEngine::JoinChineseText(recognised), joined);
    }

    // Radical code points that look like whole characters are replaced by those characters; the
    // Kangxi row, for example, becomes 工. Ordinary characters and Latin text pass through
    // unchanged.
    void unifiesRadicals_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("unified");
        QTest::newRow("kangxi") << u"\u2F2F作"_s << u"工作"_s;
        QTest::newRow("simplified supplement") << u"第二\u2EDA"_s << u"第二页"_s;
        QTest::newRow("characters stay") << u"页工 abc"_s << u"页工 abc"_s;
    }
    void unifiesRadicals() {
        QFETCH(QString, written);
        QFETCH(QString, unified);
        QCOMPARE(TOcrEngine::UnifyRadicals(written), unified);
    }

    // Page one has 3 characters and fits in one part. Page two has PartLength + 500 characters and
    // is cut into a full part plus a remainder that starts PartOverlap characters back, so the
    // third part is 500 + PartOverlap long. No part spans two pages, which is why the first part
    // is exactly page one.
    void cutsTextIntoOverlappingParts() {
        TExtractedText text;
        text.readable = true;
        // Two pages; the second longer than a part.
        const QString first = u"第一页"_s;
        QString second;
        for (int i = 0; i < TFileTextStore::PartLength + 500; ++i) {
            // Cycles through 2000 consecutive code points from 0x4E00, so neighbouring characters
            // differ and the comparisons below cannot match at a wrong offset.
            second += QChar(0x4E00 + i % 2000);
        }
        text.text = first + second;
        // Each entry is the offset at which a page starts in text: page one at 0, page two at 3.
        text.pageStarts = {0, static_cast<int>(first.size())};
        const QList<TFileTextStore::TPart> parts = TFileTextStore::Parts(text);
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].page, 1);
        QCOMPARE(parts[0].text, first);
        QCOMPARE(parts[1].page, 2);
        QCOMPARE(parts[2].page, 2);
        QCOMPARE(parts[1].text.size(), TFileTextStore::PartLength);
        // Every term up to the overlap lies whole in some part.
        QVERIFY(parts[1].text.endsWith(parts[2].text.left(TFileTextStore::PartOverlap)));
        // Taking the overlap off the front of the third part and joining it to the second part
        // rebuilds page two exactly, so no character is lost or doubled.
        QCOMPARE(parts[1].text + parts[2].text.mid(TFileTextStore::PartOverlap), second);
        // PageAt maps an offset to a 1-based page: offset 0 gives page 1, and offset 3, the first
        // character of the second page, gives page 2.
        QCOMPARE(text.PageAt(0), 1);
        QCOMPARE(text.PageAt(static_cast<int>(first.size())), 2);
    }

    // Each row gives the name the user sees, how to build the content, the expected text, and the
    // expected reason. An empty reason means the file is readable. The upper-case .TXT row checks
    // that the extension is matched without regard to case, and the gbk row checks that GBK bytes
    // decode to the same text.
    void extractsFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("reason");
        QTest::newRow("utf-8 text") << u"说明.txt"_s << u"utf8"_s << u"会议纪要第二号"_s << QString();
        QTest::newRow("gbk text") << u"说明.TXT"_s << u"gbk"_s << u"会议纪要第二号"_s << QString();
        QTest::newRow("docx") << u"报告.docx"_s << u"docx"_s << u"购销合同\t第一条"_s << QString();
        QTest::newRow("xlsx") << u"清单.xlsx"_s << u"xlsx"_s << u"借阅登记"_s << QString();
        QTest::newRow("pdf with text") << u"文件.pdf"_s << u"pdf"_s << u"年度工作总结"_s << QString();
        QTest::newRow("damaged pdf") << u"坏.pdf"_s << u"damaged"_s << QString()
                                     << u"PDF 文件已损坏，不能读取"_s;
        QTest::newRow("damaged docx")
            << u"坏.docx"_s << u"damaged zip"_s << QString() << u"文件已损坏，不能读取其中的文字"_s;
        QTest::newRow("other kind")
            << u"程序.exe"_s << u"binary"_s << QString()
            << u"这种文件的文字不能读取(只能读取 PDF、图片、文本文件和 .docx、.xlsx 文件)"_s;
        QTest::newRow("missing") << u"没有.txt"_s << u"missing"_s << QString() << u"附件的文件不存在"_s;
    }
    void extractsFiles() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QFETCH(QString, reason);
        // Stored copies have no name of their own.
        const QString path = m_program->filePath(u"A0001"_s);
        // The missing row matches no branch, so nothing is written and the path does not exist.
        if (kind == u"utf8"_s) {
            QVERIFY(WriteFile(path, u"会议纪要第二号"_s.toUtf8()));
        } else if (kind == u"gbk"_s) {
            QVERIFY(WriteFile(path, QStringEncoder("GBK").encode(u"会议纪要第二号"_s)));
        } else if (kind == u"docx"_s) {
            // The docx is built from just two entries. The runs are joined, so 购销 and 合同 meet
            // without a gap, and w:tab becomes a tab character.
            QVERIFY(WriteZip(
                path,
                {{"[Content_Types].xml", "<Types/>"},
                 {"word/document.xml",
                  u"<w:document xmlns:w=\"x\"><w:body><w:p><w:r><w:t>购销</w:t></w:r><w:r><w:t>"
                  "合同</w:t><w:tab/><w:t>第一条</w:t></w:r></w:p></w:body></w:document>"_s.toUtf8()}}));
        } else if (kind == u"xlsx"_s) {
            // Only shared string 0 is used by a cell, yet both shared strings come out, one per
            // line, followed by the number cell. expected is overwritten here for that reason.
            QVERIFY(WriteZip(
                path,
                {{"xl/workbook.xml", "<workbook/>"},
                 {"xl/sharedStrings.xml", u"<sst><si><t>借阅</t></si><si><t>登记</t></si></sst>"_s.toUtf8()},
                 {"xl/worksheets/sheet1.xml",
                  "<worksheet><sheetData><row><c t=\"s\"><v>0</v></c><c><v>2024</v></c></row>"
                  "</sheetData></worksheet>"}}));
            expected = u"借阅\n登记\n2024"_s;
        } else if (kind == u"pdf"_s) {
            QVERIFY(WritePdf(path, {u"年度工作总结"_s}));
        } else if (kind == u"damaged"_s) {
            // Has a PDF header and a catalog that points to an object that is never defined, so it
            // gets the damaged-PDF reason instead of the unsupported-kind one.
            QVERIFY(
                WriteFile(path, "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n%%EOF garbage"));
        } else if (kind == u"damaged zip"_s) {
            // Starts like a zip entry and continues with filler, so a .docx name gets the
            // damaged-file reason.
            QVERIFY(WriteFile(path, QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x')));
        } else if (kind == u"binary"_s) {
            // An executable header padded with zeros; together with the .exe name it gets the
            // unsupported-kind reason that lists the kinds that can be read.
            QVERIFY(WriteFile(path, QByteArray("\x7F"
                                               "ELF\x02\x01",
                                               6) +
                                        QByteArray(100, '\0')));
        }
        TFileTextExtractor extractor(*m_ocr);
        const TExtractedText text = extractor.Extract(path, name);
        QCOMPARE(text.reason, reason);
        QCOMPARE(text.readable, reason.isEmpty());
        // The text is trimmed before comparing, so line breaks the extractor adds at the edges do
        // not matter.
        QCOMPARE(text.text.trimmed(), expected);
    }

    void scannedPageIsFoundByTwoCharacters() {
        QString why;
        // Fails with the engine's own explanation when the recogniser cannot run.
        QVERIFY2(m_ocr->IsReady(&why), qPrintable(why));
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"第一卷"_s));
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                    "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) VALUES ('I1', 'V1', '1-1', '扫描件')"_s));
        // D1 is stored as a PNG of kScannedLines and then added as the only picture of item I1
        // under volume V1.
        QVERIFY(Keep(*m_program, u"D1"_s,
                     [&](const QString& path) { return ScannedPage(kScannedLines).save(path, "PNG"); }));
        QVERIFY(AddItemPicture(u"D1"_s, u"I1"_s, u"扫描.png"_s));
        QCOMPARE(IndexAll(), 1);

        const QString read =
            ValueText(u"SELECT PART_TEXT FROM QD_ATTACHMENT_TEXT_TABLE WHERE FILE_RECORD_ID = 'D1'"_s);
        // The lines are joined with no separator, since Accuracy drops white space on both sides.
        const double accuracy = Accuracy(kScannedLines.join(QString()), read);
        qInfo("OCR accuracy on the generated page: %.1f %% of characters", accuracy * 100);
        // Requires at least 95 % of the characters to be right; on failure the recognised text is
        // printed.
        QVERIFY2(accuracy >= 0.95, qPrintable(read));

        // Two-character terms from different lines both find I1, and a term that is not on the
        // page finds nothing.
        QCOMPARE(Owners(TFileTextSearch::TOwner::Item, u"附件"_s), QStringList{u"I1"_s});
        QCOMPARE(Owners(TFileTextSearch::TOwner::Item, u"汉字"_s), QStringList{u"I1"_s});
        QCOMPARE(Owners(TFileTextSearch::TOwner::Item, u"合同"_s), QStringList());
        // An item's picture is no volume's.
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"附件"_s), QStringList());

        QSqlDatabase db = MainDatabase();
        QString error;
        // Asks for at most 10 hits. On failure, error is filled and the result tests false. A hit
        // shows the item's number and name rather than its key, and markStart and markLength
        // locate the term inside snippet.
        const auto hits =
            TFileTextSearch::Hits(db, MainEdition(), TFileTextSearch::TOwner::Item, u"附件"_s, 10, &error);
        QVERIFY2(hits, qPrintable(error));
        QCOMPARE(hits->size(), 1);
        const TFileTextSearch::THit& hit = hits->first();
        QCOMPARE(hit.ownerId, u"1-1"_s);
        QCOMPARE(hit.ownerName, u"扫描件"_s);
        QCOMPARE(hit.title, u"扫描.png"_s);
        QCOMPARE(hit.snippet.mid(hit.markStart, hit.markLength), u"附件"_s);
    }

    // A page with no text layer, only its scanned picture, is read by OCR;
    // the page with text keeps its own.
    void scannedPdfPageIsRead() {
        // The PDF is written here rather than with WritePdf because its second page carries only
        // an image and no text.
        const QString path = m_program->filePath(u"A0001"_s);
        {
            QPdfWriter writer(path);
            // 300 dots an inch, the same resolution stored in ScannedPage's image.
            writer.setResolution(300);
            QPainter painter(&writer);
            QFont font(u"Noto Sans CJK SC"_s);
            font.setPointSize(14);
            painter.setFont(font);
            painter.drawText(100, 200, u"第一页是文字"_s);
            writer.newPage();
            painter.drawImage(QPoint(0, 0), ScannedPage(kScannedLines));
            // Ending the painter inside the block completes the file before the extractor opens
            // it.
            QVERIFY(painter.end());
        }
        TFileTextExtractor extractor(*m_ocr);
        const TExtractedText text = extractor.Extract(path, u"扫描.pdf"_s);
        QVERIFY2(text.readable, qPrintable(text.reason));
        QCOMPARE(text.pageStarts.size(), 2);
        // Page one's text layer comes first: left(6) is exactly the six characters drawn on that
        // page.
        QCOMPARE(text.text.left(6), u"第一页是文字"_s);
        const int at = static_cast<int>(text.text.indexOf(u"附件"_s));
        QVERIFY2(at > 0, qPrintable(text.text));
        // A term that only the OCR of the image can yield is placed on page 2 by PageAt.
        QCOMPARE(text.PageAt(at), 2);
    }

    // V1 holds a two-page PDF whose term appears only on page two, and V2 holds a plain text file;
    // the searches must tell the two volumes apart.
    void pdfTextLayerIsFoundAtItsPage() {
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"合同卷"_s));
        QVERIFY(AddVolume(u"V2"_s, u"2"_s, u"其他卷"_s));
        QVERIFY(Keep(*m_program, u"A1"_s, [&](const QString& path) {
            return WritePdf(path, {u"第一页没有要找的字"_s, u"第二页写着购销合同的条款"_s});
        }));
        QVERIFY(AddVolumeFile(u"A1"_s, u"V1"_s, u"合同.pdf"_s));
        QVERIFY(Keep(*m_program, u"A2"_s, [&](const QString& path) {
            return WriteFile(path, u"没有关系的文字第1号"_s.toUtf8());
        }));
        QVERIFY(AddVolumeFile(u"A2"_s, u"V2"_s, u"说明.txt"_s));
        QCOMPARE(IndexAll(), 2);
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"合同"_s), QStringList{u"V1"_s});
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"文字"_s), QStringList{u"V2"_s});
        // 页 is on both PDF pages and never in the text file, so only V1 matches.
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"页"_s), QStringList{u"V1"_s});
        QSqlDatabase db = MainDatabase();
        QString error;
        const auto hits =
            TFileTextSearch::Hits(db, MainEdition(), TFileTextSearch::TOwner::Volume, u"合同"_s, 10, &error);
        QVERIFY2(hits, qPrintable(error));
        QCOMPARE(hits->size(), 1);
        // The hit carries the page of the part where the term was found. A text file has no pages,
        // so its hit gives 0, as the 1号 search below shows.
        QCOMPARE(hits->first().page, 2);
        QCOMPARE(hits->first().title, u"合同.pdf"_s);
        // A term that reads like a place in the statement text is only a term.
        const auto numbered =
            TFileTextSearch::Hits(db, MainEdition(), TFileTextSearch::TOwner::Volume, u"1号"_s, 10, &error);
        QVERIFY2(numbered, qPrintable(error));
        QCOMPARE(numbered->size(), 1);
        QCOMPARE(numbered->first().title, u"说明.txt"_s);
        QCOMPARE(numbered->first().page, 0);
    }

    // A damaged PDF is queued before a good text file. IndexAll returns 2, so the bad file is
    // recorded and counted, and the queue moves on instead of stopping with Failed.
    void damagedPdfIsRecordedAndTheQueueGoesOn() {
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"卷"_s));
        QVERIFY(Keep(*m_program, u"A1"_s, [&](const QString& path) {
            return WriteFile(path, "%PDF-1.7\nnot really a document");
        }));
        QVERIFY(AddVolumeFile(u"A1"_s, u"V1"_s, u"坏.pdf"_s));
        QVERIFY(Keep(*m_program, u"A2"_s,
                     [&](const QString& path) { return WriteFile(path, u"好的文件"_s.toUtf8()); }));
        QVERIFY(AddVolumeFile(u"A2"_s, u"V1"_s, u"好.txt"_s));
        QCOMPARE(IndexAll(), 2);
        // The state row stores the unreadable state and the same reason the extractor gives for a
        // damaged PDF.
        QCOMPARE(
            ValueText(u"SELECT TEXT_STATE FROM QD_ATTACHMENT_TEXT_STATE_TABLE WHERE FILE_RECORD_ID = 'A1'"_s),
            TFileTextStore::UnreadableState());
        QCOMPARE(
            ValueText(u"SELECT TEXT_NOTE FROM QD_ATTACHMENT_TEXT_STATE_TABLE WHERE FILE_RECORD_ID = 'A1'"_s),
            u"PDF 文件已损坏，不能读取"_s);
        QCOMPARE(
            ValueText(u"SELECT TEXT_STATE FROM QD_ATTACHMENT_TEXT_STATE_TABLE WHERE FILE_RECORD_ID = 'A2'"_s),
            TFileTextStore::IndexedState());
        QSqlDatabase db = MainDatabase();
        // Counts tallies the states over all files: one indexed, one unreadable and none waiting.
        const auto counts = TFileTextStore::Counts(db);
        QVERIFY(counts);
        QCOMPARE(counts->indexed, 1);
        QCOMPARE(counts->unreadable, 1);
        QCOMPARE(counts->waiting, 0);
        // Lists at most 10 unreadable files as pairs whose first member is the file key.
        const auto unreadable = TFileTextStore::UnreadableFiles(db, 10);
        QVERIFY(unreadable);
        QCOMPARE(unreadable->size(), 1);
        QCOMPARE(unreadable->first().first, u"A1"_s);
    }

    // Covers the two ways a removed attachment's text is cleared. Either its key is queued again
    // and indexed, or the row went away without being queued and RemoveOrphans clears it.
    void removedAttachmentLosesItsText_data() {
        QTest::addColumn<bool>("queued");
        QTest::newRow("removed on its own, queued") << true;
        QTest::newRow("removed with its volume, not queued") << false;
    }
    void removedAttachmentLosesItsText() {
        QFETCH(bool, queued);
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"卷"_s));
        QVERIFY(Keep(*m_program, u"A1"_s,
                     [&](const QString& path) { return WriteFile(path, u"会议纪要"_s.toUtf8()); }));
        QVERIFY(AddVolumeFile(u"A1"_s, u"V1"_s, u"纪要.txt"_s));
        QCOMPARE(IndexAll(), 1);
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"纪要"_s), QStringList{u"V1"_s});

        // Deletes the attachment row directly, so nothing is queued by this step.
        QVERIFY(Execute(u"DELETE FROM QD_MARCHIVE_MASTER_FILE_TABLE WHERE FILE_RECORD_ID = 'A1'"_s));
        // Found no more at once, before its text is gone.
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"纪要"_s), QStringList());
        if (queued) {
            QVERIFY(TFileTextStore::Enqueue(u"A1"_s, u"纪要.txt"_s));
            // Indexing a key whose attachment row is gone still counts as one step, and it clears
            // that key's text and state.
            QCOMPARE(IndexAll(), 1);
        } else {
            QSqlDatabase db = MainDatabase();
            QString error;
            QVERIFY2(TFileTextStore::RemoveOrphans(db, &error), qPrintable(error));
        }
        // All three text tables end up empty: parts, state and queue.
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ATTACHMENT_TEXT_TABLE"_s), 0.0);
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ATTACHMENT_TEXT_STATE_TABLE"_s), 0.0);
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE"_s), 0.0);
    }

    // A new copy is stored under the same key and queued again with a new title. The old parts are
    // replaced, not added to: 旧 finds nothing and 新的 finds V1.
    void replacedCopyReplacesItsText() {
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"卷"_s));
        QVERIFY(Keep(*m_program, u"A1"_s,
                     [&](const QString& path) { return WriteFile(path, u"旧的内容"_s.toUtf8()); }));
        QVERIFY(AddVolumeFile(u"A1"_s, u"V1"_s, u"一.txt"_s));
        QCOMPARE(IndexAll(), 1);
        QVERIFY(Keep(*m_program, u"A1"_s,
                     [&](const QString& path) { return WriteFile(path, u"新的内容"_s.toUtf8()); }));
        QVERIFY(TFileTextStore::Enqueue(u"A1"_s, u"二.txt"_s));
        QCOMPARE(IndexAll(), 1);
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"旧"_s), QStringList());
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"新的"_s), QStringList{u"V1"_s});
    }

    void queueResumesAfterRestart() {
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"卷"_s));
        for (int i = 1; i <= 3; ++i) {
            const QString id = u"A%1"_s.arg(i);
            QVERIFY(Keep(*m_program, id, [&](const QString& path) {
                return WriteFile(path, u"第%1份文件"_s.arg(i).toUtf8());
            }));
            QVERIFY(AddVolumeFile(id, u"V1"_s, id + u".txt"_s));
        }
        // The indexer works while the test continues, so the checks below poll with a 60000 ms
        // timeout instead of checking once.
        const TReadSource source = TReadSource::OfMainConnection();
        {
            // Stopped while paused: nothing was read, the queue is kept.
            TFileTextIndexer indexer;
            indexer.SetPaused(true);
            indexer.Start(source, m_program->path(), 2);
            indexer.Stop();
        }
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE"_s), 3.0);
        TFileTextIndexer indexer;
        QList<std::pair<qint64, qint64>> progress;
        // Every Progress signal is kept in order as a pair of done and total.
        connect(&indexer, &TFileTextIndexer::Progress, this, [&progress](qint64 done, qint64 total) {
            progress.append({done, total});
        });
        indexer.Start(source, m_program->path(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(ValueNumber(u"SELECT COUNT(*) FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE"_s), 0.0,
                                  60000);
        // The last report is 0 of 0. Waiting for it, and not only for an empty queue, makes sure
        // the run has finished reporting before Stop.
        QTRY_VERIFY_WITH_TIMEOUT(
            !progress.isEmpty() && progress.last() == std::make_pair(qint64(0), qint64(0)), 60000);
        indexer.Stop();
        // Shown from the first file on, to the last.
        QCOMPARE(progress.first(), std::make_pair(qint64(0), qint64(3)));
        // Only the full count of 3 of 3 is required to appear; the steps in between are not
        // checked.
        QVERIFY(progress.contains(std::make_pair(qint64(3), qint64(3))));
        QCOMPARE(Owners(TFileTextSearch::TOwner::Volume, u"第2份"_s), QStringList{u"V1"_s});
    }

    // Puts the schema back to version 5 by dropping the text tables and setting the stored
    // version, then upgrades. The queue ends up with A1 and the picture B1 under its title. A2,
    // whose title is empty, is not queued, so the count is 2.
    void upgradeQueuesEveryAttachment() {
        QVERIFY(AddVolume(u"V1"_s, u"1"_s, u"卷"_s));
        QVERIFY(
            Execute(u"INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                    "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', '一.txt', 1), ('A2', 'V1', '', 2)"_s));
        QVERIFY(
            Execute(u"INSERT INTO QD_MARCHIVE_MASTER_PICTURE_TABLE (PICTURE_RECORD_ID, ARCHIVE_RECORD_ID, "
                    "PICTURE_TITLE_NAME, PICTURE_ORDER) VALUES ('B1', 'V1', '图.jpg', 1)"_s));
        // The database as the version before had it: no text tables.
        // (On the file, the full-text tables too; on the server the index
        // goes with its table.)
        QStringList tables{u"QD_ATTACHMENT_TEXT_TABLE"_s, u"QD_ATTACHMENT_TEXT_STATE_TABLE"_s,
                           u"QD_ATTACHMENT_TEXT_QUEUE_TABLE"_s};
        if (!TTestDatabase::OnServer()) {
            tables << u"QD_ATTACHMENT_TEXT_TABLE_TEXT"_s << u"QD_ATTACHMENT_TEXT_TABLE_TEXT_NEW"_s
                   << u"QD_ATTACHMENT_TEXT_TABLE_TEXT_OLD"_s;
        }
        for (const QString& table : tables) {
            // IF EXISTS lets the list name tables that one of the two backends never had.
            QVERIFY2(Execute(u"DROP TABLE IF EXISTS "_s + table), qPrintable(LastStatementError().text()));
        }
        // The server keeps the schema version in a table, and the file database keeps it in
        // user_version.
        QVERIFY(TTestDatabase::OnServer() ? Execute(u"UPDATE %1 SET SCHEMA_VERSION = 5"_s.arg(
                                                QLatin1String(TDatabaseInstaller::ServerVersionTable)))
                                          : Execute(u"PRAGMA user_version = 5"_s));
        QSqlDatabase db = MainDatabase();
        QString error;
        QVERIFY2(TDatabaseInstaller::Upgrade(db, &error), qPrintable(error));
        // A single Upgrade call brings version 5 all the way to CurrentVersion.
        QCOMPARE(TDatabaseInstaller::Version(db), TDatabaseInstaller::CurrentVersion);
        QCOMPARE(
            ValueText(u"SELECT FILE_RECORD_ID FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE ORDER BY FILE_RECORD_ID"_s),
            u"A1"_s);
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE"_s), 2.0);
        QCOMPARE(
            ValueText(u"SELECT FILE_TITLE_NAME FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE WHERE FILE_RECORD_ID = "
                      "'B1'"_s),
            u"图.jpg"_s);
    }
};

// Uses QTEST_MAIN rather than the guiless form, because the tests paint text and images and write
// PDFs.
QTEST_MAIN(TestFileText)
#include "tst_filetext.moc"
