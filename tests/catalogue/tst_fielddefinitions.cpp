/*
 * Checks how archive field definitions are seeded, validated, saved and indexed for both the
 * volume table and the item table, the latter chosen by constructing TFieldDefinitions with true.
 * Definition reads one stored definition as a pipe-joined string of display name, order, find
 * type, sort flag and iteration, with empty text for nulls. Choice builds a TChoice and looks its
 * class up by the class's choice text, leaving -1 when nothing matches. Save returns a TResult
 * whose closed flag and message say whether the choice was stored. A refused save must leave the
 * table untouched. The settings window test drives the per-slot dialog through queued TModalSeam
 * handlers.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "catalogue/SelectArchiveFieldForm.h"
#include "catalogue/SetArchiveFieldForm.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SortIndexes.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ModalSeam.h"
#include "framework/QDEdit.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {
// A column with no definition reads as empty text. The tests use that to confirm a definition is
// gone or was never written.
QString Definition(const char* column) {
    return ReadText(QStringLiteral(
                        "SELECT FIELD_DISPLAY_NAME || '|' || FIELD_ORDER || '|' || FIELD_FIND_TYPE || '|' || "
                        "COALESCE(FIELD_ORDER_TYPE, '') || '|' || COALESCE(CAST(FIELD_ITERATION AS TEXT), "
                        "'') FROM "
                        "SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME = ?"),
                    {QLatin1String(column)})
        .Value();
}
TFieldDefinitions::TChoice Choice(int slot, const QString& previous, const QString& name,
                                  const char* choiceText, int input = 0) {
    TFieldDefinitions::TChoice choice;
    choice.slot = slot;
    choice.previousColumn = previous;
    choice.displayName = name;
    // This stays -1 when no class has the given text, as with the empty choice in the "no column"
    // refusal row.
    choice.choice = -1;
    for (int i = 0; i < TFieldDefinitions::Classes().size(); ++i) {
        if (TFieldDefinitions::Classes()[i].choice == QString::fromUtf8(choiceText))
            choice.choice = i;
    }
    choice.inputKind = input;
    return choice;
}
}  // namespace

class TestFieldDefinitions : public QObject {
    Q_OBJECT

private slots:
    void init() { m_db = std::make_unique<TTestDatabase>(); }
    void cleanup() {
        m_db.reset();
        QCOMPARE(TModalSeam::PendingHandlers(), 0);
    }

    // Seeding writes only into an empty table. It reports true when it wrote and false otherwise.
    void initialDefinitionsOnlyIntoAnEmptyTable() {
        TFieldDefinitions volumes;
        QVERIFY(volumes.SeedIfEmpty());
        // All six seeded volume definitions carry the sort flag, and the refusal test relies on
        // six being the total row count.
        QCOMPARE(ReadNumber(QStringLiteral(
                                "SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_ORDER_TYPE = '是'"))
                     .Value(),
                 6.0);
        QCOMPARE(Definition("TEXT_NOTE"), QStringLiteral("档案备注|21|T|是|"));
        QCOMPARE(Definition("TEXT_FIELD1"), QStringLiteral("保密等级|6|DT|是|"));
        QVERIFY(!volumes.SeedIfEmpty());
        // With one row left the table is not empty, so seeding is skipped and the count stays at
        // 1.
        QVERIFY(
            Execute(QStringLiteral("DELETE FROM SYS_ARCHIVE_FIELD_TABLE WHERE FIELD_NAME <> 'ARCHIVE_ID'")));
        QVERIFY(!volumes.SeedIfEmpty());
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE")).Value(), 1.0);
        TFieldDefinitions items(true);
        QVERIFY(items.SeedIfEmpty());
        // The item table's seed gives three definitions with no sort flag.
        QCOMPARE(ReadText(QStringLiteral(
                              "SELECT group_concat(FIELD_NAME || ':' || FIELD_ORDER || ':' || "
                              "IFNULL(FIELD_ORDER_TYPE, '-'), ' ') FROM "
                              "(SELECT * FROM SYS_ARCHIVE_DETAIL_FIELD_TABLE ORDER BY FIELD_ORDER) AS L"))
                     .Value(),
                 QStringLiteral("DETAIL_ARCHIVE_ID:1:- DETAIL_ARCHIVE_NAME:2:- DETAIL_TEXT_NOTE:21:-"));
    }

    // Every order the sort chooser offers has its index, made and dropped
    // with the definition; an older database gets them on its upgrade.
    void sortCandidatesHaveTheirIndexes() {
        QVERIFY(TFieldDefinitions().SeedIfEmpty());
        QVERIFY(TFieldDefinitions(true).SeedIfEmpty());
        QSqlDatabase db = MainDatabase();
        const QString volumes = QStringLiteral("QD_ARCHIVE_MASTER_TABLE");
        // The initial six are sortable; number and name have the schema's indexes.
        QCOMPARE(TSortIndexes::Existing(db, volumes),
                 (QStringList{u"QD_SORT_M_DATE_FIELD1"_s, u"QD_SORT_M_TEXT_FIELD1"_s,
                              u"QD_SORT_M_TEXT_FIELD2"_s, u"QD_SORT_M_TEXT_NOTE"_s}));
        TFieldDefinitions::TChoice unsorted =
            Choice(5, QStringLiteral("DATE_FIELD1"), QStringLiteral("档案日期"), "1日期字段");
        // Saving slot 5 with sorting off drops the index that came with DATE_FIELD1.
        unsorted.sort = false;
        QVERIFY(TFieldDefinitions().Save(unsorted).closed);
        QVERIFY(!TSortIndexes::Existing(db, volumes).contains(QStringLiteral("QD_SORT_M_DATE_FIELD1")));

        TFieldDefinitions::TChoice itemDate = Choice(3, QString(), QStringLiteral("成文日期"), "1日期字段");
        itemDate.sort = true;
        // One sortable item date creates two indexes. The plan below shows the second one serving
        // a per-volume listing.
        QVERIFY(TFieldDefinitions(true).Save(itemDate).closed);
        QCOMPARE(TSortIndexes::Existing(db, QStringLiteral("QD_ARCHIVE_DETAIL_TABLE")),
                 (QStringList{u"QD_SORT_D_DETAIL_DATE_FIELD1"_s, u"QD_SORT_D_IN_DETAIL_DATE_FIELD1"_s}));
        // The item register's list within one volume is read from the index
        // (the server's planner chooses by its figures of the table: this
        // small one it reads whole).
        if (!TTestDatabase::OnServer()) {
            // Column 3 of an EXPLAIN QUERY PLAN row is its detail text. Finding no TEMP B-TREE
            // there means the ORDER BY is answered from the index, with no separate sort.
            QSqlQuery explain =
                ReadQuery(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE "
                                         "ARCHIVE_RECORD_ID = 'V1' "
                                         "ORDER BY DETAIL_DATE_FIELD1 LIMIT 500"))
                    .Value();
            QString steps;
            while (explain.next())
                steps += explain.value(3).toString() + QLatin1Char('\n');
            QVERIFY2(steps.contains(QStringLiteral("QD_SORT_D_IN_DETAIL_DATE_FIELD1")), qPrintable(steps));
            QVERIFY2(!steps.contains(QStringLiteral("TEMP B-TREE")), qPrintable(steps));
        }

        // An older database: the upgrade makes what is missing.
        for (const QString& name : TSortIndexes::Existing(db, volumes)) {
            QVERIFY(Execute(QStringLiteral("DROP INDEX ") + name));
        }
        QVERIFY(TSortIndexes::Existing(db, volumes).isEmpty());
        QVERIFY(Execute(TTestDatabase::OnServer()
                            ? QStringLiteral("UPDATE %1 SET SCHEMA_VERSION = 2")
                                  .arg(QLatin1String(TDatabaseInstaller::ServerVersionTable))
                            : QStringLiteral("PRAGMA user_version = 2")));
        QString error;
        QVERIFY2(TDatabaseInstaller::Upgrade(db, &error), qPrintable(error));
        // After the upgrade only three indexes exist. The DATE_FIELD1 index is not rebuilt because
        // that column was saved unsorted above, so the upgrade follows the current definitions.
        QCOMPARE(
            TSortIndexes::Existing(db, volumes),
            (QStringList{u"QD_SORT_M_TEXT_FIELD1"_s, u"QD_SORT_M_TEXT_FIELD2"_s, u"QD_SORT_M_TEXT_NOTE"_s}));
    }

    void aColumnDefinedElsewhereIsRefusedAndNothingIsStored() {
        TFieldDefinitions volumes;
        volumes.SeedIfEmpty();
        // Slot 4 takes the class "3字符字段". A second slot asking for the same class is refused with
        // the first slot's display name in the message.
        QVERIFY(volumes.Save(Choice(4, {}, QStringLiteral("密级"), "3字符字段")).closed);
        const QString before =
            ReadText(
                QStringLiteral("SELECT group_concat(FIELD_NAME || FIELD_ORDER) FROM SYS_ARCHIVE_FIELD_TABLE"))
                .Value();
        const TFieldDefinitions::TResult refused =
            volumes.Save(Choice(9, {}, QStringLiteral("另一个"), "3字符字段"));
        QVERIFY(!refused.closed);
        QCOMPARE(refused.message, QStringLiteral("该字段已被定义为：密级\n不能重复定义"));
        // The whole table reads the same as before the refused save, so nothing was partly
        // written.
        QCOMPARE(ReadText(QStringLiteral(
                              "SELECT group_concat(FIELD_NAME || FIELD_ORDER) FROM SYS_ARCHIVE_FIELD_TABLE"))
                     .Value(),
                 before);
    }

    // A refused column change keeps the slot's previous definition.
    void aRefusedColumnChangeLosesNothing() {
        TFieldDefinitions volumes;
        volumes.SeedIfEmpty();
        // Moving slot 6 onto a column already defined for another slot is refused, and TEXT_FIELD1
        // keeps its old definition.
        const TFieldDefinitions::TResult moved =
            volumes.Save(Choice(6, QStringLiteral("TEXT_FIELD1"), QStringLiteral("保密等级"), "2字符字段"));
        QVERIFY(!moved.closed);
        QVERIFY(moved.message.startsWith(QStringLiteral("该字段已被定义为：存放位置")));
        QCOMPARE(Definition("TEXT_FIELD1"), QStringLiteral("保密等级|6|DT|是|"));
        // A display name already used by another slot is refused before any column change. The old
        // column stays and no TEXT_FIELD5 row appears.
        const TFieldDefinitions::TResult named =
            volumes.Save(Choice(6, QStringLiteral("TEXT_FIELD1"), QStringLiteral("存放位置"), "5字符字段"));
        QCOMPARE(named.message, QStringLiteral("字段名称重复"));
        QCOMPARE(Definition("TEXT_FIELD1"), QStringLiteral("保密等级|6|DT|是|"));
        QVERIFY(Definition("TEXT_FIELD5").isEmpty());
        // A change that is allowed replaces the column.
        QVERIFY(
            volumes.Save(Choice(6, QStringLiteral("TEXT_FIELD1"), QStringLiteral("保密等级"), "5字符字段", 1))
                .closed);
        QVERIFY(Definition("TEXT_FIELD1").isEmpty());
        QCOMPARE(Definition("TEXT_FIELD5"), QStringLiteral("保密等级|6|DT|否|0"));
    }

    void refusals_data() {
        // Each row gives a slot, a display name, a class text, an input kind (-1 for none chosen),
        // the locked flag and the expected refusal message.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("input");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("message");
        QTest::newRow("key slot without a name")
            << 1 << ""
            << "编号字段" << 0 << true << "该字段是关键字段,必须输入字段名称";
        QTest::newRow("no column") << 9 << "某字段"
                                   << "" << 0 << false << "必须选择一个字段";
        QTest::newRow("no input kind") << 9 << "某字段"
                                       << "4字符字段" << -1 << false << "必须选择输入方式";
        QTest::newRow("identifier elsewhere") << 9 << "某字段"
                                              << "编号字段" << 0 << false << "第一个字段才能是\"编号字段\"";
        QTest::newRow("note elsewhere") << 9 << "某字段"
                                        << "备注字段" << 0 << false << "最后一个字段才能是\"备注字段\"";
        // Seven Han characters go over the limit the message states, six characters or twelve
        // bytes.
        QTest::newRow("name too long")
            << 9 << "一二三四五六七"
            << "4字符字段" << 0 << false << "字段名称最多可以输入12个字节(6个汉字)";
    }

    void refusals() {
        QFETCH(int, slot);
        QFETCH(QString, name);
        QFETCH(QString, choice);
        QFETCH(int, input);
        QFETCH(bool, locked);
        QFETCH(QString, message);
        TFieldDefinitions volumes;
        volumes.SeedIfEmpty();
        // Slot 1 is the key slot, so it is handed ARCHIVE_ID as its previous column.
        TFieldDefinitions::TChoice given = Choice(slot, slot == 1 ? QStringLiteral("ARCHIVE_ID") : QString(),
                                                  name, choice.toUtf8().constData(), input);
        given.locked = locked;
        QCOMPARE(volumes.Save(given).message, message);
        // The count stays at the seeded six, so no refusal stores anything.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ARCHIVE_FIELD_TABLE")).Value(), 6.0);
    }

    void classDefaultsWin() {
        TFieldDefinitions volumes;
        volumes.SeedIfEmpty();
        TFieldDefinitions::TChoice date =
            Choice(5, QStringLiteral("DATE_FIELD1"), QStringLiteral("档案日期"), "1日期字段", 0);
        // The choice asks for repeat, but the stored definition has iteration 0 and find type D.
        // The class's defaults override what was chosen.
        date.repeat = true;
        QVERIFY(volumes.Save(date).closed);
        QCOMPARE(Definition("DATE_FIELD1"), QStringLiteral("档案日期|5|D|否|0"));
        // The number class stores find type T whatever input kind is chosen.
        QVERIFY(volumes.Save(Choice(8, {}, QStringLiteral("页数"), "1数据字段", 1)).closed);
        QCOMPARE(Definition("NUMBER_FIELD1"), QStringLiteral("页数|8|T|否|0"));
        // Renaming a column to its own name is fine.
        QVERIFY(volumes.Save(Choice(8, QStringLiteral("NUMBER_FIELD1"), QStringLiteral("页数"), "1数据字段"))
                    .closed);
    }

    void theSettingsWindowDrivesTheDialog() {
        TFieldDefinitions volumes;
        volumes.SeedIfEmpty();
        TSetArchiveFieldForm settings;
        QCOMPARE(settings.windowTitle(), QStringLiteral("字段设置窗口"));
        // Slot buttons show the stored display name, or the undefined label for an empty slot.
        QCOMPARE(settings.SlotButton(7)->text(), QStringLiteral("存放位置"));
        QCOMPARE(settings.SlotButton(9)->text(), QStringLiteral("未定义"));
        TRecordingPresenter messages;
        // Clearing the name on a non-key slot and pressing OK removes its definition. The button
        // goes back to the undefined label, the row is deleted and the window reports a change.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& form = static_cast<TSelectArchiveFieldForm&>(dialog);
            QCOMPARE(form.windowTitle(), QStringLiteral("字段选择窗口"));
            QCOMPARE(form.NameEdit()->text(), QStringLiteral("存放位置"));
            QCOMPARE(form.FieldBox()->currentText(), QStringLiteral("2字符字段"));
            QCOMPARE(form.InputBox()->currentText(), QStringLiteral("选择输入"));
            QVERIFY(form.RepeatBox()->isVisibleTo(&form));
            form.NameEdit()->clear();
            form.OkButton()->click();
        });
        settings.SlotButton(7)->click();
        QCOMPARE(settings.SlotButton(7)->text(), QStringLiteral("未定义"));
        QVERIFY(Definition("TEXT_FIELD2").isEmpty());
        QVERIFY(settings.Changed());

        // On the key slot the column box is disabled, and an empty name is refused with the
        // key-field message. The dialog is then rejected, so nothing changes.
        TModalSeam::QueueHandler([&](QDialog& dialog) {
            auto& form = static_cast<TSelectArchiveFieldForm&>(dialog);
            QVERIFY(!form.FieldBox()->isEnabled());  // the identifier keeps its column
            form.NameEdit()->clear();
            form.OkButton()->click();
            QCOMPARE(messages.LastText(), QStringLiteral("该字段是关键字段,必须输入字段名称"));
            form.reject();
        });
        settings.SlotButton(1)->click();

        // Picking a date class fixes the input kind, disables its box and hides the repeat box.
        // The saved definition gets slot 9 as its order.
        TModalSeam::QueueHandler([](QDialog& dialog) {
            auto& form = static_cast<TSelectArchiveFieldForm&>(dialog);
            form.NameEdit()->setText(QStringLiteral("归档日期"));
            form.FieldBox()->setCurrentIndex(form.FieldBox()->findText(QStringLiteral("2日期字段")));
            QCOMPARE(form.InputBox()->currentText(), QStringLiteral("选择输入"));
            QVERIFY(!form.InputBox()->isEnabled());
            QVERIFY(!form.RepeatBox()->isVisibleTo(&form));
            form.OkButton()->click();
        });
        settings.SlotButton(9)->click();
        QCOMPARE(settings.SlotButton(9)->text(), QStringLiteral("归档日期"));
        QCOMPARE(Definition("DATE_FIELD2"), QStringLiteral("归档日期|9|D|否|0"));
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestFieldDefinitions)
#include "tst_fielddefinitions.moc"
