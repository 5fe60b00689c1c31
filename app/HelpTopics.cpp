/*
 * Maps window classes to the manual's chapter anchors. One table, built on first use, serves both
 * functions. HelpTopic searches it along a window's class chain, and HelpTopicAnchors lists its
 * distinct anchors. Several classes share one chapter.
 */
#include "app/HelpTopics.h"

#include <QHash>
#include <QMetaObject>
#include <QWidget>

namespace {

const QHash<QString, QString>& Topics() {
    // The table is a function-local static: it is built once, on the first call from either
    // function, and then shared.
    static const QHash<QString, QString> topics = {
        {QStringLiteral("TEnrolForm"), QStringLiteral("start")},
        {QStringLiteral("TLogonForm"), QStringLiteral("start")},
        {QStringLiteral("TMainForm"), QStringLiteral("main")},
        {QStringLiteral("TArchiveTypeForm"), QStringLiteral("types")},
        {QStringLiteral("TSelectArchivesTypeForm"), QStringLiteral("types")},
        {QStringLiteral("TArchiveForm"), QStringLiteral("register")},
        {QStringLiteral("TEditArchivesForm"), QStringLiteral("editor")},
        {QStringLiteral("TSelectEditForm"), QStringLiteral("picklist")},
        {QStringLiteral("TQDFindForm"), QStringLiteral("find")},
        {QStringLiteral("TSelectOptionForm"), QStringLiteral("find")},
        {QStringLiteral("TSelectDateForm"), QStringLiteral("find")},
        {QStringLiteral("TSetArchiveFieldForm"), QStringLiteral("fields")},
        {QStringLiteral("TSelectArchiveFieldForm"), QStringLiteral("fields")},
        {QStringLiteral("TSetTitleNameForm"), QStringLiteral("fields")},
        {QStringLiteral("TSetArchivesDatePromptForm"), QStringLiteral("reminder")},
        {QStringLiteral("TSetAutoIDForm"), QStringLiteral("numbering")},
        {QStringLiteral("TCompanyForm"), QStringLiteral("company")},
        {QStringLiteral("TInputYearForm"), QStringLiteral("deletion")},
        {QStringLiteral("TSelectArchivesDetailForm"), QStringLiteral("items")},
        {QStringLiteral("TEditArchivesDetailForm"), QStringLiteral("itemeditor")},
        {QStringLiteral("TQueryArchiveDetailForm"), QStringLiteral("itemquery")},
        {QStringLiteral("TShowArchivesForm"), QStringLiteral("showcard")},
        {QStringLiteral("TSelectArchivesLendForm"), QStringLiteral("lending")},
        {QStringLiteral("TEditArchivesLendForm"), QStringLiteral("lendeditor")},
        {QStringLiteral("TQueryArchiveLendForm"), QStringLiteral("lendquery")},
        {QStringLiteral("TStatisticsForm"), QStringLiteral("statistics")},
        {QStringLiteral("TFileTextHitsForm"), QStringLiteral("filetext")},
        {QStringLiteral("TFileTextIndexForm"), QStringLiteral("filetext")},
        {QStringLiteral("THistoryForm"), QStringLiteral("history")},
        {QStringLiteral("TSelectPrintTableForm"), QStringLiteral("print")},
        {QStringLiteral("TPreviewForm"), QStringLiteral("print")},
        {QStringLiteral("TPrevForm"), QStringLiteral("listpreview")},
        {QStringLiteral("TMarginForm"), QStringLiteral("pagesetup")},
        {QStringLiteral("TMarginkForm"), QStringLiteral("pagesetup")},
        {QStringLiteral("TSetPrintPaperForm"), QStringLiteral("pagesetup")},
        {QStringLiteral("TCreportForm"), QStringLiteral("designer")},
        {QStringLiteral("TSavePrintTableForm"), QStringLiteral("designer")},
        {QStringLiteral("TSavePrintTableEditForm"), QStringLiteral("designer")},
        {QStringLiteral("TSelectAttachmentForm"), QStringLiteral("attachments")},
        {QStringLiteral("TShowPictureForm"), QStringLiteral("attachments")},
        {QStringLiteral("TEditAttachmentForm"), QStringLiteral("attacheditor")},
        {QStringLiteral("TUserForm"), QStringLiteral("users")},
        {QStringLiteral("TPasswordChangeForm"), QStringLiteral("password")},
        {QStringLiteral("TConnectionForm"), QStringLiteral("server")},
        {QStringLiteral("TDirOpenForm"), QStringLiteral("backup")},
        {QStringLiteral("TDataRebuildForm"), QStringLiteral("rebuild")},
        {QStringLiteral("TDeleteDataForm"), QStringLiteral("deletion")},
        {QStringLiteral("TDeleteArchivesForm"), QStringLiteral("deletion")},
        {QStringLiteral("TIntoArchiveForm"), QStringLiteral("intake")},
        {QStringLiteral("TEditIntoArchivesForm"), QStringLiteral("intake")},
        {QStringLiteral("TSelectExcelIntoForm"), QStringLiteral("import")},
        {QStringLiteral("TSelectExcelFieldForm"), QStringLiteral("import")},
        {QStringLiteral("TErrorMsgForm"), QStringLiteral("import")},
    };
    return topics;
}

}  // namespace

QString HelpTopic(const QWidget* window) {
    if (!window) {
        // A null window gets an empty anchor, the same as a window with no chapter.
        return {};
    }
    // The search starts at the window's own class and climbs through its base classes, so the most
    // derived listed class wins. For example, a form derived from TPreviewForm with no entry of
    // its own gets "print". Running out of base classes gives an empty anchor.
    for (const QMetaObject* type = window->metaObject(); type; type = type->superClass()) {
        // A class without Q_OBJECT reports the class name of its nearest ancestor that has one, so
        // it shares that ancestor's chapter.
        const auto found = Topics().constFind(QLatin1String(type->className()));
        if (found != Topics().constEnd()) {
            return *found;
        }
    }
    return {};
}

QStringList HelpTopicAnchors() {
    // Values repeat, for example "start" twice and "deletion" three times, so duplicates are
    // dropped.
    QStringList anchors = Topics().values();
    anchors.removeDuplicates();
    // Hash order is unspecified; sorting gives the same alphabetical list on every call.
    anchors.sort();
    return anchors;
}
