#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QHash>

#include "data/formats/SheetReader.h"
#include "data/formats/ZipEntryReader.h"

struct XML_ParserStruct;

// The first worksheet of an Office Open XML workbook, parsed as it is
// unpacked: the worksheet entry streams through the XML parser, which is held
// after every row, so only the row at hand and the workbook's shared strings
// (one UTF-8 buffer with end offsets) stay in memory.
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
    QString SharedString(std::string_view index) const;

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

    // Shared strings: string i runs from the end of string i-1 to m_stringEnds[i].
    std::string m_stringBytes;
    std::vector<quint32> m_stringEnds;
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
    TCellType m_cellType = TCellType::Number;
    int m_cellStyle = 0;
    qsizetype m_cellColumn = 0;
    qsizetype m_nextColumn = 0;
    std::string m_text;
    QStringList m_row;
};
