#pragma once

#include <vector>

#include <QByteArray>

#include "data/formats/SheetReader.h"

// The first worksheet of an Excel 97-2003 (or 5.0/95) workbook. Such a sheet
// holds at most 65,536 rows, so it is read whole when opened; every length
// and position the file states is checked against the bytes really there,
// so a damaged file is refused with a reason and can never take the program
// down with it.
class TXlsSheetReader final : public TSheetReader {
public:
    static std::unique_ptr<TSheetReader> Open(const QString& path, QString* error);
    // The same from the file's bytes.
    static std::unique_ptr<TSheetReader> FromBytes(const QByteArray& file, QString* error);

    bool NextRow(QStringList& cells) override;
    qint64 RowCountHint() const override;
    double Progress() const override;

    // One cell with text, as the user saw it.
    struct TCell {
        quint32 Row = 0;
        quint16 Column = 0;
        QString Text;
    };

private:
    TXlsSheetReader() = default;
    bool Start(const QByteArray& file, QString* error);
    void TakeRow(quint32 row, qsizetype width, QStringList& cells);

    std::vector<TCell> m_cells;
    size_t m_nextCell = 0;
    quint32 m_headerRow = 0;
    quint32 m_lastRow = 0;
    quint32 m_nextRow = 0;
};
