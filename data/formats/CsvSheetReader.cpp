/*
 * Reads a comma-separated file row by row for the sheet-reader interface. Start picks the encoding
 * by decoding the whole file first as UTF-8 and otherwise as GBK, rewinds, and takes the first
 * record with any non-empty field as the column names. Later records are parsed from m_buffer,
 * which Fill tops up one 64 KB chunk at a time through the same stateful decoder. Progress
 * compares the bytes read so far with the file's size.
 */
#include "data/formats/CsvSheetReader.h"

#include <algorithm>

#include <QFile>

namespace {

constexpr qsizetype ChunkSize = 64 * 1024;

QByteArray ReadChunk(std::FILE* file) {
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    chunk.resize(static_cast<qsizetype>(std::fread(chunk.data(), 1, ChunkSize, file)));
    return chunk;
}

// Whether the whole file reads as text in the decoder's encoding. A NUL
// byte is in no text a spreadsheet saves: such a file is something else
// under a .csv name.
bool DecodesWhole(std::FILE* file, QStringDecoder decoder) {
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    QByteArray chunk;
    while (!(chunk = ReadChunk(file)).isEmpty()) {
        if (chunk.contains('\0')) {
            return false;
        }
        // The decoding is lazy: only turning it into a string runs it.
        const QString text = decoder.decode(chunk);
        if (decoder.hasError()) {
            return false;
        }
    }
    // A read error ends the loop just as the end of the file does, so it is checked here.
    return !std::ferror(file);
}

}  // namespace

std::unique_ptr<TSheetReader> TCsvSheetReader::Open(const QString& path, QString* error) {
    // The reader is returned only when Start succeeds; otherwise the destructor closes any file
    // Start opened.
    std::unique_ptr<TCsvSheetReader> reader(new TCsvSheetReader());
    if (!reader->Start(path, error)) {
        return nullptr;
    }
    return reader;
}

TCsvSheetReader::~TCsvSheetReader() {
    if (m_file) {
        std::fclose(m_file);
    }
}

bool TCsvSheetReader::Start(const QString& path, QString* error) {
    m_file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!m_file) {
        *error = QStringLiteral("无法打开文件：%1").arg(path);
        return false;
    }
    // The size serves only Progress, which reports 1 when it is 0 or unknown.
    m_fileSize = QFile(path).size();
    if (DecodesWhole(m_file, QStringDecoder(QStringDecoder::Utf8))) {
        // The decoder drops a leading byte order mark.
        m_decoder = QStringDecoder(QStringDecoder::Utf8);
    } else {
        m_decoder = QStringDecoder("GBK");
        if (!m_decoder.isValid()) {
            // GB18030 is the fallback where the platform has no GBK codec.
            m_decoder = QStringDecoder("GB18030");
        }
        if (!m_decoder.isValid()) {
            *error = QStringLiteral("文件不是 UTF-8 编码，而本机不能解读 GBK 编码");
            return false;
        }
        // A fresh decoder of the same name checks the file, so m_decoder keeps its initial state
        // for reading.
        if (!DecodesWhole(m_file, QStringDecoder(m_decoder.name()))) {
            *error = QStringLiteral("文件已损坏，或不是文本格式的 csv 文件");
            return false;
        }
    }
    // The file is rewound after detection; a read error left by the last check also ends here.
    if (std::ferror(m_file) || std::fseek(m_file, 0, SEEK_SET) != 0) {
        *error = QStringLiteral("无法读取文件：%1").arg(path);
        return false;
    }
    // Blank lines above the column names do not belong to the table.
    QStringList names;
    qint64 row = 0;
    // Records are counted, not lines: a file with two empty lines and then "a,b" has header row 3.
    // When no record has a non-empty field, no names are set and NextRow returns nothing.
    while (ReadRecord(names)) {
        ++row;
        if (std::any_of(names.cbegin(), names.cend(), [](const QString& name) { return !name.isEmpty(); })) {
            SetColumnNames(names);
            SetHeaderRow(row);
            break;
        }
    }
    if (!Error().isEmpty()) {
        *error = Error();
        return false;
    }
    return true;
}

bool TCsvSheetReader::NextRow(QStringList& cells) {
    if (ColumnNames().isEmpty() || !ReadRecord(cells)) {
        return false;
    }
    FitRow(cells);
    return true;
}

double TCsvSheetReader::Progress() const {
    return m_fileSize > 0 ? std::min(1.0, static_cast<double>(m_consumed) / m_fileSize) : 1.0;
}

bool TCsvSheetReader::Fill() {
    if (!Error().isEmpty()) {
        return false;
    }
    const QByteArray chunk = ReadChunk(m_file);
    if (chunk.isEmpty()) {
        if (std::ferror(m_file)) {
            SetError(QStringLiteral("读取文件时出错，文件可能已损坏"));
        }
        return false;
    }
    m_consumed += chunk.size();
    // Characters already consumed are dropped before the new text is added, so the buffer holds
    // only unread text and m_position restarts at 0.
    m_buffer.remove(0, m_position);
    m_position = 0;
    m_buffer.append(m_decoder.decode(chunk));
    return true;
}

bool TCsvSheetReader::AtEnd() {
    // This is a loop because a chunk can decode to no characters, for example when it ends inside
    // a multi-byte sequence that the decoder holds back.
    while (m_position >= m_buffer.size()) {
        if (!Fill()) {
            return true;
        }
    }
    return false;
}

bool TCsvSheetReader::ReadRecord(QStringList& fields) {
    fields.clear();
    if (AtEnd()) {
        return false;
    }
    QString field;
    bool quoted = false;
    // A quote opens a quoted field only as its first character; elsewhere
    // it is text, as spreadsheets read it.
    bool fieldStarted = false;
    while (!AtEnd()) {
        const QChar c = m_buffer.at(m_position++);
        // Inside quotes every character, commas and line breaks included, is field text, and a
        // doubled quote stands for one: "x""y" gives x"y.
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (!AtEnd() && m_buffer.at(m_position) == u'"') {
                field += c;
                ++m_position;
            } else {
                quoted = false;
            }
            continue;
        }
        // Once a field has started, a quote is plain text: a"b gives a"b, and so does a quote
        // after a closed quoted part.
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
            fieldStarted = false;
        } else if (c == u'\n' || c == u'\r') {
            // A carriage return followed by a line feed ends one record, not two, and a lone
            // carriage return also ends a record.
            if (c == u'\r' && !AtEnd() && m_buffer.at(m_position) == u'\n') {
                ++m_position;
            }
            fields.append(field);
            return true;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // A last record without a line break is still returned, unless a read error has set the error
    // state.
    fields.append(field);
    return Error().isEmpty();
}
