#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QHash>

#include "data/formats/SheetReader.h"
#include "data/formats/ZipEntryReader.h"

struct XML_ParserStruct;

// The first worksheet of an Office Open XML workbook, parsed as it is
// unpacked: the worksheet entry streams through the XML parser, which is held
// after every row, so only the row at hand and the workbook's shared strings
// (packed into one UTF-8 buffer, see below) stay in memory.
class TXlsxSheetReader final : public TSheetReader {
public:
    static std::unique_ptr<TSheetReader> Open(const QString& path, QString* error);
    ~TXlsxSheetReader() override;

    bool NextRow(QStringList& cells) override;
    qint64 RowCountHint() const override;
    double Progress() const override;

private:
    enum class TXmlFile { PackageRelations, Workbook, WorkbookRelations, Styles, SharedStrings, Sheet };
    enum class TCellType { Number, SharedString, InlineString, String, Boolean, Error, Date };
    enum class TReadResult { Row, End, Failed };

    TXlsxSheetReader() = default;
    bool Start(const QString& path, QString* error);
    // Parses a whole entry; false with the reason when it is missing or
    // damaged.
    bool ParseEntry(const QByteArray& name, TXmlFile file, QString* error);
    // The shared strings of the usual shape, without the parser; false when
    // the entry holds anything else (then nothing may be kept of the scan).
    bool ScanSharedStrings(const QByteArray& name);
    // Feeds the worksheet to the parser until the next row is complete.
    TReadResult ReadRow();
    QString DamagedEntry(const QByteArray& name) const;

    static void StartElement(void* reader, const char* name, const char** attributes);
    static void EndElement(void* reader, const char* name);
    static void Text(void* reader, const char* text, int length);
    void OnStart(const char* name, const char** attributes);
    void OnEnd(const char* name);
    void OnRelationship(const char** attributes);
    void OnSheetStart(const char* name, const char** attributes);
    void OnSheetEnd(const char* name);
    void FinishCell();
    QString CellText();
    // Files the shared string read into m_item.
    void AddSharedString();
    void ClearSharedStrings();
    // The shared string a cell names by its index, into m_cursor; false
    // when the index names none.
    bool FindSharedString(std::string_view index);

    TZipEntryReader m_zip;
    XML_ParserStruct* m_parser = nullptr;
    TXmlFile m_parsing = TXmlFile::PackageRelations;
    std::string* m_capture = nullptr;

    // Where the workbook's files are inside the package.
    QByteArray m_workbookFolder;
    QByteArray m_workbookEntry;
    QByteArray m_firstSheetId;
    QByteArray m_sheetEntry;
    QByteArray m_sharedStringsEntry;
    QByteArray m_stylesEntry;
    QHash<QByteArray, QByteArray> m_relations;
    bool m_sheetListed = false;
    bool m_date1904 = false;

    // Styles: which cell formats show dates.
    QHash<int, bool> m_customFormats;
    std::vector<bool> m_dateStyles;
    bool m_inNumberFormats = false;
    bool m_inCellFormats = false;

    // Shared strings, in blocks of a few: each is kept as the number of
    // bytes it shares with the string before it in its block (none for the
    // first), the number of bytes that follow, and those bytes. The long
    // lists imported here give thousands of strings that differ from the one
    // before in a number or two; each of them then takes a few bytes.
    // m_blockStarts tells where each block begins in m_stringBytes.
    std::string m_stringBytes;
    std::vector<quint32> m_blockStarts;
    size_t m_stringCount = 0;
    // The string being read, and the one filed before it.
    std::string m_item;
    std::string m_lastItem;
    // The string last looked up (where it is kept whole, or put together in
    // m_cursorText), and where the one after it is kept: cells mostly name
    // the strings in the order they were filed, so the next look-up goes on
    // from here instead of from the start of the block.
    std::string_view m_cursor;
    std::string m_cursorText;
    size_t m_cursorIndex = 0;
    size_t m_cursorNextAt = 0;
    bool m_cursorValid = false;
    bool m_inStringItem = false;
    bool m_inPhonetic = false;
    bool m_stringsTooLarge = false;

    // The worksheet.
    qint64 m_dimensionLastRow = -1;
    qint64 m_headerRow = 0;
    qint64 m_parsedRow = 0;
    qint64 m_nextRow = 0;
    qsizetype m_width = 0;
    bool m_inSheetData = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_rowReady = false;
    bool m_sheetDone = false;
    bool m_rowHasText = false;
    // Why the worksheet cannot be read on, found by a cell (a shared string
    // that is not there).
    QString m_cellFault;
    TCellType m_cellType = TCellType::Number;
    int m_cellStyle = 0;
    qsizetype m_cellColumn = 0;
    qsizetype m_nextColumn = 0;
    std::string m_text;
    QStringList m_row;
};
