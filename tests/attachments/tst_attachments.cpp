/*
 * Qt Test cases for attachments: storing, replacing, viewing, exporting and deleting attached
 * files and pictures, reading back large or damaged stored files, searching file text, and fitting
 * pictures for display. Every test runs against a fresh TTestDatabase made in init(), with a fixed
 * clock, program and temporary folders under its root, and two volume rows. Dialogs are answered
 * by handlers queued on TModalSeam before the action that opens them, and file dialogs by
 * TFileDialogs::SetNextFileName. TShell's opener only records paths in m_opened, and
 * TRecordingPresenter captures messages and answers questions queued with QueueAnswer. cleanup()
 * fails a test that leaves a queued handler or file name unused.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include "attachments/AttachmentKind.h"
#include "attachments/AttachmentStore.h"
#include "attachments/EditAttachmentForm.h"
#include "attachments/FileTextHitsForm.h"
#include "attachments/SelectAttachmentForm.h"
#include "attachments/ShowPictureForm.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "data/files/DatabaseFileStorage.h"
#include "data/filetext/FileTextStore.h"
#include "framework/FileDialogs.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBComboEdit.h"
#include "framework/SelectOptionForm.h"
#include "framework/Shell.h"
#include "query/ShowArchivesForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// Creates the folder if needed, writes content to folder/name and returns that path, which tests
// hand to a faked file dialog as the picked file or use as an export target.
QString WriteFile(const QString& folder, const QString& name, const QByteArray& content) {
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
}

// Saves a real image of the given size in the given format, whatever the name's extension says, so
// a PNG can be written under a .jpg name to test checks that look at the content.
QString WritePicture(const QString& folder, const QString& name, const QSize& size, const char* format) {
    QDir().mkpath(folder);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = folder + QLatin1Char('/') + name;
    image.save(path, format);
    return path;
}

// A file of pseudo-random bytes written in blocks; its SHA-256 (hex).
QByteArray WriteNoise(const QString& path, qint64 size) {
    // The parent folder is made first because the caller passes a bare path such as m_outside +
    // "/large.bin".
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // An empty hash here means the file could not be created, and it compares unequal to any
        // real result.
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A fixed seed makes the same size produce the same bytes on every run.
    QRandomGenerator random(20150325);
    // A 64 KiB buffer is reused, so a 50 MB file never sits whole in memory; the hash is fed the
    // same blocks that are written.
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        // Only the last block shrinks to the remainder: for 65537 bytes the first pass writes
        // 65536, then left is 1 and the block becomes 1 byte; for size 0 the loop never runs and
        // the file is empty.
        block.resize(static_cast<qsizetype>(std::min<qint64>(left, 1 << 16)));
        for (char& byte : block) {
            byte = static_cast<char>(random.bounded(256));
        }
        hash.addData(block);
        file.write(block);
    }
    return hash.result().toHex();
}

// Hashes a file as it is read back, in the same hex form as WriteNoise, so the two results can be
// compared directly.
QByteArray Sha256Of(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read yields an empty result, which fails the comparison with
    // a real hash instead of passing by accident.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex();
}

// Opens the volume master table sorted by ARCHIVE_ID, so with init's rows K-1 (record V1) is
// current first and attachment lists prepared from it start on V1.
void OpenVolumes(TQDQuery& volumes) {
    volumes.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"), false);
    volumes.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
    QVERIFY(volumes.Open());
}

// Queues a handler for the next modal dialog that expects the operation choice form, picks the
// given option and accepts; in these tests 1 leads to an export and 2 to viewing.
void Choose(int option) {
    TModalSeam::QueueHandler([option](QDialog& dialog) {
        auto* choice = qobject_cast<TSelectOptionForm*>(&dialog);
        QVERIFY(choice);
        // The group title identifies the dialog as the operation choice window rather than some
        // other option form.
        QCOMPARE(choice->Group()->title(), QStringLiteral("操作选择窗口"));
        choice->SetSelected(option);
        dialog.accept();
    });
}

}  // namespace

// Each private slot is one test; QtTest calls init before and cleanup after every one, and *_data
// slots supply rows for the test of the same name.
class TestAttachments : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Pins the clock and start date so anything derived from the current time is the same on
        // every run.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 30, 5)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        // The database is created before the folders are set, because ProgramFolder and TempFolder
        // are placed under its root.
        m_db = std::make_unique<TTestDatabase>();
        QDGlobal::ProgramFolder = m_db->Root() + QStringLiteral("/QDArchives");
        QDGlobal::TempFolder = m_db->Root() + QStringLiteral("/temp");
        // Stands for the world outside the program: picked source files and export targets are
        // written here.
        m_outside = m_db->Root() + QStringLiteral("/scan");
        // Two volumes of type 001: V1 numbered K-1 and V2 numbered K-2; the text search test
        // relies on their numbers to order its hits.
        Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
            "ARCHIVE_TYPE_ID) VALUES ('V1', 'K-1', '一卷', '001'), ('V2', 'K-2', '二卷', '001')"));
        m_opened.clear();
        // Viewing "opens" a file by recording its path and reporting success, so no external
        // viewer starts and tests can check what would have been opened.
        TShell::SetOpener([this](const QString& path) {
            m_opened.append(path);
            return true;
        });
    }
    void cleanup() {
        // The rename hook is static, so it is reset here to keep one test's check from running
        // inside another.
        TAttachmentStore::BeforeRename() = {};
        TShell::SetOpener({});
        m_db.reset();
        TClock::Reset();
        // The count is taken before clearing, and compared after, so both queues are always
        // emptied even though a failing QCOMPARE returns at once.
        const int pending = TModalSeam::PendingHandlers() + TFileDialogs::Pending();
        TModalSeam::Clear();
        TFileDialogs::Clear();
        QCOMPARE(pending, 0);
    }

    // Attaching stores the file's own name and a copy named by the record
    // id; choosing another file asks, replaces the copy and keeps the id;
    // viewing copies it to the temporary folder under its name.
    void attachReplaceAndView() {
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        // Prepared on the current volume V1; the list shows that volume's attachments.
        list.Prepare(&volumes, true);
        list.show();
        const QString first = WriteFile(m_outside, QStringLiteral("contract.pdf"), "first");
        const QString second = WriteFile(m_outside, QStringLiteral("annex.pdf"), "second, longer");
        TRecordingPresenter messages;
        // Queued before F5 because F5 opens the editor modally and the handler runs inside that
        // call.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* editor = qobject_cast<TEditArchivesFileForm*>(&dialog);
            QVERIFY(editor);
            TFileDialogs::SetNextFileName(first);
            // The title's button opens the file dialog, which returns the queued path; the title
            // becomes the bare file name, without the folder.
            editor->TitleEdit()->OnButtonClick();
            QCOMPARE(editor->DataSet()->Text(QStringLiteral("FILE_TITLE_NAME")),
                     QStringLiteral("contract.pdf"));
            // After a file is picked and stored the cancel button is disabled; F8 then posts the
            // row, leaving the data set in Browse.
            QVERIFY(!editor->Button(QStringLiteral("button_cancel"))->isEnabled());
            QTest::keyClick(editor, Qt::Key_F8);
            QCOMPARE(editor->DataSet()->State(), TDataSetState::Browse);
            dialog.reject();
        });
        // F5 adds, F6 edits and F7 deletes in the attachment list, as the tests below use them.
        QTest::keyClick(&list, Qt::Key_F5);
        const QString id =
            ReadText(QStringLiteral("SELECT FILE_RECORD_ID FROM QD_MARCHIVE_MASTER_FILE_TABLE")).Value();
        // The record id generated for a file is 'A' followed by twelve digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^A\\d{12}$")).match(id).hasMatch(), qPrintable(id));
        // Order 1 as the volume's first attachment, and owner V1 because that is the current
        // volume.
        QCOMPARE(
            ReadText(QStringLiteral("SELECT FILE_TITLE_NAME || '|' || FILE_ORDER || '|' || ARCHIVE_RECORD_ID "
                                    "FROM QD_MARCHIVE_MASTER_FILE_TABLE"))
                .Value(),
            QStringLiteral("contract.pdf|1|V1"));
        QCOMPARE(StoredContent(QDGlobal::ProgramFolder, id), QByteArray("first"));
        // Its text is to be read in the background.
        QCOMPARE(ReadText(QStringLiteral("SELECT FILE_RECORD_ID || '|' || FILE_TITLE_NAME FROM "
                                         "QD_ATTACHMENT_TEXT_QUEUE_TABLE"))
                     .Value(),
                 id + QStringLiteral("|contract.pdf"));

        // Answers yes to the replace question asked when the edit picks a different file.
        messages.QueueAnswer(true);
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* editor = qobject_cast<TEditArchivesFileForm*>(&dialog);
            QVERIFY(editor);
            TFileDialogs::SetNextFileName(second);
            editor->TitleEdit()->OnButtonClick();
            QTest::keyClick(editor, Qt::Key_F8);
            dialog.reject();
        });
        QTest::keyClick(&list, Qt::Key_F6);
        // Exactly one message: the question, naming the file that was stored before.
        QCOMPARE(messages.Texts(),
                 QStringList{
                     QStringLiteral("以前保存的电子文档\"contract.pdf\"将被新选的电子文档替换，是否继续 ?")});
        // The row keeps its record id while its title follows the new file.
        QCOMPARE(ReadText(QStringLiteral("SELECT FILE_RECORD_ID || '|' || FILE_TITLE_NAME FROM "
                                         "QD_MARCHIVE_MASTER_FILE_TABLE"))
                     .Value(),
                 id + QStringLiteral("|annex.pdf"));
        QCOMPARE(StoredContent(QDGlobal::ProgramFolder, id), QByteArray("second, longer"));
        // Only one stored copy exists: the new content replaced the old under the same id rather
        // than sitting beside it.
        QCOMPARE(StoredIds(QDGlobal::ProgramFolder), QStringList{id});
        // The new copy's text is read again, once.
        QCOMPARE(ReadText(QStringLiteral("SELECT FILE_RECORD_ID || '|' || FILE_TITLE_NAME || '|' || COUNT(*) "
                                         "FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE GROUP BY FILE_RECORD_ID, "
                                         "FILE_TITLE_NAME"))
                     .Value(),
                 id + QStringLiteral("|annex.pdf|1"));

        // Option 2 views: the stored copy is written to TempFolder under the title and its path
        // passed to the recording opener.
        Choose(2);
        list.ViewOrExport();
        const QString viewed = QDGlobal::TempFolder + QStringLiteral("/annex.pdf");
        QCOMPARE(m_opened, QStringList{viewed});
        QFile copy(viewed);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("second, longer"));
    }

    // A copy that fails keeps what the store held under the record id, and
    // leaves no partial file behind.
    void aFailedCopyKeepsTheStoredOne() {
        // A copy already held under A1, which a failed store must leave untouched.
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A1"), "kept"));
        QString error;
        // The source file was never written, so Store fails and fills the error text.
        QVERIFY(!TAttachmentStore::Store(m_outside + QStringLiteral("/vanished.pdf"), QStringLiteral("A1"),
                                         &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(StoredContent(QDGlobal::ProgramFolder, u"A1"_s), QByteArray("kept"));
        QCOMPARE(StoredIds(QDGlobal::ProgramFolder), QStringList{u"A1"_s});
        // On the server edition the rest of this test is skipped.
        QD_SKIP_ON_SERVER("the server has no folder to block");
        // A folder the store cannot write into refuses as well.
        const QString source = WriteFile(m_outside, QStringLiteral("new.pdf"), "new");
        // A directory, with a child so it is not empty, sits where the store writes its partial
        // file next to the stored path, so writing the new copy cannot start.
        QVERIFY(
            QDir().mkpath(TAttachmentStore::StoredPath(QStringLiteral("A2")) + QStringLiteral(".part/x")));
        QVERIFY(!TAttachmentStore::Store(source, QStringLiteral("A2")));
        // Nothing appears under A2: the failed store leaves neither a stored file nor a
        // half-written one.
        QVERIFY(!QFileInfo::exists(TAttachmentStore::StoredPath(QStringLiteral("A2"))));
    }

    // Replacing a stored copy: up to the moment the new one takes the record
    // id, the old one is there whole and the new one is complete beside it;
    // afterwards only the new one is left.
    void replacingKeepsOneWholeCopyAtEveryMoment() {
        // The rest relies on a partial file and a rename, which the server edition does not use.
        QD_SKIP_ON_SERVER("the server replaces a file inside one transaction, without renames");
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A1"), "old copy"));
        const QString source = WriteFile(m_outside, QStringLiteral("new.pdf"), "the new copy");
        // Set by the hook, so the test fails if Store never reached the rename step.
        bool looked = false;
        // Store calls this hook after writing the whole new copy to "<stored path>.part" and
        // before renaming it over the stored path; the checks here see both files at that moment.
        TAttachmentStore::BeforeRename() = [&looked] {
            QFile stored(TAttachmentStore::StoredPath(QStringLiteral("A1")));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(stored.readAll(), QByteArray("old copy"));
            QFile partial(TAttachmentStore::StoredPath(QStringLiteral("A1")) + QStringLiteral(".part"));
            QVERIFY(partial.open(QIODevice::ReadOnly));
            QCOMPARE(partial.readAll(), QByteArray("the new copy"));
            looked = true;
        };
        QVERIFY(TAttachmentStore::Store(source, QStringLiteral("A1")));
        QVERIFY(looked);
        QFile stored(TAttachmentStore::StoredPath(QStringLiteral("A1")));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray("the new copy"));
        // After the rename only A1 remains in the store's folder; the .part file no longer exists.
        QCOMPARE(QDir(TAttachmentStore::Folder()).entryList(QDir::Files), QStringList{u"A1"_s});
    }

    // A pick that is cancelled, refused or cannot be stored leaves no row
    // behind: the new row is still being added, and cancelling it leaves
    // the list as it was.
    void aPickThatComesToNothingLeavesNoRow_data() {
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("pick");  // "": cancelled; "blocked": the store cannot write
        // The messages the user is expected to see, in order.
        QTest::addColumn<QStringList>("said");
        // One row per way a pick can come to nothing: cancelled for both kinds, a non-picture
        // offered as a picture, and a file the store cannot write.
        QTest::newRow("file cancelled") << false << "" << QStringList{};
        QTest::newRow("picture cancelled") << true << "" << QStringList{};
        QTest::newRow("picture refused")
            << true << "scan.txt" << QStringList{QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式")};
        QTest::newRow("file not stored")
            << false << "blocked" << QStringList{QStringLiteral("电子文档保存过程发生错误")};
    }
    void aPickThatComesToNothingLeavesNoRow() {
        QFETCH(bool, picture);
        QFETCH(QString, pick);
        QFETCH(QStringList, said);
        // The blocked case needs a folder in which to plant a directory, which the server edition
        // does not have.
        if (pick == QStringLiteral("blocked")) {
            QD_SKIP_ON_SERVER("the server has no folder to block");
        }
        QString path;
        // The blocked case picks a real file so that failure comes from storing; a named pick is
        // written as plain text, and an empty pick leaves the path empty so the dialog counts as
        // cancelled.
        if (pick == QStringLiteral("blocked")) {
            path = WriteFile(m_outside, QStringLiteral("a.pdf"), "body");
        } else if (!pick.isEmpty()) {
            path = WriteFile(m_outside, pick, "not a picture");
        }
        TQDQuery volumes;
        OpenVolumes(volumes);
        // Held as the base type so the same checks serve the file list and the picture list.
        std::unique_ptr<TSelectAttachmentForm> list;
        if (picture) {
            list = std::make_unique<TSelectArchiveMasterPictureForm>();
        } else {
            list = std::make_unique<TSelectArchivesMasterFileForm>();
        }
        list->Prepare(&volumes, true);
        list->show();
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* editor = qobject_cast<TEditAttachmentForm*>(&dialog);
            QVERIFY(editor);
            if (pick == QStringLiteral("blocked")) {
                // The new row's record id cannot take a copy.
                const QString id = editor->DataSet()->Text(QStringLiteral("FILE_RECORD_ID"));
                QVERIFY(!id.isEmpty());
                QVERIFY(QDir().mkpath(TAttachmentStore::StoredPath(id) + QStringLiteral(".part/x")));
            }
            TFileDialogs::SetNextFileName(path);
            editor->TitleEdit()->OnButtonClick();
            // A cancelled or refused pick leaves the row in Insert with cancel enabled, and F9
            // cancels it; in the blocked case no key is pressed, yet the checks below still expect
            // no row.
            if (pick != QStringLiteral("blocked")) {
                QCOMPARE(editor->DataSet()->State(), TDataSetState::Insert);
                QVERIFY(editor->Button(QStringLiteral("button_cancel"))->isEnabled());
                QTest::keyClick(editor, Qt::Key_F9);
            }
            dialog.reject();
        });
        QTest::keyClick(list.get(), Qt::Key_F5);
        QCOMPARE(messages.Texts(), said);
        const QString table = picture ? QStringLiteral("QD_MARCHIVE_MASTER_PICTURE_TABLE")
                                      : QStringLiteral("QD_MARCHIVE_MASTER_FILE_TABLE");
        // Neither the table, the list's query nor the store holds anything afterwards.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM ") + table).Value(), 0.0);
        QCOMPARE(list->Query()->RecordCount(), 0);
        QCOMPARE(StoredIds(QDGlobal::ProgramFolder), QStringList{});
    }

    // An export over an earlier file that cannot be completed leaves that
    // file as it was; one that can replaces it.
    void aFailedExportKeepsTheFileThatWasThere() {
        // A posted row A1 titled a.txt whose stored copy holds "stored".
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'a.txt', 1)"));
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A1"), "stored"));
        // The export target already exists with "kept", and a directory at target + ".part" keeps
        // the export from writing its partial file.
        const QString target = WriteFile(m_outside, QStringLiteral("a.txt"), "kept");
        QVERIFY(QDir().mkpath(target + QStringLiteral(".part/x")));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        TRecordingPresenter messages;
        // Option 1 exports, and the queued name is the target chosen in the save dialog.
        Choose(1);
        TFileDialogs::SetNextFileName(target);
        list.ViewOrExport();
        // The failure is reported as a copy error, and the earlier file still holds "kept".
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("电子文档复制错误")});
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        kept.close();

        // With the block removed the same export succeeds and replaces the earlier content.
        QVERIFY(QDir(target + QStringLiteral(".part")).removeRecursively());
        messages.Clear();
        Choose(1);
        TFileDialogs::SetNextFileName(target);
        list.ViewOrExport();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("电子文档成功导出到：") + target});
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("stored"));
        // Only a.txt is left in the folder: no partial file remains after the export.
        QCOMPARE(QDir(m_outside).entryList(QDir::Files), QStringList{u"a.txt"_s});
    }

    // Without a temporary folder of the program's own nothing is copied out
    // for viewing: the shared one would let every local user read it.
    void viewingNeedsTheProgramsOwnFolder() {
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'secret.txt', 1)"));
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A1"), "body"));
        // With no temporary folder of the program's own, viewing must report an error.
        QDGlobal::TempFolder.clear();
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        TRecordingPresenter messages;
        Choose(2);
        list.ViewOrExport();
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("电子文档复制错误")});
        QVERIFY(m_opened.isEmpty());
        // The copy is not placed in the system's temporary folder instead.
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/secret.txt")));
    }

    // Outside adding and editing the name's button views the attachment;
    // the name itself is never typed.
    void theEditorsButtonViewsWhileBrowsing() {
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'b.txt', 1)"));
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A1"), "body"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        // An editor opened directly on the list's query, without the list's add or edit keys.
        TEditArchivesFileForm editor(false, &list);
        // TStart::None opens the editor on the current row without starting an insert or an edit.
        editor.Prepare(list.Query(), QStringLiteral("V1"), TEditAttachmentForm::TStart::None);
        editor.show();
        // The title is read-only while its button stays enabled, so the name can only come from a
        // picked file.
        QVERIFY(editor.TitleEdit()->ButtonEnabled());
        QVERIFY(editor.TitleEdit()->isReadOnly());
        Choose(2);
        // In Browse the button offers the operation choice, and option 2 views the stored copy
        // under its title.
        editor.TitleEdit()->OnButtonClick();
        QCOMPARE(m_opened, QStringList{QDGlobal::TempFolder + QStringLiteral("/b.txt")});
        // F6 starts an edit on the list's query; the title stays read-only even then.
        QTest::keyClick(&editor, Qt::Key_F6);
        QCOMPARE(list.Query()->State(), TDataSetState::Edit);
        QVERIFY(editor.TitleEdit()->isReadOnly());
        // F9 cancels the edit so the query is not left in Edit.
        QTest::keyClick(&editor, Qt::Key_F9);
    }

    // A row whose order number was cleared lists first, then the numbered
    // rows by number, on either edition.
    void aRowWithoutAnOrderListsFirst() {
        // Three rows for V1 whose FILE_ORDER values are 2, NULL and 1.
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
            "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'b.txt', 2), ('A2', 'V1', 'c.txt', NULL), "
            "('A3', 'V1', 'a.txt', 1)")));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        QStringList titles;
        // Titles are read in the order the list's query holds its rows.
        for (int row = 0; row < list.Query()->RecordCount(); ++row)
            titles.append(
                list.Query()->RowText(row, list.Query()->FieldIndex(QStringLiteral("FILE_TITLE_NAME"))));
        // NULL order first (c.txt), then order 1 (a.txt), then order 2 (b.txt).
        QCOMPARE(titles,
                 (QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    }

    // Two attachments of one name share the viewing copy: the later wins.
    void viewingTheSameNameTwiceOverwrites() {
        // Two rows of V1 with the same title but different orders and stored contents.
        Execute(QStringLiteral(
            "INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
            "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'a.txt', 1), ('A2', 'V1', 'a.txt', 2)"));
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A1"), "one"));
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, QStringLiteral("A2"), "two"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        Choose(2);
        list.ViewOrExport();
        // Moves from A1 (order 1) to A2 (order 2) before viewing again.
        list.Query()->Next();
        Choose(2);
        list.ViewOrExport();
        QFile copy(QDGlobal::TempFolder + QStringLiteral("/a.txt"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("two"));
        // Both views were opened, each time at the same path in TempFolder, whose content is now
        // A2's.
        QCOMPARE(m_opened.size(), 2);
    }

    // A row whose copy is missing is deleted without a word beyond the question.
    void deletingARowWithoutItsCopy() {
        // The row has no stored copy at all.
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'gone.doc', 1)"));
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        TRecordingPresenter messages;
        // Answers yes to the delete confirmation that F7 asks.
        messages.QueueAnswer(true);
        QTest::keyClick(&list, Qt::Key_F7);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("请确认是否删除 ?")});
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_MARCHIVE_MASTER_FILE_TABLE")).Value(),
                 0.0);
        // Queued, so that its text goes too.
        QCOMPARE(
            ReadText(QStringLiteral("SELECT FILE_RECORD_ID FROM QD_ATTACHMENT_TEXT_QUEUE_TABLE")).Value(),
            QStringLiteral("A1"));
    }

    // The files whose text holds a term, with their volume and the words
    // around it, the term marked; opening one opens a copy at its page.
    void fileTextHitsShowTheTermAndOpenThePage() {
        // A1 belongs to V2, A2 and A3 to V1.
        Execute(QStringLiteral(
            "INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, FILE_TITLE_NAME, "
            "FILE_ORDER) VALUES ('A1', 'V2', '合同.pdf', 1), ('A2', 'V1', '说明.txt', 1), ('A3', 'V1', "
            "'无关.txt', 2)"));
        // Only A1 gets a stored copy; A2's missing copy is what the last check relies on.
        QVERIFY(TAttachmentStore::Store(
            WriteFile(m_outside, QStringLiteral("A1.pdf"), "%PDF-1.4 stored copy"), QStringLiteral("A1")));
        QSqlDatabase db = MainDatabase();
        // Writes a readable extracted text with its page starts into the text store, for one file
        // and its owning volume.
        const auto write = [&db](const QString& file, const QString& owner, QList<int> pages,
                                 const QString& text) {
            TExtractedText read;
            read.readable = true;
            read.text = text;
            read.pageStarts = pages;
            return TFileTextStore::Write(db, {file, QString(), 0}, owner, read);
        };
        // Page starts {0, 4}: "第一页。" is four characters, so the second page starts at index 4 and
        // the term, found later, is on page 2.
        QVERIFY(write(QStringLiteral("A1"), QStringLiteral("V2"), {0, 4},
                      QStringLiteral("第一页。第二页写明了<购销>合同的条款")));
        // No page starts, so this hit shows an empty page column.
        QVERIFY(write(QStringLiteral("A2"), QStringLiteral("V1"), {}, QStringLiteral("本卷的购销记录")));
        // A3 lacks the term and is not listed.
        QVERIFY(write(QStringLiteral("A3"), QStringLiteral("V1"), {}, QStringLiteral("别的内容")));

        // Searches texts owned by volumes for the term; results arrive later and Loaded signals
        // when the list is filled.
        TFileTextHitsForm hits(TFileTextSearch::TOwner::Volume, QStringLiteral("购销"));
        QSignalSpy loaded(&hits, &TFileTextHitsForm::Loaded);
        hits.show();
        // Waits up to ten seconds for the search to finish.
        QVERIFY(loaded.wait(10000));
        QCOMPARE(hits.StateLabel()->text(), QStringLiteral("附件中有“购销”的文件：2 个"));
        QTableWidget* list = hits.List();
        QCOMPARE(list->rowCount(), 2);
        // In the order of the volumes' numbers.
        QCOMPARE(list->item(0, 0)->text(), QStringLiteral("K-1"));
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("说明.txt"));
        QCOMPARE(list->item(0, 3)->text(), QString());
        QCOMPARE(list->item(1, 1)->text(), QStringLiteral("二卷"));
        QCOMPARE(list->item(1, 3)->text(), QStringLiteral("2"));
        // The snippet is a QLabel showing markup: the text's < and > are escaped to &lt; and &gt;,
        // and the term is wrapped in bold red font tags; the first page's text does not appear in
        // it.
        auto* snippet = qobject_cast<QLabel*>(list->cellWidget(1, 4));
        QVERIFY(snippet);
        QCOMPARE(snippet->text(),
                 QStringLiteral("第二页写明了&lt;<b><font color=\"#d00000\">购销</font></b>&gt;合同的条款"));

        // Row 1 is A1 in V2; its stored copy goes to TempFolder under its title and the opener
        // records that path.
        hits.OpenHit(1);
        QCOMPARE(m_opened, QStringList{QDGlobal::TempFolder + QStringLiteral("/合同.pdf")});
        QFile copy(m_opened.first());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("%PDF-1.4 stored copy"));

        // A file whose stored copy is missing says so.
        TRecordingPresenter messages;
        // Row 0 is A2, which has text but no stored copy.
        hits.OpenHit(0);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("\"说明.txt\"文件不存在")});
    }

    // Only a BMP or JPEG that loads is taken, and nothing is copied otherwise.
    void picturesMustBeBmpOrJpeg_data() {
        // The picked file's name, whose extension may disagree with its content.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");  // empty: not a picture at all
        QTest::addColumn<bool>("taken");
        // The content decides: a PNG is refused even under a .jpg name, text is refused even under
        // .bmp, and an upper-case .JPG that is a JPEG is taken.
        QTest::newRow("png") << "scan.png" << QByteArray("PNG") << false;
        QTest::newRow("png named jpg") << "scan.jpg" << QByteArray("PNG") << false;
        QTest::newRow("text named bmp") << "scan.bmp" << QByteArray() << false;
        QTest::newRow("jpeg") << "scan.JPG" << QByteArray("JPEG") << true;
        QTest::newRow("bmp") << "scan.bmp" << QByteArray("BMP") << true;
    }
    void picturesMustBeBmpOrJpeg() {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(bool, taken);
        const QString path = format.isEmpty()
                                 ? WriteFile(m_outside, name, "not a picture")
                                 : WritePicture(m_outside, name, QSize(40, 30), format.constData());
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchiveMasterPictureForm list;
        list.Prepare(&volumes, true);
        list.show();
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* editor = qobject_cast<TEditArchivePictureForm*>(&dialog);
            QVERIFY(editor);
            TFileDialogs::SetNextFileName(path);
            editor->TitleEdit()->OnButtonClick();
            if (taken) {
                // F8 posts a taken picture; F9 cancels a refused one, whose row is still being
                // inserted.
                QTest::keyClick(editor, Qt::Key_F8);
            } else {
                QTest::keyClick(editor, Qt::Key_F9);
            }
            dialog.reject();
        });
        QTest::keyClick(&list, Qt::Key_F5);
        QCOMPARE(
            messages.Texts(),
            taken ? QStringList{} : QStringList{QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式")});
        // One stored copy when the picture is taken, none otherwise.
        QCOMPARE(StoredIds(QDGlobal::ProgramFolder).size(), taken ? 1 : 0);
        const QString id =
            ReadText(QStringLiteral("SELECT PICTURE_RECORD_ID FROM QD_MARCHIVE_MASTER_PICTURE_TABLE"))
                .Value();
        // A picture's record id starts with 'B'; when nothing was taken no row exists and this
        // check is skipped by the first operand.
        QVERIFY(!taken || id.startsWith(QLatin1Char('B')));
    }

    // Whatever its size, a file comes back out byte for byte, on the server
    // across the edges of its pieces too.
    void aFileRoundTripsByteForByte_data() {
        QTest::addColumn<qint64>("size");
        // ChunkSize is the piece size the server edition splits stored files into.
        const qint64 piece = TDatabaseFileStorage::ChunkSize;
        // Sizes at and around one piece boundary, plus empty and one byte.
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("a byte short of a piece") << piece - 1;
        QTest::newRow("one piece") << piece;
        QTest::newRow("a byte over a piece") << piece + 1;
        // Fifty MiB plus 7, so the last piece is partial.
        QTest::newRow("50 MB") << qint64(50) * 1024 * 1024 + 7;
    }
    void aFileRoundTripsByteForByte() {
        QFETCH(qint64, size);
        const QString source = m_outside + QStringLiteral("/large.bin");
        const QByteArray written = WriteNoise(source, size);
        QString error;
        // The store's error text is printed if storing fails.
        QVERIFY2(TAttachmentStore::Store(source, QStringLiteral("A1"), &error), qPrintable(error));
        const QString target = m_outside + QStringLiteral("/back.bin");
        // CopyOut writes the stored copy to target and reports Done on success.
        QCOMPARE(TAttachmentStore::CopyOut(QStringLiteral("A1"), target), TFileStorage::TReadOutcome::Done);
        QCOMPARE(QFileInfo(target).size(), size);
        QCOMPARE(Sha256Of(target), written);
        // Only A1 exists in the store after the round trip.
        QCOMPARE(StoredIds(QDGlobal::ProgramFolder), QStringList{u"A1"_s});
    }

    // A stored file whose pieces were changed behind the program's back is
    // reported as damaged when viewed or exported, and nothing of it reaches
    // a viewer or the chosen file.
    void aDamagedFileIsReportedNotShown_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("view");
        // Each kind of damage is tried once viewed and once exported, six rows in all.
        for (const char* damage : {"flipped byte", "missing piece", "short piece"}) {
            QTest::addRow("%s, viewed", damage) << QString::fromLatin1(damage) << true;
            QTest::addRow("%s, exported", damage) << QString::fromLatin1(damage) << false;
        }
    }
    void aDamagedFileIsReportedNotShown() {
        QFETCH(QString, damage);
        QFETCH(bool, view);
        // Only the server edition keeps a check sum to detect damage with.
        if (!TTestDatabase::OnServer()) {
            QSKIP("the folder of the single-user edition keeps no check sum");
        }
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'scan.pdf', 1)")));
        const QString source = m_outside + QStringLiteral("/scan.pdf");
        // Two full pieces plus 100 bytes, so the file spans three pieces and piece number 1 is a
        // full one.
        WriteNoise(source, TDatabaseFileStorage::ChunkSize * 2 + 100);
        QVERIFY(TAttachmentStore::Store(source, QStringLiteral("A1")));
        const QString piece = QStringLiteral(
            "SELECT CHUNK_DATA FROM QD_FILE_CHUNK_TABLE WHERE STORE_ID = 'A1' AND CHUNK_NO = 1");
        // Damage is made directly in the piece table: the piece is deleted, has one byte flipped,
        // or loses its last byte.
        if (damage == QStringLiteral("missing piece")) {
            QVERIFY(Execute(
                QStringLiteral("DELETE FROM QD_FILE_CHUNK_TABLE WHERE STORE_ID = 'A1' AND CHUNK_NO = 1")));
        } else {
            QByteArray data = ReadRow(piece).Value().toByteArray();
            // The piece is full before damage, so a shortened one is one byte under ChunkSize.
            QCOMPARE(data.size(), TDatabaseFileStorage::ChunkSize);
            if (damage == QStringLiteral("flipped byte")) {
                // Flips the lowest bit of the byte at offset 4096, leaving the length unchanged.
                data[4096] = static_cast<char>(data.at(4096) ^ 0x01);
            } else {
                data.chop(1);
            }
            // The changed bytes are bound as a parameter rather than written into the SQL text.
            QVERIFY(Execute(
                QStringLiteral("UPDATE QD_FILE_CHUNK_TABLE SET CHUNK_DATA = ? WHERE STORE_ID = 'A1' AND "
                               "CHUNK_NO = 1"),
                {data}));
        }
        TQDQuery volumes;
        OpenVolumes(volumes);
        TSelectArchivesMasterFileForm list;
        list.Prepare(&volumes, true);
        list.show();
        TRecordingPresenter messages;
        const QString target = m_outside + QStringLiteral("/exported.pdf");
        // Viewing is option 2 and exporting option 1; only an export asks for a target file.
        Choose(view ? 2 : 1);
        if (!view) {
            TFileDialogs::SetNextFileName(target);
        }
        list.ViewOrExport();
        // The same damage message for every kind of damage and both actions.
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral(
                                       "\"scan.pdf\"电子文档已损坏：数据库中保存的内容与保存时的校验值不符，"
                                       "不能打开或导出。请从数据备份中恢复，或重新选择原文件保存")});
        // Nothing is opened, and neither the viewing copy, the export target nor their partial
        // files exist.
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!QFileInfo::exists(QDGlobal::TempFolder + QStringLiteral("/scan.pdf")));
        QVERIFY(!QFileInfo::exists(QDGlobal::TempFolder + QStringLiteral("/scan.pdf.part")));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
    }

    // A small picture keeps its size, centred; a large one is fitted.
    void picturesAreFitted_data() {
        // The picture's pixel size and the rectangle it is expected to occupy.
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("shown");
        // Every expected rectangle lies within 800 x 600: 200 x 100 stays unscaled at x = (800 -
        // 200) / 2 = 300, y = (600 - 100) / 2 = 250; 4000 x 3000 scales by 0.2 to 800 x 600 at the
        // origin.
        QTest::newRow("small") << QSize(200, 100) << QRect(300, 250, 200, 100);
        QTest::newRow("4000 x 3000") << QSize(4000, 3000) << QRect(0, 0, 800, 600);
        // 300 x 1200 scales by 0.5 to 150 x 600, centred at x = (800 - 150) / 2 = 325.
        QTest::newRow("tall") << QSize(300, 1200) << QRect(325, 0, 150, 600);
    }
    void picturesAreFitted() {
        QFETCH(QSize, picture);
        QFETCH(QRect, shown);
        // Fit is checked on its own first, then through a form that loads a real JPEG.
        QCOMPARE(TShowPictureForm::Fit(picture, QSize(800, 630)), shown);
        const QString path = WritePicture(m_outside, QStringLiteral("p.jpg"), picture, "JPEG");
        TShowPictureForm form;
        QVERIFY(form.LoadPicture(path));
        // The form's panel has the same 800 x 630 size passed to Fit above, so the two checks
        // agree.
        QCOMPARE(form.Panel()->size(), QSize(800, 630));
        QCOMPARE(form.Picture()->geometry(), shown);
    }

    // From the display card the volume's files are for looking only.
    void theDisplayCardOpensThemBrowseOnly() {
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME, FILE_ORDER) VALUES ('A1', 'V1', 'a.txt', 1)"));
        // The volume card for V1 of type 001.
        TShowArchivesForm card;
        card.Prepare(QStringLiteral("V1"), QStringLiteral("001"), true);
        // The first viewer opens V1's attachment files with false as the flag; no picture viewer
        // is given.
        card.SetViewers(
            [](TQDQuery* volume, QWidget* parent) {
                OpenAttachments(TAttachmentKind::TId::VolumeFiles, volume, false, parent);
            },
            {});
        card.show();
        // The files button is enabled and the pictures button is not.
        QVERIFY(card.FilesButton()->isEnabled());
        QVERIFY(!card.PicturesButton()->isEnabled());
        bool seen = false;
        TModalSeam::QueueHandler([&seen](QDialog& dialog) {
            auto* list = qobject_cast<TSelectAttachmentForm*>(&dialog);
            QVERIFY(list);
            QCOMPARE(list->windowTitle(), QStringLiteral("档案电子文档保存浏览窗口"));
            QCOMPARE(list->Query()->RecordCount(), 1);
            // Add, edit, delete and print are all disabled in the list opened from the card.
            for (const char* name : {"button_add", "button_edit", "button_delete", "button_print"}) {
                QVERIFY2(!list->Button(QLatin1String(name))->isEnabled(), name);
            }
            // F7 deletes nothing here: the row count stays 1 in the list and in the table.
            QTest::keyClick(list, Qt::Key_F7);
            QCOMPARE(list->Query()->RecordCount(), 1);
            seen = true;
            dialog.reject();
        });
        card.FilesButton()->click();
        QVERIFY(seen);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_MARCHIVE_MASTER_FILE_TABLE")).Value(),
                 1.0);
    }

private:
    // A fresh database per test, created in init and destroyed in cleanup.
    std::unique_ptr<TTestDatabase> m_db;
    QString m_outside;
    // Paths passed to the recording opener, in the order they were opened.
    QStringList m_opened;
};

// Builds the application object and runs every private slot of TestAttachments as a test.
QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
