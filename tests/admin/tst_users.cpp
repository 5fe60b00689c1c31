/*
 * Drives the user administration, sign-on and password change windows against a fresh test
 * database, and checks both what they store and what they say. Before each test, init fixes the
 * clock, opens a new TTestDatabase and enrols administrator A01 with password pw as the current
 * user. After each test, cleanup drops the database and resets the clock and the user globals.
 * Keys stand for the record commands: F5 insert, F6 edit, F7 delete, F8 save, F11 preview. A
 * TRecordingPresenter made before an action captures its messages and answers its questions from
 * queued answers, and TModalSeam passes the next modal dialog to a queued handler.
 */
#include <openssl/evp.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include "admin/PasswordChangeForm.h"
#include "admin/UserForm.h"
#include "app/LogonForm.h"
#include "data/Clock.h"
#include "data/Password.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDComboBox.h"
#include "framework/QDControls.h"
#include "framework/QDDBEdit.h"
#include "framework/QDEdit.h"
#include "reports/ui/PrevForm.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// Stores the administrator row with a hashed password and makes A01 the signed-on administrator,
// so every form opened afterwards acts with administrator standing; later tests sign on again with
// A01 and pw.
void AddAdministrator() {
    Execute(
        QStringLiteral("INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
                       "VALUES ('A01', '张三', ?, '是', '有效')"),
        {TPassword::Hash(QStringLiteral("pw"))});
    QDGlobal::CurrentUserId = QStringLiteral("A01");
    QDGlobal::CurrentUserName = QStringLiteral("张三");
    QDGlobal::CurrentUserIsAdministrator = true;
}

// Makes the exactly matching item current. If nothing matches, QVERIFY2 records the failure with
// the missing text and returns from this helper.
void Select(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(text));
    list->setCurrentItem(found.first());
}

}  // namespace

class TestUsers : public QObject {
    Q_OBJECT

private slots:
    // Fixes the working date at 2015-03-25 09:00 and sets StartDateText to the same day, then
    // gives each test its own database in which only A01 is enrolled.
    void init() {
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        m_db = std::make_unique<TTestDatabase>();
        AddAdministrator();
    }
    // Releases the database and the fixed clock, and clears the user globals so no later test
    // inherits A01's administrator standing.
    void cleanup() {
        m_db.reset();
        TClock::Reset();
        QDGlobal::CurrentUserId.clear();
        QDGlobal::CurrentUserIsAdministrator = false;
    }

    // A new user gets the password 481, kept hashed, can sign on with it
    // and opens nothing until rights are granted.
    void aNewUserSignsOnButOpensNothing() {
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TRecordingPresenter messages;
        // F5 must put the query in Insert. The ID and name are then written with blanks and a
        // lower-case letter, to see how saving normalises them.
        QTest::keyClick(&form, Qt::Key_F5);
        QCOMPARE(form.Query()->State(), TDataSetState::Insert);
        form.Query()->SetValue(QStringLiteral("USE_ID"), QStringLiteral(" u02 "));
        form.Query()->SetValue(QStringLiteral("USE_NAME"), QStringLiteral(" 李四 "));
        // The save reports the generated password once. The row is then found as U02 with the name
        // 李四, so " u02 " was trimmed and upper-cased to "U02" and " 李四 " was trimmed.
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("新用户的口令是: 481 ")});
        const QString stored =
            ReadText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'U02'")).Value();
        QVERIFY(TPassword::IsHashed(stored));
        // A new user starts as 有效 and is not an administrator (SYS_USER 否).
        QCOMPARE(ReadText(QStringLiteral("SELECT USE_NAME || '|' || STOP_RIGHT || '|' || SYS_USER FROM "
                                         "SYS_USER_TABLE WHERE USE_ID = 'U02'"))
                     .Value(),
                 QStringLiteral("李四|有效|否"));
        // Signing on accepts the ID in lower case, and CurrentUserId still ends up as the stored
        // U02.
        TLogonForm logon;
        logon.UserIDBox()->setEditText(QStringLiteral("u02"));
        logon.PasswordEdit()->setText(QStringLiteral("481"));
        QTest::keyClick(&logon, Qt::Key_F3);
        QCOMPARE(logon.result(), int(QDialog::Accepted));
        QCOMPARE(QDGlobal::CurrentUserId, QStringLiteral("U02"));
        // Programs with composeId 1 are checked under the archives group and all others under the
        // system group; U02 can browse none, because no rights rows were written for it.
        for (const ProgramNames::TDeliveredProgram& program : ProgramNames::DeliveredPrograms()) {
            const QString group =
                program.composeId == 1 ? ProgramNames::GroupArchives : ProgramNames::GroupSystem;
            QVERIFY(!TRightsStore::CanBrowse(group, program.name, QStringLiteral("U02")));
        }
    }

    // The status is chosen from "有效" and "停用", never typed; whatever a row
    // held before, the administrator is saved "有效" and can sign on again,
    // and another user's stray word is kept as what it did: stopped.
    void theStatusIsOneOfTwo_data() {
        // Each row gives the user to locate, the status forced into the query before saving, the
        // status expected in the table, and the messages expected. For A01 every held value, empty
        // included, is saved as 有效 with the one refusal; for U02, 无效 is stored as 停用 with no
        // message.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("said");
        const QStringList stopped{QStringLiteral("该用户是系统管理员,不能被停用")};
        QTest::newRow("administrator 无效") << "A01"
                                            << "无效"
                                            << "有效" << stopped;
        QTest::newRow("administrator empty") << "A01"
                                             << ""
                                             << "有效" << stopped;
        QTest::newRow("administrator 停用") << "A01"
                                            << "停用"
                                            << "有效" << stopped;
        QTest::newRow("user 无效") << "U02"
                                   << "无效"
                                   << "停用" << QStringList{};
        QTest::newRow("user 停用") << "U02"
                                   << "停用"
                                   << "停用" << QStringList{};
    }
    void theStatusIsOneOfTwo() {
        QFETCH(QString, user);
        QFETCH(QString, held);
        QFETCH(QString, stored);
        QFETCH(QStringList, said);
        // U02 goes straight into the table before the form opens, so the form's query holds both
        // users.
        Execute(QStringLiteral(
            "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
            "VALUES ('U02', '李四', 'x', '否', '有效')"));
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TQDDBComboBox* status = form.StatusBox();
        // The box is not editable and has exactly two items in fixed order, 有效 at 0 and 停用 at 1,
        // which is why Key_End elsewhere picks 停用.
        QVERIFY(!status->isEditable());
        QCOMPARE(status->count(), 2);
        QCOMPARE(status->itemText(0), QStringLiteral("有效"));
        QCOMPARE(status->itemText(1), QStringLiteral("停用"));
        QVERIFY(form.Query()->Locate(QStringLiteral("USE_ID"), user));
        // Browsing, keys on the box change nothing.
        status->setFocus();
        // End and a typed x while the dataset browses leave the shown status at 有效, the value both
        // users start with.
        QTest::keyClick(status, Qt::Key_End);
        QTest::keyClicks(status, QStringLiteral("x"));
        QCOMPARE(status->currentText(), QStringLiteral("有效"));
        // F6 starts editing. The held value goes in through the query, since the box offers no
        // text other than its two items.
        QTest::keyClick(&form, Qt::Key_F6);
        form.Query()->SetValue(QStringLiteral("STOP_RIGHT"), held);
        TRecordingPresenter messages;
        QTest::keyClick(&form, Qt::Key_F8);
        // For U02 said is empty, so its save must show no message at all.
        QCOMPARE(messages.Texts(), said);
        QCOMPARE(ReadText(QStringLiteral("SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = ?"), {user})
                     .Value(),
                 stored);
        // After saving, the box shows the stored value, including when A01's held value was
        // replaced by 有效.
        QCOMPARE(status->currentText(), stored);
        // For the administrator rows, an accepted sign-on with pw after the save shows that the
        // stored status lets A01 back in.
        if (user == QStringLiteral("A01")) {
            TLogonForm logon;
            logon.UserIDBox()->setEditText(QStringLiteral("A01"));
            logon.PasswordEdit()->setText(QStringLiteral("pw"));
            QTest::keyClick(&logon, Qt::Key_F3);
            QCOMPARE(logon.result(), int(QDialog::Accepted));
        }
    }

    // While editing, the user picks the status from the list with the keys
    // (Down moves on to the next field, as everywhere in the program).
    void theStatusIsPickedWithTheKeys() {
        Execute(QStringLiteral(
            "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
            "VALUES ('U02', '李四', 'x', '否', '有效')"));
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.Query()->Locate(QStringLiteral("USE_ID"), QStringLiteral("U02")));
        QAbstractItemView* dropDown = form.StatusBox()->view();
        QTest::keyClick(&form, Qt::Key_F6);
        // Its drop-down list can be used while editing: it is no grid to lock.
        QVERIFY(dropDown->isEnabled());
        form.StatusBox()->setFocus();
        // While editing, End moves the selection to the last of the two items, 停用.
        QTest::keyClick(form.StatusBox(), Qt::Key_End);
        QCOMPARE(form.StatusBox()->currentText(), QStringLiteral("停用"));
        TRecordingPresenter messages;
        QTest::keyClick(&form, Qt::Key_F8);
        // A plain user may be stopped, so the save shows nothing.
        QVERIFY(messages.Entries().isEmpty());
        QCOMPARE(
            ReadText(QStringLiteral("SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'U02'")).Value(),
            QStringLiteral("停用"));
    }

    // The enrolled administrator can neither be stopped nor deleted; another
    // user goes with the user's rights.
    void theAdministratorStays() {
        Execute(QStringLiteral(
            "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
            "VALUES ('U02', '李四', 'x', '否', '有效')"));
        // Gives U02 a browse right in the archives group, so that deleting U02 can be seen to
        // remove its rights rows too.
        const int group = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        QVERIFY(TRightsStore::WriteRight(QStringLiteral("U02"), group, 1, BrowseRight, QStringLiteral("是")));
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        TRecordingPresenter messages;
        QVERIFY(form.Query()->Locate(QStringLiteral("USE_ID"), QStringLiteral("A01")));
        QTest::keyClick(&form, Qt::Key_F6);
        form.Query()->SetValue(QStringLiteral("STOP_RIGHT"), QStringLiteral("停用"));
        // The refusal leaves A01's stored status at 有效 even though the query held 停用.
        QTest::keyClick(&form, Qt::Key_F8);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("该用户是系统管理员,不能被停用")});
        QCOMPARE(
            ReadText(QStringLiteral("SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID = 'A01'")).Value(),
            QStringLiteral("有效"));
        messages.Clear();
        // F7 on A01 is refused with its own message, and the row count stays at 1.
        QTest::keyClick(&form, Qt::Key_F7);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("该用户是系统管理员，不能被删除")});
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'A01'")).Value(),
            1.0);

        messages.Clear();
        QVERIFY(form.Query()->Locate(QStringLiteral("USE_ID"), QStringLiteral("U02")));
        // The next confirmation is answered No, so the delete is abandoned and U02's rights row
        // remains. The second F7 is answered Yes and removes both the user row and the rights row.
        messages.QueueAnswer(false);
        QTest::keyClick(&form, Qt::Key_F7);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'U02'")).Value(),
            1.0);
        messages.QueueAnswer(true);
        QTest::keyClick(&form, Qt::Key_F7);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'U02'")).Value(),
            0.0);
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'U02'")).Value(),
            0.0);
    }

    // Rights are written as the boxes change; browsing stays with editing.
    void browsingStaysWhileEditingIsChecked() {
        Execute(QStringLiteral(
            "INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, USE_PASSWORD, SYS_USER, STOP_RIGHT) "
            "VALUES ('U02', '李四', 'x', '否', '有效')"));
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Page 1 holds the rights. The panel stays disabled until a user, a group and a function
        // have all been chosen.
        form.Pages()->setCurrentIndex(1);
        QVERIFY(!form.RightsPanel()->isEnabled());
        Select(form.Users(), QStringLiteral("李四"));
        form.Groups()->setCurrentIndex(form.Groups()->findText(ProgramNames::GroupArchives));
        Select(form.Functions(), ProgramNames::Archives);
        QVERIFY(form.RightsPanel()->isEnabled());
        const int group = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        const int function = TRightsStore::ProgramId(ProgramNames::Archives, group);
        const auto stored = [&](int right) {
            return TRightsStore::ReadRight(QStringLiteral("U02"), group, function, right);
        };
        // Checking add also stores browse as 是 and checks its box. Clicking browse afterwards
        // leaves it checked and stored, because a right beyond browsing keeps browsing on.
        form.RightBox(AddRight)->click();
        QCOMPARE(stored(AddRight), QStringLiteral("是"));
        QCOMPARE(stored(BrowseRight), QStringLiteral("是"));
        QVERIFY(form.RightBox(BrowseRight)->isChecked());
        form.RightBox(BrowseRight)->click();
        QVERIFY(form.RightBox(BrowseRight)->isChecked());
        QCOMPARE(stored(BrowseRight), QStringLiteral("是"));
        // Invert flips the boxes, so add goes from 是 to 否. The next check compares CanBrowse with
        // whatever the browse box now shows, not with a fixed value.
        form.InvertButton()->click();
        QCOMPARE(stored(AddRight), QStringLiteral("否"));
        QVERIFY(TRightsStore::CanBrowse(ProgramNames::GroupArchives, ProgramNames::Archives,
                                        QStringLiteral("U02")) == form.RightBox(BrowseRight)->isChecked());
        // All stores 是 for the remaining rights, currency and print included.
        form.AllButton()->click();
        QCOMPARE(stored(CurrencyRight), QStringLiteral("是"));
        QCOMPARE(stored(PrintRight), QStringLiteral("是"));
    }

    // On the rights page the record tool bar is off, printing included, also
    // after an edit left open on the list page is saved on the way; back on
    // the list page it is on again.
    void theRightsPageTakesNoRecordCommands_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("browsing") << false;
        QTest::newRow("an edit saved on leaving") << true;
    }
    void theRightsPageTakesNoRecordCommands() {
        QFETCH(bool, editing);
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The five record commands under test; all of them are on while the list page shows.
        const QStringList record{u"button_add"_s, u"button_edit"_s, u"button_delete"_s, u"button_find"_s,
                                 u"button_print"_s};
        for (const QString& name : record)
            QVERIFY2(form.ToolButton(name)->isEnabled(), qPrintable(name));
        // In the editing row NOTE is changed, so leaving the page has an open edit to save.
        if (editing) {
            QVERIFY(form.Query()->Edit());
            form.Query()->SetValue(QStringLiteral("NOTE"), QStringLiteral("改过"));
        }
        form.Pages()->setCurrentIndex(1);
        // Switching to page 1 ends the edit, so the query is no longer editing when the tool bar
        // is checked.
        QVERIFY(!form.Query()->IsEditing());
        for (const QString& name : record)
            QVERIFY2(!form.ToolButton(name)->isEnabled(), qPrintable(name));
        form.Pages()->setCurrentIndex(0);
        for (const QString& name : record)
            QVERIFY2(form.ToolButton(name)->isEnabled(), qPrintable(name));
    }

    // The password changes only with the right old one, and is kept hashed.
    void changingThePassword_data() {
        // Each row gives the old, new and confirming entries and the one message expected. The
        // empty-old row expects 必须输入新口令, and a mismatch is reported only after the old password is
        // right.
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong old") << "nope"
                                   << "new"
                                   << "new"
                                   << "错误的老口令";
        QTest::newRow("no old") << ""
                                << "new"
                                << "new"
                                << "必须输入新口令";
        QTest::newRow("differs") << "pw"
                                 << "new"
                                 << "neu"
                                 << "新口令与确认的新口令不一致";
        QTest::newRow("changed") << "pw"
                                 << "new"
                                 << "new"
                                 << "口令改变成功";
    }
    void changingThePassword() {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        // The stored hash before Change, to tell whether anything was written.
        const QString before =
            ReadText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'A01'")).Value();
        TPasswordChangeForm form;
        form.OldEdit()->setText(old);
        form.NewEdit()->setText(fresh);
        form.ConfirmEdit()->setText(confirm);
        TRecordingPresenter messages;
        form.Change();
        QCOMPARE(messages.Texts(), QStringList{message});
        const QString after =
            ReadText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'A01'")).Value();
        // Only the success message counts as a change. In that row the stored hash differs and
        // verifies against the new password; in every other row it is untouched and still verifies
        // against pw.
        const bool changed = message == QStringLiteral("口令改变成功");
        QCOMPARE(after != before, changed);
        QVERIFY(TPassword::Verify(changed ? fresh : QStringLiteral("pw"), after));
    }

    // A hash of the older, weaker form is made anew at the next sign-on.
    void olderHashesAreUpgradedAtSignOn() {
        // A hash made now needs no rehash, so the same check after sign-on shows the stored value
        // was remade in the current form.
        QVERIFY(!TPassword::NeedsRehash(TPassword::Hash(QStringLiteral("x"))));
        // A01's password is replaced with the 120,000-round form of pw before signing on.
        Execute(QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = ? WHERE USE_ID = 'A01'"),
                {WeakHash(QStringLiteral("pw"))});
        TLogonForm logon;
        logon.UserIDBox()->setEditText(QStringLiteral("A01"));
        logon.PasswordEdit()->setText(QStringLiteral("pw"));
        QTest::keyClick(&logon, Qt::Key_F3);
        QCOMPARE(logon.result(), int(QDialog::Accepted));
        const QString stored =
            ReadText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'A01'")).Value();
        // After the accepted sign-on, the stored value is in the current form and still verifies
        // pw.
        QVERIFY(!TPassword::NeedsRehash(stored));
        QVERIFY(TPassword::Verify(QStringLiteral("pw"), stored));
    }

    // F11 previews the user list: one page with the users' rows.
    void theUserListPrints() {
        TUserForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QStringList seen;
        // The handler receives the preview dialog when F11 opens it modally. It records the status
        // text, page count and export button label, then rejects the dialog so the modal call
        // returns.
        TModalSeam::QueueHandler([&seen](QDialog& dialog) {
            auto* preview = qobject_cast<TPrevForm*>(&dialog);
            QVERIFY(preview);
            seen << preview->StatusText() << QString::number(preview->PageCount())
                 << preview->ExportButton()->text();
            dialog.reject();
        });
        QTest::keyClick(&form, Qt::Key_F11);
        // With only A01 enrolled, the list fits on one page.
        QCOMPARE(seen, (QStringList{QStringLiteral("总共1页,第1页"), QStringLiteral("1"),
                                    QStringLiteral("导到Excel")}));
    }

private:
    // Builds a stored password in the older form; only olderHashesAreUpgradedAtSignOn uses it.
    static QString WeakHash(const QString& password);
    std::unique_ptr<TTestDatabase> m_db;
};

// The stored form of the earlier program: the same scheme with 120,000 rounds.
QString TestUsers::WeakHash(const QString& password) {
    // A current hash of the same password is made only for its layout and salt. Split on $, it
    // gives the round count at index 1, the base64 salt at 2 and the derived key at 3; index 0 is
    // kept as it is.
    const QString strong = TPassword::Hash(password);
    QStringList parts = strong.split(QLatin1Char('$'));
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    // 32 bytes, matching the key length passed to PBKDF2 with SHA-256 below.
    QByteArray out(32, '\0');
    const QByteArray utf8 = password.toUtf8();
    PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                      reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), 120000,
                      EVP_sha256(), 32, reinterpret_cast<unsigned char*>(out.data()));
    // Only the round count and the key are replaced, so the result shares the salt and leading
    // part of the strong hash.
    parts[1] = QStringLiteral("120000");
    parts[3] = QString::fromLatin1(out.toBase64());
    return parts.join(QLatin1Char('$'));
}

// QTEST_MAIN supplies main, with the application object the widget tests need.
QTEST_MAIN(TestUsers)
#include "tst_users.moc"
