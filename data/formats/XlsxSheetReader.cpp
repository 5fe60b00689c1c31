/*
 * Reads the first worksheet of an xlsx or xlsm package, a zip archive of XML entries. Start
 * follows the package and workbook relationships to the sheet, reads which cell styles show dates
 * and loads the shared strings, by a fast plain scan or else the expat parser. It then parses the
 * sheet only as far as the first row with text, which gives the column names; each NextRow resumes
 * that parser, which the end of every row element suspends, so one row is held at a time. Shared
 * strings are stored front-coded in blocks of sixteen in one byte string, with a cursor that makes
 * repeated or following look-ups cheap.
 */
#include "data/formats/XlsxSheetReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <expat.h>

#include <QFile>

#include "data/formats/SheetCellText.h"

namespace {

// Big enough that the parser's per-call cost vanishes, small enough to stay
// in the cache.
constexpr int ChunkSize = 64 * 1024;
// The widest sheet spreadsheets allow.
constexpr qsizetype MaxColumns = 16384;
// The tallest.
constexpr qint64 MaxRows = 1048576;
// Shared strings per block: a look-up decodes at most this many.
constexpr size_t StringsPerBlock = 16;

// Element and attribute names without the namespace prefix some writers add
// ("x:row").
const char* LocalName(const char* name) {
    // E.g. "x:row" gives "row"; a name without a colon comes back as it is.
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool Is(const char* localName, const char* wanted) {
    return std::strcmp(localName, wanted) == 0;
}

// expat passes attributes as name/value pairs in one array ended by a null name; prefixes are
// ignored, so "r:id" matches "id".
const char* Attribute(const char** attributes, const char* wanted) {
    for (int i = 0; attributes[i]; i += 2) {
        if (Is(LocalName(attributes[i]), wanted)) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    // Only a text that is a number from end to end counts: "12a", " 12" and "+12" all fail, as
    // from_chars takes no blank or plus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool EndsWith(const char* text, const char* tail) {
    const size_t length = std::strlen(text);
    const size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(text + length - tailLength, tail) == 0;
}

// "C12" -> column 2 (from 0), row 12; either may be missing.
void ParseReference(const char* reference, qsizetype* column, qint64* row) {
    // Letters make a base-26 number without zero, A = 1 to Z = 26: "AB" = 1 × 26 + 2 = 28, column
    // 27. The cap at MaxColumns + 1 stops a long run from overflowing and gives a column no width
    // reaches; no letters give -1.
    qsizetype letters = 0;
    const char* p = reference;
    for (; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p) {
        letters = std::min<qsizetype>(letters * 26 + ((*p & ~0x20) - 'A' + 1), MaxColumns + 1);
    }
    if (column) {
        *column = letters - 1;
    }
    if (row) {
        qint64 number = 0;
        *row = ParseNumber(std::string_view(p), number) ? number : 0;
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Clearing bit 0x20 turns a lowercase letter into its capital, e.g. 'b' into 'B', 11.
    c = static_cast<char>(c & ~0x20);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Encodes one code point as one to four UTF-8 bytes; both callers keep out surrogate halves and
// values past 0x10FFFF.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Spreadsheets write characters XML cannot carry, such as the carriage
// return of a line break typed on Windows, as _xHHHH_.
void DecodeEscapes(std::string& text, size_t from) {
    // The usual text holds no "_x" at all and is left untouched.
    size_t escape = text.find("_x", from);
    if (escape == std::string::npos) {
        return;
    }
    // Only the string at hand is rewritten: the strings before it are many.
    std::string decoded;
    size_t i = escape;
    while (i < text.size()) {
        // An escape is exactly _x, four hex digits and _: "a_x000D_b" becomes a, a carriage return
        // and b; anything else is copied a byte at a time.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            int code = 0;
            bool hex = true;
            for (size_t k = i + 2; k < i + 6 && hex; ++k) {
                const int digit = HexValue(text[k]);
                hex = digit >= 0;
                code = code * 16 + digit;
            }
            // Lone surrogate halves would make invalid UTF-8; they stay as written.
            if (hex && (code < 0xD800 || code > 0xDFFF)) {
                AppendUtf8(decoded, static_cast<char32_t>(code));
                i += 7;
                continue;
            }
        }
        decoded += text[i++];
    }
    text.resize(escape);
    text += decoded;
}

// Counts in the shared strings: seven bits a byte, the low ones first, the
// top bit set on every byte but the last.
void AppendCount(std::string& out, size_t count) {
    // E.g. 300: the low seven bits, 44, go out with the top bit set (0xAC), then the rest, 2.
    while (count >= 0x80) {
        out += static_cast<char>(0x80 | (count & 0x7F));
        count >>= 7;
    }
    out += static_cast<char>(count);
}

// Reads back what AppendCount wrote and moves at past it; the bytes it reads only ever come from
// AppendCount.
size_t ReadCount(const std::string& in, size_t& at) {
    size_t count = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[at++]);
        count |= static_cast<size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return count;
        }
    }
}

// "AB" for the column 27 (from 0), as spreadsheets name it.
QString ColumnLetters(qsizetype column) {
    QString letters;
    // E.g. column 27: n = 28 gives 'B', since (28 - 1) % 26 = 1, then n = 1 puts 'A' in front.
    for (qsizetype n = column + 1; n > 0; n = (n - 1) / 26) {
        letters.prepend(QChar(static_cast<char16_t>(u'A' + (n - 1) % 26)));
    }
    return letters;
}

// A relationship's target relative to the folder of the entry that names it, or
// absolute from the package root.
QByteArray ResolveTarget(const QByteArray& folder, const QByteArray& target) {
    // E.g. folder "xl/" and target "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml";
    // "/xl/styles.xml" gives "xl/styles.xml"; a ".." at the root is dropped, so no path climbs out
    // of the package.
    const QByteArray path = target.startsWith('/') ? target.mid(1) : folder + target;
    QList<QByteArray> segments;
    for (const QByteArray& segment : path.split('/')) {
        if (segment == "..") {
            if (!segments.isEmpty()) {
                segments.removeLast();
            }
        } else if (!segment.isEmpty() && segment != ".") {
            segments.append(segment);
        }
    }
    return segments.join('/');
}

QByteArray FolderOf(const QByteArray& entry) {
    const qsizetype slash = entry.lastIndexOf('/');
    // Keeps the slash: "xl/workbook.xml" gives "xl/", an entry in the root an empty folder.
    return slash < 0 ? QByteArray() : entry.left(slash + 1);
}

bool IsCompoundFile(const QString& path) {
    QFile file(path);
    static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Compares the first eight bytes with the compound file signature; a file that cannot be
    // opened or is shorter is not one.
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray(signature, 8);
}

}  // namespace

std::unique_ptr<TSheetReader> TXlsxSheetReader::Open(const QString& path, QString* error) {
    std::unique_ptr<TXlsxSheetReader> reader(new TXlsxSheetReader());
    if (!reader->Start(path, error)) {
        return nullptr;
    }
    return reader;
}

TXlsxSheetReader::~TXlsxSheetReader() {
    // Only the sheet's parser lives on in m_parser; ParseEntry frees the ones it makes.
    if (m_parser) {
        XML_ParserFree(m_parser);
    }
}

bool TXlsxSheetReader::Start(const QString& path, QString* error) {
    if (!m_zip.Open(path)) {
        // A workbook saved with a password is a compound file holding the
        // encrypted package, not a zip archive.
        *error = IsCompoundFile(path) ? QStringLiteral("文件设有密码（已加密），无法读取")
                                      : QStringLiteral("文件已损坏，或不是 Excel 工作簿");
        return false;
    }
    // A package without its relationships still keeps the workbook at the
    // usual place.
    m_workbookEntry = "xl/workbook.xml";
    // Its result is not checked: a missing or damaged package relations entry leaves the default
    // above, and whatever message it leaves in *error is cleared once the rest has worked.
    ParseEntry("_rels/.rels", TXmlFile::PackageRelations, error);
    if (!ParseEntry(m_workbookEntry, TXmlFile::Workbook, error)) {
        // When the zip marks the workbook entry as encrypted, the password is named as the reason
        // instead of damage.
        if (m_zip.EntryEncrypted()) {
            *error = QStringLiteral("文件设有密码（已加密），无法读取");
        }
        return false;
    }
    if (!m_sheetListed) {
        *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    m_workbookFolder = FolderOf(m_workbookEntry);
    // E.g. "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    const QByteArray relations =
        m_workbookFolder + "_rels/" + m_workbookEntry.mid(m_workbookFolder.size()) + ".rels";
    if (!ParseEntry(relations, TXmlFile::WorkbookRelations, error)) {
        return false;
    }
    // The first sheet's id maps to its entry through the workbook relationships; an unknown id, or
    // a sheet listed without one, ends here.
    m_sheetEntry = m_relations.value(m_firstSheetId);
    if (m_sheetEntry.isEmpty()) {
        *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    // Without styles every number reads as a number; without shared
    // strings the sheet can only hold inline text. Both may be left out.
    const QByteArray styles = m_stylesEntry.isEmpty() ? m_workbookFolder + "styles.xml" : m_stylesEntry;
    if (m_zip.HasEntry(styles) && !ParseEntry(styles, TXmlFile::Styles, error)) {
        return false;
    }
    const QByteArray strings =
        m_sharedStringsEntry.isEmpty() ? m_workbookFolder + "sharedStrings.xml" : m_sharedStringsEntry;
    if (m_zip.HasEntry(strings) && !ScanSharedStrings(strings)) {
        // Anything the plain scan is not sure of goes through the parser,
        // which also tells a damaged entry.
        ClearSharedStrings();
        if (!ParseEntry(strings, TXmlFile::SharedStrings, error)) {
            return false;
        }
    }
    if (m_stringsTooLarge) {
        *error = QStringLiteral("工作簿的文字超过 4 GB，无法读取");
        return false;
    }
    // Drops a message the unchecked package relations parse may have left.
    error->clear();

    if (!m_zip.OpenEntry(m_sheetEntry)) {
        *error = QStringLiteral("工作表缺失，文件可能已损坏");
        return false;
    }
    // Unlike ParseEntry's parsers this one is kept: ReadRow suspends and resumes it row by row.
    m_parsing = TXmlFile::Sheet;
    m_parser = XML_ParserCreate(nullptr);
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(m_parser, Text);
    // While the header is sought every column is taken; afterwards only those under a column name.
    m_width = MaxColumns;
    // Blank rows above the column names do not belong to the table.
    for (;;) {
        const TReadResult result = ReadRow();
        if (result == TReadResult::Failed) {
            *error = Error();
            return false;
        }
        if (result == TReadResult::End) {
            break;
        }
        // Marks the row as taken, so the next ReadRow parses on instead of returning it again.
        m_rowReady = false;
        if (m_rowHasText) {
            m_headerRow = m_parsedRow;
            // The header keeps the spreadsheet's own row number, counted from 1.
            SetColumnNames(std::move(m_row));
            SetHeaderRow(m_headerRow);
            break;
        }
    }
    // A sheet without text leaves no names and a width of 0, which makes NextRow return false at
    // once.
    m_width = ColumnNames().size();
    m_nextRow = m_headerRow + 1;
    return true;
}

// Parses one entry whole with a fresh parser; the handlers pick by m_parsing which part of the
// reader's state the entry fills.
bool TXlsxSheetReader::ParseEntry(const QByteArray& name, TXmlFile file, QString* error) {
    if (!m_zip.OpenEntry(name)) {
        *error = QStringLiteral("文件中缺少 %1，可能已损坏").arg(QString::fromUtf8(name));
        return false;
    }
    m_parsing = file;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, Text);
    bool ok = true;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, ChunkSize);
        // A null buffer or a read error counts as damage; a read of 0 bytes tells the parser the
        // input is complete, so a truncated document is reported.
        const int got = buffer ? m_zip.Read(static_cast<char*>(buffer), ChunkSize) : -1;
        if (got < 0 || XML_ParseBuffer(parser, got, got == 0) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        if (got == 0) {
            break;
        }
    }
    XML_ParserFree(parser);
    // m_capture may still point at a member when the entry ended inside a text element; clearing
    // it keeps the next entry's text from landing there.
    m_capture = nullptr;
    if (!ok) {
        *error = DamagedEntry(name);
    }
    return ok;
}

namespace {

// Appends text with XML's character references decoded; false for anything
// else after an ampersand, or a carriage return (which XML would turn into a
// line feed).
bool AppendXmlText(std::string& out, std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t special = text.find_first_of("&\r", at);
        if (special == std::string_view::npos) {
            out.append(text.substr(at));
            return true;
        }
        out.append(text.substr(at, special - at));
        if (text[special] == '\r') {
            // A raw carriage return would need XML's line-end handling, which is left to the
            // parser.
            return false;
        }
        // The scan passes a reference cut off by a chunk's end on to the next call, so a missing
        // ';' here means text the scan leaves to the parser.
        const size_t end = text.find(';', special);
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view name = text.substr(special + 1, end - special - 1);
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // E.g. "#x4E2D" gives 0x4E2D, three UTF-8 bytes, and "#65" gives 'A'. Checking the
            // size before each digit keeps a long run of digits from overflowing.
            const bool hex = name[1] == 'x';
            char32_t code = 0;
            for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
                const int digit =
                    hex ? HexValue(name[k]) : (name[k] >= '0' && name[k] <= '9' ? name[k] - '0' : -1);
                if (digit < 0 || code > 0x10FFFF) {
                    return false;
                }
                code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
            // Zero (also "#x" without digits), values past Unicode and surrogate halves are no
            // characters, so the scan gives up.
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                return false;
            }
            AppendUtf8(out, code);
        } else {
            return false;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace

// Spreadsheet programs write the shared strings in one plain shape: <si>
// items of <t> text, or of rich-text runs, perhaps with phonetic readings.
// That shape is read here without the XML parser, several times faster; a
// comment, a processing instruction inside, a stray quote or an unknown
// reference makes the scan give up, and the parser reads the entry instead.
bool TXlsxSheetReader::ScanSharedStrings(const QByteArray& name) {
    if (!m_zip.OpenEntry(name)) {
        return false;
    }
    // An entry under 4 GB reserves its size at once, as the strings can only be shorter than their
    // markup.
    if (m_zip.ReservableSize() < (qint64(1) << 32)) {
        m_stringBytes.reserve(static_cast<size_t>(m_zip.ReservableSize()));
    }
    std::string buffer;
    size_t at = 0;
    bool atEnd = false;
    // More bytes behind what is left; false at the end or when damaged.
    const auto more = [&]() {
        if (atEnd) {
            return false;
        }
        buffer.erase(0, at);
        at = 0;
        const size_t had = buffer.size();
        buffer.resize(had + ChunkSize);
        const int got = m_zip.Read(buffer.data() + had, ChunkSize);
        buffer.resize(had + static_cast<size_t>(std::max(got, 0)));
        atEnd = got <= 0;
        return got > 0;
    };
    // inItem: inside <si>; inText: inside a <t> whose text is collected unless inPhonetic (inside
    // <rPh>); ended: </sst> seen, after which any tag fails; declared: the XML declaration seen.
    bool inItem = false, inText = false, inPhonetic = false, ended = false, declared = false;
    for (;;) {
        size_t open = buffer.find('<', at);
        if (open == std::string::npos) {
            if (inText && !inPhonetic) {
                // The text may end in a split reference: keep the bytes from it.
                const size_t amp = buffer.rfind('&');
                // E.g. a chunk ending in "AT&am" keeps "&am" for the next round; an '&' with a ';'
                // after it in the buffer is complete and goes in now.
                const size_t keep =
                    amp != std::string::npos && amp >= at && buffer.find(';', amp) == std::string::npos
                        ? amp
                        : buffer.size();
                if (!AppendXmlText(m_item, std::string_view(buffer).substr(at, keep - at))) {
                    return false;
                }
                at = keep;
            } else {
                at = buffer.size();
            }
            if (!more()) {
                break;
            }
            continue;
        }
        // Text before a tag belongs to the string only inside <t> and outside a phonetic reading.
        if (inText && !inPhonetic && !AppendXmlText(m_item, std::string_view(buffer).substr(at, open - at))) {
            return false;
        }
        size_t close = buffer.find('>', open);
        // A tag cut by the chunk's end: the bytes from its '<' are kept, more are read, and the
        // search starts again at the front, where that '<' now lies.
        while (close == std::string::npos) {
            at = open;
            if (!more()) {
                return false;
            }
            close = buffer.find('>', 0);
            open = 0;
        }
        const std::string_view tag = std::string_view(buffer).substr(open + 1, close - open - 1);
        at = close + 1;
        // Comments, CDATA and doctypes start with '!'; an odd count of quotes means the tag may
        // have been cut at a '>' inside a quoted value.
        if (tag.empty() || tag[0] == '!' || std::count(tag.begin(), tag.end(), '"') % 2 != 0 ||
            std::count(tag.begin(), tag.end(), '\'') % 2 != 0) {
            return false;
        }
        if (tag[0] == '?') {
            // Only the declaration, first, and in UTF-8.
            if (declared || ended || inItem || m_stringCount > 0 || tag.back() != '?' ||
                (tag.find("encoding") != std::string_view::npos &&
                 tag.find("UTF-8") == std::string_view::npos &&
                 tag.find("utf-8") == std::string_view::npos)) {
                return false;
            }
            declared = true;
            continue;
        }
        const bool closing = tag[0] == '/';
        const bool empty = !closing && tag.back() == '/';
        std::string_view element = tag.substr(closing ? 1 : 0);
        // The name ends at the first blank or slash, and a prefix such as "x:" is dropped.
        element = element.substr(0, element.find_first_of(" \t\r\n/"));
        if (const size_t colon = element.find(':'); colon != std::string_view::npos) {
            element = element.substr(colon + 1);
        }
        if (ended) {
            return false;
        }
        // <si/> adds an empty string so the indexes still count it; an <si> inside another fails.
        if (element == "si") {
            if (closing) {
                if (!inItem) {
                    return false;
                }
                inItem = false;
                AddSharedString();
            } else if (!empty) {
                if (inItem) {
                    return false;
                }
                inItem = true;
            } else {
                AddSharedString();
            }
        } else if (element == "t") {
            if (closing) {
                inText = false;
            } else if (!empty) {
                if (!inItem || inText) {
                    return false;
                }
                inText = true;
            }
        } else if (element == "rPh") {
            inPhonetic = !closing && !empty;
        } else if (element == "sst" && closing) {
            ended = true;
        } else if (inText) {
            // Any other element inside text is not the plain shape; outside text (runs, their
            // properties, the opening sst) it is passed over.
            return false;
        }
    }
    // A scan that ran out without </sst>, or inside an item or a text, read a truncated entry.
    return ended && !inItem && !inText;
}

QString TXlsxSheetReader::DamagedEntry(const QByteArray& name) const {
    return QStringLiteral("文件已损坏，%1 无法读取").arg(QString::fromUtf8(name));
}

// Feeds the sheet parser a chunk at a time until the end of a row element suspends it, setting
// m_rowReady, or the sheet ends.
TXlsxSheetReader::TReadResult TXlsxSheetReader::ReadRow() {
    while (!m_rowReady) {
        if (m_sheetDone) {
            return TReadResult::End;
        }
        XML_ParsingStatus state;
        XML_GetParsingStatus(m_parser, &state);
        XML_Status status;
        // Resuming goes on in the chunk already given, where the last row ended.
        if (state.parsing == XML_SUSPENDED) {
            status = XML_ResumeParser(m_parser);
        } else if (state.parsing == XML_FINISHED) {
            return TReadResult::End;
        } else {
            void* buffer = XML_GetBuffer(m_parser, ChunkSize);
            const int got = buffer ? m_zip.Read(static_cast<char*>(buffer), ChunkSize) : -1;
            if (got < 0) {
                SetError(DamagedEntry(m_sheetEntry));
                return TReadResult::Failed;
            }
            // A suspended parse returns XML_STATUS_SUSPENDED, which is no error; a chunk used up
            // without a row's end leaves the state parsing, so the loop reads on.
            status = XML_ParseBuffer(m_parser, got, got == 0);
        }
        // FinishCell stops the parser on a missing shared string; its own message is given rather
        // than the parser's.
        if (!m_cellFault.isEmpty()) {
            SetError(m_cellFault);
            return TReadResult::Failed;
        }
        // The end of sheetData stops the parser for good, which it reports as an error;
        // m_sheetDone tells that apart from damage.
        if (status == XML_STATUS_ERROR && !m_sheetDone) {
            SetError(QStringLiteral("文件已损坏，%1 第 %2 行无法读取")
                         .arg(QString::fromUtf8(m_sheetEntry))
                         .arg(XML_GetCurrentLineNumber(m_parser)));
            return TReadResult::Failed;
        }
    }
    return TReadResult::Row;
}

bool TXlsxSheetReader::NextRow(QStringList& cells) {
    // After a failure every later call returns false as well.
    if (!Error().isEmpty() || m_width == 0) {
        return false;
    }
    if (!m_rowReady && ReadRow() != TReadResult::Row) {
        return false;
    }
    // Rows left out of the file are blank rows, handed out one at a time
    // however far the next written row lies.
    if (m_parsedRow > m_nextRow) {
        ++m_nextRow;
        cells.clear();
        FitRow(cells);
        return true;
    }
    cells = std::move(m_row);
    // Resets the moved-from list so the next row starts empty.
    m_row = QStringList();
    FitRow(cells);
    m_rowReady = false;
    // m_parsedRow only ever rises, so each row number is handed out once.
    m_nextRow = m_parsedRow + 1;
    return true;
}

qint64 TXlsxSheetReader::RowCountHint() const {
    if (m_dimensionLastRow < 0 || m_headerRow == 0) {
        return -1;
    }
    // E.g. dimension "A1:F120" with the header in row 1 gives 119; a dimension ending above the
    // header gives 0.
    return std::max<qint64>(0, m_dimensionLastRow - m_headerRow);
}

double TXlsxSheetReader::Progress() const {
    if (m_sheetDone) {
        return 1.0;
    }
    const qint64 size = m_zip.EntrySize();
    // Measured on the sheet entry's bytes as the zip reports them, capped at 1; 0 when it gives no
    // size.
    return size > 0 ? std::min(1.0, static_cast<double>(m_zip.EntryConsumed()) / size) : 0.0;
}

// expat calls these static handlers with the reader as user data; they strip the prefix and pass
// the element on.
void TXlsxSheetReader::StartElement(void* reader, const char* name, const char** attributes) {
    static_cast<TXlsxSheetReader*>(reader)->OnStart(LocalName(name), attributes);
}

void TXlsxSheetReader::EndElement(void* reader, const char* name) {
    static_cast<TXlsxSheetReader*>(reader)->OnEnd(LocalName(name));
}

// Character data arrives in pieces of any length; it is kept only while m_capture points at a
// buffer, that is inside an element whose text is wanted.
void TXlsxSheetReader::Text(void* reader, const char* text, int length) {
    auto* self = static_cast<TXlsxSheetReader*>(reader);
    if (self->m_capture) {
        self->m_capture->append(text, static_cast<size_t>(length));
    }
}

// Each element is handled by the kind of entry being parsed, set in m_parsing before the parse
// begins.
void TXlsxSheetReader::OnStart(const char* name, const char** attributes) {
    switch (m_parsing) {
        case TXmlFile::Sheet:
            OnSheetStart(name, attributes);
            break;
        case TXmlFile::SharedStrings:
            if (Is(name, "si")) {
                m_inStringItem = true;
            } else if (Is(name, "rPh")) {
                m_inPhonetic = true;
            } else if (Is(name, "t") && m_inStringItem && !m_inPhonetic) {
                m_capture = &m_item;
            } else if (Is(name, "sst")) {
                // The announced count only sizes the offsets; a false one
                // must not reserve gigabytes.
                // An item takes five bytes of markup at least ("<si/>").
                quint32 count = 0;
                const char* unique = Attribute(attributes, "uniqueCount");
                if (unique && ParseNumber(std::string_view(unique), count)) {
                    // E.g. uniqueCount 1000 reserves 1000 / 16 + 1 = 63 block starts; the caps of
                    // 2^22 strings and one per five bytes of entry keep a false count cheap.
                    m_blockStarts.reserve(static_cast<size_t>(std::min<qint64>({count, qint64(1) << 22,
                                                                                m_zip.ReservableSize() / 5}) /
                                                              static_cast<qint64>(StringsPerBlock)) +
                                          1);
                }
                // Strings are never longer than their markup; the untouched
                // rest of the reservation costs no memory.
                if (m_zip.ReservableSize() < (qint64(1) << 32)) {
                    m_stringBytes.reserve(static_cast<size_t>(m_zip.ReservableSize()));
                }
            }
            break;
        case TXmlFile::Styles:
            if (Is(name, "numFmts")) {
                m_inNumberFormats = true;
            } else if (Is(name, "cellXfs")) {
                m_inCellFormats = true;
            } else if (Is(name, "numFmt") && m_inNumberFormats) {
                const char* id = Attribute(attributes, "numFmtId");
                const char* code = Attribute(attributes, "formatCode");
                int number = 0;
                if (id && code && ParseNumber(std::string_view(id), number)) {
                    // A cell format is resolved against the custom formats seen so far, which the
                    // numFmts element holds before cellXfs.
                    m_customFormats.insert(number, TSheetCellText::IsDateFormatCode(QString::fromUtf8(code)));
                }
            } else if (Is(name, "xf") && m_inCellFormats) {
                // Only xf elements inside cellXfs count: their order is the style index a cell's s
                // attribute gives. A missing or unreadable numFmtId counts as 0, which is no date
                // format.
                const char* id = Attribute(attributes, "numFmtId");
                int number = 0;
                if (!id || !ParseNumber(std::string_view(id), number)) {
                    number = 0;
                }
                const auto custom = m_customFormats.constFind(number);
                m_dateStyles.push_back(custom != m_customFormats.cend()
                                           ? custom.value()
                                           : TSheetCellText::IsDateFormatId(number));
            }
            break;
        case TXmlFile::Workbook:
            if (Is(name, "workbookPr")) {
                const char* date1904 = Attribute(attributes, "date1904");
                // The attribute is a boolean, written as 1 or true.
                m_date1904 = date1904 && (Is(date1904, "1") || Is(date1904, "true"));
            } else if (Is(name, "sheet") && !m_sheetListed) {
                m_sheetListed = true;
                const char* id = Attribute(attributes, "id");
                m_firstSheetId = id ? QByteArray(id) : QByteArray();
            }
            break;
        case TXmlFile::PackageRelations:
        case TXmlFile::WorkbookRelations:
            if (Is(name, "Relationship")) {
                OnRelationship(attributes);
            }
            break;
    }
}

void TXlsxSheetReader::OnEnd(const char* name) {
    switch (m_parsing) {
        case TXmlFile::Sheet:
            OnSheetEnd(name);
            break;
        case TXmlFile::SharedStrings:
            if (Is(name, "t")) {
                m_capture = nullptr;
            } else if (Is(name, "rPh")) {
                m_inPhonetic = false;
            } else if (Is(name, "si")) {
                m_inStringItem = false;
                AddSharedString();
            }
            break;
        case TXmlFile::Styles:
            if (Is(name, "numFmts")) {
                m_inNumberFormats = false;
            } else if (Is(name, "cellXfs")) {
                m_inCellFormats = false;
            }
            break;
        case TXmlFile::Workbook:
        case TXmlFile::PackageRelations:
        case TXmlFile::WorkbookRelations:
            break;
    }
}

void TXlsxSheetReader::OnRelationship(const char** attributes) {
    const char* type = Attribute(attributes, "Type");
    const char* target = Attribute(attributes, "Target");
    const char* mode = Attribute(attributes, "TargetMode");
    // External targets point outside the package and are no entry.
    if (!type || !target || (mode && Is(mode, "External"))) {
        return;
    }
    if (m_parsing == TXmlFile::PackageRelations) {
        // The package relations only locate the workbook, resolved from the package root.
        if (EndsWith(type, "/officeDocument")) {
            m_workbookEntry = ResolveTarget(QByteArray(), target);
        }
        return;
    }
    const QByteArray entry = ResolveTarget(m_workbookFolder, target);
    if (const char* id = Attribute(attributes, "Id")) {
        m_relations.insert(QByteArray(id), entry);
    }
    // Types are matched by their last segment, whatever namespace comes before it.
    if (EndsWith(type, "/sharedStrings")) {
        m_sharedStringsEntry = entry;
    } else if (EndsWith(type, "/styles")) {
        m_stylesEntry = entry;
    }
}

void TXlsxSheetReader::OnSheetStart(const char* name, const char** attributes) {
    // Inside a cell only its value, inline string and phonetic markers matter; every other element
    // is passed over.
    if (m_inCell) {
        if (Is(name, "v")) {
            // The text of a cell past the table's width is not collected, so wide rows cost no
            // memory.
            m_capture = m_cellColumn < m_width ? &m_text : nullptr;
        } else if (Is(name, "is")) {
            m_inInline = true;
            m_cellType = TCellType::InlineString;
        } else if (Is(name, "rPh")) {
            m_inPhonetic = true;
        } else if (Is(name, "t") && m_inInline && !m_inPhonetic) {
            m_capture = m_cellColumn < m_width ? &m_text : nullptr;
        }
    } else if (Is(name, "c") && m_inRow) {
        m_inCell = true;
        m_text.clear();
        const char* reference = Attribute(attributes, "r");
        // A cell without a usable r follows the one before in the row, e.g. after B3 it is column
        // C.
        m_cellColumn = m_nextColumn;
        if (reference) {
            qsizetype column = -1;
            ParseReference(reference, &column, nullptr);
            if (column >= 0) {
                m_cellColumn = column;
            }
        }
        // A cell without t is a number; an unknown type reads as a number too.
        m_cellType = TCellType::Number;
        if (const char* type = Attribute(attributes, "t")) {
            if (Is(type, "s")) {
                m_cellType = TCellType::SharedString;
            } else if (Is(type, "inlineStr")) {
                m_cellType = TCellType::InlineString;
            } else if (Is(type, "str")) {
                m_cellType = TCellType::String;
            } else if (Is(type, "b")) {
                m_cellType = TCellType::Boolean;
            } else if (Is(type, "e")) {
                m_cellType = TCellType::Error;
            } else if (Is(type, "d")) {
                m_cellType = TCellType::Date;
            }
        }
        m_cellStyle = 0;
        if (const char* style = Attribute(attributes, "s")) {
            if (!ParseNumber(std::string_view(style), m_cellStyle)) {
                m_cellStyle = 0;
            }
        }
    } else if (Is(name, "row") && m_inSheetData) {
        m_inRow = true;
        m_rowHasText = false;
        // Cells without a reference start again at column A.
        m_nextColumn = 0;
        m_row.clear();
        qint64 number = 0;
        if (const char* reference = Attribute(attributes, "r")) {
            // A missing or unreadable r leaves 0, so the row follows the one before.
            ParseNumber(std::string_view(reference), number);
        }
        // No sheet has rows past the last one spreadsheets allow; a number
        // beyond it is damage and must not carry the counting past the
        // integer limit.
        number = std::min(number, MaxRows);
        // Rows out of order or unnumbered follow the one before.
        m_parsedRow = number > m_parsedRow ? number : m_parsedRow + 1;
    } else if (Is(name, "sheetData")) {
        m_inSheetData = true;
    } else if (Is(name, "dimension")) {
        if (const char* reference = Attribute(attributes, "ref")) {
            const char* last = std::strchr(reference, ':');
            // The last row of the used range: "A1:F120" gives 120, a single cell "B7" gives 7.
            ParseReference(last ? last + 1 : reference, nullptr, &m_dimensionLastRow);
            m_dimensionLastRow = std::min(m_dimensionLastRow, MaxRows);
        }
    }
}

void TXlsxSheetReader::OnSheetEnd(const char* name) {
    if (m_inCell) {
        if (Is(name, "v") || Is(name, "t")) {
            m_capture = nullptr;
        } else if (Is(name, "rPh")) {
            m_inPhonetic = false;
        } else if (Is(name, "is")) {
            m_inInline = false;
        } else if (Is(name, "c")) {
            FinishCell();
            m_inCell = false;
            m_capture = nullptr;
            // The next cell without a reference goes one column right of this one.
            m_nextColumn = m_cellColumn + 1;
        }
    } else if (Is(name, "row")) {
        m_inRow = false;
        m_rowReady = true;
        // Suspends the parse resumably after each row, so ReadRow hands that row out before the
        // next is parsed.
        XML_StopParser(m_parser, XML_TRUE);
    } else if (Is(name, "sheetData")) {
        // Whatever follows the cells (merged ranges, print settings) is of
        // no use here.
        m_sheetDone = true;
        m_inSheetData = false;
        // Stopped for good: the rest of the entry is never read.
        XML_StopParser(m_parser, XML_FALSE);
    }
}

void TXlsxSheetReader::FinishCell() {
    // Cells past the width are skipped before their text is looked at, so a bad string index there
    // does not fail the sheet.
    if (m_cellColumn >= m_width) {
        return;
    }
    QString text = CellText();
    if (!m_cellFault.isEmpty()) {
        // Nothing of the sheet is read past a cell whose text is missing.
        XML_StopParser(m_parser, XML_FALSE);
        return;
    }
    // An empty cell leaves its place empty and does not count as text in the row.
    if (text.isEmpty()) {
        return;
    }
    if (m_row.size() <= m_cellColumn) {
        // The row grows only as far as the last cell with text; FitRow pads it to the width later.
        m_row.resize(m_cellColumn + 1);
    }
    m_row[m_cellColumn] = std::move(text);
    m_rowHasText = true;
}

QString TXlsxSheetReader::CellText() {
    switch (m_cellType) {
        case TCellType::SharedString:
            // A cell with a format and no value names no string.
            if (m_text.find_first_not_of(" \t\r\n") == std::string::npos) {
                return {};
            }
            if (!FindSharedString(m_text)) {
                // At most 20 bytes of the index text go into the message, so a damaged value
                // cannot make it long.
                m_cellFault =
                    QStringLiteral("文件已损坏，工作表第 %1 行 %2 列的文字缺失（共享文字中没有第 %3 项）")
                        .arg(m_parsedRow)
                        .arg(ColumnLetters(m_cellColumn),
                             QString::fromUtf8(m_text.data(),
                                               static_cast<qsizetype>(std::min<size_t>(m_text.size(), 20))));
                return {};
            }
            // m_cursor views the string found; it is copied out here, as the next look-up may
            // change what it views.
            return QString::fromUtf8(m_cursor.data(), static_cast<qsizetype>(m_cursor.size()));
        case TCellType::InlineString:
        case TCellType::String:
            // Inline and formula strings may carry escapes too; shared strings had theirs decoded
            // once, when stored.
            DecodeEscapes(m_text, 0);
            return QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()));
        case TCellType::Error:
            return QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()));
        case TCellType::Boolean:
            if (m_text.empty()) {
                return {};
            }
            // Anything but 1 or true reads as FALSE.
            return m_text == "1" || m_text == "true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case TCellType::Date:
            // Written as an ISO 8601 date and time; the time is dropped.
            return QString::fromUtf8(m_text.data(),
                                     static_cast<qsizetype>(std::min<size_t>(m_text.size(), 10)));
        case TCellType::Number:
            break;
    }
    double value = 0;
    // A value that is no number is shown as written.
    if (m_text.empty() || !ParseNumber(std::string_view(m_text), value)) {
        return QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()));
    }
    // A style index past the styles read, or a serial DateFromSerial refuses, falls through to the
    // plain number.
    if (m_cellStyle >= 0 && static_cast<size_t>(m_cellStyle) < m_dateStyles.size() &&
        m_dateStyles[m_cellStyle]) {
        const QString date = TSheetCellText::DateFromSerial(value, m_date1904);
        if (!date.isEmpty()) {
            return date;
        }
    }
    return TSheetCellText::Number(value);
}

void TXlsxSheetReader::AddSharedString() {
    DecodeEscapes(m_item, 0);
    size_t shared = 0;
    // The first string of each block of 16 is always kept whole, so FindSharedString can start
    // decoding at any block start.
    if (m_stringCount % StringsPerBlock == 0) {
        m_blockStarts.push_back(static_cast<quint32>(m_stringBytes.size()));
    } else {
        const size_t most = std::min(m_item.size(), m_lastItem.size());
        while (shared < most && m_item[shared] == m_lastItem[shared]) {
            ++shared;
        }
        // A string kept whole is read where it lies; one put together from
        // the string before is copied first, at every look-up. That is only
        // worth it for a good part of the string.
        if (shared < 4 || shared * 2 < m_item.size()) {
            shared = 0;
        }
    }
    AppendCount(m_stringBytes, shared);
    AppendCount(m_stringBytes, m_item.size() - shared);
    m_stringBytes.append(m_item, shared);
    ++m_stringCount;
    // Blocks are found by 32-bit positions.
    if (m_stringBytes.size() > 0xFFFFFFFFu) {
        // Past 4 GB the strings can no longer be found by 32-bit block starts; everything is
        // dropped and Start refuses the file.
        m_stringsTooLarge = true;
        m_stringBytes.clear();
        m_blockStarts.clear();
        m_stringCount = 0;
    }
    // The current string becomes the one the next is compared with; swapping reuses both buffers.
    m_lastItem.swap(m_item);
    m_item.clear();
}

// Empties the strings and the look-up cursor, which may point into them.
void TXlsxSheetReader::ClearSharedStrings() {
    m_stringBytes.clear();
    m_blockStarts.clear();
    m_stringCount = 0;
    m_item.clear();
    m_lastItem.clear();
    m_cursor = {};
    m_cursorValid = false;
}

// Each stored string is preceded by the counts of bytes shared with the string before and of the
// rest, so decoding runs forward from a block start or from the cursor, a string with a shared
// prefix being built in m_cursorText.
bool TXlsxSheetReader::FindSharedString(std::string_view index) {
    const size_t first = index.find_first_not_of(" \t\r\n");
    const size_t last = index.find_last_not_of(" \t\r\n");
    size_t wanted = 0;
    // Blanks around the index are allowed; a non-number or an index past the strings read fails.
    if (first == std::string_view::npos || !ParseNumber(index.substr(first, last - first + 1), wanted) ||
        wanted >= m_stringCount) {
        return false;
    }
    // A repeat of the last look-up costs nothing.
    if (m_cursorValid && m_cursorIndex == wanted) {
        return true;
    }
    const size_t block = wanted / StringsPerBlock;
    size_t next = block * StringsPerBlock;
    size_t at = m_blockStarts[block];
    // Going on from the cursor works only forwards within its block: cursor 35 and wanted 38
    // decode 36 to 38, while wanted 33 restarts at 32.
    if (m_cursorValid && m_cursorIndex < wanted && m_cursorIndex / StringsPerBlock == block) {
        next = m_cursorIndex + 1;
        at = m_cursorNextAt;
    }
    for (; next <= wanted; ++next) {
        const size_t shared = ReadCount(m_stringBytes, at);
        const size_t rest = ReadCount(m_stringBytes, at);
        if (shared == 0) {
            // Kept whole: read where it is.
            m_cursor = std::string_view(m_stringBytes).substr(at, rest);
        } else {
            // When the previous string already lies in m_cursorText its prefix stays in place by
            // truncating; otherwise the prefix is copied from where the previous string lies.
            if (m_cursor.data() == m_cursorText.data()) {
                m_cursorText.resize(shared);
            } else {
                m_cursorText.assign(m_cursor.data(), shared);
            }
            m_cursorText.append(m_stringBytes, at, rest);
            m_cursor = m_cursorText;
        }
        // Moves past the bytes just used, leaving at on the next string's counts.
        at += rest;
    }
    m_cursorIndex = wanted;
    // Kept so the next forward look-up in this block can go on from here.
    m_cursorNextAt = at;
    m_cursorValid = true;
    return true;
}
