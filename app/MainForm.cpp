/*
 * The archive program's main window. It builds the menus, whose actions are found again by object
 * name, and then a tool bar and an icon panel that both forward to those menu actions. Each
 * function window opens through OpenFunction, which checks rights, wraps the form in an MDI
 * sub-window and registers it with the TQDMain object, so a second request finds the window
 * already open. Work on the whole database, such as backup, restore, repair, deletion and
 * numbering, first insists that no function window is open and then closes the window's own
 * queries and the file-text indexer. The constructor reads the caption and parameters; the first
 * show offers a backup and runs the reminders, and closing signs off.
 */
#include "app/MainForm.h"

#include <cmath>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "admin/Accounts.h"
#include "admin/CompanyForm.h"
#include "admin/ConnectionForm.h"
#include "admin/DataRebuildForm.h"
#include "admin/FileTextIndexForm.h"
#include "admin/PasswordChangeForm.h"
#include "admin/UserForm.h"
#include "app/EnrolForm.h"
#include "app/HelpTopics.h"
#include "app/QDMain.h"
#include "attachments/FileTextHitsForm.h"
#include "attachments/SelectAttachmentForm.h"
#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/SetAutoIDForm.h"
#include "data/DatabaseBackup.h"
#include "data/MessageBoxes.h"
#include "data/Parameters.h"
#include "data/ProgramNames.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/ServerBackup.h"
#include "data/Settings.h"
#include "data/SignOnRegister.h"
#include "data/StoreNames.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/ChangeNotices.h"
#include "data/engine/DM.h"
#include "data/filetext/FileTextIndexer.h"
#include "framework/ConnectionStatus.h"
#include "framework/ControlTags.h"
#include "framework/DirOpenForm.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDChild.h"
#include "framework/QDThread.h"
#include "framework/SelectOptionForm.h"
#include "framework/Shell.h"
#include "framework/UiHelpers.h"
#include "lending/LendRules.h"
#include "lending/QueryArchiveLendForm.h"
#include "lending/SelectArchivesLendForm.h"
#include "query/QueryArchiveDetailForm.h"
#include "records/ArchiveForm.h"
#include "records/DateReminder.h"
#include "records/DeleteDataForm.h"
#include "records/IntoArchiveForm.h"
#include "stats/StatisticsForm.h"

namespace {

// One function icon: a picture with its caption under it.
class TFunctionIcon : public QWidget {
public:
    // Each icon has the same fixed 200x96 size, so the positions in BuildIconPanel line up with
    // the arrows placed between them.
    TFunctionIcon(const QString& caption, QStyle::StandardPixmap picture, QWidget* parent) : QWidget(parent) {
        setToolTip(QStringLiteral("用鼠标左键双击图标"));
        setAccessibleName(caption);
        auto* image = new QLabel(this);
        const QPixmap pixmap = style()->standardIcon(picture).pixmap(48, 48);
        // A style icon smaller than 48 pixels, for example 32x32, is scaled up to 48x48 keeping
        // its aspect ratio, so every picture fills the same square.
        image->setPixmap(pixmap.width() < 48
                             ? pixmap.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : pixmap);
        image->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(caption, this);
        // The font is asked for by family name; if that family is not installed, Qt's font
        // matching falls back to another one.
        QFont font(QStringLiteral("隶书"));
        font.setPixelSize(16);
        text->setFont(font);
        text->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(image);
        layout->addWidget(text);
        setFixedSize(200, 96);
    }
    // Empty by default; mouseDoubleClickEvent tests it, so an icon without a callback ignores
    // double-clicks.
    std::function<void()> onDoubleClick;

protected:
    // Only a left-button double-click fires the callback, and the event is not passed on to the
    // base class.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && onDoubleClick) {
            onDoubleClick();
        }
    }
};

// An arrow between icons.
class TArrow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Draws a right-pointing block arrow scaled to the widget. The shaft runs between 35% and 65%
    // of the height over the first 65% of the width, and the head spans 10% to 90% with its tip at
    // the right edge. For the 36x30 arrows this gives a shaft from y 10.5 to 19.5 ending at x
    // 23.4, and a tip at (36, 15).
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 110, 190));
        const qreal h = height(), w = width();
        QPainterPath arrow;
        arrow.moveTo(0, h * 0.35);
        arrow.lineTo(w * 0.65, h * 0.35);
        arrow.lineTo(w * 0.65, h * 0.1);
        arrow.lineTo(w, h * 0.5);
        arrow.lineTo(w * 0.65, h * 0.9);
        arrow.lineTo(w * 0.65, h * 0.65);
        arrow.lineTo(0, h * 0.65);
        arrow.closeSubpath();
        painter.drawPath(arrow);
    }
};

}  // namespace

// m_viewLock is built from m_viewFolder's path. Members are initialised in their declaration
// order, so m_viewFolder must stay declared before m_viewLock in the class.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
    , m_main(TQDMain::Attach(this))
    , m_area(new QMdiArea(this))
    , m_viewFolder(QDFun::ViewFolderTemplate())
    , m_viewLock(m_viewFolder.path() + QLatin1Char('/') + QDFun::ViewFolderLockName()) {
    setObjectName(QStringLiteral("MainForm"));
    m_area->setObjectName(QStringLiteral("ChildArea"));
    // An application-wide filter lets eventFilter see key presses in every widget, modal dialogs
    // included, which is how F1 works over them.
    qApp->installEventFilter(this);
    setCentralWidget(m_area);

    // Without a primary screen, as in a headless run, the window falls back to 1024x768.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    setGeometry(screen);
    // Without a folder of its own a viewed copy is refused rather than left
    // where every local user can read it.
    QDGlobal::TempFolder = m_viewFolder.isValid() && m_viewLock.tryLock(0) ? m_viewFolder.path() : QString();

    m_main->DataBaseName = QLatin1String(DatabaseConnectionName);
    // The menus must come first. BuildToolBar and BuildIconPanel look up menu actions by object
    // name through Item, and the tool bar uses each found action directly.
    BuildMenus();
    BuildToolBar();
    BuildIconPanel();

    // Exactly two panels exist; StatusPanel refuses any other index.
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setAlignment(Qt::AlignCenter);
    }
    // The first panel takes three fifths of the screen, for example 1152 of 1920 pixels. It shows
    // the edition, network or single-user. The second panel stretches over the rest.
    m_panels[0]->setMinimumWidth(screen.width() * 3 / 5);
    m_panels[0]->setText(TDM::OnServer() ? QStringLiteral("QD档案管理系统 网络版")
                                         : QStringLiteral("QD档案管理系统 单机版"));
    statusBar()->addWidget(m_panels[0]);
    statusBar()->addWidget(m_panels[1], 1);
    statusBar()->addPermanentWidget(new TConnectionStatus(TChangeNotices::Hub(), this));
    // Today() runs before WorkingDate() is read, the same order both reminders use.
    TDM::Today();
    m_panels[1]->setText(TDM::WorkingDate().toString(QStringLiteral("yyyy'年'MM'月'dd'日'")));

    m_main->MainMenu = menuBar();
    // Start's result decides whether the leftover scratch files and view folders below are
    // removed.
    m_started = m_main->Start();
    // Scratch files an interrupted run left beside the database folder; a
    // second copy leaves them to the first, which may still be using them.
    if (m_started) {
        QDFun::DeleteTableFiles(QDGlobal::ProgramFolder);
        // Viewed copies of a run that was stopped before it could remove them.
        QDFun::RemoveStaleViewFolders(m_viewFolder.path());
    }
    // If the caption read fails, the short-circuit skips LoadValues. Either way the first failure
    // is kept in m_startFailure; the constructor itself shows no message.
    if (TReadFailure failure; !UpdateCaption(&failure) || !LoadValues(&failure)) {
        m_startFailure = failure;
    }
    // The design colour is the default. A stored setting replaces it, written by ChangeColor as
    // red | green<<8 | blue<<16. A setting that is not a number gives 0 from toUInt.
    m_panelColor = ColorFromWindows(DesignPanelColor);
    const QString color = ReadIntegerSetting(QLatin1String(SettingNames::Color));
    if (!color.isEmpty()) {
        m_panelColor = ColorFromWindows(color.toUInt());
    }
    // ApplyBackground prefers this picture over the panel colour whenever the file loads.
    m_picture = m_main->PicturePath();
    ApplyBackground();
}

// Another TempFolder value set after construction is left alone; only this window's own folder
// path is cleared.
TMainForm::~TMainForm() {
    if (QDGlobal::TempFolder == m_viewFolder.path()) {
        QDGlobal::TempFolder.clear();
    }
}

// Returns nullptr for any index other than 0 or 1.
QLabel* TMainForm::StatusPanel(int index) const {
    return index >= 0 && index < 2 ? m_panels[index] : nullptr;
}

// findChild searches all descendants by object name, so it finds both menu actions and the tool
// bar's actions, which belong to the tool bar, a child of this window. Renaming an action breaks
// every lookup by that name.
QAction* TMainForm::Item(const QString& objectName) const {
    return findChild<QAction*>(objectName);
}

// Builds the refusal text with the function's name set in double quotes.
QString TMainForm::RefusalMessage(const QString& function) {
    return QStringLiteral("您没有在程序") + QLatin1Char('"') + function + QLatin1Char('"') +
           QStringLiteral("中的权限");
}

// Every action carries its object name, enabled state and a "Tag" property, TTag::None unless
// given. Several methods find these actions again by their names.
void TMainForm::BuildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& caption, bool enabled,
                      int tag = TTag::None) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        action->setProperty("Tag", tag);
        return action;
    };
    QMenu* archives = menuBar()->addMenu(ProgramNames::GroupArchives);
    archives->setObjectName(QStringLiteral("ArchivesMenu"));
    // Windows built by later work stay disabled until they exist.
    QAction* types = add(archives, "ArchiveTypeItem", ProgramNames::ArchiveTypes, true);
    QAction* register_ = add(archives, "ArchiveItem", ProgramNames::Archives, true, TTag::Untouched);
    // The caption uses DetailTitle as it is before LoadValues runs; LoadValues later rewrites the
    // text of this action and of its tool bar button.
    QAction* itemQuery =
        add(archives, "DetailQueryItem", QDGlobal::DetailTitle + ProgramNames::ItemQuerySuffix, true);
    QAction* lendQuery = add(archives, "LendQueryItem", ProgramNames::LendingQuery, true);
    QAction* statistics = add(archives, "StatisticsItem", ProgramNames::Statistics, true);
    QAction* import = add(archives, "ImportItem", ProgramNames::Import, true);
    QAction* company = add(archives, "CompanyItem", ProgramNames::Company, true);

    QMenu* system = menuBar()->addMenu(ProgramNames::GroupSystem);
    system->setObjectName(QStringLiteral("SystemMenu"));
    QAction* users = add(system, "UserItem", QStringLiteral("用户管理"), true);
    QAction* password = add(system, "PasswordItem", QStringLiteral("用户口令修改"), true);
    QAction* backup = add(system, "BackupItem", ProgramNames::Backup, true);
    QAction* restore = add(system, "RestoreItem", QStringLiteral("数据恢复管理"), true);
    QAction* deletion = add(system, "DeleteDataItem", ProgramNames::OldDataDeletion, true);
    QAction* rebuild = add(system, "RebuildItem", QStringLiteral("数据修复管理"), true);
    QAction* connection = add(system, "ConnectionItem", QStringLiteral("数据库连接设置"), true);
    QAction* ime = add(system, "ImeItem", QStringLiteral("设置输入法"), true);
    QAction* picture = add(system, "PictureItem", QStringLiteral("改变主窗口图像"), true);
    QAction* color = add(system, "ColorItem", QStringLiteral("改变主窗口颜色"), true);
    // These three stay connected while hidden, so they can still be triggered through their
    // actions.
    for (QAction* hidden : {ime, picture, color}) {
        hidden->setVisible(false);
    }
    QAction* numbering =
        add(system, "AutoIdItem", QStringLiteral("编号方式设置修改"), true, TTag::LockedWithNumbering);
    QAction* fileText = add(system, "FileTextIndexItem", QStringLiteral("全文索引管理"), true);
    system->addSeparator();
    QAction* exit = add(system, "ExitItem", QStringLiteral("退出[T]"), true);
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助[F1]"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    QAction* manual = add(help, "HelpItem", QStringLiteral("帮助"), true);
    manual->setShortcut(QKeySequence(Qt::Key_F1));
    QAction* about = add(help, "AboutItem", QStringLiteral("关于"), true);

    // The menu is created with its entry hidden in the menu bar.
    QMenu* open = menuBar()->addMenu(QStringLiteral(" "));
    open->setObjectName(QStringLiteral("OpenWindowsMenu"));
    open->menuAction()->setVisible(false);

    // Each handler passes the action's current text as the caption, so a caption changed later by
    // LoadValues is the one registered.
    connect(types, &QAction::triggered, this, [this, types] {
        OpenFunction(
            QStringLiteral("ArchiveTypeForm"), ProgramNames::GroupArchives, ProgramNames::ArchiveTypes,
            [] { return new TArchiveTypeForm; }, types->text());
    });
    connect(register_, &QAction::triggered, this, [this, register_] {
        OpenFunction(
            QStringLiteral("ArchiveForm"), ProgramNames::GroupArchives, ProgramNames::Archives,
            [this] { return NewArchiveForm(); }, register_->text());
    });
    connect(itemQuery, &QAction::triggered, this, [this, itemQuery] {
        // The function is named after the item title of the moment.
        OpenFunction(
            QStringLiteral("QueryArchiveDetailForm"), ProgramNames::GroupArchives,
            QDGlobal::DetailTitle + ProgramNames::ItemQuerySuffix, [] { return NewItemQuery(); },
            itemQuery->text());
    });
    connect(import, &QAction::triggered, this, [this, import] {
        OpenFunction(
            QStringLiteral("IntoArchiveForm"), ProgramNames::GroupArchives, ProgramNames::Import,
            [] { return new TIntoArchiveForm; }, import->text());
    });
    // Empty condition and caption open the lending query without a preset.
    connect(lendQuery, &QAction::triggered, this, [this] { OpenLendingQuery({}, {}); });
    connect(statistics, &QAction::triggered, this, [this, statistics] {
        OpenFunction(
            QStringLiteral("StatisticsForm"), ProgramNames::GroupArchives, ProgramNames::Statistics,
            [this] {
                auto* form = new TStatisticsForm;
                // The statistics form's request for lendings goes to ShowLendings, which also
                // reaches a lending window that is already open.
                connect(form, &TStatisticsForm::LendingsRequested, this, &TMainForm::ShowLendings);
                return form;
            },
            statistics->text());
    });
    connect(company, &QAction::triggered, this, [this, company] {
        OpenFunction(
            QStringLiteral("CompanyForm"), ProgramNames::GroupArchives, ProgramNames::Company,
            [this] {
                auto* form = new TCompanyForm;
                // After a rename the caption is read again. Unlike in the constructor, a read
                // failure here is shown at once.
                connect(form, &TCompanyForm::CompanyRenamed, this, [this] {
                    if (TReadFailure failure; !UpdateCaption(&failure)) {
                        ShowReadFailure(failure, this);
                    }
                });
                return form;
            },
            company->text());
    });
    connect(numbering, &QAction::triggered, this, &TMainForm::ChangeNumbering);
    connect(fileText, &QAction::triggered, this, &TMainForm::ManageFileText);
    // A manual backup needs the browse right of the backup function and tells the user when it is
    // refused.
    connect(backup, &QAction::triggered, this, [this] {
        if (!Browsable(ProgramNames::GroupSystem, ProgramNames::Backup, true)) {
            return;
        }
        BackUp(false);
    });
    connect(restore, &QAction::triggered, this, &TMainForm::RestoreDatabase);
    // Every refusal comes before CloseLists, so a refused repair leaves the indexer and the lists
    // running.
    connect(rebuild, &QAction::triggered, this, [this] {
        if (!QDGlobal::CurrentUserIsAdministrator) {
            Information(RefusalMessage(QStringLiteral("数据修复")), this);
            return;
        }
        if (TDM::OnServer()) {
            Information(TDM::ServerRepairMessage(), this);
            return;
        }
        if (!OthersClosed()) {
            return;
        }
        CloseLists();
        TDataRebuildForm form(this);
        TModalSeam::Exec(form);
    });
    connect(deletion, &QAction::triggered, this, [this] {
        if (!Browsable(ProgramNames::GroupSystem, ProgramNames::OldDataDeletion, true)) {
            return;
        }
        // The tables are packed afterwards, which needs every list closed.
        if (!OthersClosed()) {
            return;
        }
        CloseLists();
        TDeleteDataForm form(this);
        TModalSeam::Exec(form);
    });
    connect(users, &QAction::triggered, this, [this, users] {
        // Users and their rights are the administrators' own.
        if (!QDGlobal::CurrentUserIsAdministrator) {
            Information(RefusalMessage(QStringLiteral("人员管理")), this);
            return;
        }
        // needsRight is false: the administrator flag checked above is the only check, so the
        // group and function stay empty.
        OpenFunction(
            QStringLiteral("UserForm"), {}, {}, [] { return new TUserForm; }, users->text(), false);
    });
    // Changing one's own password needs no right and no closed windows.
    connect(password, &QAction::triggered, this, [this] {
        TPasswordChangeForm form(this);
        TModalSeam::Exec(form);
    });
    connect(connection, &QAction::triggered, this, [this] {
        TConnectionForm form(this);
        // New connection settings are not applied here; the user is only told when the dialog is
        // accepted.
        if (TModalSeam::Exec(form) == QDialog::Accepted) {
            Information(TConnectionForm::AppliesNextStartMessage(), this);
        }
    });
    // Closing goes through closeEvent, which closes the lists and signs off.
    connect(exit, &QAction::triggered, this, &QWidget::close);
    connect(ime, &QAction::triggered, this, &TMainForm::ChooseInputMethod);
    connect(picture, &QAction::triggered, this, &TMainForm::ChangePicture);
    connect(color, &QAction::triggered, this, &TMainForm::ChangeColor);
    // Within the main window the F1 shortcut lands here. Over a modal or separate window,
    // eventFilter catches F1 instead.
    connect(manual, &QAction::triggered, this, [this] { ShowHelp(CurrentHelpTopic()); });
    connect(about, &QAction::triggered, this, &TMainForm::ShowAbout);
}

// Each button mirrors a menu action. It copies the enabled state and triggers the menu action, so
// the rights checks of the menu handlers apply to the buttons too.
void TMainForm::BuildToolBar() {
    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(28, 28));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    struct Button {
        const char* name;
        QString caption;
        QStyle::StandardPixmap icon;
        const char* item;
    };
    const Button buttons[] = {
        {"ArchiveButton", QStringLiteral("档案管理"), QStyle::SP_DirIcon, "ArchiveItem"},
        {"DetailQueryButton", QDGlobal::DetailTitle + ProgramNames::ItemQuerySuffix,
         QStyle::SP_FileDialogContentsView, "DetailQueryItem"},
        {"LendQueryButton", ProgramNames::LendingQuery, QStyle::SP_FileDialogDetailedView, "LendQueryItem"},
        {"BackupButton", QStringLiteral("数据备份"), QStyle::SP_DriveHDIcon, "BackupItem"},
        {"ExitButton", QStringLiteral("退出系统"), QStyle::SP_DialogCloseButton, "ExitItem"},
    };
    for (const Button& button : buttons) {
        QAction* item = Item(QLatin1String(button.item));
        QAction* action = m_toolBar->addAction(style()->standardIcon(button.icon), button.caption);
        action->setObjectName(QLatin1String(button.name));
        action->setToolTip(button.caption);
        action->setEnabled(item->isEnabled());
        // changed fires for any property change, but only the enabled state is copied. The
        // connection's context is the button's action, so it goes away with that action.
        connect(item, &QAction::changed, action, [action, item] { action->setEnabled(item->isEnabled()); });
        connect(action, &QAction::triggered, item, &QAction::trigger);
        // The buttons take the width of their captions, so none is cut short.
        if (auto* widget = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action))) {
            // A floor of 62x37 pixels; a longer caption still widens the button past it.
            widget->setMinimumSize(62, 37);
        }
    }
}

// The panel is a child of the MDI viewport, and lower() keeps it beneath the sub-windows.
void TMainForm::BuildIconPanel() {
    m_iconPanel = new QWidget(m_area->viewport());
    m_iconPanel->setObjectName(QStringLiteral("MainPanel"));
    m_iconPanel->setAutoFillBackground(true);
    QPalette palette = m_iconPanel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_iconPanel->setPalette(palette);
    m_iconPanel->setFixedSize(800, 580);
    struct Icon {
        QString caption;
        QStyle::StandardPixmap picture;
        const char* item;
        QPoint place;
    };
    // Positions in panel coordinates. The top row's icons start at x 60, 300 and 540. The first
    // icon spans 60 to 260 and the first arrow 262 to 298, just before the second icon at 300.
    const Icon icons[] = {
        {ProgramNames::ArchiveTypes, QStyle::SP_DirOpenIcon, "ArchiveTypeItem", {60, 120}},
        {ProgramNames::Archives, QStyle::SP_DirIcon, "ArchiveItem", {300, 120}},
        {QDGlobal::DetailTitle + ProgramNames::ItemQuerySuffix,
         QStyle::SP_FileDialogContentsView,
         "DetailQueryItem",
         {540, 120}},
        {ProgramNames::Import, QStyle::SP_FileIcon, "ImportItem", {180, 340}},
        {ProgramNames::LendingQuery, QStyle::SP_FileDialogDetailedView, "LendQueryItem", {420, 340}},
    };
    // Names the icons Icon1 to Icon5 in table order.
    int n = 0;
    for (const Icon& icon : icons) {
        auto* widget = new TFunctionIcon(icon.caption, icon.picture, m_iconPanel);
        widget->setObjectName(QStringLiteral("Icon%1").arg(++n));
        widget->move(icon.place);
        QAction* item = Item(QLatin1String(icon.item));
        // The action is looked up once, here. A missing one stays null, and IconDoubleClicked
        // handles that with its message.
        widget->onDoubleClick = [this, item] { IconDoubleClicked(item); };
    }
    // The arrows sit at y 150 to 180, inside the top row's 96-pixel height that starts at y 120.
    for (const QPoint& place : {QPoint(262, 150), QPoint(502, 150)}) {
        auto* arrow = new TArrow(m_iconPanel);
        arrow->setGeometry(QRect(place, QSize(36, 30)));
    }
    m_iconPanel->lower();
}

void TMainForm::IconDoubleClicked(QAction* item) {
    // A missing or disabled action is not triggered; the user is asked to close the other open
    // windows first.
    if (item && item->isEnabled()) {
        item->trigger();
    } else {
        Information(QStringLiteral("请先关闭打开的其它窗口"), this);
    }
}

// Centres the panel in the viewport with 20 pixels left off at the right and at both top and
// bottom. For a 1200x800 viewport the area is (0,20,1180,760), its center() is (589,399), and the
// 800x580 panel moves to (189,109). A smaller viewport gives negative positions and clips the
// panel.
void TMainForm::LayoutIconPanel() {
    // Guards calls made before BuildIconPanel has created the panel.
    if (!m_iconPanel) {
        return;
    }
    const QSize area = m_area->viewport()->size();
    const QRect icons(0, 20, std::max(0, area.width() - 20), std::max(0, area.height() - 40));
    m_iconPanel->move(icons.center() - QPoint(m_iconPanel->width() / 2, m_iconPanel->height() / 2));
}

// A resize both re-centres the icon panel and rescales the background picture to the new viewport
// size.
void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutIconPanel();
    ApplyBackground();
}

// The picture is stretched to the viewport, ignoring its aspect ratio. A path whose file does not
// load falls back to the colour without a message.
void TMainForm::ApplyBackground() {
    if (!m_picture.isEmpty()) {
        const QPixmap picture(m_picture);
        if (!picture.isNull()) {
            m_area->setBackground(QBrush(
                picture.scaled(m_area->viewport()->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
            return;
        }
    }
    m_area->setBackground(m_panelColor);
}

// On a failed read, failure is set only when non-null, and the title, the company global and the
// status panel stay as they were.
bool TMainForm::UpdateCaption(TReadFailure* failure) {
    const TRead<QString> company = Accounts::CompanyName();
    if (!company) {
        if (failure)
            *failure = company.Failure();
        return false;
    }
    QDGlobal::CurrentCompanyName = *company;
    setWindowTitle(QDGlobal::CurrentCompanyName + QStringLiteral("档案管理系统"));
    // Beside the date: who is signed on, so a shared workstation shows whose
    // name goes into the records.
    QString status = TDM::WorkingDate().toString(QStringLiteral("yyyy'年'MM'月'dd'日'"));
    // With no signed-on name only the date is shown.
    if (!QDGlobal::CurrentUserName.isEmpty()) {
        status += QStringLiteral("    操作员：") + QDGlobal::CurrentUserName;
    }
    m_panels[1]->setText(status);
    return true;
}

// All three values are read before any global is changed, so a failure leaves every global
// untouched. The failure reported is the first one in order: title, reminder field, days.
bool TMainForm::LoadValues(TReadFailure* failure) {
    const TRead<QString> title = ReadStoredDetailTitle();
    const TRead<QString> reminder = ReadParameter(QStringLiteral("提醒字段"));
    const TRead<QString> days = ReadParameter(QStringLiteral("提醒天数"));
    for (const TRead<QString>* read : {&title, &reminder, &days}) {
        if (!*read) {
            if (failure)
                *failure = read->Failure();
            return false;
        }
    }
    QString shown = *title;
    // The title is cut at the first occurrence of the suffix. A stored "Items" plus the suffix
    // becomes "Items". When the suffix stands at position 0 the result is empty, and the default
    // title is used.
    if (const qsizetype cut = shown.indexOf(ProgramNames::ItemQuerySuffix); cut >= 0) {
        shown = shown.left(cut);
    }
    QDGlobal::DetailTitle = shown.isEmpty() ? ProgramNames::DefaultDetailTitle : shown;
    // The parameter value "否" turns the date reminder off; RunDateReminder skips the reminder when
    // this field is empty.
    QDGlobal::ReminderField = *reminder == QStringLiteral("否") ? QString() : *reminder;
    // lround rounds halves away from zero, so a parsed 7.5 gives 8 days.
    QDGlobal::ReminderDays = static_cast<int>(std::lround(ParseNumber(*days)));
    QDGlobal::CategoryNumbering = TSetAutoIDForm::StoredNumberingScope();
    const QString itemQuery = QDGlobal::DetailTitle + ProgramNames::ItemQuerySuffix;
    // The caption changes only on the menu action and its tool bar button.
    if (QAction* item = Item(QStringLiteral("DetailQueryItem")))
        item->setText(itemQuery);
    if (QAction* button = Item(QStringLiteral("DetailQueryButton"))) {
        button->setText(itemQuery);
        button->setToolTip(itemQuery);
    }
    return true;
}

// A failed rights read is shown and counts as no right. A refusal is reported only when sayRefusal
// is set; the reminders pass false and stay silent.
bool TMainForm::Browsable(const QString& group, const QString& function, bool sayRefusal) {
    const TRead<TRights> rights = TRightsStore::ReadRights(group, function, QDGlobal::CurrentUserId);
    if (!rights) {
        ShowReadFailure(rights.Failure(), this);
        return false;
    }
    if (!(*rights)[BrowseRight] && sayRefusal) {
        Information(RefusalMessage(function), this);
    }
    return (*rights)[BrowseRight];
}

bool TMainForm::OpenFunction(const QString& name, const QString& group, const QString& function,
                             const std::function<QWidget*()>& create, const QString& caption,
                             bool needsRight) {
    // An open window by this name counts as success before any rights check, so create is not
    // called and any preset it would apply is not applied.
    if (m_main->IsOpen(name)) {
        return true;
    }
    if (needsRight && !Browsable(group, function, true)) {
        return false;
    }
    // A create that returns null counts as a failed open and leaves no sub-window.
    QWidget* form = create();
    if (!form) {
        return false;
    }
    // Both the form and its frame delete themselves on close, so neither is kept after the window
    // closes.
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* frame = m_area->addSubWindow(form);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QWidget* identifier = form;
    // Only a direct child TQDChild is looked for. With one, showing, hiding and closing are
    // reported through its signals, and the widget that ShowChild returns identifies the window.
    if (auto* child = form->findChild<TQDChild*>(QString(), Qt::FindDirectChildrenOnly)) {
        connect(child, &TQDChild::Shown, m_main, &TQDMain::ChildShown);
        connect(child, &TQDChild::Hidden, m_main, &TQDMain::ChildHidden);
        connect(child, &TQDChild::Closed, m_main, &TQDMain::ChildClosed);
        identifier = child->ShowChild();
    } else {
        frame->show();
        // Without a TQDChild, destruction stands for closing. The pointer is passed only as an
        // identity and is not used here.
        connect(form, &QObject::destroyed, m_main, [this, form] { m_main->ChildClosed(form); });
    }
    // The reopen callback repeats this same call with copies of every argument, including the
    // create function.
    m_main->Register(
        name, identifier,
        [this, name, group, function, create, caption, needsRight] {
            OpenFunction(name, group, function, create, caption, needsRight);
        },
        caption);
    return true;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Runs once, on the first show only.
    if (m_firstShown) {
        return;
    }
    m_firstShown = true;
    setWindowTitle(QDGlobal::CurrentCompanyName + QStringLiteral("档案管理系统"));
    // The panel is centred again now that the viewport has its real size.
    LayoutIconPanel();
    // The start-up backup is offered only when the "不自动数据备份" parameter is off, no enrolment
    // happened this run, the database is not on a server, and the user agrees.
    if (!IsParameterOn(QStringLiteral("不自动数据备份")) && !QDGlobal::EnrolledThisRun && !TDM::OnServer() &&
        Question(QStringLiteral("是否备份数据"), this)) {
        BackUp(true);
    }
    // The date reminder comes before the overdue reminder, and each may ask its own question.
    RunDateReminder();
    RunOverdueReminder();
}

// Starts at the stored backup folder; a cancelled dialog gives an empty string.
QString TMainForm::ChooseBackupFolder() {
    TOpenDirDialog chooser(this);
    chooser.StartFolder = ReadSetting(QLatin1String(SettingNames::BackupFolder));
    return chooser.Execute() ? chooser.ChosenFolder() : QString();
}

// The folder the backup goes to: the stored one (asked about, or taken as it
// is at start), else one the user chooses; empty when there is none, with
// *told set when the user has already been told why.
QString TMainForm::BackupFolder(bool atStart, bool* told) {
    *told = true;
    // At start the stored folder is taken without asking, and only an empty one makes the user
    // choose. A manual run must confirm the stored folder, or the user chooses another.
    QString folder = ReadSetting(QLatin1String(SettingNames::BackupFolder));
    if (atStart) {
        if (folder.isEmpty()) {
            Information(QStringLiteral("必须选择数据备份保存位置"), this);
            folder = ChooseBackupFolder();
        }
    } else if (folder.isEmpty() ||
               !Question(QStringLiteral("是否备份文件保存到:") + QLatin1Char('\r') + folder, this)) {
        folder = ChooseBackupFolder();
    }
    // Nothing chosen: told becomes false, so BackUp can report the missing folder on a manual run.
    if (folder.isEmpty()) {
        *told = false;
        return {};
    }
    // The backup never goes into the folder it saves.
    if (QDir(folder) == QDir(QDGlobal::DatabaseFolder)) {
        // A chosen folder equal to the database folder is swapped for the program folder.
        folder = QDGlobal::ProgramFolder;
    }
    // A folder that does not exist ends a manual run. At start the user may choose once more, and
    // that choice is checked the same way.
    if (!QFileInfo(folder).isDir()) {
        const QString missing =
            QStringLiteral("指定保存数据备份文件的路径是:") + folder + QStringLiteral("\n\r");
        if (!atStart) {
            Information(missing + QStringLiteral("此路径不存在,不能保存数据备份文件"), this);
            return {};
        }
        if (!Question(missing + QStringLiteral("此路径不存在,是否选择新的保存数据备份文件的路径"), this)) {
            Information(QStringLiteral("没有指定新的保存数据备份文件的路径") + QStringLiteral("\n\r") +
                            QStringLiteral("不能备份数据"),
                        this);
            return {};
        }
        folder = ChooseBackupFolder();
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            Information(QStringLiteral("选择的保存数据备份文件的路径是:") + folder + QStringLiteral("\n\r") +
                            QStringLiteral("此路径不存在,不能保存数据备份文件"),
                        this);
            return {};
        }
    }
    // The folder finally used is stored, including a program folder that replaced the database
    // folder.
    WriteSetting(QLatin1String(SettingNames::BackupFolder), folder);
    return folder;
}

// Work on the whole database waits until no function window is open.
bool TMainForm::OthersClosed() {
    // OpenCount counts the function windows registered with m_main; any open one refuses the
    // operation.
    if (m_main->OpenCount() > 0) {
        Information(QStringLiteral("请先关闭其它的窗口"), this);
        return false;
    }
    return true;
}

// The main window's own lists let go of the database.
void TMainForm::StartIndexing() {
    // The indexer and its restart timer are created on the first call only. Later calls just start
    // it again if it is idle.
    if (!m_indexer) {
        m_indexer = std::make_unique<TFileTextIndexer>();
        // Queued, so ShowIndexProgress runs in this window's thread from its event loop.
        connect(m_indexer.get(), &TFileTextIndexer::Progress, this, &TMainForm::ShowIndexProgress,
                Qt::QueuedConnection);
        m_indexerRestart = new QTimer(this);
        m_indexerRestart->setInterval(3000);
        connect(m_indexerRestart, &QTimer::timeout, this, [this] {
            // Every 3 seconds an idle indexer is started again, but never while a modal window is
            // up. The indexing that CloseLists stopped for a backup or restore therefore resumes
            // once the modal work is gone.
            if (!m_indexer->IsRunning() && !QApplication::activeModalWidget()) {
                m_indexer->StartOnMainConnection(QDGlobal::ProgramFolder);
            }
        });
        m_indexerRestart->start();
    }
    if (!m_indexer->IsRunning()) {
        m_indexer->StartOnMainConnection(QDGlobal::ProgramFolder);
    }
}

void TMainForm::ShowIndexProgress(qint64 done, qint64 total) {
    // The panel's text is saved on the first progress call and never saved again. A total of 0
    // puts that saved text back. For example, done 40 of total 200 shows "正在建立全文索引 40/200".
    if (m_statusText.isEmpty()) {
        m_statusText = m_panels[0]->text();
    }
    m_panels[0]->setText(total > 0 ? QStringLiteral("正在建立全文索引 %1/%2").arg(done).arg(total)
                                   : m_statusText);
}

// Administrators only. The indexer pointer passed may be null when indexing was never started.
void TMainForm::ManageFileText() {
    if (!QDGlobal::CurrentUserIsAdministrator) {
        Information(RefusalMessage(QStringLiteral("全文索引管理")), this);
        return;
    }
    TFileTextIndexForm form(m_indexer.get(), this);
    TModalSeam::Exec(form);
}

void TMainForm::CloseLists() {
    // The readers of attached files have connections of their own to the
    // database that is about to be copied or replaced.
    if (m_indexer) {
        m_indexer->Stop();
    }
    // findChildren searches every descendant, so the queries of forms in MDI sub-windows are
    // closed too.
    for (TQDQuery* query : findChildren<TQDQuery*>()) {
        query->Close();
    }
}

namespace {
// The reason follows the fixed text on a new line only when it is not empty; RestoreFailedMessage
// does the same with the opposite line-break order.
QString BackupFailedMessage(const QString& why) {
    return QStringLiteral("数据备份失败") + (why.isEmpty() ? QString() : QStringLiteral("\n\r") + why);
}
QString BackupSavedMessage(const QString& name) {
    return QStringLiteral("数据库成功备份到：") + name;
}
QString NoBackupFolderMessage() {
    return QStringLiteral("没有指定保存备份文件的位置,不能备份数据");
}
QString RestoreFailedMessage(const QString& why) {
    return QStringLiteral("备份的数据库文件恢复失败") +
           (why.isEmpty() ? QString() : QStringLiteral("\r\n") + why);
}
QString RestoredMessage() {
    return QStringLiteral("备份的数据库文件已成功恢复");
}
}  // namespace

// On a server, BackUpServer runs without the closed-windows check and without CloseLists.
bool TMainForm::BackUp(bool atStart) {
    // The folders of this workstation do not hold a server's database: the
    // server's own tool saves it, files and templates included.
    if (TDM::OnServer()) {
        return BackUpServer();
    }
    if (!OthersClosed()) {
        return false;
    }
    CloseLists();
    bool told = false;
    const QString folder = BackupFolder(atStart, &told);
    if (folder.isEmpty()) {
        // At start a missing folder ends the backup silently. A manual run says so unless
        // BackupFolder has already told the user.
        if (!atStart && !told) {
            Information(NoBackupFolderMessage(), this);
        }
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The backup name combines the folder, the company name and the moment taken once here. The
    // documents copy below reuses the same moment.
    const QString name = TDatabaseBackup::BackupName(folder, QDGlobal::CurrentCompanyName, now);
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在备份数据....."));
    progress.SetProgressBars(true);
    progress.SetMaximum(100);
    progress.Start();
    const TDatabaseBackup::TResult done =
        TDatabaseBackup::Backup(QDGlobal::DatabaseFolder, name, [&progress](int percent) {
            progress.SetPosition(percent);
            return !progress.StopRequested();
        });
    if (!done.ok) {
        progress.Stop();
        Information(BackupFailedMessage(done.message), this);
        return false;
    }
    const QString saved = BackupSavedMessage(name);
    // Packing follows a successful copy. If it fails, the backup still stands: a manual run stops
    // there and returns true, while a start-up run goes on to the documents.
    const bool packed = TDatabaseBackup::Pack();
    // The progress window goes before any message, which would sit on it.
    progress.Stop();
    if (!packed) {
        Information(saved + QStringLiteral("\n\r") + QStringLiteral("但是数据库整理过程发生错误"), this);
        if (!atStart) {
            return true;
        }
    }
    // The documents are offered only when the attachment folder exists, and their copy is named
    // differently at start and later. A failed copy still reports the database backup as saved and
    // tells the user how to copy the DataFile folder by hand.
    const QString documents = AttachmentFolderOf(QDGlobal::ProgramFolder);
    if (QFileInfo(documents).isDir() && Question(QStringLiteral("是否备份电子文件"), this)) {
        if (QDFun::CopyFiles(documents, TDatabaseBackup::DocumentsName(folder, QDGlobal::CurrentCompanyName,
                                                                       now, atStart))) {
            Information(saved, this);
        } else {
            Information(
                saved + QStringLiteral("\r\n") +
                    (atStart ? QStringLiteral(
                                   "档案单机版电子文档需要手工备份,如果要备份电子文档请将软件安装目录下的"
                                   "DataFile目录下的文件复制到其他地方保存起来")
                             : QStringLiteral(
                                   "档案电子文档需要手工备份,如果要备份档案电子文档请将软件安装目录下的"
                                   "DataFile目录下的文件复制到其他地方保存起来")),
                this);
        }
    } else {
        // No attachment folder, or a user who declines, gets the plain saved message.
        Information(saved, this);
    }
    return true;
}

// Server backup always asks about the stored folder, as a manual run does, and it shows a stop
// button.
bool TMainForm::BackUpServer() {
    bool told = false;
    const QString folder = BackupFolder(false, &told);
    if (folder.isEmpty()) {
        if (!told) {
            Information(NoBackupFolderMessage(), this);
        }
        return false;
    }
    const QString name =
        TServerBackup::BackupName(folder, QDGlobal::CurrentCompanyName, QDateTime::currentDateTime());
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在备份数据....."));
    progress.SetProgressBars(true);
    progress.ShowStop = true;
    progress.SetMaximum(100);
    progress.Start();
    const TServerBackup::TResult done =
        TServerBackup::Backup(TServerBackup::MainAddress(), name, [&progress](int percent) {
            progress.SetPosition(percent);
            return !progress.StopRequested();
        });
    // The progress window closes before any message. A stop by the user is reported apart from a
    // failure.
    progress.Stop();
    if (done.stopped) {
        Information(QStringLiteral("数据备份已停止，没有保存备份文件"), this);
        return false;
    }
    if (!done.ok) {
        Information(BackupFailedMessage(done.message), this);
        return false;
    }
    Information(BackupSavedMessage(name), this);
    return true;
}

void TMainForm::SignOn() {
    // Runs only on a server and only while not signed on; a non-empty m_signOnId marks a live
    // sign-on.
    if (!TDM::OnServer() || !m_signOnId.isEmpty()) {
        return;
    }
    m_signOnId = TSignOnRegister::SignOn(QDGlobal::CurrentUserId, QDGlobal::CurrentUserName,
                                         TSignOnRegister::ThisWorkstation());
    // An empty id from the register means no sign-on, so no heartbeat starts.
    if (m_signOnId.isEmpty()) {
        return;
    }
    if (!m_heartbeat) {
        m_heartbeat = new QTimer(this);
        // The timer is created once, with HeartbeatSeconds turned into milliseconds; 30 seconds
        // would give 30000.
        m_heartbeat->setInterval(TSignOnRegister::HeartbeatSeconds * 1000);
        connect(m_heartbeat, &QTimer::timeout, this, [this] {
            // A connection that is down misses a beat; the row comes back
            // with the next one that reaches the server.
            if (!m_signOnId.isEmpty() && TDM::OnServer()) {
                TSignOnRegister::Heartbeat(m_signOnId, QDGlobal::CurrentUserId, QDGlobal::CurrentUserName,
                                           TSignOnRegister::ThisWorkstation());
            }
        });
    }
    m_heartbeat->start();
}

// Clearing the id lets a later SignOn register again, as RestoreServerDatabase does after
// reconnecting.
void TMainForm::SignOff() {
    if (m_heartbeat) {
        m_heartbeat->stop();
    }
    if (!m_signOnId.isEmpty() && TDM::OnServer()) {
        TSignOnRegister::SignOff(m_signOnId);
    }
    m_signOnId.clear();
}

void TMainForm::RestoreServerDatabase() {
    if (!OthersClosed()) {
        return;
    }
    // Every other workstation must be off: the database is swapped for the
    // restored one under their feet otherwise.
    if (const QString refusal = TServerBackup::RestoreRefusal(m_signOnId); !refusal.isEmpty()) {
        Information(refusal, this);
        return;
    }
    const QString file = ChooseRestoreFile();
    if (file.isEmpty()) {
        return;
    }
    // The lists close only after the file is chosen and confirmed, so a cancel leaves them
    // running.
    CloseLists();
    const TServerAddress address = TServerBackup::MainAddress();
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在恢复数据....."));
    progress.SetProgressBars(true);
    progress.ShowStop = true;
    progress.SetMaximum(100);
    progress.Start();
    // Nothing of this program may hold the database while it is swapped;
    // the connection comes back either way, on the restored database or on
    // the one kept as it was.
    SignOff();
    if (m_dm) {
        m_dm->Disconnect();
    }
    const TServerBackup::TResult done = TServerBackup::Restore(address, file, [&progress](int percent) {
        progress.SetPosition(percent);
        return !progress.StopRequested();
    });
    // The connection is restored whatever the restore's result. A failed reconnect is reported and
    // ends the method before the restore result is looked at.
    const TDM::TConnectResult connected = m_dm ? m_dm->Connect() : TDM::TConnectResult{};
    progress.Stop();
    if (!connected) {
        ShowReadFailure(connected.Failure(), this);
        return;
    }
    // Signs on again after reconnecting, even when the restore was stopped or failed.
    SignOn();
    if (done.stopped) {
        Information(QStringLiteral("数据恢复已停止，数据库没有改变"), this);
        return;
    }
    if (!done.ok) {
        Information(RestoreFailedMessage(done.message), this);
        return;
    }
    Information(RestoredMessage() + QStringLiteral("\r\n") +
                    QStringLiteral("恢复前的数据库保存在服务器上，名称为：") + done.keptDatabase,
                this);
    // Only a successful restore reaches EndAfterRestore.
    EndAfterRestore();
}

QString TMainForm::ChooseRestoreFile() {
    // The file dialog opens in the stored backup folder. A cancel, or a "no" to the data-loss
    // warning, gives an empty string.
    const QString file = TFileDialogs::OpenFileName(this, QStringLiteral("数据恢复"), QString(),
                                                    ReadSetting(QLatin1String(SettingNames::BackupFolder)));
    if (file.isEmpty()) {
        return {};
    }
    if (!Question(QStringLiteral("如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，") +
                      QStringLiteral("\r\n") + QStringLiteral("是否用文件：") + QLatin1Char('"') + file +
                      QLatin1Char('"') + QStringLiteral(" 恢复数据库"),
                  this)) {
        return {};
    }
    return file;
}

void TMainForm::EndAfterRestore() {
    // Until the program starts again no function opens on the restored data.
    QDGlobal::CurrentUserId = QStringLiteral("GQDThread.Close");
    QDGlobal::CurrentUserName = QStringLiteral("GQDThread.Close");
    QDGlobal::CurrentUserIsAdministrator = false;
    if (Question(QStringLiteral("恢复的数据要在重新启动程序以后才能使用，是否现在退出程序"), this)) {
        close();
    }
}

void TMainForm::RestoreDatabase() {
    // The administrator check comes before the server branch, so it covers both kinds of restore.
    if (!QDGlobal::CurrentUserIsAdministrator) {
        Information(QStringLiteral("只有系统管理员才能有恢复数据库的权限"), this);
        return;
    }
    if (TDM::OnServer()) {
        RestoreServerDatabase();
        return;
    }
    if (!OthersClosed()) {
        return;
    }
    const QString file = ChooseRestoreFile();
    if (file.isEmpty()) {
        return;
    }
    CloseLists();
    TQDThread progress;
    progress.SetCaption(QStringLiteral("正在恢复数据....."));
    // Unlike backup, this progress window shows no bars; the local restore reports no percentage.
    progress.Start();
    // The connection closes so the folder can be swapped; it comes back
    // either way, on the restored database or the one kept as it was.
    if (m_dm) {
        m_dm->Disconnect();
    }
    const TDatabaseBackup::TResult done = TDatabaseBackup::Restore(file, QDGlobal::DatabaseFolder);
    // Reconnects on either outcome. The kept folder is reported only after a success, together
    // with a note that the documents must be restored by hand.
    const TDM::TConnectResult connected = m_dm ? m_dm->Connect() : TDM::TConnectResult{};
    progress.Stop();
    if (!connected) {
        ShowReadFailure(connected.Failure(), this);
        return;
    }
    if (!done.ok) {
        Information(RestoreFailedMessage(done.message), this);
        return;
    }
    Information(
        RestoredMessage() + QStringLiteral("\r\n") + QStringLiteral("恢复前的数据库保存在：") +
            done.keptFolder + QStringLiteral("\r\n") +
            QStringLiteral(
                "档案电子文档需要手工恢复,如果要恢复档案电子文档请将备份的档案电子文档复制到软件安装目录下的"
                "DataFile目录里"),
        this);
    EndAfterRestore();
}

bool TMainForm::OpenLendingQuery(const QString& condition, const QString& caption) {
    // Condition and caption are copied into the create function. A preset is applied only to a new
    // window with a non-empty condition.
    return OpenFunction(
        QStringLiteral("QueryArchiveLendForm"), ProgramNames::GroupArchives, ProgramNames::LendingQuery,
        [condition, caption] {
            auto* form = new TQueryArchiveLendForm;
            form->SetCardViewers(VolumeFilesViewer(), VolumePicturesViewer());
            if (!condition.isEmpty()) {
                form->SetPreset(condition, caption);
            }
            return form;
        },
        Item(QStringLiteral("LendQueryItem"))->text());
}

// A lending window that is already open gets the preset through ShowPreset, since OpenFunction
// would return without calling create. Only the first such window found is used.
bool TMainForm::ShowLendings(const QString& condition, const QString& caption) {
    for (QMdiSubWindow* frame : m_area->subWindowList()) {
        if (auto* open = qobject_cast<TQueryArchiveLendForm*>(frame->widget())) {
            open->ShowPreset(condition, caption);
            return OpenLendingQuery(condition, caption);
        }
    }
    return OpenLendingQuery(condition, caption);
}

bool TMainForm::RunOverdueReminder() {
    // Requires the "过期未还提醒" parameter on and the lending query's browse right, checked silently.
    if (!IsParameterOn(QStringLiteral("过期未还提醒")) ||
        !Browsable(ProgramNames::GroupArchives, ProgramNames::LendingQuery, false)) {
        return false;
    }
    TDM::Today();
    const QDate today = TDM::WorkingDate();
    const TRead<int> overdue = TLendRules::OverdueCount(today);
    if (!overdue) {
        ShowReadFailure(overdue.Failure(), this);
        return false;
    }
    const int count = *overdue;
    // No overdue lendings, or a "no" from the user, ends the reminder without opening anything.
    if (count <= 0 || !Question(TLendRules::OverdueQuestion(today, count), this)) {
        return false;
    }
    return OpenLendingQuery(TLendRules::OverdueCondition(today), TLendRules::OverdueCaption(today));
}

// The display card's files and pictures of its volume: looking only.
TShowArchivesForm::TViewer TMainForm::VolumeFilesViewer() {
    // The false argument opens the volume's attachments for viewing only, without changes.
    return [](TQDQuery* volume, QWidget* parent) {
        OpenAttachments(TAttachmentKind::TId::VolumeFiles, volume, false, parent);
    };
}

TShowArchivesForm::TViewer TMainForm::VolumePicturesViewer() {
    return [](TQDQuery* volume, QWidget* parent) {
        OpenAttachments(TAttachmentKind::TId::VolumePictures, volume, false, parent);
    };
}

// Uses no window state: the viewers are read-only, and the file-text hits open modally for items
// or volumes as the flag says.
TQueryArchiveDetailForm* TMainForm::NewItemQuery() {
    auto* form = new TQueryArchiveDetailForm;
    // The items' files and pictures from the query: looking only.
    form->SetViewer(TQueryArchiveDetailForm::FilesButton, [](TQDQuery* items, QWidget* parent) {
        OpenAttachments(TAttachmentKind::TId::ItemFiles, items, false, parent);
    });
    form->SetViewer(TQueryArchiveDetailForm::PicturesButton, [](TQDQuery* items, QWidget* parent) {
        OpenAttachments(TAttachmentKind::TId::ItemPictures, items, false, parent);
    });
    form->SetCardViewers(VolumeFilesViewer(), VolumePicturesViewer());
    form->SetFileTextHits([](bool items, const QString& term, QWidget* parent) {
        TFileTextHitsForm hits(items ? TFileTextSearch::TOwner::Item : TFileTextSearch::TOwner::Volume, term,
                               parent);
        TModalSeam::Exec(hits);
    });
    return form;
}

// The openers return nullptr because each opens its window itself, modal or through
// OpenAttachments. They capture the form, which stores them, so they never outlive it.
TArchiveForm* TMainForm::NewArchiveForm() {
    auto* form = new TArchiveForm;
    form->SetFileTextHits([](const QString& term, QWidget* parent) {
        TFileTextHitsForm hits(TFileTextSearch::TOwner::Volume, term, parent);
        TModalSeam::Exec(hits);
    });
    // The lendings of the current volume, with the lending function's own rights.
    // Files and pictures of volumes and items, changed with the register's add right.
    form->SetOpener(TArchiveForm::FilesButton, [form](const QString&) -> QWidget* {
        // The add right is read at the click, so rights loaded after the form was built still
        // apply.
        OpenAttachments(TAttachmentKind::TId::VolumeFiles, form->Query(), form->Rights[AddRight], form);
        return nullptr;
    });
    form->SetOpener(TArchiveForm::PicturesButton, [form](const QString&) -> QWidget* {
        OpenAttachments(TAttachmentKind::TId::VolumePictures, form->Query(), form->Rights[AddRight], form);
        return nullptr;
    });
    form->SetItemAttachments(
        [](TQDQuery* items, bool editable, QWidget* parent) {
            OpenAttachments(TAttachmentKind::TId::ItemFiles, items, editable, parent);
        },
        [](TQDQuery* items, bool editable, QWidget* parent) {
            OpenAttachments(TAttachmentKind::TId::ItemPictures, items, editable, parent);
        });
    form->SetOpener(TArchiveForm::LendingsButton, [form](const QString&) -> QWidget* {
        TSelectArchivesLendForm lendings(form);
        lendings.Prepare(form->Query());
        TModalSeam::Exec(lendings);
        return nullptr;
    });
    // While the register is open its own entry and the numbering settings are off.
    form->LockMenu = menuBar();
    // The tool bar is locked together with the menu bar while the register is open.
    form->LockToolBar = m_toolBar;
    return form;
}

bool TMainForm::RunDateReminder() {
    // Skipped when LoadValues left no reminder field, or when the user lacks the register's browse
    // right; nothing is shown then.
    if (QDGlobal::ReminderField.isEmpty() ||
        !Browsable(ProgramNames::GroupArchives, ProgramNames::Archives, false)) {
        return false;
    }
    TDM::Today();
    const TRead<TDateReminder> checked =
        TDateReminder::Check(QDGlobal::ReminderField, QDGlobal::ReminderDays, TDM::WorkingDate());
    if (!checked) {
        ShowReadFailure(checked.Failure(), this);
        return false;
    }
    const TDateReminder& reminder = *checked;
    if (reminder.Count == 0 || !Question(reminder.Question(), this)) {
        return false;
    }
    return OpenFunction(
        QStringLiteral("ArchiveForm"), ProgramNames::GroupArchives, ProgramNames::Archives,
        [this, reminder] {
            TArchiveForm* form = NewArchiveForm();
            form->SetPreset(reminder.Condition, reminder.Description);
            return form;
        },
        Item(QStringLiteral("ArchiveItem"))->text());
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // Cleanup runs only when the close was accepted; a refused close keeps the lists and the
    // sign-on.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        CloseLists();
        SignOff();
    }
}

// Administrators only, and only with no function window open; the lists are not closed for this.
void TMainForm::ChangeNumbering() {
    if (!QDGlobal::CurrentUserIsAdministrator) {
        Information(QStringLiteral("只有系统管理员才能有设置修改编号方式的权限"), this);
        return;
    }
    if (!OthersClosed()) {
        return;
    }
    TSetAutoIDForm form(this);
    TModalSeam::Exec(form);
}

void TMainForm::ChooseInputMethod() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("输入法选择窗口"));
    auto* label = new QLabel(QStringLiteral("输入法"), &dialog);
    auto* methods = new QComboBox(&dialog);
    methods->setObjectName(QStringLiteral("ImeBox"));
    label->setBuddy(methods);
    // The platform's input method is the one installed; the empty entry
    // follows whatever the system switches to.
    methods->addItem(QString());
    const QString platform = QString::fromLocal8Bit(qgetenv("QT_IM_MODULE"));
    if (!platform.isEmpty()) {
        methods->addItem(platform);
    }
    if (!QDGlobal::CurrentImeName.isEmpty() && methods->findText(QDGlobal::CurrentImeName) < 0) {
        methods->addItem(QDGlobal::CurrentImeName);
    }
    methods->setCurrentText(QDGlobal::CurrentImeName);
    auto* ok = new QPushButton(QStringLiteral("确定"), &dialog);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(methods);
    layout->addWidget(ok);
    // Only an accepted dialog changes the global and the stored setting.
    if (TModalSeam::Exec(dialog) == QDialog::Accepted) {
        QDGlobal::CurrentImeName = methods->currentText();
        WriteSetting(QLatin1String(SettingNames::Imes), QDGlobal::CurrentImeName);
    }
}

void TMainForm::ChangePicture() {
    const int choice =
        SelectOption(QStringLiteral("操作选择窗口"),
                     {QStringLiteral("设置新的窗口背景图像"), QStringLiteral("清除窗口背景图像")}, 0, this);
    // Option 1 sets a new picture and option 2 clears it; any other result changes nothing. A
    // cancelled picture choice returns before the background is redrawn.
    if (choice == 2) {
        m_main->ClearPicture();
        m_picture.clear();
    } else if (choice == 1) {
        const QString file = m_main->ChoosePicture();
        if (file.isEmpty()) {
            return;
        }
        m_picture = file;
    }
    ApplyBackground();
}

void TMainForm::ChangeColor() {
    QColorDialog dialog(m_panelColor, this);
    if (TModalSeam::Exec(dialog) != QDialog::Accepted) {
        return;
    }
    // The notice is given before the colour is applied, because a loaded picture hides the colour.
    Information(QStringLiteral("如果有主窗口图像，只有在") + QLatin1Char('"') +
                    QStringLiteral("改变主窗口图像") + QLatin1Char('"') +
                    QStringLiteral("菜单里清除窗口背景图像，才能看到主窗口颜色"),
                this);
    m_panelColor = dialog.selectedColor();
    // Packs red into the low byte. Red 255, green 128 and blue 0 give 255 + 128×256 = 33023, which
    // the constructor reads back through ColorFromWindows.
    const unsigned value = static_cast<unsigned>(m_panelColor.red()) |
                           (static_cast<unsigned>(m_panelColor.green()) << 8) |
                           (static_cast<unsigned>(m_panelColor.blue()) << 16);
    WriteSetting(QLatin1String(SettingNames::Color), QString::number(value));
    ApplyBackground();
}

// The edition follows TDM::OnServer, and the version text comes from the QDARCHIVES_VERSION macro.
void TMainForm::ShowAbout() {
    QDialog about(this);
    about.setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(&about);
    auto* title = new QLabel(QStringLiteral("档案管理系统"), &about);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(
        new QLabel((TDM::OnServer() ? QStringLiteral("网络版  版本 %1") : QStringLiteral("单机版  版本 %1"))
                       .arg(QStringLiteral(QDARCHIVES_VERSION)),
                   &about));
    layout->addWidget(new QLabel(QStringLiteral("数据库: ") + QDGlobal::DatabaseFolder, &about));
    auto* ok = new QPushButton(QStringLiteral("确定"), &about);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    TModalSeam::Exec(about);
}

namespace {
// The window in front of the main window that F1 is about: the modal one, or
// another window of the program the user is working in (not the manual).
QWidget* FrontWindow() {
    // A modal window always wins. Next comes an active dialog that is not the built-in manual. The
    // main window is not a QDialog, so for it the result is nullptr.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    QWidget* active = QApplication::activeWindow();
    if (qobject_cast<QDialog*>(active) && active->objectName() != QLatin1String("ManualForm")) {
        return active;
    }
    return nullptr;
}
}  // namespace

// A front window's topic is returned even when empty. Otherwise the active sub-window's topic is
// used when it has one, and "main" otherwise.
QString TMainForm::CurrentHelpTopic() const {
    if (QWidget* front = FrontWindow()) {
        return HelpTopic(front);
    }
    if (QMdiSubWindow* active = m_area->activeSubWindow()) {
        const QString topic = HelpTopic(active->widget());
        if (!topic.isEmpty()) {
            return topic;
        }
    }
    return QStringLiteral("main");
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    // The menu's F1 does not reach a modal or separate window, so it is caught here.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        FrontWindow() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == FrontWindow()) {
        ShowHelp(CurrentHelpTopic());
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ShowHelp(const QString& topic) {
    // A missing manual file is reported and nothing opens.
    const QString manual = TEnrolForm::ManualPath();
    if (!QFileInfo::exists(manual)) {
        Information(QStringLiteral("没有找到帮助文件: ") + manual, this);
        return;
    }
    // The shell opener is tried first; only when it fails does the built-in browser window below
    // take over.
    if (TShell::OpenDocument(manual, topic)) {
        return;
    }
    // Over a modal window the manual belongs to that window, or the modal
    // window would keep the user from reading it.
    QWidget* modal = FrontWindow();
    // Two windows are kept, one over a modal window and one over the main window. QPointer becomes
    // null once a window deletes itself on close.
    QPointer<QWidget>& kept = modal ? m_modalManual : m_manual;
    // A kept window whose parent is no longer the current target is closed and rebuilt under the
    // right parent.
    if (kept && kept->parentWidget() != (modal ? modal : this)) {
        kept->close();
        kept = nullptr;
    }
    if (!kept) {
        auto* window = new QDialog(modal ? modal : this, Qt::Window);
        window->setObjectName(QStringLiteral("ManualForm"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* browser = new QTextBrowser(window);
        browser->setObjectName(QStringLiteral("ManualBrowser"));
        browser->setOpenLinks(true);
        browser->setSource(QUrl::fromLocalFile(manual));
        // The window title is taken from the loaded manual's title.
        window->setWindowTitle(browser->documentTitle());
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        window->resize(900, 700);
        kept = window;
    }
    // An empty topic leaves the browser where it is; otherwise it scrolls to the anchor of that
    // name.
    if (!topic.isEmpty()) {
        if (auto* browser = kept->findChild<QTextBrowser*>()) {
            browser->scrollToAnchor(topic);
        }
    }
    kept->show();
    kept->raise();
    kept->activateWindow();
}
