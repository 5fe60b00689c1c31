/*
 * A fixed-layout folder chooser and the component that runs it. OpenFolder is the one place the
 * list is rebuilt. It picks the drive, lists the chain from that drive's root down to the folder,
 * and then lists the folder's sub-folders. It also puts the current row on the open folder.
 * ShowSelected copies the current row's full path into the read-only edit; Confirm refuses an
 * empty one, and ChosenFolder returns it. TOpenDirDialog keeps one form for its whole life, so a
 * later Execute without a usable StartFolder reopens wherever the previous run ended.
 */
#include "framework/DirOpenForm.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QToolButton>

#include "data/MessageBoxes.h"
#include "framework/ModalSeam.h"
#include "framework/QDChild.h"

namespace {
// Each row keeps its full path under this role, because the visible text is indented and shortened
// to the last name.
constexpr int PathRole = Qt::UserRole;
}

TDirOpenForm::TDirOpenForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , m_drives(new QComboBox(this))
    , m_up(new QToolButton(this))
    , m_folders(new QListWidget(this))
    , m_path(new QLineEdit(this))
    , m_ok(new QPushButton(QStringLiteral("确定"), this))
    , m_close(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("DirOpenForm"));
    setFixedSize(430, 222);
    auto* search = new QLabel(QStringLiteral("目录搜寻"), this);
    search->setBuddy(m_drives);
    search->setGeometry(8, 3, 80, 20);
    m_drives->setObjectName(QStringLiteral("DriveComboBox1"));
    m_drives->setGeometry(98, 3, 145, 22);
    m_up->setObjectName(QStringLiteral("SpeedButton1"));
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setGeometry(265, 3, 26, 20);
    m_folders->setObjectName(QStringLiteral("DirectoryListBox1"));
    m_folders->setGeometry(8, 28, 412, 138);
    auto* name = new QLabel(QStringLiteral("目录名称"), this);
    name->setBuddy(m_path);
    name->setGeometry(8, 176, 52, 20);
    m_path->setObjectName(QStringLiteral("Edit1"));
    m_path->setReadOnly(true);
    m_path->setFocusPolicy(Qt::ClickFocus);
    m_path->setGeometry(61, 174, 276, 22);
    m_ok->setObjectName(QStringLiteral("button_ok"));
    m_close->setObjectName(QStringLiteral("button_close"));
    m_ok->setGeometry(349, 172, 72, 22);
    m_close->setGeometry(349, 196, 72, 22);

    // The drives are the roots of valid, ready volumes, each listed once and sorted. The home
    // folder is appended at the end unless it already is one of them.
    QStringList drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && !drives.contains(volume.rootPath()))
            drives.append(volume.rootPath());
    }
    drives.sort();
    if (!drives.contains(QDir::homePath()))
        drives.append(QDir::homePath());
    for (const QString& drive : drives)
        m_drives->addItem(drive, drive);

    // activated fires only on the user's choice, not on the setCurrentIndex inside OpenFolder, so
    // rebuilding the list does not reopen a drive.
    connect(m_drives, &QComboBox::activated, this,
            [this](int index) { OpenFolder(m_drives->itemData(index).toString()); });
    // itemClicked also refreshes the path when the clicked row is already current, where
    // currentRowChanged stays silent.
    connect(m_folders, &QListWidget::currentRowChanged, this, &TDirOpenForm::ShowSelected);
    connect(m_folders, &QListWidget::itemClicked, this, &TDirOpenForm::ShowSelected);
    connect(m_folders, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenFolder(item->data(PathRole).toString()); });
    connect(m_up, &QToolButton::clicked, this, &TDirOpenForm::Up);
    m_folders->installEventFilter(this);
    connect(m_ok, &QPushButton::clicked, this, &TDirOpenForm::Confirm);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Opening the home folder here means the list and the path are filled before the first
    // Execute.
    OpenFolder(QDir::homePath());
}

void TDirOpenForm::OpenFolder(const QString& path) {
    // cleanPath drops a trailing slash and "." or ".." steps, so the same folder written two ways
    // compares equal to m_current and to the roots.
    const QString folder = QDir::cleanPath(path);
    m_current = folder;
    // The drive is the longest listed root that holds the folder.
    int drive = -1;
    for (int i = 0; i < m_drives->count(); ++i) {
        const QString root = m_drives->itemData(i).toString();
        // For example, with roots "/" and "/home", the folder "/home/u/docs" matches "/" (size 1)
        // and then "/home/" (size 5), so "/home" wins. Appending "/" keeps "/homework" from
        // matching "/home".
        if ((folder == root ||
             folder.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))) &&
            (drive < 0 || root.size() > m_drives->itemData(drive).toString().size())) {
            drive = i;
        }
    }
    // With no matching root, the combo is left without a selection and the chain stops at "/" or
    // at the top of the path.
    m_drives->setCurrentIndex(drive);
    const QString root = drive >= 0 ? m_drives->itemData(drive).toString() : QStringLiteral("/");
    m_folders->clear();
    QStringList chain;
    // The loop climbs with QFileInfo::path until it reaches the root, "/", or a path that is its
    // own parent, prepending each step. For root "/home", that gives "/home", "/home/u",
    // "/home/u/docs".
    for (QString step = folder;; step = QFileInfo(step).path()) {
        chain.prepend(step);
        if (step == root || step == QStringLiteral("/") || QFileInfo(step).path() == step)
            break;
    }
    int depth = 0;
    for (const QString& step : chain) {
        // A step with no file name, such as a drive root, is shown whole, as "/" is.
        const QString label = step == QStringLiteral("/")            ? step
                              : QFileInfo(step).fileName().isEmpty() ? step
                                                                     : QFileInfo(step).fileName();
        // Each level is indented by two more spaces, so the chain reads as a tree.
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + label, m_folders);
        item->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        item->setData(PathRole, step);
        ++depth;
    }
    // The open folder is the last chain row, because the sub-folders are added after it.
    const int currentRow = m_folders->count() - 1;
    // Sub-folders are sorted by name regardless of case and placed one level deeper than the open
    // folder.
    const QStringList children =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& child : children) {
        auto* item = new QListWidgetItem(QString(depth * 2, QLatin1Char(' ')) + child, m_folders);
        item->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
        item->setData(PathRole, QDir(folder).filePath(child));
    }
    // setCurrentRow signals only when the row changes, so ShowSelected is called directly to
    // refresh the path in every case.
    m_folders->setCurrentRow(currentRow);
    ShowSelected();
}

void TDirOpenForm::ShowSelected() {
    const QListWidgetItem* item = m_folders->currentItem();
    m_path->setText(item ? item->data(PathRole).toString() : QString());
}

// Up goes to the folder above the current one, beyond the listed drive too.
void TDirOpenForm::Up() {
    // The parent of a top-level path is itself, so Up does nothing there.
    const QString parent = QFileInfo(m_current).path();
    if (parent != m_current) {
        OpenFolder(parent);
    }
}

bool TDirOpenForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a folder other than the open one opens it, as a double-click
    // does; only on the open folder does Enter confirm the choice.
    if (watched == m_folders && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QListWidgetItem* item = m_folders->currentItem();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && item &&
            QDir::cleanPath(item->data(PathRole).toString()) != m_current) {
            OpenFolder(item->data(PathRole).toString());
            return true;
        }
        // Backspace climbs even when no row is current; other keys fall through to the default
        // handling.
        if (key == Qt::Key_Backspace) {
            Up();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDirOpenForm::Confirm() {
    // The path is empty only when no row is current.
    if (m_path->text().trimmed().isEmpty()) {
        Information(QStringLiteral("必须选择一个目录"), this);
        return;
    }
    accept();
}

// The form has no parent widget and is owned here, so it outlives each Execute and keeps its last
// folder.
TOpenDirDialog::TOpenDirDialog(QObject* parent) : QObject(parent), m_form(std::make_unique<TDirOpenForm>()) {}

TOpenDirDialog::~TOpenDirDialog() = default;

bool TOpenDirDialog::Execute() {
    // A StartFolder that is not an existing directory is ignored, and the form shows its previous
    // folder.
    if (!StartFolder.isEmpty() && QFileInfo(StartFolder).isDir()) {
        m_form->OpenFolder(StartFolder);
    }
    m_form->setWindowTitle(DialogType ? QStringLiteral("选择要存放的目录")
                                      : QStringLiteral("选择要保存的目录"));
    // Language selects both the font and its size, 11 points against 9.
    QFont font = Language ? QFont(QStringLiteral("新細明體")) : QFont(QStringLiteral("宋体"));
    font.setPointSize(Language ? 11 : 9);
    m_form->setFont(font);
    return TModalSeam::Exec(*m_form) == QDialog::Accepted;
}

QString TOpenDirDialog::ChosenFolder() const {
    // The path edit, not the open folder, is returned: with "/home/u" open and its "docs" row
    // selected, the result is "/home/u/docs/". A root such as "/" already ends in "/" and is
    // returned as is.
    QString folder = m_form->Edit1()->text().trimmed();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}
