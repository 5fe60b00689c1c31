#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include "data/formats/BiffPieces.h"

// How an Excel 97-2003 or 5.0/95 workbook stores its text (and from which
// year it counts its dates): the older format keeps bytes in the
// workbook's code page, the newer one characters of one or two bytes.
class TBiffText {
public:
    bool Biff8 = true;
    bool Date1904 = false;

    void SetCodePage(quint16 page) {
        QByteArray name;
        switch (page) {
            case 936:
                name = "GBK";
                break;
            case 950:
                name = "Big5";
                break;
            case 932:
                name = "Shift_JIS";
                break;
            case 949:
                name = "windows-949";
                break;
            case 1200:
                name = "UTF-16LE";
                break;
            case 65001:
                name = "UTF-8";
                break;
            case 367:
            case 20127:
            case 32768:
            case 32769:
                break;
            default:
                if (page >= 1250 && page <= 1258) {
                    name = "windows-" + QByteArray::number(page);
                } else if (page == 437 || page == 850 || page == 852 || page == 866) {
                    name = "IBM" + QByteArray::number(page);
                }
                break;
        }
        m_decoder.reset();
        if (!name.isEmpty()) {
            QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
            if (decoder.isValid()) {
                m_decoder.emplace(std::move(decoder));
            }
        }
    }

    // A string of the older format: its bytes in the workbook's code page.
    QString Bytes(QByteArrayView bytes) {
        if (m_decoder) {
            return m_decoder->decode(bytes);
        }
        return QString::fromLatin1(bytes.data(), bytes.size());
    }

    // A string with its length in one or two bytes; in the older format the
    // bytes follow at once, in the newer a flag byte says how the characters
    // are stored and what follows them.
    bool String(TBiffPieces& in, bool shortLength, QString* text) {
        text->clear();
        quint16 count = 0;
        if (shortLength) {
            quint8 small = 0;
            if (!in.Byte(&small)) {
                return false;
            }
            count = small;
        } else if (!in.Word(&count)) {
            return false;
        }
        if (!Biff8) {
            QByteArray bytes;
            for (quint16 i = 0; i < count; ++i) {
                quint8 byte = 0;
                if (!in.Byte(&byte)) {
                    return false;
                }
                bytes.append(static_cast<char>(byte));
            }
            *text = Bytes(bytes);
            return true;
        }
        quint8 flags = 0;
        if (!in.Byte(&flags)) {
            return false;
        }
        quint16 runs = 0;
        quint32 extra = 0;
        if (((flags & 0x08) && !in.Word(&runs)) || ((flags & 0x04) && !in.Long(&extra))) {
            return false;
        }
        return in.Chars(count, (flags & 0x01) != 0, text) && in.Skip(qint64(runs) * 4) && in.Skip(extra);
    }

    QString String(QByteArrayView body, bool shortLength, bool* ok) {
        TBiffPieces in(body);
        QString text;
        *ok = String(in, shortLength, &text);
        return text;
    }

private:
    std::optional<QStringDecoder> m_decoder;
};
