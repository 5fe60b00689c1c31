// Adding a volume the way an archivist does on a new installation: enrol,
// create a type, open the register, file a numbered volume, change it and
// delete it with what it carries. Everything goes through the real windows.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "app/EnrolForm.h"
#include "app/MainForm.h"
#include "app/Program.h"
#include "app/ShowForm.h"
#include "catalogue/ArchiveTypeForm.h"
#include "catalogue/SetAutoIDForm.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDDBEdit.h"
#include "framework/QDEdit.h"
#include "framework/QDFindForm.h"
#include "framework/QDNDBGrid.h"
#include "framework/QDTreeView.h"
#include "framework/SelectOptionForm.h"
#include "framework/Shell.h"
#include "records/ArchiveForm.h"
#include "records/EditArchivesForm.h"
#include "records/RecordCard.h"
#include "records/VolumeCascade.h"
#include "reports/DefaultTemplates.h"
#include "reports/ui/PreviewForm.h"
#include "reports/ui/SelectPrintTableForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/StoredFiles.h"
#include "tests/support/TestDatabase.h"

namespace {

// Chinese arrives as an input-method commit, as a user's typing does.
void Type(QWidget* edit, const QString& text) {
    // Focus comes first so the commit lands in this widget; a line edit has its text selected so
    // the committed string replaces the old value instead of being appended to it.
    edit->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->selectAll();
    // A commit-only input method event inserts the whole string at once, as a finished
    // input-method composition would, which key clicks cannot do for Chinese characters.
    QInputMethodEvent typing;
    typing.setCommitString(text);
    QApplication::sendEvent(edit, &typing);
}

// Fires the named menu action, then returns the first MDI child whose widget casts to Form, or
// nullptr so the caller's QVERIFY fails. This works only if the action opens its window before
// trigger returns.
template <typename Form>
Form* OpenChild(TMainForm& main, const char* item) {
    main.Item(QLatin1String(item))->trigger();
    for (QMdiSubWindow* frame : main.ChildArea()->subWindowList())
        if (auto* form = qobject_cast<Form*>(frame->widget()))
            return form;
    return nullptr;
}

// Tries the card's editor kinds in a fixed order (plain, drop-down, date, number) and returns the
// first editor found for the column, or nullptr if the column has none.
QWidget* CardEditor(TEditArchivesForm& editor, const QString& column) {
    for (auto kind : {TRecordCardLayout::TKind::Plain, TRecordCardLayout::TKind::Drop,
                      TRecordCardLayout::TKind::Date, TRecordCardLayout::TKind::Number})
        if (QWidget* widget = editor.Card()->Editor(column, kind))
            return widget;
    return nullptr;
}

}  // namespace

class TestTypicalRequest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // With no splash delay, Start does not pause before the main window.
        TShowForm::SetSplashTime(0);
        // The opener reports success without launching anything, so enrolment's call to open the
        // manual stays inside the test.
        TShell::SetOpener([](const QString&) { return true; });  // the manual after enrolment
        // Without the alias and the default database folder, the program sees a fresh installation
        // and runs enrolment.
        RemoveAlias();
        QDir(QFileInfo(TDM::DefaultDatabaseFolder()).path()).removeRecursively();
        // Every date the program records comes from this fixed moment: the volume number later
        // starts with 2015, and CREATE_DATE reads 2015-03-25.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 30)));
        // A new workstation makes its database file; the server edition's
        // first start finds the empty database the alias names.
        if (TTestDatabase::OnServer()) {
            // The server edition cannot make its own database, so an empty one is prepared and
            // passed to the program before it starts.
            m_server = std::make_unique<TTestDatabase>(TTestDatabase::TContent::Empty);
            QVERIFY(m_server->IsReady());
            m_server->HandOverToProgram();
        }
    }
    void cleanupTestCase() {
        TClock::Reset();
        // Each queued handler must have been used; one left over means a dialog the test expected
        // never opened.
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
        m_server.reset();
    }

    void aVolumeFromEnrolmentToDeletion() {
        // Records every message box and answers them from its queue, so the delete confirmation
        // below can be counted and accepted.
        TRecordingPresenter messages;
        // Enrolment, with the system numbering volumes.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& enrol = static_cast<TEnrolForm&>(dialog);
            Type(enrol.CompanyEdit(), QStringLiteral("市档案馆"));
            enrol.UserIdEdit()->setFocus();
            // Keyed in lower case; the check after start expects the program to hold the id as
            // "ADM".
            QTest::keyClicks(enrol.UserIdEdit(), QStringLiteral("adm"));
            Type(enrol.UserNameEdit(), QStringLiteral("王管理"));
            enrol.PasswordEdit()->setFocus();
            QTest::keyClicks(enrol.PasswordEdit(), QStringLiteral("pw1"));
            enrol.ConfirmEdit()->setFocus();
            QTest::keyClicks(enrol.ConfirmEdit(), QStringLiteral("pw1"));
            // The numbering dialog opens only after enrolment is submitted, so its handler is
            // queued from inside the enrolment handler, just before F3.
            TModalSeam::QueueHandler([](QDialog& numbering) {
                auto& form = static_cast<TSetAutoIDForm&>(numbering);
                form.ArchiveBox()->setChecked(true);
                form.OkButton()->click();
            });
            // F3 submits the enrolment form.
            QTest::keyClick(&enrol, Qt::Key_F3);
        });
        TProgram program;
        QVERIFY(program.Start());
        QCOMPARE(TDM::OnServer(), TTestDatabase::OnServer());
        TMainForm& main = *program.MainForm();
        main.show();  // as the program does once started
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(QDGlobal::CurrentUserId, QStringLiteral("ADM"));

        // A type.
        auto* types = OpenChild<TArchiveTypeForm>(main, "ArchiveTypeItem");
        QVERIFY(types);
        types->ToolButton(QStringLiteral("button_add"))->trigger();
        // Add must put the query in Insert state; saving returns it to Browse.
        QCOMPARE(types->Query()->State(), TDataSetState::Insert);
        Type(types->NameEdit(), QStringLiteral("文书档案"));
        types->ToolButton(QStringLiteral("button_save"))->trigger();
        QCOMPARE(types->Query()->State(), TDataSetState::Browse);
        // The first type saved gets id 001, which the register tree is searched by below.
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT ARCHIVE_TYPE_ID || '|' || ARCHIVE_TYPE_NAME FROM QD_ARCHIVE_TYPE_TABLE"))
                .Value(),
            QStringLiteral("001|文书档案"));
        // The type list prints with the print right.
        QVERIFY(types->ToolButton(QStringLiteral("button_print"))->isEnabled());
        types->ToolButton(QStringLiteral("button_close"))->trigger();
        // The sub-window closes after trigger returns, so the check polls until the area is empty.
        QTRY_VERIFY(main.ChildArea()->subWindowList().isEmpty());

        // The register: the opening search shows everything, the first order is taken.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& find = static_cast<TQDFindForm&>(dialog);
            QVERIFY(find.AllButton()->isVisible());
            find.AllButton()->click();
        });
        TModalSeam::QueueHandler([](QDialog& dialog) { dialog.accept(); });
        auto* reg = OpenChild<TArchiveForm>(main, "ArchiveItem");
        QVERIFY(reg);
        // The menu item stays disabled while the register is open, so it cannot be opened twice;
        // it is enabled again after closing.
        QVERIFY(!main.Item(QStringLiteral("ArchiveItem"))->isEnabled());
        // The frame fills the child area's viewport minus 10 by 35 pixels.
        QCOMPARE(reg->parentWidget()->size(), main.ChildArea()->viewport()->size() - QSize(10, 35));
        // The search shows everything, but no volume exists yet.
        QVERIFY(reg->Query()->IsEmpty());
        // The tree loads branches only when they open, so FindKey cannot see type 001 until the
        // root is expanded.
        reg->Tree()->expandItem(reg->Tree()->Root());  // the branches load as they open
        reg->Tree()->setCurrentItem(reg->Tree()->FindKey(QStringLiteral("001")));
        QCOMPARE(reg->CurrentTypeId(), QStringLiteral("001"));

        // Add a volume; its number is given on saving.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& editor = static_cast<TEditArchivesForm&>(dialog);
            QCOMPARE(editor.DataSet()->State(), TDataSetState::Insert);
            QCOMPARE(editor.Title()->text(), QStringLiteral("文书档案"));
            QWidget* name = CardEditor(editor, QStringLiteral("ARCHIVE_NAME"));
            QVERIFY(name);
            Type(name, QStringLiteral("二〇一五年工作总结"));
            editor.Button(QStringLiteral("button_save"))->click();
            QCOMPARE(editor.DataSet()->State(), TDataSetState::Browse);
            editor.Button(QStringLiteral("button_close"))->click();
        });
        reg->ToolButton(QStringLiteral("button_add"))->trigger();
        QCOMPARE(reg->Query()->RecordCount(), 1);
        // The number is given on saving: the year of the fixed clock, 2015, followed by the serial
        // 000001.
        QCOMPARE(reg->Query()->Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("2015000001"));
        QCOMPARE(reg->Query()->Text(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("二〇一五年工作总结"));
        QCOMPARE(reg->Query()->Text(QStringLiteral("ARCHIVE_TYPE_NAME")), QStringLiteral("文书档案"));
        QVERIFY(reg->Grid()->IsColumnShown(QStringLiteral("ARCHIVE_TYPE_NAME")));
        // Back in the list, batch work and moving are on again with adding.
        for (const char* button : {"button_add", "button_batch", "button_move"})
            QVERIFY2(reg->ToolButton(QLatin1String(button))->isEnabled(), button);
        // Printing opens the chooser on the delivered catalogue, whose
        // preview shows the one listed volume on one page.
        QVERIFY(reg->ToolButton(QStringLiteral("button_print"))->isEnabled());
        // The catalogue template has to be in the database folder before the print chooser can
        // list it.
        QVERIFY(TDefaultTemplates::WriteMissing(QDGlobal::DatabaseFolder).isEmpty());
        QStringList titles, statuses;
        // Captures by reference so the titles and preview figures can be checked after the dialogs
        // close; the preview handler is queued before Preview is clicked, since the preview opens
        // from inside the chooser.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto* chooser = qobject_cast<TSelectPrintTableForm*>(&dialog);
            QVERIFY(chooser);
            titles = chooser->Titles();
            TModalSeam::QueueHandler([&](QDialog& preview) {
                auto* form = qobject_cast<TPreviewForm*>(&preview);
                QVERIFY(form);
                statuses << form->StatusText() << QString::number(form->PageCount());
                // Both dialogs are rejected, so nothing is printed.
                preview.reject();
            });
            chooser->PreviewButton()->click();
            dialog.reject();
        });
        reg->ToolButton(QStringLiteral("button_print"))->trigger();
        QCOMPARE(titles, QStringList{QStringLiteral("档案资料")});
        // One volume fits on one page: the status reads page 1 of 1, and the page count is 1.
        QCOMPARE(statuses, (QStringList{QStringLiteral("第1／1页"), QStringLiteral("1")}));
        QCOMPARE(reg->Query()->Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("2015000001"));
        // The record id is the key used by the direct SQL checks below.
        const QString id = reg->Query()->Text(QStringLiteral("ARCHIVE_RECORD_ID"));
        // The creator is the enrolled user's name, and the date is the fixed clock's day.
        QCOMPARE(ReadText(QStringLiteral(
                              "SELECT ARCHIVE_ID || '|' || ARCHIVE_TYPE_ID || '|' || CREATE_NAME || '|' || "
                              "CREATE_DATE FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                          {id})
                     .Value(),
                 QStringLiteral("2015000001|001|王管理|2015-03-25"));

        // Change it.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& editor = static_cast<TEditArchivesForm&>(dialog);
            QCOMPARE(editor.DataSet()->State(), TDataSetState::Edit);
            // TEXT_NOTE is typed into whichever card editor serves that column.
            Type(CardEditor(editor, QStringLiteral("TEXT_NOTE")), QStringLiteral("已移交"));
            editor.Button(QStringLiteral("button_save"))->click();
            editor.Button(QStringLiteral("button_close"))->click();
        });
        reg->ToolButton(QStringLiteral("button_edit"))->trigger();
        // Saving an edit records the editing user in EDIT_NAME.
        QCOMPARE(ReadText(QStringLiteral("SELECT TEXT_NOTE || '|' || EDIT_NAME FROM QD_ARCHIVE_MASTER_TABLE "
                                         "WHERE ARCHIVE_RECORD_ID = ?"),
                          {id})
                     .Value(),
                 QStringLiteral("已移交|王管理"));

        // Delete it with its attachment and the stored copy of the file.
        Execute(
            QStringLiteral("INSERT INTO QD_MARCHIVE_MASTER_FILE_TABLE (FILE_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "FILE_TITLE_NAME) VALUES ('F1', ?, '总结.doc')"),
            {id});
        Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) VALUES ('L1', ?)"),
            {id});
        const QString stored = QStringLiteral("F1");
        // A stored file named after the attachment's FILE_RECORD_ID, F1, stands in for the file
        // the attachment refers to.
        QVERIFY(PutStoredFile(QDGlobal::ProgramFolder, stored, {}));
        // The message history is cleared so the count below covers only this delete; the queued
        // "yes" answers its confirmation.
        messages.Clear();
        messages.QueueAnswer(true);
        reg->ToolButton(QStringLiteral("button_delete"))->trigger();
        QCOMPARE(messages.Texts().size(), 1);  // the confirmation
        QVERIFY(reg->Query()->IsEmpty());
        QVERIFY(!IsStoredFile(QDGlobal::ProgramFolder, stored));
        // The delete must remove the volume together with the attachment and loan rows that refer
        // to it.
        for (const char* table :
             {"QD_ARCHIVE_MASTER_TABLE", "QD_MARCHIVE_MASTER_FILE_TABLE", "QD_ARCHIVE_LEND_TABLE"})
            QVERIFY2(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).Value() == 0,
                     table);

        reg->ToolButton(QStringLiteral("button_close"))->trigger();
        // The register frame closes after trigger returns, so the test polls until the menu item
        // is enabled again.
        QTRY_VERIFY(main.Item(QStringLiteral("ArchiveItem"))->isEnabled());
        main.close();
    }

private:
    // Set only on the server edition; it keeps the server database alive until cleanupTestCase
    // resets it, after the program has gone.
    std::unique_ptr<TTestDatabase> m_server;
};

QTEST_MAIN(TestTypicalRequest)
#include "tst_typicalrequest.moc"
