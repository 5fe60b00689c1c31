#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
class TReportPage;

// The binary template stream: a template file, a template kept in the
// database, and each filled page on its way to the preview and the printer.
// Little-endian; texts in the GBK code page. Read in versions 1 to 3,
// always written as version 3.
class TReportStream {
public:
    enum class TError {
        None,
        BadMagic,      // not a template stream
        Truncated,     // ends before its last item
        TooLong,       // a text longer than a stream may hold
        BadReference,  // a merge that points outside the page
        BadPicture,    // a picture that is not a whole bitmap file
        BadPage,       // a page size or margins that leave no room to print
        Unstorable,    // a text the code page cannot hold (writing only)
    };

    static constexpr quint16 Version1 = 0xAA55;
    static constexpr quint16 Version2 = 0xAA56;
    static constexpr quint16 Version3 = 0xAA57;
    // A filled page whose texts the code page cannot hold (a name with a
    // rare character, a long note): version 3 with its texts in UTF-8. Only
    // the run-time writes it, for the preview and the printer; template
    // files keep the code page.
    static constexpr quint16 FilledUnicode = 0xAA5F;
    // The longest text, in code-page bytes.
    static constexpr int MaxTextBytes = 3000;
    // The longest text of a filled page in UTF-8, in bytes.
    static constexpr int MaxFilledTextBytes = 1 << 20;

    // Reads a page from the device's current position into `page`. On any
    // error the page is left exactly as it was.
    static TError Load(QIODevice& device, TReportPage& page);
    static TError Load(const QByteArray& bytes, TReportPage& page);
    // Writes the page at the device's current position; on an error nothing
    // is written and `problem` names the text at fault.
    static TError Save(const TReportPage& page, QIODevice& device, QString* problem = nullptr);
    static QByteArray Save(const TReportPage& page, TError* error = nullptr, QString* problem = nullptr);
    // A filled page: in the code page when it can hold every text, otherwise
    // in the UTF-8 form, so that what a row holds is printed as it is.
    static QByteArray SaveFilled(const TReportPage& page, TError* error = nullptr,
                                 QString* problem = nullptr);

    // Whether a filled page's stream can hold the text (in one form or the other).
    static bool FitsFilled(const QString& text);

    // A text's length in the stream's code page; -1 when it cannot be held.
    static int TextBytes(const QString& text);
};
