/*
 * Gets file names to open or save. Names queued by SetNextFileName are handed out first, oldest
 * first, and only an empty queue shows a dialog. Pending and Clear inspect and empty the queue.
 * The queue is a function-local static created on first use and shared by every caller. For
 * example, after queueing "a" then "b", the next two requests return "a" and "b", and the third
 * shows the chooser.
 */
#include "framework/FileDialogs.h"

#include <deque>

#include <QFileDialog>
#include <QFileInfo>

#include "framework/ModalSeam.h"

namespace {
std::deque<QString>& Queue() {
    static std::deque<QString> names;
    return names;
}
// Qt's own chooser, where the desktop offers none, starts too small to show
// its side panel whole.
QString Choose(QWidget* parent, const QString& caption, const QString& filter, const QString& start,
               QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A start path that is a folder opens there; anything else is preselected as a file name.
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        if (info.isDir()) {
            dialog.setDirectory(start);
        } else {
            dialog.selectFile(start);
        }
    }
    // The dialog keeps its own size hint but is at least 820 by 520.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(820, 520)));
    if (TModalSeam::Exec(dialog) != QDialog::Accepted) {
        return {};
    }
    // Only the first selected file is returned.
    return dialog.selectedFiles().value(0);
}

bool TakeQueued(QString* name) {
    if (Queue().empty()) {
        return false;
    }
    *name = Queue().front();
    Queue().pop_front();
    return true;
}
}  // namespace

QString TFileDialogs::OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& folder) {
    QString name;
    // A queued name is returned as given, without checking it against the filter or on disk.
    if (TakeQueued(&name)) {
        return name;
    }
    return Choose(parent, caption, filter, folder, QFileDialog::AcceptOpen);
}

QString TFileDialogs::SaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                                   const QString& defaultName) {
    QString name;
    if (TakeQueued(&name)) {
        return name;
    }
    return Choose(parent, caption, filter, defaultName, QFileDialog::AcceptSave);
}

void TFileDialogs::SetNextFileName(const QString& name) {
    Queue().push_back(name);
}
int TFileDialogs::Pending() {
    return static_cast<int>(Queue().size());
}
void TFileDialogs::Clear() {
    Queue().clear();
}
