#pragma once

#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>

// A workbook file of the older spreadsheet format: the sheet's cell records
// (labels in the GBK code page, numbers, integers, blanks) with the
// workbook part that readers need before them, inside the compound
// document container that spreadsheet programs open.
class TBiffWorkbook {
public:
    explicit TBiffWorkbook(const QString& sheetName);

    void Label(int row, int column, const QString& text);
    void Number(int row, int column, double value);
    void Integer(int row, int column, int value);
    void Blank(int row, int column);

    // The whole file; empty with the reason when it cannot be written.
    QByteArray File(QString* error = nullptr) const;
    // Labels cut to the longest text a cell of this format holds.
    int Shortened() const { return m_shortened; }
    // The longest label, in code-page bytes.
    static constexpr int MaxLabelBytes = 255;

    // Rows and columns the older format can hold.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;

private:
    void Cell(quint16 type, int row, int column, const QByteArray& body, quint16 format = 0);

    QString m_sheetName;
    QByteArray m_cells;
    int m_rows = 0;
    int m_columns = 0;
    int m_shortened = 0;
    QString m_problem;
};

class TQDQuery;

// A list's rows as such a workbook file: optional header entries (caption
// above value), the column captions (with "序号" first when numbered), one
// line per row, footer entries. The message when it could not be written;
// the list stays on its row. `shortened` counts the texts cut to fit a cell.
struct TBiffEntry {
    QString value;
    QString caption;
};
QString WriteBiffFile(const QString& file, TQDQuery* list, const QString& sheetName,
                      const QList<std::pair<QString, QString>>& columns, bool numbered,
                      const QList<TBiffEntry>& header = {}, const QList<TBiffEntry>& footer = {},
                      int* shortened = nullptr);
// What the user reads after a successful export.
QString BiffExportedMessage(const QString& file, int shortened);
