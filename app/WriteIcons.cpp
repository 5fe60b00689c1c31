// Writes the program's icon into a freedesktop icon theme folder at the
// usual sizes, for the package: <folder>/<n>x<n>/apps/qdarchives.png.
#include <cstdio>

#include <QApplication>
#include <QDir>

#include "framework/UiHelpers.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qd_write_icons <folder>\n");
        return 2;
    }
    QApplication application(argc, argv);
    ApplyChineseFonts(application);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString sized = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(sized) ||
            !ProgramIconPicture(size, application.font()).save(sized + QStringLiteral("/qdarchives.png"))) {
            std::fprintf(stderr, "cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    return 0;
}
