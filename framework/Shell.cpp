/*
 * Opens a file with the desktop's handler, unless a replacement opener has been set, which then
 * receives only the path.
 */
#include "framework/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {
std::function<bool(const QString&)>& Opener() {
    // A function-local static, created on first use; while it is empty, the desktop route is used.
    static std::function<bool(const QString&)> opener;
    return opener;
}
}  // namespace

bool TShell::OpenDocument(const QString& path, const QString& fragment) {
    // A set opener is called as is: the fragment is not passed and the file's existence is not
    // checked.
    if (Opener()) {
        return Opener()(path);
    }
    if (!QFileInfo::exists(path)) {
        return false;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // A place inside the document, for viewers that follow it.
    if (!fragment.isEmpty()) {
        url.setFragment(fragment);
    }
    return QDesktopServices::openUrl(url);
}

void TShell::SetOpener(std::function<bool(const QString&)> opener) {
    Opener() = std::move(opener);
}
