#pragma once

#include <cstdio>

#include <QStringDecoder>

#include "data/formats/SheetReader.h"

// A comma-separated file with quoted fields as spreadsheets write them
// (commas, doubled quotes and line breaks inside quotes; CRLF or LF). Files
// saved by Chinese editions of Excel are GBK, newer tools write UTF-8, so the
// encoding is UTF-8 when the whole file decodes as such, GBK otherwise.
class TCsvSheetReader final : public TSheetReader {
public:
    static std::unique_ptr<TSheetReader> Open(const QString& path, QString* error);
    ~TCsvSheetReader() override;

    bool NextRow(QStringList& cells) override;
    qint64 RowCountHint() const override { return -1; }
    double Progress() const override;

private:
    TCsvSheetReader() = default;
    bool Start(const QString& path, QString* error);
    // The next record; false at the end of the file.
    bool ReadRecord(QStringList& fields);
    // Decodes the next chunk of the file into the buffer; false at its end.
    bool Fill();
    bool AtEnd();

    // A C stream rather than a QFile, which as a QObject would belong to the
    // thread that opened it.
    std::FILE* m_file = nullptr;
    qint64 m_fileSize = 0;
    qint64 m_consumed = 0;
    QStringDecoder m_decoder;
    QString m_buffer;
    qsizetype m_position = 0;
};
