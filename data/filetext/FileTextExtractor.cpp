/*
 * Tells a file's kind from its first kilobyte and hands the file to one reader for that kind. Each
 * reader returns either the text or a reason, in the program's words, for the administrator. Byte
 * signatures are checked before the name, so a renamed PDF, ZIP package or picture is still
 * recognised; the attached name only decides plain text and, when no signature matches, PDF. PDF
 * pages are read from their text layer, falling back to OCR when a page's layer is blank, and
 * pictures go wholly to OCR. A .docx or .xlsx is unpacked one part at a time under a size cap, and
 * its XML is walked as a stream.
 */
#include "data/filetext/FileTextExtractor.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <poppler-qt6.h>

#include "data/filetext/OcrEngine.h"
#include "data/formats/ZipEntryReader.h"

namespace {

// Only Other ends without a reader; Office stands for any ZIP package, and ReadOffice later tells
// .docx from .xlsx and rejects the rest.
enum class TKind { Pdf, Office, Picture, PlainText, Other };

// An unpacked part of an Office file larger than this is not read: no
// document's text comes near it, a packed bomb would.
constexpr qint64 MaxOfficePartBytes = 256LL * 1024 * 1024;

// Case-insensitive suffix test against each ending in turn; an empty list matches nothing.
bool NameEndsWith(const QString& name, std::initializer_list<const char*> endings) {
    for (const char* ending : endings) {
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// Signatures win over the name, so a file attached as .txt that is really a PNG goes to OCR. head
// holds at most the 1024 bytes Extract read.
TKind KindOf(const QByteArray& head, const QString& name) {
    // A PDF may carry a few bytes of something else before its header.
    if (head.left(1024).contains("%PDF-")) {
        return TKind::Pdf;
    }
    if (head.startsWith("PK\x03\x04")) {
        return TKind::Office;
    }
    // JPEG, PNG, BMP and both byte orders of TIFF; the TIFF signatures are built with an explicit
    // length of 4 because they contain a zero byte, where a C string would end.
    if (head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG\r\n\x1A\n") || head.startsWith("BM") ||
        head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
        return TKind::Picture;
    }
    if (NameEndsWith(name, {".txt", ".text", ".csv", ".log", ".md"})) {
        return TKind::PlainText;
    }
    // A .pdf name without %PDF- in the first kilobyte still goes to ReadPdf, which reports the
    // file damaged if it does not load.
    if (NameEndsWith(name, {".pdf"})) {
        return TKind::Pdf;
    }
    return TKind::Other;
}

// readable stays false and text empty; callers go by readable, since Readable may also carry empty
// text.
TExtractedText Unreadable(const QString& reason) {
    TExtractedText result;
    result.reason = reason;
    return result;
}

TExtractedText Readable(const QString& text) {
    TExtractedText result;
    result.readable = true;
    result.text = text;
    return result;
}

// The whole of one part of the package; false when it is damaged.
bool ReadEntry(TZipEntryReader& zip, const QByteArray& name, QByteArray* content, QString* reason) {
    // An entry that cannot be opened gets the same damaged-file reason as a failed read.
    if (!zip.OpenEntry(name)) {
        *reason = QStringLiteral("文件已损坏，不能读取其中的文字");
        return false;
    }
    if (zip.EntryEncrypted()) {
        *reason = QStringLiteral("文件有密码保护，不能读取其中的文字");
        return false;
    }
    content->clear();
    char buffer[1 << 16];
    for (int got = zip.Read(buffer, sizeof buffer); got != 0; got = zip.Read(buffer, sizeof buffer)) {
        // Checked before appending, so content never grows past MaxOfficePartBytes: with 256 MiB
        // already held, any further chunk fails the part.
        if (got < 0 || content->size() + got > MaxOfficePartBytes) {
            *reason = QStringLiteral("文件已损坏，不能读取其中的文字");
            return false;
        }
        content->append(buffer, got);
    }
    return true;
}

// The text of the elements named `texts` (a word processor's runs, a
// workbook's strings), a line for each element named `lines`.
bool XmlText(const QByteArray& xml, const QStringList& texts, const QStringList& lines, QString* text) {
    QXmlStreamReader reader(xml);
    bool inText = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                // Only the element just opened decides, so an element nested inside a text element
                // turns inText off, and characters after it are dropped until the next text
                // element opens.
                inText = texts.contains(reader.qualifiedName().toString());
                // w:tab becomes a tab whether or not it is listed in texts.
                if (reader.qualifiedName() == QLatin1String("w:tab")) {
                    text->append(QLatin1Char('\t'));
                }
                break;
            case QXmlStreamReader::EndElement:
                inText = false;
                // The check collapses runs of empty line elements into a single line break.
                if (lines.contains(reader.qualifiedName().toString()) && !text->endsWith(QLatin1Char('\n'))) {
                    text->append(QLatin1Char('\n'));
                }
                break;
            case QXmlStreamReader::Characters:
                if (inText) {
                    text->append(reader.text());
                }
                break;
            default:
                break;
        }
    }
    // A parse error anywhere rejects the whole part, although text before the error has already
    // been appended.
    return !reader.hasError();
}

}  // namespace

// The file is opened only to take its first 1024 bytes and is closed again; each reader reopens
// the path itself.
TExtractedText TFileTextExtractor::Extract(const QString& path, const QString& attachedName) {
    QFile file(path);
    // A missing file and one that cannot be opened get different reasons, the second carrying the
    // system's error text.
    if (!file.exists()) {
        return Unreadable(QStringLiteral("附件的文件不存在"));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Unreadable(QStringLiteral("附件的文件不能打开：") + file.errorString());
    }
    const QByteArray head = file.read(1024);
    file.close();
    switch (KindOf(head, attachedName)) {
        case TKind::Pdf:
            return ReadPdf(path);
        case TKind::Office:
            return ReadOffice(path);
        case TKind::Picture:
            return ReadPicture(path);
        case TKind::PlainText:
            return ReadPlainText(path);
        case TKind::Other:
            break;
    }
    return Unreadable(
        QStringLiteral("这种文件的文字不能读取(只能读取 PDF、图片、文本文件和 .docx、.xlsx 文件)"));
}

TExtractedText TFileTextExtractor::ReadPdf(const QString& path) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document) {
        return Unreadable(QStringLiteral("PDF 文件已损坏，不能读取"));
    }
    if (document->isLocked()) {
        return Unreadable(QStringLiteral("PDF 文件有密码保护，不能读取"));
    }
    // A document with no pages is reported exactly like one that does not load.
    const int pages = document->numPages();
    if (pages <= 0) {
        return Unreadable(QStringLiteral("PDF 文件已损坏，不能读取"));
    }
    TExtractedText result;
    result.readable = true;
    int unread = 0;
    for (int i = 0; i < pages; ++i) {
        // The start is recorded before the page is loaded, so there is one entry per page even for
        // pages that fail or give no text; such a page's start equals the next page's.
        result.pageStarts.append(static_cast<int>(result.text.size()));
        const std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) {
            ++unread;
            continue;
        }
        QString text = TOcrEngine::JoinChineseText(TOcrEngine::UnifyRadicals(page->text(QRectF())));
        // A page without a text layer is a scanned one: its picture is read.
        if (text.trimmed().isEmpty() && m_ocr.IsReady()) {
            // Rendered at OcrDotsPerInch in both directions; when OCR is not ready, a blank page
            // adds only its start.
            text = m_ocr.Read(page->renderToImage(OcrDotsPerInch, OcrDotsPerInch));
        }
        result.text += text;
        // Each page ends on a line break so the next page starts on a fresh line; leading blank
        // pages add nothing because the text is still empty.
        if (!result.text.isEmpty() && !result.text.endsWith(QLatin1Char('\n'))) {
            result.text += QLatin1Char('\n');
        }
    }
    // Only a PDF none of whose pages loaded counts as damaged; otherwise the pages that loaded are
    // returned.
    if (unread == pages) {
        return Unreadable(QStringLiteral("PDF 文件已损坏，不能读取"));
    }
    return result;
}

TExtractedText TFileTextExtractor::ReadPicture(const QString& path) {
    QString reason;
    // OCR readiness is checked before the image is decoded, and its reason is passed on unchanged.
    if (!m_ocr.IsReady(&reason)) {
        return Unreadable(reason);
    }
    QImageReader reader(path);
    // The content, not a file suffix, picks the decoder, since the path given may have no suffix.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return Unreadable(QStringLiteral("图片已损坏，不能读取：") + reader.errorString());
    }
    return Readable(m_ocr.Read(image));
}

TExtractedText TFileTextExtractor::ReadOffice(const QString& path) {
    TZipEntryReader zip;
    if (!zip.Open(path)) {
        return Unreadable(QStringLiteral("文件已损坏，不能读取其中的文字"));
    }
    QString reason;
    QByteArray xml;
    QString text;
    // A package holding word/document.xml is read only as a word-processing document: w:t runs
    // give the text, and each w:p ends a line.
    if (zip.HasEntry("word/document.xml")) {
        if (!ReadEntry(zip, "word/document.xml", &xml, &reason)) {
            return Unreadable(reason);
        }
        if (!XmlText(xml, {QStringLiteral("w:t")}, {QStringLiteral("w:p")}, &text)) {
            return Unreadable(QStringLiteral("文件已损坏，不能读取其中的文字"));
        }
        return Readable(text);
    }
    // A ZIP with neither part is some other kind of package and gets the unsupported-kind reason.
    if (!zip.HasEntry("xl/workbook.xml")) {
        return Unreadable(
            QStringLiteral("这种文件的文字不能读取(只能读取 PDF、图片、文本文件和 .docx、.xlsx 文件)"));
    }
    // Shared strings come first, one line per si entry; a workbook without that part still has its
    // sheets read.
    if (zip.HasEntry("xl/sharedStrings.xml")) {
        if (!ReadEntry(zip, "xl/sharedStrings.xml", &xml, &reason)) {
            return Unreadable(reason);
        }
        if (!XmlText(xml, {QStringLiteral("t")}, {QStringLiteral("si")}, &text)) {
            return Unreadable(QStringLiteral("文件已损坏，不能读取其中的文字"));
        }
    }
    // Cells may hold their text themselves, and numbers are searched too.
    for (int sheet = 1; zip.HasEntry("xl/worksheets/sheet" + QByteArray::number(sheet) + ".xml"); ++sheet) {
        // Sheets are taken as sheet1.xml, sheet2.xml and so on, and the walk stops at the first
        // number with no part.
        if (!ReadEntry(zip, "xl/worksheets/sheet" + QByteArray::number(sheet) + ".xml", &xml, &reason)) {
            return Unreadable(reason);
        }
        QXmlStreamReader reader(xml);
        QString cellType;
        bool inValue = false;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
                case QXmlStreamReader::StartElement:
                    if (reader.name() == QLatin1String("c")) {
                        // The cell's type stays in force for its v and t children; a missing
                        // attribute gives an empty type, so plain numbers are read.
                        cellType = reader.attributes().value(QLatin1String("t")).toString();
                    }
                    // Shared strings were read above; their cells hold only a number.
                    inValue = (reader.name() == QLatin1String("v") && cellType != QLatin1String("s")) ||
                              (reader.name() == QLatin1String("t") && cellType == QLatin1String("inlineStr"));
                    break;
                case QXmlStreamReader::EndElement:
                    // Each value read or inline string taken ends with a line break, so cells
                    // appear one per line after the shared strings.
                    if (inValue) {
                        text.append(QLatin1Char('\n'));
                    }
                    inValue = false;
                    break;
                case QXmlStreamReader::Characters:
                    if (inValue) {
                        text.append(reader.text());
                    }
                    break;
                default:
                    break;
            }
        }
        if (reader.hasError()) {
            return Unreadable(QStringLiteral("文件已损坏，不能读取其中的文字"));
        }
    }
    return Readable(text);
}

TExtractedText TFileTextExtractor::ReadPlainText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Unreadable(QStringLiteral("附件的文件不能打开：") + file.errorString());
    }
    // At most MaxPlainTextBytes are read; the rest of a larger file is never looked at.
    const QByteArray bytes = file.read(MaxPlainTextBytes);
    // A byte order mark names the encoding; without one, UTF-8 when the bytes
    // are UTF-8, else the Chinese code page Windows programs write.
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return Readable(decoder.decode(bytes));
    }
    // Tested only after the byte order mark, so UTF-16 text, full of zero bytes, is still read;
    // without a mark, a zero byte means the file is not text.
    if (bytes.contains('\0')) {
        return Unreadable(QStringLiteral("文件不是文本文件，不能读取其中的文字"));
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(bytes);
    // Pure ASCII passes here, since it is valid UTF-8.
    if (!utf8.hasError()) {
        return Readable(text);
    }
    // A decoder named this way can be invalid, so validity is tested before decoding; a single
    // undecodable sequence rejects the file.
    QStringDecoder gbk("GB18030");
    const QString chinese = gbk.isValid() ? gbk.decode(bytes) : QString();
    if (!gbk.isValid() || gbk.hasError()) {
        return Unreadable(QStringLiteral("文本文件的编码不能识别"));
    }
    return Readable(chinese);
}
