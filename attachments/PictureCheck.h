#pragma once

#include <QString>

// Whether a file is a picture the program keeps (BMP or JPEG) and reads back
// whole. It is a file from outside, so it is read, never trusted.
namespace PictureCheck {
bool IsReadablePicture(const QString& path);
}  // namespace PictureCheck
