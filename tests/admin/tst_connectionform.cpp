/*
 * Tests the connection window, which edits the stored database alias either as a database folder
 * or as a server address. One database is prepared for the whole run: a new database file in a
 * temporary folder, or an empty server database on server runs. Before each test the alias is
 * reset to a folder that does not exist, so any saved value shows as a change. The tests check
 * when pressing OK writes the alias and asks a question, and which field receives focus after a
 * failed connection test.
 */
#include <memory>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include "admin/ConnectionForm.h"
#include "data/Settings.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseInstaller.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

class TestConnectionForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Stays empty on server runs, where `m_server` is set instead.
    QString m_database;
    // The server run's database: an empty one, which the test finds usable.
    std::unique_ptr<TServerTestDatabase> m_server;

    // Reads the alias back from the settings to compare it with what the form saved.
    static QString Alias() { return ReadSettingQuietly(QLatin1String(SettingNames::DatabaseAlias)); }

    // Shows this run's database in the window: the database file's folder,
    // or the server's address with the database; `changed` names another
    // one after the test.
    void ShowDatabase(TConnectionForm& form, bool changed) {
        // For a folder, `changed` only adds a trailing slash, so the text differs from what was
        // tested.
        if (!m_server) {
            form.FolderEdit()->setText(changed ? m_database + u"/"_s : m_database);
            return;
        }
        form.NetworkButton()->setChecked(true);
        form.HostEdit()->setText(m_server->Address().host);
        form.PortBox()->setValue(m_server->Address().port);
        form.DatabaseEdit()->setText(m_server->Address().database + (changed ? u"_2"_s : QString()));
        form.UserEdit()->setText(m_server->Address().user);
    }

private slots:
    // A server run stops here if its database is not ready, with the reason as the failure text.
    // Otherwise a database file is created in a new folder under the temporary home.
    void initTestCase() {
        if (TTestDatabase::OnServer()) {
            m_server = std::make_unique<TServerTestDatabase>();
            QVERIFY2(m_server->IsReady(), qPrintable(m_server->Problem()));
            return;
        }
        m_database = m_home.filePath(u"档案"_s);
        QVERIFY(QDir().mkpath(m_database));
        QString error;
        QVERIFY2(TDatabaseInstaller::CreateDatabase(TDM::DatabaseFile(m_database), &error),
                 qPrintable(error));
    }
    void cleanupTestCase() { m_server.reset(); }
    // The form must open showing this folder in single-user mode. The folder does not exist, which
    // is what the "folder missing" row relies on.
    void init() { SetAliasFolder(u"/srv/old"_s); }

    // The setting is written after a successful test of what the window
    // shows, or when the user says to save it untested; an edit after the
    // test counts as untested.
    void savesOnlyTestedOrConfirmed_data() {
        // Example for the "edited after the test" row: the test succeeds, the text is then
        // changed, and OK asks its question. The queued "no" rejects the dialog and leaves the
        // alias as set in `init`.
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("editAfterTest");
        QTest::addColumn<int>("answer");  // -1 no question expected, 0 no, 1 yes
        QTest::addColumn<bool>("saved");
        QTest::newRow("tested") << true << false << -1 << true;
        QTest::newRow("untested, kept") << false << false << 0 << false;
        QTest::newRow("untested, saved anyway") << false << false << 1 << true;
        QTest::newRow("edited after the test") << true << true << 0 << false;
    }
    void savesOnlyTestedOrConfirmed() {
        QFETCH(bool, test);
        QFETCH(bool, editAfterTest);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        TRecordingPresenter messages;
        TConnectionForm form;
        QVERIFY(form.SingleButton()->isChecked());
        QCOMPARE(form.FolderEdit()->text(), u"/srv/old"_s);
        ShowDatabase(form, false);
        if (test) {
            QVERIFY(form.Test());
            QCOMPARE(
                messages.LastText(),
                m_server
                    ? u"连接成功。数据库 %1 是空的，第一次打开程序时会在里面建立档案管理系统的数据表。"_s.arg(
                          m_server->Address().database)
                    : u"连接成功，可以使用这个文件夹里的数据库。"_s);
        }
        if (editAfterTest) {
            ShowDatabase(form, true);
        }
        // Clearing the messages here means `Entries` counts only what OK produced. Zero unanswered
        // questions proves a queued answer was used.
        messages.Clear();
        if (answer >= 0) {
            messages.QueueAnswer(answer == 1);
        }
        form.ButtonOK()->click();
        QCOMPARE(messages.UnansweredQuestions(), 0);
        QCOMPARE(messages.Entries().size(), answer >= 0 ? 1 : 0);
        QCOMPARE(form.result(), saved ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(Alias(), saved ? form.Alias().Text() : u"/srv/old"_s);
    }

    // A failed test says why and goes to the field to correct; a server
    // without its name or user is never tried.
    void failedTestGoesToTheField_data() {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("folder missing")
            << false << QString() << QString() << u"文件夹 /srv/old 不存在。"_s << u"FolderEdit"_s;
        QTest::newRow("no host") << true << QString() << u"qd"_s << u"请填写服务器地址。"_s << u"HostEdit"_s;
        QTest::newRow("no database") << true << u"archives.example"_s << QString() << u"请填写数据库名称。"_s
                                     << u"DatabaseEdit"_s;
    }
    void failedTestGoesToTheField() {
        QFETCH(bool, server);
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, message);
        QFETCH(QString, field);
        TRecordingPresenter messages;
        TConnectionForm form;
        // The window must be active for the focus check at the end. F5 starts the test here
        // instead of a call to `Test()`.
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The user is always filled in, so a missing host or database is the only reason the
        // server test fails.
        if (server) {
            form.NetworkButton()->setChecked(true);
            form.HostEdit()->setText(host);
            form.DatabaseEdit()->setText(database);
            form.UserEdit()->setText(u"archivist"_s);
        }
        // Only the fields of the chosen mode are enabled: host for the server, folder otherwise.
        QVERIFY(form.HostEdit()->isEnabled() == server);
        QVERIFY(form.FolderEdit()->isEnabled() == !server);
        QTest::keyClick(&form, Qt::Key_F5);
        // Exactly one error message is expected, and focus must move to the field named in the
        // row.
        QCOMPARE(messages.Entries().size(), 1);
        QCOMPARE(messages.Entries().front().kind, TMessageKind::Error);
        QCOMPARE(messages.LastText(), message);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), field);
    }
};

QTEST_MAIN(TestConnectionForm)
#include "tst_connectionform.moc"
