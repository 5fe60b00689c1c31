#pragma once

#include <memory>

#include <QString>
#include <QStringList>

// Reads the first worksheet of an .xlsx/.xlsm, .xls or .csv file row by row,
// every cell as the text the user saw, so that imports of hundreds of
// thousands of rows never hold more than the row at hand.
//
// A reader is a plain object: it may be made in one thread and used in
// another, one thread at a time.
class TSheetReader {
public:
    virtual ~TSheetReader();

    // Opens the first worksheet; the kind is chosen by the extension
    // (trimmed, any case): .xlsx and .xlsm, .xls, .csv. nullptr with a short
    // reason in *error when the file is missing, damaged, under a password,
    // of another kind or without a sheet. Blank rows above the first row
    // with text are passed over; that row gives the column names.
    static std::unique_ptr<TSheetReader> Open(const QString& path, QString* error = nullptr);

    // The column names, untrimmed, up to the last non-empty one.
    const QStringList& ColumnNames() const { return m_columnNames; }
    // The row of the column names as the spreadsheet numbers it (from 1):
    // the first data row is the next one.
    qint64 HeaderRow() const { return m_headerRow; }

    // The next data row, exactly ColumnNames().size() cells: missing cells
    // empty, cells right of the last column name dropped; a row missing from
    // the file comes back as a row of empty cells. False at the end of the
    // sheet or on a read error, which Error() then tells.
    virtual bool NextRow(QStringList& cells) = 0;

    // Data rows below the column names when the file states it cheaply,
    // otherwise -1.
    virtual qint64 RowCountHint() const = 0;

    // Share of the file consumed so far, 0..1.
    virtual double Progress() const = 0;

    QString Error() const { return m_error; }

protected:
    TSheetReader() = default;
    TSheetReader(const TSheetReader&) = delete;
    TSheetReader& operator=(const TSheetReader&) = delete;

    // Takes the first row as column names, cut after the last non-empty one.
    void SetColumnNames(QStringList names);
    // Pads or cuts a row to the width of the column names.
    void FitRow(QStringList& cells) const;
    void SetError(const QString& error) { m_error = error; }
    void SetHeaderRow(qint64 row) { m_headerRow = row; }

private:
    QStringList m_columnNames;
    qint64 m_headerRow = 1;
    QString m_error;
};
