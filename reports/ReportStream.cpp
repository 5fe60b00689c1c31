/*
 * Reads and writes the binary template stream of a report page: a little-endian header, every
 * line's cell count, then each line with its cells (texts, an optional bitmap, a font and merge
 * references), then the paper fields. Load reads into a fresh page and swaps it into the caller's
 * page only when the whole read succeeds, so a failed load leaves the target unchanged. Reading
 * checks each count against the bytes left before making anything, rejects merges that point
 * outside the page or the wrong way, clamps sizes and lays the page out. Writing stores texts as
 * GBK, and SaveFilled falls back to UTF-8 under the FilledUnicode marker when a text cannot be
 * stored that way.
 */
#include "reports/ReportStream.h"

#include <algorithm>

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include "reports/ReportModel.h"

namespace {

using TError = TReportStream::TError;

// Reads little-endian items; the first shortfall is remembered and every
// later read gives zeros.
class TReader {
public:
    explicit TReader(QIODevice& device) : m_device(device) {}
    // The first failure only; once set, every later read returns empty bytes, so Int, Byte and
    // Word yield zero and callers need to check this field only once after a run of reads.
    TError error = TError::None;

    // Whether the rest of the stream can hold this many bytes at all.
    bool CanHold(qint64 bytes) const { return m_device.isSequential() || m_device.bytesAvailable() >= bytes; }

    // A negative count is reported as Truncated, as is any read made after an earlier failure.
    QByteArray Bytes(qint64 count) {
        if (error != TError::None || count < 0) {
            Fail(TError::Truncated);
            return {};
        }
        QByteArray bytes = m_device.read(count);
        // A short read, such as 3 of 4 bytes, is dropped whole rather than returned in part.
        if (bytes.size() != count) {
            Fail(TError::Truncated);
            return {};
        }
        return bytes;
    }
    qint32 Int() {
        const QByteArray bytes = Bytes(4);
        return bytes.size() == 4 ? qFromLittleEndian<qint32>(bytes.constData()) : 0;
    }
    quint8 Byte() {
        const QByteArray bytes = Bytes(1);
        return bytes.size() == 1 ? static_cast<quint8>(bytes[0]) : 0;
    }
    quint16 Word() {
        const QByteArray bytes = Bytes(2);
        return bytes.size() == 2 ? qFromLittleEndian<quint16>(bytes.constData()) : 0;
    }
    // The order left, top, right, bottom must match TWriter::Rect.
    TReportRect Rect() {
        TReportRect rect;
        rect.left = Int();
        rect.top = Int();
        rect.right = Int();
        rect.bottom = Int();
        return rect;
    }
    // Texts in the code page, or in UTF-8 for a filled page that needs it.
    bool unicode = false;
    // A length prefix followed by that many bytes, checked before reading so a corrupt length
    // never allocates; on a sequential device CanHold always passes and the short read in Bytes
    // reports the shortfall instead.
    QString Text() {
        const qint32 length = Int();
        if (error != TError::None) {
            return {};
        }
        const int longest = unicode ? TReportStream::MaxFilledTextBytes : TReportStream::MaxTextBytes;
        if (length < 0 || length > longest || !CanHold(length)) {
            // A negative length, or one above the limit for the mode, is TooLong; a length within
            // the limit that the stream cannot hold is Truncated.
            Fail(length > longest || length < 0 ? TError::TooLong : TError::Truncated);
            return {};
        }
        if (unicode) {
            return QString::fromUtf8(Bytes(length));
        }
        // A stateless decoder per text, so a broken sequence at the end of one text does not
        // affect the next.
        QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
        return decoder.decode(Bytes(length));
    }
    // A whole bitmap file: its length is in its own header.
    QByteArray Bitmap() {
        // The 14-byte bitmap file header carries the whole file size as a little-endian 32-bit
        // value at offset 2.
        const QByteArray header = Bytes(14);
        if (error != TError::None) {
            return {};
        }
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 2);
        constexpr quint32 largest = 256u * 1024 * 1024;
        // Sizes under 26 bytes or above 256 MiB are rejected as BadPicture before anything further
        // is read.
        if (!header.startsWith("BM") || size < 14 + 12 || size > largest) {
            Fail(TError::BadPicture);
            return {};
        }
        // If the rest is short, Bytes records Truncated and only the header comes back; Read then
        // stops on that error.
        return header + Bytes(size - 14);
    }
    void Fail(TError reason) {
        if (error == TError::None) {
            error = reason;
        }
    }

private:
    QIODevice& m_device;
};

// Appends little-endian items to bytes, keeping the first error and the text that caused it;
// writing goes on after a failure, but Write then returns no bytes.
class TWriter {
public:
    QByteArray bytes;
    TError error = TError::None;
    QString problem;

    void Int(qint32 value) {
        char buffer[4];
        qToLittleEndian(value, buffer);
        bytes.append(buffer, 4);
    }
    void Byte(quint8 value) { bytes.append(static_cast<char>(value)); }
    void Word(quint16 value) {
        char buffer[2];
        qToLittleEndian(value, buffer);
        bytes.append(buffer, 2);
    }
    void Rect(const TReportRect& rect) {
        Int(rect.left);
        Int(rect.top);
        Int(rect.right);
        Int(rect.bottom);
    }
    bool unicode = false;
    // The length is written even when the text fails its check; the error alone decides whether
    // Write's output is kept.
    void Text(const QString& text) {
        if (unicode) {
            const QByteArray encoded = text.toUtf8();
            if (encoded.size() > TReportStream::MaxFilledTextBytes) {
                Fail(TError::TooLong, text);
            }
            Int(static_cast<qint32>(encoded.size()));
            bytes.append(encoded);
            return;
        }
        QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
        const QByteArray encoded = encoder.encode(text);
        // A character with no GBK form gives Unstorable, the case SaveFilled answers by writing
        // the page again in UTF-8.
        if (encoder.hasError()) {
            Fail(TError::Unstorable, text);
        } else if (encoded.size() > TReportStream::MaxTextBytes) {
            Fail(TError::TooLong, text);
        }
        Int(static_cast<qint32>(encoded.size()));
        bytes.append(encoded);
    }
    void Fail(TError reason, const QString& text) {
        if (error == TError::None) {
            error = reason;
            problem = text;
        }
    }
};

// Field order must match WriteFont; the face is a fixed 32-byte block cut at its first NUL, so
// "Arial" followed by NULs reads as "Arial", and a block with no NUL keeps only its first 31
// bytes.
void ReadFont(TReader& in, TReportFont& font) {
    font.height = in.Int();
    font.width = in.Int();
    font.escapement = in.Int();
    font.orientation = in.Int();
    font.weight = in.Int();
    font.italic = in.Byte();
    font.underline = in.Byte();
    font.strikeOut = in.Byte();
    font.charSet = in.Byte();
    font.outPrecision = in.Byte();
    font.clipPrecision = in.Byte();
    font.quality = in.Byte();
    font.pitchAndFamily = in.Byte();
    QByteArray face = in.Bytes(32);
    const qsizetype end = face.indexOf('\0');
    font.faceName = end >= 0 ? face.left(end) : face.left(31);
}

// The face is cut to 31 bytes and padded with NULs to 32, which always leaves a terminating NUL
// for ReadFont.
void WriteFont(TWriter& out, const TReportFont& font) {
    out.Int(font.height);
    out.Int(font.width);
    out.Int(font.escapement);
    out.Int(font.orientation);
    out.Int(font.weight);
    for (quint8 value : {font.italic, font.underline, font.strikeOut, font.charSet, font.outPrecision,
                         font.clipPrecision, font.quality, font.pitchAndFamily}) {
        out.Byte(value);
    }
    QByteArray face = font.faceName.left(31);
    face.append(QByteArray(32 - face.size(), '\0'));
    out.bytes.append(face);
}

// Sizes beyond any paper are cut to what the layout can add up without
// overflowing; a sound template never comes near these bounds.
void Bound(TReportPage& page) {
    // Each value is clamped to the range from its low bound to 2^20: a width of 0 becomes 1, a
    // margin of -5 becomes 0, and 5,000,000 becomes 1,048,576.
    const auto size = [](qint32& value, qint32 low) { value = std::clamp(value, low, qint32(1) << 20); };
    for (qint32* value : {&page.PageWidth, &page.PageHeight}) {
        size(*value, 1);
    }
    for (qint32* value : {&page.LeftMargin, &page.TopMargin, &page.RightMargin, &page.BottomMargin}) {
        size(*value, 0);
    }
    for (int l = 0; l < page.LineCount(); ++l) {
        TReportLine* line = page.Line(l);
        size(line->MinHeight, 0);
        size(line->DragHeight, 0);
        for (int c = 0; c < line->CellCount(); ++c) {
            TReportCell* cell = line->Cell(c);
            // A cell is never narrower than 10.
            size(cell->Width, 10);
            for (qint32* value :
                 {&cell->TextMargin, &cell->DragHeight, &cell->MinHeight, &cell->RequiredHeight,
                  &cell->LeftLineWidth, &cell->TopLineWidth, &cell->RightLineWidth, &cell->BottomLineWidth}) {
                size(*value, 0);
            }
        }
    }
}

// Merge references as stored, kept until every line exists, because they may point to later lines.
struct TCellLink {
    TReportCell* cell;
    qint32 ownerLine, ownerCell;
    QList<QPair<qint32, qint32>> slaves;
};

// Fields are read in stream order and the first error is returned; the page may be left partly
// filled, but Load throws it away in that case.
TError Read(TReader& in, TReportPage& page) {
    const quint16 magic = in.Word();
    if (in.error != TError::None) {
        return in.error;
    }
    if (magic != TReportStream::Version1 && magic != TReportStream::Version2 &&
        magic != TReportStream::Version3 && magic != TReportStream::FilledUnicode) {
        return TError::BadMagic;
    }
    // Only FilledUnicode reads texts as UTF-8; pictures exist in Version3 and FilledUnicode only,
    // and Version1 has no display format text.
    in.unicode = magic == TReportStream::FilledUnicode;
    const bool pictures = magic == TReportStream::Version3 || in.unicode;
    page.Scale = in.Int();
    page.PageWidth = in.Int();
    page.PageHeight = in.Int();
    page.LeftMargin = in.Int();
    page.TopMargin = in.Int();
    page.RightMargin = in.Int();
    page.BottomMargin = in.Int();
    page.LeftMarginMm = in.Int();
    page.TopMarginMm = in.Int();
    page.RightMarginMm = in.Int();
    page.BottomMarginMm = in.Int();
    page.ReservedFlag = in.Byte();
    page.ReservedA = in.Int();
    page.ReservedB = in.Int();
    const qint32 lineCount = in.Int();
    // Every count is checked against what a stream could hold before
    // anything is made from it.
    if (in.error != TError::None || lineCount < 0 || lineCount > 100000) {
        return in.error != TError::None ? in.error : TError::Truncated;
    }
    QList<qint32> cellCounts;
    // The smallest a line and a cell can be in the stream: nothing is made
    // for counts the rest of the stream could not hold.
    constexpr qint64 lineBytes = 4 * 4 + 16, cellBytes = 176;
    qint64 needed = 0;
    for (qint32 i = 0; i < lineCount; ++i) {
        const qint32 cells = in.Int();
        if (in.error != TError::None || cells < 0 || cells > 10000) {
            return in.error != TError::None ? in.error : TError::Truncated;
        }
        needed += lineBytes + cells * cellBytes;
        if (!in.CanHold(needed)) {
            return TError::Truncated;
        }
        cellCounts << cells;
    }
    // Lines are created only after every count has passed.
    for (qint32 i = 0; i < lineCount; ++i) {
        page.AddLine(cellCounts[i]);
    }
    QList<TCellLink> links;
    for (qint32 i = 0; i < lineCount && in.error == TError::None; ++i) {
        TReportLine* line = page.Line(i);
        // A line's index is its place in the page, whatever was stored.
        in.Int();
        line->Index = i;
        line->MinHeight = in.Int();
        line->DragHeight = in.Int();
        line->Top = in.Int();
        line->LineRect = in.Rect();
        for (qint32 c = 0; c < cellCounts[i] && in.error == TError::None; ++c) {
            TReportCell* cell = line->Cell(c);
            cell->TextMargin = in.Int();
            cell->CellIndex = in.Int();
            cell->Left = in.Int();
            cell->Width = in.Int();
            cell->CellRect = in.Rect();
            cell->TextRect = in.Rect();
            cell->DragHeight = in.Int();
            cell->MinHeight = in.Int();
            cell->RequiredHeight = in.Int();
            cell->LeftLine = in.Byte() != 0;
            cell->LeftLineWidth = in.Int();
            cell->TopLine = in.Byte() != 0;
            cell->TopLineWidth = in.Int();
            cell->RightLine = in.Byte() != 0;
            cell->RightLineWidth = in.Int();
            cell->BottomLine = in.Byte() != 0;
            cell->BottomLineWidth = in.Int();
            cell->Diagonal = in.Int();
            cell->TextColor = static_cast<quint32>(in.Int());
            cell->BackColor = static_cast<quint32>(in.Int());
            cell->HorzAlign = in.Int();
            cell->VertAlign = in.Int();
            cell->Text = in.Text();
            cell->DisplayFormat = magic == TReportStream::Version1 ? QString() : in.Text();
            cell->Picture.clear();
            // The flag byte is read only in formats that carry pictures; a zero flag leaves
            // Picture empty.
            if (pictures && in.Byte() != 0) {
                cell->Picture = in.Bitmap();
            }
            ReadFont(in, cell->Font);
            // Elements of a braced list are evaluated left to right, so the owner's line is read
            // before its cell, matching Write.
            TCellLink link{cell, in.Int(), in.Int(), {}};
            const qint32 slaves = in.Int();
            // The slave count is bounded by the line count; after an earlier failure it reads as
            // zero and the loop is skipped.
            if (in.error == TError::None && (slaves < 0 || slaves > lineCount)) {
                return TError::BadReference;
            }
            for (qint32 s = 0; s < slaves && in.error == TError::None; ++s) {
                const qint32 slaveLine = in.Int();
                const qint32 slaveCell = in.Int();
                link.slaves.append({slaveLine, slaveCell});
            }
            links.append(link);
        }
    }
    // A single error check after the paper fields covers every read since the last check, because
    // failed reads give zeros.
    page.PaperSize = in.Int();
    page.Orientation = in.Int();
    page.PaperLength = in.Int();
    page.PaperWidth = in.Int();
    page.FooterStart = in.Int();
    if (in.error != TError::None) {
        return in.error;
    }
    // Merges: an owner above its slaves, every reference inside the page.
    for (const TCellLink& link : links) {
        // The cell's own line index, which equals its position in the page.
        const int own = link.cell->OwnerLine()->Index;
        if (link.ownerLine != -1 || link.ownerCell != -1) {
            TReportCell* owner = page.Cell(link.ownerLine, link.ownerCell);
            if (!owner || link.ownerLine >= own) {
                return TError::BadReference;
            }
        }
        for (const auto& [line, cell] : link.slaves) {
            if (!page.Cell(line, cell) || line <= own) {
                return TError::BadReference;
            }
        }
    }
    // Links are made only after every reference is checked, so a bad reference leaves no cell
    // half-linked.
    for (const TCellLink& link : links) {
        if (link.ownerLine != -1) {
            TReportCell* owner = page.Cell(link.ownerLine, link.ownerCell);
            link.cell->LinkOwner(owner);
        }
        for (const auto& [line, cell] : link.slaves) {
            link.cell->LinkSlave(page.Cell(line, cell));
        }
    }
    // After clamping, the margins must leave room: a width of 1000 with margins of 600 and 400
    // gives 1000 >= 1000 and is rejected as BadPage.
    Bound(page);
    if (page.LeftMargin + page.RightMargin >= page.PageWidth ||
        page.TopMargin + page.BottomMargin >= page.PageHeight) {
        return TError::BadPage;
    }
    // The stored scale is replaced with 100, the value Write always stores.
    page.Scale = 100;
    page.Layout();
    return TError::None;
}

}  // namespace

// The page is read into a fresh object and swapped in only on success, so the caller's page is
// never left partly loaded.
TError TReportStream::Load(QIODevice& device, TReportPage& page) {
    TReportPage loaded;
    TReader in(device);
    const TError error = Read(in, loaded);
    if (error == TError::None) {
        page.Swap(loaded);
    }
    return error;
}

// The bytes are copied so that QBuffer can wrap a non-const array; the buffer is opened read-only.
TError TReportStream::Load(const QByteArray& bytes, TReportPage& page) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return Load(buffer, page);
}

namespace {

// Mirrors Read field for field; merges are written as the owner's and slaves' line Index and
// CellIndex, and picture bytes go in raw, their length coming from the bitmap's own header.
QByteArray Write(const TReportPage& page, bool unicode, TError* error, QString* problem) {
    TWriter out;
    out.unicode = unicode;
    out.Word(unicode ? TReportStream::FilledUnicode : TReportStream::Version3);
    out.Int(100);
    for (qint32 value :
         {page.PageWidth, page.PageHeight, page.LeftMargin, page.TopMargin, page.RightMargin,
          page.BottomMargin, page.LeftMarginMm, page.TopMarginMm, page.RightMarginMm, page.BottomMarginMm}) {
        out.Int(value);
    }
    out.Byte(page.ReservedFlag);
    out.Int(page.ReservedA);
    out.Int(page.ReservedB);
    // All cell counts come before the line bodies, which lets Read check sizes before making any
    // line.
    out.Int(page.LineCount());
    for (int i = 0; i < page.LineCount(); ++i) {
        out.Int(page.Line(i)->CellCount());
    }
    for (int i = 0; i < page.LineCount(); ++i) {
        const TReportLine* line = page.Line(i);
        out.Int(line->Index);
        out.Int(line->MinHeight);
        out.Int(line->DragHeight);
        out.Int(line->Top);
        out.Rect(line->LineRect);
        for (int c = 0; c < line->CellCount(); ++c) {
            const TReportCell* cell = line->Cell(c);
            out.Int(cell->TextMargin);
            out.Int(cell->CellIndex);
            out.Int(cell->Left);
            out.Int(cell->Width);
            out.Rect(cell->CellRect);
            out.Rect(cell->TextRect);
            out.Int(cell->DragHeight);
            out.Int(cell->MinHeight);
            out.Int(cell->RequiredHeight);
            out.Byte(cell->LeftLine ? 1 : 0);
            out.Int(cell->LeftLineWidth);
            out.Byte(cell->TopLine ? 1 : 0);
            out.Int(cell->TopLineWidth);
            out.Byte(cell->RightLine ? 1 : 0);
            out.Int(cell->RightLineWidth);
            out.Byte(cell->BottomLine ? 1 : 0);
            out.Int(cell->BottomLineWidth);
            out.Int(cell->Diagonal);
            out.Int(static_cast<qint32>(cell->TextColor));
            out.Int(static_cast<qint32>(cell->BackColor));
            out.Int(cell->HorzAlign);
            out.Int(cell->VertAlign);
            out.Text(cell->Text);
            out.Text(cell->DisplayFormat);
            out.Byte(cell->Picture.isEmpty() ? 0 : 1);
            out.bytes.append(cell->Picture);
            WriteFont(out, cell->Font);
            const TReportCell* owner = cell->OwnerCell();
            out.Int(owner ? owner->OwnerLine()->Index : -1);
            out.Int(owner ? owner->CellIndex : -1);
            out.Int(static_cast<qint32>(cell->SlaveCells().size()));
            for (const TReportCell* slave : cell->SlaveCells()) {
                out.Int(slave->OwnerLine()->Index);
                out.Int(slave->CellIndex);
            }
        }
    }
    for (qint32 value :
         {page.PaperSize, page.Orientation, page.PaperLength, page.PaperWidth, page.FooterStart}) {
        out.Int(value);
    }
    // The error and the offending text are reported even though the returned bytes are empty on
    // failure.
    if (error) {
        *error = out.error;
    }
    if (problem) {
        *problem = out.problem;
    }
    return out.error == TError::None ? out.bytes : QByteArray();
}

}  // namespace

// Always GBK under the Version3 marker.
QByteArray TReportStream::Save(const TReportPage& page, TError* error, QString* problem) {
    return Write(page, false, error, problem);
}

// GBK is tried first; when a text cannot be encoded or is too long, the page is written again in
// UTF-8 and that attempt's error and problem text are reported instead.
QByteArray TReportStream::SaveFilled(const TReportPage& page, TError* error, QString* problem) {
    TError first = TError::None;
    QString firstProblem;
    QByteArray bytes = Write(page, false, &first, &firstProblem);
    if (first == TError::Unstorable || first == TError::TooLong) {
        return Write(page, true, error, problem);
    }
    if (error) {
        *error = first;
    }
    if (problem) {
        *problem = firstProblem;
    }
    return bytes;
}

// A short write to the device is reported as Truncated.
TError TReportStream::Save(const TReportPage& page, QIODevice& device, QString* problem) {
    TError error = TError::None;
    const QByteArray bytes = Save(page, &error, problem);
    if (error != TError::None) {
        return error;
    }
    return device.write(bytes) == bytes.size() ? TError::None : TError::Truncated;
}

// The size counts UTF-16 units; a surrogate pair takes two units and four UTF-8 bytes, so three
// bytes per unit remains the upper bound.
bool TReportStream::FitsFilled(const QString& text) {
    // A character takes at most three bytes in UTF-8: only a long text is encoded to find out.
    return text.size() <= MaxFilledTextBytes / 3 || text.toUtf8().size() <= MaxFilledTextBytes;
}

// The GBK byte count as TWriter::Text would store it, or -1 when a character cannot be encoded, so
// a caller can test a text against MaxTextBytes before saving.
int TReportStream::TextBytes(const QString& text) {
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    const QByteArray encoded = encoder.encode(text);
    return encoder.hasError() ? -1 : static_cast<int>(encoded.size());
}
