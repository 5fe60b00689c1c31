/*
 * Builds the repair window and runs a repair. The Repair button first has the user pick a folder,
 * and the whole database folder is copied there. Only after that copy succeeds does it call the
 * table maintenance code over every listed table, moving the progress bar from its callback. An
 * empty log ends with a completion message; otherwise the log lines go to the message log window.
 * The lines stay in m_log after the run, so LogLines returns the last repair's log.
 */
#include "admin/DataRebuildForm.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/DatabaseBackup.h"
#include "data/MessageBoxes.h"
#include "data/QDFun.h"
#include "data/QDGlobal.h"
#include "data/Settings.h"
#include "data/engine/TableMaintenance.h"
#include "framework/DirOpenForm.h"
#include "framework/ErrorMsgForm.h"
#include "framework/ModalSeam.h"
#include "framework/UiHelpers.h"

TDataRebuildForm::TDataRebuildForm(QWidget* parent)
    : QDialog(parent)
    , m_warning(new QLabel(QStringLiteral(
          "如果数据库文件损坏，可在此按修复按钮修复数据，如果数据库能正常备份，就说明数据库文件是好的，就不要"
          "使用数据修复功能，"
          "以免修复过程发生错误后，影响系统使用！修复前请先将软件安装目录下的data文件夹复制到其他地方备份下,"
          "如果修复失败用备份的data文件做手工修复!!!")))
    , m_progressLabel(new QLabel(QStringLiteral("修复进度:")))
    , m_progress(new QProgressBar)
    , m_repair(new QPushButton(QStringLiteral("修复")))
    , m_close(new QPushButton(QStringLiteral("关闭"))) {
    setObjectName(QStringLiteral("DataRebuildForm"));
    setWindowTitle(QStringLiteral("数据修复管理窗口"));
    setMinimumSize(383, 228);
    auto* box = new QGroupBox;
    auto* inside = new QVBoxLayout(box);
    m_warning->setWordWrap(true);
    m_warning->setStyleSheet(QStringLiteral("color: red"));
    inside->addWidget(m_warning);
    inside->addWidget(m_progressLabel);
    inside->addWidget(m_progress);
    auto* below = new QLabel(QStringLiteral(
        "到软件所在的目录下的data目录,把data目录复制到其他地方作个备份,然后用系统管理菜单下的数据修复!"));
    below->setWordWrap(true);
    below->setStyleSheet(QStringLiteral("color: red"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_repair);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(below);
    layout->addLayout(buttons);
    // Enter never starts a repair by itself; it closes the window.
    m_repair->setAutoDefault(false);
    m_close->setDefault(true);
    connect(m_repair, &QPushButton::clicked, this, &TDataRebuildForm::Repair);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Each showing starts from the warning again, with the progress of any earlier repair hidden.
void TDataRebuildForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_progressLabel->hide();
    m_progress->hide();
    m_warning->show();
}

// The database folder as it is, before anything is touched.
bool TDataRebuildForm::CopyFirst() {
    Information(QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"), this);
    TOpenDirDialog chooser(this);
    chooser.StartFolder = ReadSetting(QLatin1String(SettingNames::BackupFolder));
    if (!chooser.Execute()) {
        return false;
    }
    // The copy's folder name is added to the chosen folder's text and carries the time with dots,
    // since file names on Windows do not accept colons; a copy taken at 14:05 ends in "14.05备份文件".
    const QString target = chooser.ChosenFolder() + QStringLiteral("档案管理系统") +
                           QStringLiteral("数据修复前") +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm")) +
                           QStringLiteral("备份文件");
    // Without a database folder there is nothing to copy, and the repair stops here.
    if (!QFileInfo(QDGlobal::DatabaseFolder).isDir()) {
        return false;
    }
    if (!TDatabaseBackup::CopyFolder(QDGlobal::DatabaseFolder, target).ok) {
        Information(QStringLiteral("数据库文件备份失败"), this);
        return false;
    }
    Information(QStringLiteral("数据库文件成功备份到：") + target, this);
    return true;
}

void TDataRebuildForm::Repair() {
    // A cancelled choice or a failed copy leaves every table untouched.
    if (!CopyFirst()) {
        return;
    }
    m_progressLabel->show();
    m_progress->show();
    m_warning->hide();
    const QStringList tables = TTableMaintenance::Tables();
    // The bar runs from 0 to one less than the table count: 12 tables give 0..11, and an empty
    // list still gives a valid 0..0 range.
    m_progress->setRange(0, std::max(0, static_cast<int>(tables.size()) - 1));
    m_progress->setValue(0);
    {
        const TWaitCursor waiting;
        m_log = TTableMaintenance::Repair(tables, [this](int index) {
            m_progress->setValue(index);
            // Repaints the bar between tables while keeping clicks and keys out, so neither button
            // can act until the repair returns.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    }
    if (m_log.isEmpty()) {
        Information(QStringLiteral("数据库文件修复完成"), this);
    } else {
        ShowLog();
    }
}

void TDataRebuildForm::ShowLog() {
    // The message log every long operation lists its results in, so what the
    // repair found can be saved and kept with the copy taken before it.
    TErrorMsgForm log(this);
    for (const QString& line : m_log) {
        log.AddLine(line);
    }
    log.SetDefaultFileName(QStringLiteral("数据修复信息.txt"));
    TModalSeam::Exec(log);
}
