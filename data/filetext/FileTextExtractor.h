#pragma once

#include <QString>

#include "data/filetext/ExtractedText.h"

class TOcrEngine;

// Reads the text of an attached file: the text layer of a PDF (pages without
// one are read by OCR), plain text files, the text of .docx and .xlsx files,
// and pictures (JPEG, PNG, BMP, TIFF) by OCR. The stored copy has no name of
// its own, so the kind is told by the file's first bytes, and the name it was
// attached under only tells plain text from other files.
class TFileTextExtractor {
public:
    explicit TFileTextExtractor(TOcrEngine& ocr) : m_ocr(ocr) {}

    TExtractedText Extract(const QString& path, const QString& attachedName);

    // Resolution PDF pages without text are drawn at for OCR.
    static constexpr double OcrDotsPerInch = 300.0;
    // Plain text files larger than this are read only this far.
    static constexpr qint64 MaxPlainTextBytes = 64LL * 1024 * 1024;

private:
    TExtractedText ReadPdf(const QString& path);
    TExtractedText ReadPicture(const QString& path);
    TExtractedText ReadOffice(const QString& path);
    TExtractedText ReadPlainText(const QString& path);

    TOcrEngine& m_ocr;
};
