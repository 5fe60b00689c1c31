/*
 * Answers --version and --help on the terminal before any application object exists. It then runs
 * --copy-database with only a console application, and otherwise builds the window application
 * with a Chinese locale, Qt's own translations, fonts, icon and message presenter, and runs
 * TProgram until the event loop ends. A failed TProgram start returns 1 without entering the loop.
 */
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/CopyDatabaseCommand.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "framework/UiHelpers.h"
#include "framework/WidgetMessagePresenter.h"

namespace {

// Answers --version and --help on the terminal, before anything needs a screen.
bool AnswerCommandLine(int argc, char* argv[]) {
    // Every argument is scanned, so the option may stand anywhere; the first match wins.
    for (int i = 1; i < argc; ++i) {
        const QByteArray option(argv[i]);
        if (option == "--version" || option == "-v") {
            std::printf("QDArchives %s\n", QDARCHIVES_VERSION);
            return true;
        }
        if (option == "--help" || option == "-h") {
            std::printf(
                "用法: QDArchives [报表模版文件]\n"
                "档案管理系统：档案和明细资料的登记、查询、借阅、打印、导入和备份。\n"
                "Usage: QDArchives [report template file]\n"
                "Archives management for a records office.\n\n"
                "  -h, --help       显示这段说明 / show this help\n"
                "  -v, --version    显示版本 / show the version\n"
                "  --copy-database 来源 目标\n"
                "                   把整个数据库复制到另一处，复制后逐表核对（见使用说明第三十五章）\n"
                "                   copy the whole database to an empty one and check every table\n"
                "                   来源、目标 / FROM, TO: 数据库文件夹 / a database folder, or\n"
                "                   postgresql://用户@服务器:端口/数据库 (user@host:port/database)\n\n"
                "数据库文件夹记录在 ~/.config/QDSOFTWARE/QDArchives.conf 的 QDBArchivesLink 里；\n"
                "第一次启动时程序在 ~/.local/share/QDSOFTWARE/QDArchives/Database 建立数据库。\n");
            return true;
        }
    }
    return false;
}

// --copy-database FROM TO runs without a window; nothing else on the line.
std::optional<int> CopyDatabase(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) != "--copy-database") {
            continue;
        }
        // The command must be exactly "QDArchives --copy-database FROM TO": argc 4 with the option
        // at index 1. For "QDArchives x --copy-database a", i is 2, so usage is printed and 2 is
        // returned.
        if (argc != 4 || i != 1) {
            std::fputs(
                "用法: QDArchives --copy-database 来源 目标\n"
                "Usage: QDArchives --copy-database FROM TO\n",
                stderr);
            return 2;
        }
        QCoreApplication application(argc, argv);
        // The same organization and application names as the window start below.
        QCoreApplication::setOrganizationName(QStringLiteral("QDSOFTWARE"));
        QCoreApplication::setApplicationName(QStringLiteral("QDArchives"));
        return CopyDatabaseCommand::Run(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnswerCommandLine(argc, argv)) {
        return 0;
    }
    // No value means no copy was asked for; a value is the copy's exit code.
    if (const std::optional<int> copied = CopyDatabase(argc, argv)) {
        return *copied;
    }
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QDSOFTWARE"));
    QApplication::setApplicationName(QStringLiteral("QDArchives"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    QTranslator qtTranslations;
    // Installed only when the file loads; otherwise Qt's own dialogs keep their built-in text.
    if (qtTranslations.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                            QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qtTranslations);
    }
    ApplyChineseFonts(application);
    ApplyProgramIcon(application);

    TWidgetMessagePresenter presenter;
    SetMessagePresenter(&presenter);

    int result = 1;
    {
        TProgram program;
        if (program.Start()) {
            program.MainForm()->show();
            result = QApplication::exec();
        }
    }
    // Unset before the presenter on the stack is destroyed.
    SetMessagePresenter(nullptr);
    return result;
}
