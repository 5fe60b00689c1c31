/*
 * Keeps one component per main window that lists open child windows newest first, mirrors them as
 * items of a submenu in the main menu bar, hides tool bars or the main panel while any child is
 * active, and refuses to close the main window while the newest listed child still exists. It also
 * holds a lock file and a local server so only one copy runs, and a second copy sends "raise" to
 * the first. ClaimSingleCopy may take the lock before the window exists; Start then takes that
 * lock over, or claims it anew, before it listens. The background picture path is kept in settings
 * under ImageFile.
 */
#include "app/QDMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QToolBar>

#include "data/MessageBoxes.h"
#include "data/Settings.h"
#include "framework/FileDialogs.h"

// Only direct children are searched, so repeated calls for one window return the same component
// and share its registry.
TQDMain* TQDMain::Attach(QMainWindow* owner) {
    if (auto* held = owner->findChild<TQDMain*>(QString(), Qt::FindDirectChildrenOnly)) {
        return held;
    }
    return new TQDMain(owner);
}

// As a child of the window it is destroyed with it; the event filter lets eventFilter see the
// window's Close event before the window handles it.
TQDMain::TQDMain(QMainWindow* owner) : QObject(owner), m_owner(owner) {
    setObjectName(QStringLiteral("QDMain"));
    owner->installEventFilter(this);
}

TQDMain::~TQDMain() = default;

QString TQDMain::InstanceName() {
    // "QD" + the application title, per user, as one copy per desktop is meant.
    return QStringLiteral("QD档案管理系统-") + QString::fromLocal8Bit(qgetenv("USER"));
}

namespace {

// The claim made before the main window exists, waiting for its component.
std::unique_ptr<QLockFile>& EarlyClaim() {
    // A function-local static, so a claim made before any window exists survives until Start moves
    // it out.
    static std::unique_ptr<QLockFile> claim;
    return claim;
}

// The lock of the single copy; null (after telling the user and raising the
// copy that holds it) when another copy runs.
std::unique_ptr<QLockFile> TryClaim() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    auto lock = std::make_unique<QLockFile>(folder + QLatin1Char('/') + TQDMain::InstanceName() +
                                            QStringLiteral(".lock"));
    // A stale time of 0 means the lock's age alone never lets another copy take it over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        return lock;
    }
    // The lock is held elsewhere: after the message, this copy asks the holder to come forward,
    // waiting up to one second each to connect and to write; when nothing answers, only the
    // message is shown.
    Information(QStringLiteral("程序已经运行"));
    QLocalSocket socket;
    socket.connectToServer(TQDMain::InstanceName());
    if (socket.waitForConnected(1000)) {
        socket.write("raise");
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
    return nullptr;
}

}  // namespace

bool TQDMain::ClaimSingleCopy() {
    // A held claim is kept; after a failed claim the slot stays null, so the next call tries
    // again.
    if (!EarlyClaim()) {
        EarlyClaim() = TryClaim();
    }
    return EarlyClaim() != nullptr;
}

void TQDMain::ReleaseUnusedClaim() {
    EarlyClaim().reset();
}

bool TQDMain::Start() {
    // Moving out of EarlyClaim leaves it null, so a later ReleaseUnusedClaim releases nothing this
    // component holds.
    m_lock = EarlyClaim() ? std::move(EarlyClaim()) : TryClaim();
    if (!m_lock) {
        return false;
    }
    // Runs only after the lock is held, so the removed name cannot belong to a live copy; a name
    // left by a copy that ended abnormally would otherwise block listen.
    QLocalServer::removeServer(InstanceName());
    m_server = new QLocalServer(this);
    // One connection is made per waiting peer; each peer is deleted when it disconnects.
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("raise")) {
                    if (m_owner->isMinimized()) {
                        m_owner->showNormal();
                    }
                    m_owner->raise();
                    m_owner->activateWindow();
                    emit RaiseRequested();
                }
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    m_server->listen(InstanceName());
    return true;
}

QAction* TQDMain::OpenWindowsAction() const {
    if (!MainMenu) {
        return nullptr;
    }
    const QList<QAction*> actions = MainMenu->actions();
    // MainMenuIndex counts the menu bar's top-level actions; the default 3 picks the fourth. With
    // no menu bar or an index out of range, every menu step elsewhere is skipped.
    return MainMenuIndex >= 0 && MainMenuIndex < actions.size() ? actions[MainMenuIndex] : nullptr;
}

QMenu* TQDMain::OpenWindowsMenu() const {
    QAction* action = OpenWindowsAction();
    return action ? action->menu() : nullptr;
}

int TQDMain::IndexOf(const QWidget* identifier) const {
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records[i].identifier == identifier) {
            return i;
        }
    }
    return -1;
}

bool TQDMain::AnyActive() const {
    for (const TRecord& record : m_records) {
        if (record.active)
            return true;
    }
    return false;
}

void TQDMain::SetBarsVisible(bool visible) {
    if (HideToolBar) {
        for (QToolBar* bar : m_owner->findChildren<QToolBar*>()) {
            bar->setVisible(visible);
        }
    }
    // Tool bars change only when HideToolBar is set; the "MainPanel" widget changes when either
    // flag is set, so the defaults (false, true) affect only the panel.
    if (HideToolBar || IsHidePanel) {
        if (QWidget* panel = m_owner->findChild<QWidget*>(QStringLiteral("MainPanel"))) {
            panel->setVisible(visible);
        }
    }
}

void TQDMain::RemoveRecord(int index) {
    TRecord record = m_records.takeAt(index);
    if (QMenu* menu = OpenWindowsMenu(); menu && record.item) {
        menu->removeAction(record.item);
        delete record.item;
    }
    // When the submenu is left empty, its top entry is blanked and hidden until Register shows it
    // again.
    if (QMenu* menu = OpenWindowsMenu(); menu && menu->actions().isEmpty()) {
        OpenWindowsAction()->setText(QStringLiteral(" "));
        OpenWindowsAction()->setVisible(false);
    }
}

// Matches the newest record with this name first. A destroyed window leaves a null QPointer; that
// record is dropped and false is returned, so the caller opens a new window.
bool TQDMain::IsOpen(const QString& name) {
    for (int i = 0; i < m_records.size(); ++i) {
        if (m_records[i].name != name) {
            continue;
        }
        QWidget* window = m_records[i].identifier;
        if (window) {
            QWidget* frame =
                qobject_cast<QMdiSubWindow*>(window->parentWidget()) ? window->parentWidget() : window;
            if (frame->isMinimized()) {
                frame->showNormal();
            }
            frame->show();
            frame->raise();
            frame->activateWindow();
            window->setFocus();
            return true;
        }
        // The window went without saying so: forget it.
        RemoveRecord(i);
        if (!AnyActive()) {
            SetBarsVisible(true);
        }
        return false;
    }
    return false;
}

void TQDMain::Register(const QString& name, QWidget* identifier, std::function<void()> reopen,
                       const QString& caption) {
    SetBarsVisible(false);
    TRecord record;
    record.identifier = identifier;
    record.name = name;
    if (QAction* top = OpenWindowsAction()) {
        top->setText(QStringLiteral("打开的窗口"));
        top->setVisible(true);
        if (QMenu* menu = top->menu()) {
            record.item = menu->addAction(caption);
            connect(record.item, &QAction::triggered, this, [reopen] {
                if (reopen)
                    reopen();
            });
        }
    }
    // Prepending keeps the newest record first, the one eventFilter checks; a new record starts
    // active.
    m_records.prepend(record);
}

bool TQDMain::CanBrowse(const QString& group, const QString& function, const QString& userId) {
    return TRightsStore::CanBrowse(group, function, userId);
}

TRights TQDMain::RightsOf(const QString& group, const QString& function, const QString& userId) {
    return TRightsStore::RightsOf(group, function, userId);
}

void TQDMain::ChildShown(QWidget* identifier) {
    const int index = IndexOf(identifier);
    if (index < 0) {
        return;
    }
    // Bars are hidden only when moving from no active child to one.
    if (!AnyActive()) {
        SetBarsVisible(false);
    }
    m_records[index].active = true;
}

void TQDMain::ChildHidden(QWidget* identifier) {
    const int index = IndexOf(identifier);
    if (index < 0) {
        return;
    }
    m_records[index].active = false;
    if (!AnyActive()) {
        SetBarsVisible(true);
    }
}

void TQDMain::ChildClosed(QWidget* identifier) {
    const int index = IndexOf(identifier);
    if (index < 0) {
        return;
    }
    // Marked inactive before the check, so the closing child no longer keeps the bars hidden.
    m_records[index].active = false;
    if (!AnyActive()) {
        SetBarsVisible(true);
    }
    RemoveRecord(index);
}

bool TQDMain::eventFilter(QObject* watched, QEvent* event) {
    // Only the newest record is checked; ignoring the event and returning true keeps the main
    // window open.
    if (watched == m_owner && event->type() == QEvent::Close && !m_records.isEmpty() &&
        m_records.first().identifier) {
        Information(QStringLiteral("请先关闭打开的全部子程序后,才能退出系统"), m_owner);
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QString TQDMain::ChoosePicture() {
    const QString file = TFileDialogs::OpenFileName(m_owner, QStringLiteral("BMP,JPG,JPEG"),
                                                    QStringLiteral("BMP,JPG,JPEG (*.bmp *.jpg *.jpeg)"));
    if (file.isEmpty()) {
        return {};
    }
    if (!QFileInfo::exists(file)) {
        Information(QStringLiteral("图像文件不存在"));
        return {};
    }
    // Empty is returned for a cancelled dialog, a missing file or a failed settings write;
    // otherwise the path is saved under ImageFile.
    if (!WriteSettingQuietly(ImageFile, file)) {
        Information(QStringLiteral("QDSOFTWARE键打开或建立错误"));
        return {};
    }
    return file;
}

void TQDMain::ClearPicture() {
    if (!RemoveSettingQuietly(ImageFile)) {
        Information(QStringLiteral("QDSOFTWARE键打开或建立错误"));
    }
}

QString TQDMain::PicturePath() {
    const QString path = ReadSettingQuietly(ImageFile);
    // An unset key or a file deleted since it was chosen both give an empty path.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}
