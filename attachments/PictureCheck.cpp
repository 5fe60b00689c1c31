/*
 * Accepts a file only if Qt's image reader names its format bmp, jpeg or jpg and decodes it to a
 * non-null image.
 */
#include "attachments/PictureCheck.h"

#include <QImage>
#include <QImageReader>

namespace PictureCheck {

bool IsReadablePicture(const QString& path) {
    QImageReader reader(path);
    const QByteArray format = reader.format().toLower();
    return (format == "bmp" || format == "jpeg" || format == "jpg") && reader.canRead() &&
           !reader.read().isNull();
}

}  // namespace PictureCheck
