#include "attachments/AttachmentActions.h"

#include <QDir>
#include <QFile>

#include "attachments/AttachmentStore.h"
#include "attachments/ShowPictureForm.h"
#include "data/MessageBoxes.h"
#include "data/dataset/QDQuery.h"
#include "data/filetext/FileTextStore.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QueryActions.h"
#include "framework/SelectOptionForm.h"
#include "framework/Shell.h"

namespace {

QString Quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString PictureFilter() {
    return QStringLiteral("BMP JPG JPEG (*.BMP *.JPG *.JPEG *.bmp *.jpg *.jpeg)");
}

// "操作选择窗口" with the two choices; 0 when closed.
int Choose(const QString& first, const QString& second, QWidget* window) {
    TSelectOptionForm choice(QStringLiteral("操作选择窗口"), {first, second}, window);
    choice.SetSelected(1);
    return TModalSeam::Exec(choice) == QDialog::Accepted ? choice.Selected() : 0;
}

void Export(const TAttachmentKind& kind, const QString& id, const QString& title, QWidget* window,
            bool fromEditor) {
    const QString target =
        TFileDialogs::SaveFileName(window, {}, kind.picture ? PictureFilter() : QString(), title);
    if (target.isEmpty()) {
        return;
    }
    const QString what = kind.picture ? QStringLiteral("图片文件") : QStringLiteral("电子文档");
    if (!TAttachmentStore::Exists(id)) {
        Information(Quoted(title) + what + QStringLiteral("不存在"), window);
        return;
    }
    switch (TAttachmentStore::CopyOut(id, target)) {
        case TFileStorage::TReadOutcome::Done:
            Information(what + QStringLiteral("成功导出到：") + target, window);
            return;
        case TFileStorage::TReadOutcome::Missing:
            Information(Quoted(title) + what + QStringLiteral("不存在"), window);
            return;
        case TFileStorage::TReadOutcome::Damaged:
            Error(TAttachmentStore::DamagedMessage(title, what), window);
            return;
        case TFileStorage::TReadOutcome::Failed:
            break;
    }
    Information(
        kind.picture || !fromEditor ? what + QStringLiteral("复制错误") : QStringLiteral("电子文档导出错误"),
        window);
}

void View(const TAttachmentKind& kind, const QString& id, const QString& title, QWidget* window) {
    const QString what = kind.picture ? QStringLiteral("图片文件") : QStringLiteral("电子文档");
    if (!TAttachmentStore::Exists(id)) {
        Information(Quoted(title) + what + QStringLiteral("不存在"), window);
        return;
    }
    // Under its own name, so the program that opens it is chosen by its type;
    // an earlier copy of the same name is replaced.
    const QString copy = TAttachmentStore::ViewPath(title);
    const TFileStorage::TReadOutcome copied = copy.isEmpty() || !QDir().mkpath(QFileInfo(copy).path())
                                                  ? TFileStorage::TReadOutcome::Failed
                                                  : TAttachmentStore::CopyOut(id, copy);
    if (copied == TFileStorage::TReadOutcome::Damaged) {
        // Nothing of a damaged file reaches a viewer.
        Error(TAttachmentStore::DamagedMessage(title, what), window);
        return;
    }
    if (copied == TFileStorage::TReadOutcome::Missing) {
        Information(Quoted(title) + what + QStringLiteral("不存在"), window);
        return;
    }
    if (copied != TFileStorage::TReadOutcome::Done) {
        Information(what + QStringLiteral("复制错误"), window);
        return;
    }
    if (!kind.picture) {
        if (!TShell::OpenDocument(copy)) {
            Information(QStringLiteral("没有找到打开该电子文档的程序，电子文档已复制到：") + copy, window);
        }
        return;
    }
    TShowPictureForm picture(window);
    if (!picture.LoadPicture(copy)) {
        Information(QStringLiteral("图形文件装载过程发生错误"), window);
        Information(QStringLiteral("图片文件打开错误"), window);
        return;
    }
    TModalSeam::Exec(picture);
}

}  // namespace

namespace TAttachmentActions {

bool Attach(const TAttachmentKind& kind, TQDQuery& list, QWidget* window) {
    const QString what = kind.picture ? QStringLiteral("图片文件") : QStringLiteral("电子文档");
    const QString before = list.Text(kind.titleColumn);
    if (!before.isEmpty() &&
        !Question(QStringLiteral("以前保存的") + what + Quoted(before) + QStringLiteral("将被新选的") + what +
                      QStringLiteral("替换，是否继续"),
                  window)) {
        return false;
    }
    // The file is chosen and checked before the row is written: a cancelled
    // or refused pick must not leave a row without a file behind.
    const QString chosen = TFileDialogs::OpenFileName(window, {}, kind.picture ? PictureFilter() : QString());
    if (chosen.isEmpty()) {
        return false;
    }
    const QString name = TAttachmentStore::FileName(chosen);
    if (name.isEmpty()) {
        Information(kind.picture ? QStringLiteral("必须选择要保存的图片文件")
                                 : QStringLiteral("必须选择要保存的电子文档"),
                    window);
        return false;
    }
    // A picture must be one the picture window can show, before anything is stored.
    if (kind.picture &&
        (!TAttachmentStore::IsPictureName(name) || !TAttachmentStore::IsReadablePicture(chosen))) {
        Information(QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式"), window);
        return false;
    }
    // The server keeps files in the database; only the single-user edition
    // needs its folder.
    const QString folder = TAttachmentStore::Folder();
    if (TAttachmentStore::KeepsFolder() && !QDir().mkpath(folder)) {
        Information(QStringLiteral("文件夹 ") + folder + QStringLiteral(" 建立过程发生错误"), window);
        return false;
    }
    // The row is written now, so its record id (the stored copy's name) and
    // order are fixed before anything is copied.
    const bool posted = list.State() == TDataSetState::Insert && list.Save();
    if (!list.IsEditing() && (list.IsEmpty() || !TQueryActions::Edit(list, window))) {
        return false;
    }
    // The old copy stays until the new one is complete under the record id.
    if (!TAttachmentStore::Store(chosen, list.Text(kind.idColumn))) {
        list.Cancel();
        // A row written only to carry this file goes with it.
        if (posted) {
            list.Delete(TDeleteMode::NoDeleteConfirm);
        }
        Error(kind.picture ? QStringLiteral("图片文件保存过程发生错误")
                           : QStringLiteral("电子文档保存过程发生错误"),
              window);
        return false;
    }
    list.SetValue(kind.titleColumn, name);
    // The new copy's text is read in the background; a queue that cannot be
    // written only leaves the old text until the next re-index.
    TFileTextStore::Enqueue(list.Text(kind.idColumn), name);
    return true;
}

void ViewOrExport(const TAttachmentKind& kind, TQDQuery& list, QWidget* window, bool fromEditor) {
    if (!list.Active() || list.IsEmpty()) {
        return;
    }
    const QString id = list.Text(kind.idColumn);
    const QString title = list.Text(kind.titleColumn);
    if (kind.picture) {
        if (title.isEmpty()) {
            Information(QStringLiteral("没有保存的图片"), window);
            return;
        }
        const int chosen = Choose(QStringLiteral("浏览图片"), QStringLiteral("导出图片"), window);
        if (chosen == 1) {
            View(kind, id, title, window);
        } else if (chosen == 2) {
            Export(kind, id, title, window, fromEditor);
        }
        return;
    }
    if (title.isEmpty()) {
        return;
    }
    const int chosen = Choose(QStringLiteral("导出电子文档"), QStringLiteral("浏览电子文档"), window);
    if (chosen == 1) {
        Export(kind, id, title, window, fromEditor);
    } else if (chosen == 2) {
        View(kind, id, title, window);
    }
}

bool Delete(const TAttachmentKind& kind, TQDQuery& list, QWidget* window) {
    if (!list.Active() || list.IsEmpty()) {
        return false;
    }
    const QString id = list.Text(kind.idColumn);
    const bool stored = !list.Text(kind.titleColumn).isEmpty();
    if (!TQueryActions::Delete(list, window)) {
        return false;
    }
    // The copy goes once its row is gone, so a refused delete keeps both.
    if (stored) {
        TAttachmentStore::Remove(id);
        TFileTextStore::Enqueue(id, QString());
    }
    return true;
}

}  // namespace TAttachmentActions
