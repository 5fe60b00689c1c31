#pragma once

#include "data/SheetReader.h"

// The first worksheet of an Excel 97-2003 workbook, read through FreeXL.
// Such sheets hold at most 65,536 rows, so the library's own loading of the
// sheet stays small.
class TXlsSheetReader final : public TSheetReader {
public:
    static std::unique_ptr<TSheetReader> Open(const QString& path, QString* error);
    ~TXlsSheetReader() override;

    bool NextRow(QStringList& cells) override;
    qint64 RowCountHint() const override;
    double Progress() const override;

private:
    TXlsSheetReader() = default;
    bool Start(const QString& path, QString* error);
    bool ReadRow(quint32 row, qsizetype width, QStringList& cells);

    const void* m_handle = nullptr;
    quint32 m_rows = 0;
    qsizetype m_columns = 0;
    quint32 m_headerRow = 0;
    quint32 m_nextRow = 0;
};
