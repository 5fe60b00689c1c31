/*
 * Wraps the Tesseract recogniser for Simplified Chinese and English and cleans up its text. The
 * constructor loads the models once and records whether that worked. Read flattens a picture to
 * grey on white, passes its resolution, and runs the result through JoinChineseText. UnifyRadicals
 * is a separate pass that turns radical signs into characters.
 */
#include "data/filetext/OcrEngine.h"

#include <tesseract/baseapi.h>

#include <QImage>
#include <QPainter>

namespace {

// Characters of the East Asian blocks and their full-width punctuation.
bool IsWide(QChar c) {
    return c.unicode() >= 0x2E80;
}

// The simplified forms among the supplementary radicals, which have no
// compatibility mapping of their own, and the characters they look like.
const std::pair<char16_t, char16_t> kSimplifiedRadicals[] = {
    {0x2EB0, 0x7E9F}, {0x2EC5, 0x89C1}, {0x2EC8, 0x8BA0}, {0x2EC9, 0x8D1D}, {0x2ECB, 0x8F66},
    {0x2ECD, 0x8FB6}, {0x2ED0, 0x9485}, {0x2ED3, 0x957F}, {0x2ED4, 0x95E8}, {0x2ED8, 0x9752},
    {0x2ED9, 0x97E6}, {0x2EDA, 0x9875}, {0x2EDB, 0x98CE}, {0x2EDC, 0x98DE}, {0x2EDD, 0x98DF},
    {0x2EDF, 0x9963}, {0x2EE2, 0x9A6C}, {0x2EE4, 0x9B3C}, {0x2EE5, 0x9C7C}, {0x2EE6, 0x9E1F},
    {0x2EE7, 0x5364}, {0x2EE9, 0x9EC4}, {0x2EEA, 0x9EFE}, {0x2EEC, 0x9F50}, {0x2EEE, 0x9F7F},
    {0x2EF0, 0x9F99}, {0x2EF3, 0x9F9F}};

}  // namespace

// Each radical and its replacement are single UTF-16 units, so the text keeps its length. A code
// in the supplementary block that is not in the table stays unchanged.
QString TOcrEngine::UnifyRadicals(const QString& text) {
    QString unified = text;
    for (QChar& c : unified) {
        const char16_t code = c.unicode();
        // The Kangxi radicals map to their characters by compatibility.
        if (code >= 0x2F00 && code <= 0x2FD5) {
            c = QString(c).normalized(QString::NormalizationForm_KC).at(0);
        } else if (code >= 0x2E80 && code <= 0x2EF3) {
            for (const auto& [radical, character] : kSimplifiedRadicals) {
                if (radical == code) {
                    c = QChar(character);
                    break;
                }
            }
        }
    }
    return unified;
}

const char* TOcrEngine::Languages() {
    return "chi_sim+eng";
}

TOcrEngine::TOcrEngine() : m_api(std::make_unique<tesseract::TessBaseAPI>()) {
    // The engine's own messages about its parameters would only fill the log.
    m_api->SetVariable("debug_file", "/dev/null");
    // Init returns 0 on success; a null data path leaves the model location to the library's
    // default. On failure, Read returns empty strings.
    if (m_api->Init(nullptr, Languages(), tesseract::OEM_LSTM_ONLY) == 0) {
        m_ready = true;
    } else {
        m_reason = QStringLiteral("文字识别的中文或英文模型没有安装");
    }
}

TOcrEngine::~TOcrEngine() {
    m_api->End();
}

bool TOcrEngine::IsReady(QString* reason) const {
    if (!m_ready && reason) {
        *reason = m_reason;
    }
    return m_ready;
}

// Drawing onto white RGB32 composites any transparency. The grey image is passed as one byte per
// pixel with its bytesPerLine, which covers row padding.
QString TOcrEngine::Read(const QImage& image) {
    if (!m_ready || image.isNull()) {
        return {};
    }
    // Grey is all the recogniser looks at; a transparent background becomes white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    m_api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
    // Dots per metre times 0.0254 gives dpi, for example 11811 to 300; a missing value or one
    // outside 70–2400 falls back to 300.
    const int dpi = image.dotsPerMeterX() > 0 ? qRound(image.dotsPerMeterX() * 0.0254) : 0;
    m_api->SetSourceResolution(dpi >= 70 && dpi <= 2400 ? dpi : 300);
    std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    m_api->Clear();
    return text ? JoinChineseText(QString::fromUtf8(text.get())) : QString();
}

// Example: "中 文 abc  def\n 页" becomes "中文abc def页". Whitespace beside a wide character vanishes, a
// run between narrow characters becomes one space (or one newline if it held one), and runs at
// either end are dropped.
QString TOcrEngine::JoinChineseText(const QString& recognised) {
    QString joined;
    joined.reserve(recognised.size());
    qsizetype i = 0;
    while (i < recognised.size()) {
        const QChar c = recognised.at(i);
        if (!c.isSpace()) {
            joined.append(c);
            ++i;
            continue;
        }
        qsizetype end = i;
        bool lineBreak = false;
        while (end < recognised.size() && recognised.at(end).isSpace()) {
            lineBreak = lineBreak || recognised.at(end) == QLatin1Char('\n');
            ++end;
        }
        const bool atEdge = joined.isEmpty() || end == recognised.size();
        const bool wide = !atEdge && (IsWide(joined.back()) || IsWide(recognised.at(end)));
        if (!atEdge && !wide) {
            joined.append(lineBreak ? QLatin1Char('\n') : QLatin1Char(' '));
        }
        i = end;
    }
    return joined;
}
