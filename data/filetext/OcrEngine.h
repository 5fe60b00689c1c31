#pragma once

#include <memory>

#include <QString>

class QImage;

namespace tesseract {
class TessBaseAPI;
}

// Reads printed Simplified Chinese and English off a picture. The engine
// loads its language models once, which takes a while, so each thread keeps
// one of its own (an engine may not be shared between threads).
class TOcrEngine {
public:
    TOcrEngine();
    ~TOcrEngine();
    TOcrEngine(const TOcrEngine&) = delete;
    TOcrEngine& operator=(const TOcrEngine&) = delete;

    // False, with the reason, when the models are not installed.
    bool IsReady(QString* reason = nullptr) const;
    // The text of the picture; the recogniser's spaces between Chinese
    // characters are left out, as a search term never has them.
    QString Read(const QImage& image);

    // The languages it reads, in the engine's names.
    static const char* Languages();
    // Chinese text has no spaces between its characters; the recogniser puts
    // some in. Spaces stay only where a Latin letter or digit meets another.
    static QString JoinChineseText(const QString& recognised);
    // Radical signs in place of the characters they look like, as some PDF
    // writers map their glyphs (the radical "⻚" for "页", "⼯" for "工"),
    // become the characters: a search term never holds a radical sign.
    static QString UnifyRadicals(const QString& text);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_ready = false;
    QString m_reason;
};
