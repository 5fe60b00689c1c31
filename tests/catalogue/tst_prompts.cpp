/*
 * Exercises three settings windows: the date-reminder chooser, the item title rename and the
 * numbering window, including how each one behaves when the database read under it fails. Every
 * test gets a fresh database. init also resets the reminder globals and the item title, because
 * these windows write them and the tests compare them afterwards. Dialogs run through TModalSeam,
 * so their handlers are queued before Run or Exec, and cleanup checks that none is left over.
 * Messages are captured by a TRecordingPresenter, which records their text and kind.
 */
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "catalogue/SetArchivesDatePromptForm.h"
#include "catalogue/SetAutoIDForm.h"
#include "catalogue/SetTitleNameForm.h"
#include "data/Parameters.h"
#include "data/QDGlobal.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDEdit.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

class TestPrompts : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QDGlobal::ReminderField.clear();
        QDGlobal::ReminderDays = 0;
        QDGlobal::DetailTitle = QStringLiteral("档案明细资料");
    }
    void cleanup() {
        m_db.reset();
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    void noDateColumnTurnsTheReminderOff() {
        TRecordingPresenter messages;
        // A fresh database has no date columns. Run then returns false, shows one message and
        // stores the off value for the reminder parameter.
        QVERIFY(!TSetArchivesDatePromptForm::Run());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("档案字段没有日期字段,不能设置提醒字段")});
        QCOMPARE(ParameterValue(QStringLiteral("提醒字段")), QStringLiteral("否"));
    }

    void theChosenDateColumnIsStored() {
        // The types 'Date' and 'DATE' both count as date columns whatever their case, while the
        // String column is left out of the box.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                           "FIELD_ORDER) VALUES "
                           "('DATE_FIELD1', '档案日期', 'Date', 5), ('DATE_FIELD2', '到期日期', 'DATE', 6), "
                           "('ARCHIVE_NAME', '档案名称', 'String', 2)")));
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& form = static_cast<TSetArchivesDatePromptForm&>(dialog);
            QCOMPARE(form.windowTitle(), QStringLiteral("档案提醒字段选择设置窗口"));
            QCOMPARE(form.FieldBox()->count(), 4);  // two date columns and two empty entries
            // Index 1 picks DATE_FIELD2, as the stored parameters show.
            form.FieldBox()->setCurrentIndex(1);
            form.DaysEdit()->clear();
            form.OkButton()->click();
            // An empty day count is refused and the dialog stays open. Typing 30 lets the second
            // OK through.
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须输入提醒天数")});
            QTest::keyClicks(form.DaysEdit(), QStringLiteral("30"));
            form.OkButton()->click();
        });
        QVERIFY(TSetArchivesDatePromptForm::Run());
        QCOMPARE(ParameterValue(QStringLiteral("提醒字段")), QStringLiteral("DATE_FIELD2"));
        QCOMPARE(ParameterValue(QStringLiteral("提醒名称")), QStringLiteral("到期日期"));
        QCOMPARE(ParameterValue(QStringLiteral("提醒天数")), QStringLiteral("30"));
        // Saving updates the global as well as the stored parameter.
        QCOMPARE(QDGlobal::ReminderDays, 30);
        // Opened again, it shows the setting.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& form = static_cast<TSetArchivesDatePromptForm&>(dialog);
            QCOMPARE(form.FieldBox()->currentText(), QStringLiteral("到期日期"));
            QCOMPARE(form.DaysEdit()->text(), QStringLiteral("30"));
            form.FieldBox()->setCurrentIndex(2);  // an empty entry closes at once
            form.OkButton()->click();
        });
        QVERIFY(TSetArchivesDatePromptForm::Run());
        // Choosing an empty entry leaves the stored reminder field as it was.
        QCOMPARE(ParameterValue(QStringLiteral("提醒字段")), QStringLiteral("DATE_FIELD2"));
    }

    void renamingTheTitleRenamesTheFunction() {
        // This right row points at the function whose name is built from the item title.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, "
                                   "BROWSE_RIGHT) VALUES ('U1', 1, 3, '是')")));
        TSetTitleNameForm form;
        QSignalSpy changed(&form, &TSetTitleNameForm::TitleChanged);
        TRecordingPresenter messages;
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& title = static_cast<TSetTitleNameForm&>(dialog);
            QCOMPARE(title.TitleEdit()->text(), QStringLiteral("档案明细资料"));
            // A title of blanks only is refused like an empty one.
            title.TitleEdit()->setText(QStringLiteral("  "));
            title.SaveButton()->click();
            QCOMPARE(messages.Texts(), QStringList{QStringLiteral("必须输入标题")});
            title.TitleEdit()->setText(QStringLiteral("卷内文件"));
            title.SaveButton()->click();
        });
        QCOMPARE(TModalSeam::Exec(form), int(QDialog::Accepted));
        // TitleChanged fires once, for the successful save only.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QDGlobal::DetailTitle, QStringLiteral("卷内文件"));
        // The function's stored name becomes the new title plus a fixed suffix.
        QCOMPARE(
            ReadText(
                QStringLiteral(
                    "SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 3"))
                .Value(),
            QStringLiteral("卷内文件查询管理"));
        // The rights granted for the function stay in force under its new name.
        QCOMPARE(
            ReadText(
                QStringLiteral(
                    "SELECT R.BROWSE_RIGHT FROM SYS_RIGHT_TABLE R, SYS_PROGRAM_TABLE P WHERE R.COMPOSE_ID = "
                    "P.COMPOSE_ID AND R.PROGRAM_ID = P.PROGRAM_ID AND P.PROGRAM_NAME = '卷内文件查询管理'"))
                .Value(),
            QStringLiteral("是"));
    }

    // A read that fails under a settings window shows the database's message
    // and stores nothing: the window stays as it was or closes unsaved.
    void aFailedReadInASettingChangesNothing_data() {
        // Each row names the window to open and the table dropped beneath it.
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("table");
        QTest::newRow("item title") << "title"
                                    << "SYS_PROGRAM_TABLE";
        QTest::newRow("date reminder") << "reminder"
                                       << "SYS_ARCHIVE_FIELD_TABLE";
        QTest::newRow("numbering") << "numbering"
                                   << "SYS_ID_TABLE";
    }
    void aFailedReadInASettingChangesNothing() {
        QFETCH(QString, window);
        QFETCH(QString, table);
        // The table is dropped before the window opens, so its first read fails.
        QVERIFY(Execute(QStringLiteral("DROP TABLE ") + table));
        TRecordingPresenter messages;
        if (window == QLatin1String("title")) {
            TSetTitleNameForm form;
            QSignalSpy changed(&form, &TSetTitleNameForm::TitleChanged);
            TModalSeam::QueueHandler([](QDialog& dialog) {
                auto& title = static_cast<TSetTitleNameForm&>(dialog);
                title.TitleEdit()->setText(QStringLiteral("卷内文件"));
                title.SaveButton()->click();
                // After the failed save the window stays open, and closing it rejects the dialog.
                QVERIFY(title.isVisible());
                title.CloseButton()->click();
            });
            QCOMPARE(TModalSeam::Exec(form), int(QDialog::Rejected));
            QCOMPARE(changed.count(), 0);
            QCOMPARE(QDGlobal::DetailTitle, QStringLiteral("档案明细资料"));
        } else if (window == QLatin1String("reminder")) {
            // Run returns false, and neither the global nor the stored parameter gets a field.
            QVERIFY(!TSetArchivesDatePromptForm::Run());
            QCOMPARE(QDGlobal::ReminderField, QString());
            QCOMPARE(ReadParameter(QStringLiteral("提醒字段")).Value(), QString());
        } else {
            TSetAutoIDForm form;
            form.show();
            // The numbering window closes itself after its read fails. QTRY_VERIFY polls because
            // that happens through the event loop after show.
            QTRY_VERIFY(!form.isVisible());
            QCOMPARE(form.result(), int(QDialog::Rejected));
        }
        // The first entry is the general database-error heading and the last is the error itself.
        QVERIFY(messages.Entries().size() >= 1);
        QCOMPARE(messages.Entries()[0].text, QStringLiteral("数据库操作错误"));
        QCOMPARE(messages.Entries().last().kind, TMessageKind::Error);
        // The database's own words name the missing table (the server in its
        // lower case and the session's language).
        const QString shown = messages.Entries().last().text;
        QVERIFY2(shown.contains(table, Qt::CaseInsensitive), qPrintable(shown));
        QVERIFY2(TTestDatabase::OnServer() || shown.contains(QStringLiteral("no such table")),
                 qPrintable(shown));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
