#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QLockFile>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>

#include "data/engine/ReadResult.h"
#include "query/ShowArchivesForm.h"

class QAction;
class QLabel;
class QMdiArea;
class QTimer;
class QToolBar;
class TArchiveForm;
class TDM;
class TFileTextIndexer;
class QTimer;
class TQueryArchiveDetailForm;
class TQDMain;

// The program's one top-level window: menus, tool bar, the panel of function
// icons and the status bar. Function windows open inside it.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr unsigned DesignPanelColor = 12615680;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    TQDMain* QDMain() const { return m_main; }
    QMdiArea* ChildArea() const { return m_area; }
    QLabel* StatusPanel(int index) const;
    QAction* Item(const QString& objectName) const;
    QWidget* IconPanel() const { return m_iconPanel; }
    QToolBar* ToolBar() const { return m_toolBar; }
    bool Started() const { return m_started; }

    // False, with why in *failure, when the company's name cannot be read.
    bool UpdateCaption(TReadFailure* failure = nullptr);
    // Reads the values the item title, reminders and numbering depend on;
    // false, with why in *failure, when they cannot be read.
    bool LoadValues(TReadFailure* failure = nullptr);
    // Why the first reads of the window failed; the program does not go on then.
    const std::optional<TReadFailure>& StartFailure() const { return m_startFailure; }

    // The pattern every menu item follows: bring an open window forward, or
    // check the browse right, create the window as a child and register it.
    bool OpenFunction(const QString& name, const QString& group, const QString& function,
                      const std::function<QWidget*()>& create, const QString& caption,
                      bool needsRight = true);
    static QString RefusalMessage(const QString& function);

    // Double-clicking a function icon.
    void IconDoubleClicked(QAction* item);

    // The archive-date reminder of the first showing; true when it opened
    // the register on the due volumes.
    bool RunDateReminder();
    // Overdue lendings at start: the count, the question, the lending query on them.
    bool RunOverdueReminder();
    // The backup of the database folder (offered at start, or from the menu)
    // and its restore.
    bool BackUp(bool atStart);
    void RestoreDatabase();
    // On the server: the signed-on user's row in the sign-on register, kept
    // alive while the program runs and removed as it closes, so a restore
    // knows who else is on.
    void SignOn();
    void SignOff();
    const QString& SignOnId() const { return m_signOnId; }
    // The data module the main window reconnects after a restore.
    void SetDataModule(TDM* dm) { m_dm = dm; }
    static TQueryArchiveDetailForm* NewItemQuery();
    static TShowArchivesForm::TViewer VolumeFilesViewer();
    static TShowArchivesForm::TViewer VolumePicturesViewer();
    // The lending query, on a fixed condition when one is given.
    bool OpenLendingQuery(const QString& condition, const QString& caption);
    // The lending query on these lendings, whether it is open already or not.
    bool ShowLendings(const QString& condition, const QString& caption);

    // F1: the user manual with the program that shows such documents, or in a
    // window of this program when none starts.
    // The manual, opened at the chapter of the window the user works in.
    void ShowHelp(const QString& topic = {});
    QString CurrentHelpTopic() const;
    QWidget* ManualWindow() const { return m_manual; }

protected:
    // F1 in a modal window opens the manual at that window's chapter.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    // Reads the text of attached files in the background from now on, and
    // shows how far it is in the status bar.
    void StartIndexing();
    TFileTextIndexer* Indexer() const { return m_indexer.get(); }

private:
    void ShowIndexProgress(qint64 done, qint64 total);
    void ManageFileText();
    // The signed-on user's browse right; a right that cannot be read is
    // refused after saying why, a missing one says so when asked to.
    bool Browsable(const QString& group, const QString& function, bool sayRefusal);
    void BuildMenus();
    void BuildToolBar();
    TArchiveForm* NewArchiveForm();
    void BuildIconPanel();
    void LayoutIconPanel();
    void ApplyBackground();
    void ChangeNumbering();
    void ChooseInputMethod();
    void ChangePicture();
    void ChangeColor();
    void ShowAbout();

    TQDMain* m_main;
    TDM* m_dm = nullptr;
    QString BackupFolder(bool atStart, bool* told);
    bool OthersClosed();
    void CloseLists();
    QString ChooseBackupFolder();
    bool BackUpServer();
    void RestoreServerDatabase();
    // The backup to restore, chosen and confirmed; empty when not.
    QString ChooseRestoreFile();
    void EndAfterRestore();
    QString m_signOnId;
    QTimer* m_heartbeat = nullptr;
    QMdiArea* m_area;
    QWidget* m_iconPanel = nullptr;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_panels[2];
    QColor m_panelColor;
    QString m_picture;
    bool m_started = false;
    std::optional<TReadFailure> m_startFailure;
    bool m_firstShown = false;
    QPointer<QWidget> m_manual;
    QPointer<QWidget> m_modalManual;
    // Viewed attachments are copied here: a folder of this run's own,
    // readable by this user only, removed with everything in it at the end.
    QTemporaryDir m_viewFolder;
    // Held while the program runs, so that a later start can tell this
    // folder from one a stopped run left behind.
    QLockFile m_viewLock;
    // Stopped while the database folder is copied or swapped (the lists are
    // closed then), started again once no dialog is open.
    std::unique_ptr<TFileTextIndexer> m_indexer;
    QTimer* m_indexerRestart = nullptr;
    QString m_statusText;
};
