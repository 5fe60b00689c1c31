/*
 * Exercises the settings store through its free functions, with the file at SettingsLocation()
 * removed before each test. Values written under SettingNames keys read back unchanged, including
 * Chinese text. ReadIntegerSetting hands back stored text only when it converts to a whole number.
 * A store that cannot be written fails the write and reports one information message, which
 * TRecordingPresenter records.
 */
#include <QDir>
#include <QFile>
#include <QtTest>

#include "data/Settings.h"
#include "tests/support/RecordingPresenter.h"

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each starts with no settings file.
    // QFile::remove does not remove a directory, which is why unwritableStoreIsReported takes its
    // own folder away at the end.
    void init() { QFile::remove(SettingsLocation()); }

    void writtenValuesAreReadBack() {
        TRecordingPresenter messages;
        // A key never written reads as an empty string, not as an error.
        QCOMPARE(ReadSetting(QLatin1String(SettingNames::Imes)), QString());
        QVERIFY(WriteSetting(QLatin1String(SettingNames::Imes), QStringLiteral("中文 - 拼音")));
        QVERIFY(WriteSetting(QLatin1String(SettingNames::BackupFolder), QStringLiteral("/home/档案/备份")));
        QCOMPARE(ReadSetting(QLatin1String(SettingNames::Imes)), QStringLiteral("中文 - 拼音"));
        QCOMPARE(ReadSetting(QLatin1String(SettingNames::BackupFolder)), QStringLiteral("/home/档案/备份"));
        // The store lives at a path that names the company folder, and writing created the file
        // there.
        QVERIFY(SettingsLocation().contains(QStringLiteral("QDSOFTWARE")));
        QVERIFY(QFile::exists(SettingsLocation()));
        // Removing a key that is there succeeds, and the key then reads empty again, as before it
        // was written.
        QVERIFY(RemoveSetting(QLatin1String(SettingNames::Imes)));
        QCOMPARE(ReadSetting(QLatin1String(SettingNames::Imes)), QString());
        // The presenter recorded nothing, so none of the successful calls above showed a message.
        QVERIFY(messages.Entries().isEmpty());
    }

    // Pairs of the text written and the text read back as an integer: whole numbers, negative
    // included, come back unchanged, while letters, a decimal and the empty text come back empty.
    void integerSettingOnlyWhenItConverts_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("colour") << "16645614"
                                << "16645614";
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("decimal") << "1.5"
                                 << "";
        QTest::newRow("negative") << "-5"
                                  << "-5";
        QTest::newRow("empty") << ""
                               << "";
    }

    void integerSettingOnlyWhenItConverts() {
        QFETCH(QString, stored);
        QFETCH(QString, read);
        QVERIFY(WriteSetting(QLatin1String(SettingNames::Color), stored));
        QCOMPARE(ReadIntegerSetting(QLatin1String(SettingNames::Color)), read);
    }

    void unwritableStoreIsReported() {
        // A folder where the settings file should be cannot be written.
        QVERIFY(QDir().mkpath(SettingsLocation()));
        TRecordingPresenter messages;
        // With a directory standing where the file should be, the write returns false.
        QVERIFY(!WriteSetting(QLatin1String(SettingNames::Picture), QStringLiteral("/tmp/x.jpg")));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("注册表打开错误")});
        QCOMPARE(messages.Entries().first().title, QStringLiteral("提示信息"));
        QCOMPARE(messages.Entries().first().kind, TMessageKind::Information);
        // rmdir needs the folder to be empty, so this also shows that the failed write left
        // nothing inside it.
        QVERIFY(QDir().rmdir(SettingsLocation()));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
