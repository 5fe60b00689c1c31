/*
 * Tests intake: staged volumes in QD_TARCHIVE_MASTER_TABLE are filed into the register
 * QD_ARCHIVE_MASTER_TABLE by TIntakeFiling, one at a time or in batches, and rows are brought in
 * from spreadsheets by TSheetImport using TImportMapping's header pairs. Stage and Official write
 * rows straight into the two tables, and SearchesAgree checks that each table's text index finds
 * the same rows as a plain LIKE. init gives every test a new database, a fixed clock, reset key
 * stamps and a seeded type tree. Sheets are written as CSV files into one temporary folder shared
 * by the test object.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/AutoNumber.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/RowRules.h"
#include "data/dataset/SearchCondition.h"
#include "data/dataset/UpdateSql.h"
#include "data/engine/Dialect.h"
#include "data/engine/History.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "data/formats/SheetReader.h"
#include "data/history/HistoryLog.h"
#include "records/ImportMapping.h"
#include "records/IntakeFiling.h"
#include "records/SheetImport.h"
#include "records/VolumeMove.h"
#include "records/VolumeRegisterRules.h"
#include "tests/support/TestDatabase.h"

namespace {

// Counts rows of whatever follows FROM. A caller can therefore append a WHERE clause to the table
// name, as the item import test does.
double Count(const QString& from) {
    return ReadNumber(QStringLiteral("SELECT COUNT(*) FROM ") + from).Value();
}

// Writes a staged row directly. Creator and creation date are fixed at 录入员 and 2014-01-02, so
// filing can be seen to keep them rather than stamp the current user and day.
void Stage(const QString& key, const QString& type, const QString& number, const QString& name) {
    QVERIFY(
        Execute(QStringLiteral("INSERT INTO QD_TARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                               "ARCHIVE_ID, ARCHIVE_NAME, CREATE_NAME, CREATE_DATE) VALUES (?, ?, ?, ?, "
                               "'录入员', '2014-01-02')"),
                {key, type, number, name}));
}

// Writes a registered volume directly, with the fixed name 原有, to give filing and imports
// something to collide with.
void Official(const QString& key, const QString& type, const QString& number) {
    QVERIFY(Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, "
                                   "ARCHIVE_ID, ARCHIVE_NAME) VALUES (?, ?, ?, '原有')"),
                    {key, type, number}));
}

// The staged, registered and item names searched through the text index
// and by the plain LIKE: the same rows; and each index agrees with its rows.
void SearchesAgree(const QStringList& terms) {
    // The three tables searched, each with its searched column and its key; the keys are what get
    // compared.
    const struct {
        const char* table;
        const char* column;
        const char* key;
    } searched[] = {{"QD_TARCHIVE_MASTER_TABLE", "ARCHIVE_NAME", "ARCHIVE_RECORD_ID"},
                    {"QD_ARCHIVE_MASTER_TABLE", "ARCHIVE_NAME", "ARCHIVE_RECORD_ID"},
                    {"QD_ARCHIVE_DETAIL_TABLE", "DETAIL_ARCHIVE_NAME", "DETAIL_RECORD_ID"}};
    // For each table, the index must pass its own check before any term is compared.
    for (const auto& target : searched) {
        const QString table = QLatin1String(target.table);
        // For each table, the index must pass its own check before any term is compared.
        const QString index = TTextIndex::IndexName(table);
        QVERIFY(TTextIndex::FoldAll());
        // The server keeps no index of the file's kind: its searches are
        // checked against the plain LIKE alone.
        const bool onFile = !TTestDatabase::OnServer();
        // On the file engine this is the SQLite FTS5 integrity-check command; with rank 1 it also
        // compares the index against its content, and the statement fails if they disagree.
        QVERIFY2(
            !onFile ||
                Execute(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('integrity-check', 1)").arg(index)),
            qPrintable(table));
        // A text-search field description for the column, from which TSearchCondition builds the
        // "Like" condition under test.
        TFieldsData field;
        field.FieldName = QLatin1String(target.column);
        field.SearchKind = QStringLiteral("T");
        field.SourceTable = table;
        for (const QString& term : terms) {
            TSearchValue value;
            value.text = term;
            // On the file engine the built condition must go through the index (MATCH); on the
            // server no such form is required.
            const QString indexed =
                TSearchCondition::Build(MainEdition(), field, QStringLiteral("Like"), value).sql;
            QVERIFY2(!onFile || indexed.contains(QLatin1String("MATCH")), qPrintable(indexed));
            // Returns the keys of the rows a condition selects, sorted by key so two lists can be
            // compared directly.
            const auto rows = [&](const QString& condition) {
                QStringList keys;
                QSqlQuery query = ReadQuery(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1")
                                                .arg(QLatin1String(target.key), table, condition))
                                      .Value();
                while (query.next()) {
                    keys << query.value(0).toString();
                }
                return keys;
            };
            // The built condition must select exactly the rows that LIKE '%term%' selects on the
            // same column.
            QCOMPARE(rows(indexed),
                     rows(TDialect::Like(MainEdition(), field.FieldName,
                                         QuotedStr(QLatin1Char('%') + term + QLatin1Char('%')))));
        }
    }
}

}  // namespace

class TestIntake : public QObject {
    Q_OBJECT

private slots:
    // Every test starts with a fresh database, a usable temporary folder, the clock at 2015-03-25
    // 09:00 and the issued stamps cleared. Keys made from the clock therefore start over in each
    // test.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        QVERIFY(m_files.isValid());
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 0)));
        TIssuedStamps::Reset();
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
        QVERIFY(TFieldDefinitions().SeedIfEmpty());
        // Types 001 and 002 under the root G001, with 001001 under 001, ordered by ORDER_ID.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, "
                                   "PRIOR_ID, ORDER_ID) VALUES ('001', '文书', 'G001', 1), "
                                   "('001001', '文书一', '001', 1), ('002', '科技', 'G001', 2)")));
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
    }

    // A number already among the register's volumes of the scope refuses the
    // staged row, which stays; with automatic numbering it gets the next free
    // number and goes.
    void filingRefusesARepeatedNumberUnlessNumbered_data() {
        // autoNumbering and scope configure the filing; filed says whether the staged row is
        // expected to reach the register.
        QTest::addColumn<bool>("autoNumbering");
        QTest::addColumn<TNumberingScope>("scope");
        QTest::addColumn<bool>("filed");
        QTest::newRow("whole, typed") << false << TNumberingScope::Whole << false;
        QTest::newRow("top type, typed") << false << TNumberingScope::TopType << false;
        QTest::newRow("own type, typed") << false << TNumberingScope::OwnType << false;
        // With automatic numbering the repeated number is replaced rather than refused, whatever
        // the scope.
        QTest::newRow("whole, numbered") << true << TNumberingScope::Whole << true;
        QTest::newRow("own type, numbered") << true << TNumberingScope::OwnType << true;
    }
    // The staged row and the registered A1 share number 2015000001 in the same type, so every
    // scope sees the collision.
    void filingRefusesARepeatedNumberUnlessNumbered() {
        QFETCH(bool, autoNumbering);
        QFETCH(TNumberingScope, scope);
        QFETCH(bool, filed);
        Official(QStringLiteral("A1"), QStringLiteral("001001"), QStringLiteral("2015000001"));
        Stage(QStringLiteral("150325090000"), QStringLiteral("001001"), QStringLiteral("2015000001"),
              QStringLiteral("新卷"));
        TIntakeFiling filing(QStringLiteral("001001"), autoNumbering, scope);
        // Prepare(false) sets the filing up for single rows; the batch tests pass true.
        QVERIFY(filing.Prepare(false));
        const TQueryResult result = filing.FileOne(QStringLiteral("150325090000"));
        QCOMPARE(result.Ok(), filed);
        // A refused row stays staged (1) and the register keeps only A1 (1). A filed row leaves
        // staging (0) and the register holds 2.
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), filed ? 0.0 : 1.0);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), filed ? 2.0 : 1.0);
        if (filed) {
            // The renumbered row is stored under its own staged key with the next free number,
            // 2015000002.
            QCOMPARE(ReadText(QStringLiteral("SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE "
                                             "ARCHIVE_RECORD_ID = '150325090000'"))
                         .Value(),
                     QStringLiteral("2015000002"));
        } else {
            // The refusal reason comes back in the result's message.
            QCOMPARE(result.Message, QStringLiteral("档案编号重复"));
        }
    }

    // Volumes added by hand in staging take numbers that are free among the
    // staged and the registered ones alike: after the first was filed, the
    // second gets the next number, saves, and files too.
    void handAddedStagedVolumesAreNumberedPastTheFiledOnes() {
        Official(QStringLiteral("A1"), QStringLiteral("001001"), QStringLiteral("2015000001"));
        TQDQuery staging;
        // The staging query is set up like the register but pointed at the staging table, with
        // StagingRules in place of the register's rules.
        TVolumeRegisterRules::Configure(staging, true, TNumberingScope::Whole);
        staging.SetTableName(QStringLiteral("QD_TARCHIVE_MASTER_TABLE"), false);
        staging.UpdateObject = TQDUpdateSql::ForTable(QStringLiteral("QD_TARCHIVE_MASTER_TABLE"));
        staging.SetSql(QStringLiteral("SELECT * FROM QD_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"));
        staging.SetRules(
            TVolumeRegisterRules::StagingRules(TNumberingScope::Whole, QStringLiteral("001001"), true, true));
        QVERIFY(staging.Open());
        TIntakeFiling filing(QStringLiteral("001001"), true, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(false));
        QStringList numbers;
        for (const QString& name : {QStringLiteral("手录一"), QStringLiteral("手录二")}) {
            // Stamps are cleared and the clock advanced one second each pass, so the two
            // hand-added keys come from different seconds.
            TIssuedStamps::Reset();
            TClock::SetFixed(TClock::Now().addSecs(1));
            QVERIFY(staging.Insert());
            staging.SetValue(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("001001"));
            staging.SetValue(QStringLiteral("ARCHIVE_NAME"), name);
            // The number is read before saving: the insert itself assigns it.
            numbers.append(staging.Text(QStringLiteral("ARCHIVE_ID")));
            const TQueryResult saved = staging.Save();
            QVERIFY2(saved.Ok(), qPrintable(saved.Message));
            const QString key = staging.Text(QStringLiteral("ARCHIVE_RECORD_ID"));
            // Rows added by hand in staging get keys beginning with 'B'.
            QVERIFY(key.startsWith(QLatin1Char('B')));
            const TQueryResult filed = filing.FileOne(key);
            QVERIFY2(filed.Ok(), qPrintable(filed.Message));
            // Reopening reloads staging after the filed row has left it.
            staging.Close();
            QVERIFY(staging.Open());
        }
        // The second number is 2015000003 even though 2015000002 is no longer in staging: it was
        // already in the register by then, and numbering looks at both tables.
        QCOMPARE(numbers, (QStringList{QStringLiteral("2015000002"), QStringLiteral("2015000003")}));
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 0.0);
        QSqlQuery filed =
            ReadQuery(QStringLiteral(
                          "SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_NAME LIKE '手录%' "
                          "ORDER BY ARCHIVE_ID"))
                .Value();
        QStringList registered;
        while (filed.next())
            registered.append(filed.value(0).toString());
        QCOMPARE(registered, numbers);
    }

    // The register gets the staged row's own key, creator and values.
    void filingKeepsTheStagedKey() {
        // Two kinds of staged key: a bare 12-digit one as a sheet import makes, and a 'B' one as a
        // hand-added row has.
        Stage(QStringLiteral("150325090000"), QStringLiteral("001001"), QStringLiteral("X-1"),
              QStringLiteral("表格卷"));
        Stage(QStringLiteral("B150325090001"), QStringLiteral("001001"), QStringLiteral("X-2"),
              QStringLiteral("手录卷"));
        TIntakeFiling filing(QStringLiteral("001001"), false, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(false));
        QVERIFY(filing.FileOne(QStringLiteral("150325090000")));
        QVERIFY(filing.FileOne(QStringLiteral("B150325090001")));
        QSqlQuery filed =
            ReadQuery(QStringLiteral("SELECT ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, CREATE_NAME, "
                                     "CREATE_DATE FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"))
                .Value();
        QVERIFY(filed.next());
        QCOMPARE(filed.value(0).toString(), QStringLiteral("150325090000"));
        QCOMPARE(filed.value(2).toString(), QStringLiteral("表格卷"));
        // Creator and date are the staged row's, not the current user 管理员 or the day 2015-03-25.
        QCOMPARE(filed.value(3).toString(), QStringLiteral("录入员"));
        QCOMPARE(filed.value(4).toString(), QStringLiteral("2014-01-02"));
        QVERIFY(filed.next());
        QCOMPARE(filed.value(0).toString(), QStringLiteral("B150325090001"));
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 0.0);
    }

    // Numbering per exact type with an empty type cannot be prepared, and Prepare says why.
    void filingNeedsATypeWhenNumberedByType() {
        TIntakeFiling filing(QString(), false, TNumberingScope::OwnType);
        const TQueryResult result = filing.Prepare(false);
        QVERIFY(!result);
        QCOMPARE(result.Message, QStringLiteral("错误的档案类别"));
    }

    // 700 good rows go in three passes of at most 301; the repeated ones stay
    // and their reason is told once.
    void batchFilesInPassesAndCollectsReasons() {
        // Two registered numbers, D-1 and D-2, for the repeats to hit.
        Official(QStringLiteral("A1"), QStringLiteral("001001"), QStringLiteral("D-1"));
        Official(QStringLiteral("A2"), QStringLiteral("001001"), QStringLiteral("D-2"));
        {
            // The 703 staged rows are written in one transaction committed at the end.
            TTransaction fill;
            for (int i = 0; i < 700; ++i) {
                // Keys are "1503250" plus five digits, 12 characters each, e.g. 150325000000 for i
                // = 0; numbers run N-0000 to N-0699.
                Stage(QStringLiteral("1503250%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("001001"),
                      QStringLiteral("N-%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("卷%1").arg(i));
            }
            // Three bad rows: R3 has no number, and R1 and R2 repeat registered numbers.
            Stage(QStringLiteral("R3"), QStringLiteral("001001"), QString(), QStringLiteral("无编号"));
            Stage(QStringLiteral("R1"), QStringLiteral("001001"), QStringLiteral("D-1"),
                  QStringLiteral("重一"));
            Stage(QStringLiteral("R2"), QStringLiteral("001001"), QStringLiteral("D-2"),
                  QStringLiteral("重二"));
            QVERIFY(fill.Commit());
        }
        // Listing at top type 001 takes in rows of 001001 too, so all 703 keys are found.
        const QString list = TIntakeFiling::ListStatement(QStringLiteral("001"), true, {}, {});
        const QStringList keys = *TIntakeFiling::ListedKeys(list);
        QCOMPARE(keys.size(), 703);
        TIntakeFiling filing(QStringLiteral("001"), false, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(true));
        int steps = 0;
        // The progress callback returns true to keep going; steps counts its calls.
        const TFilingReport report = filing.FileAll(keys, [&](int, int) {
            ++steps;
            return true;
        });
        QVERIFY(report.Result);
        QCOMPARE(report.Filed, 700);
        QCOMPARE(report.Failed, 3);
        // 700 good rows in passes of at most 301 take three passes: 301, 301 and 98.
        QCOMPARE(report.Passes, 3);
        // Two rows fail for a repeated number but the reason is listed once, after the
        // missing-number reason.
        QCOMPARE(report.Reasons,
                 (QStringList{QStringLiteral("必须输入档案编号"), QStringLiteral("档案编号重复")}));
        // The register holds 2 originals plus 700 filed rows; the 3 failed rows stay staged.
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 702.0);
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 3.0);
        // The callback is called at least once per filed row.
        QVERIFY(steps > 700);
    }

    // Stopping keeps what was filed before and leaves the rest staged whole.
    void cancellingKeepsWhatWasFiled() {
        // 20 staged rows keyed K00 to K19.
        for (int i = 0; i < 20; ++i)
            Stage(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("001001"),
                  QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("卷"));
        TIntakeFiling filing(QStringLiteral("001"), false, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(true));
        // The callback refuses to go on once 7 rows are done, so filing stops there.
        const TFilingReport report = filing.FileAll(
            *TIntakeFiling::ListedKeys(TIntakeFiling::ListStatement(QStringLiteral("001"), true, {}, {})),
            [](int done, int) { return done < 7; });
        // The report says it was cancelled; 7 rows are in the register and 13 are still staged.
        QVERIFY(report.Cancelled);
        QCOMPARE(report.Filed, 7);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 7.0);
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 13.0);
    }

    // The root lists nothing, so its batch delete removes nothing; a type's
    // removes its own staged rows and those of its sub-types only.
    void batchDeleteRemovesTheListedRows() {
        // One staged row each in 001, 001001 and 002.
        Stage(QStringLiteral("S1"), QStringLiteral("001"), QStringLiteral("1"), QStringLiteral("甲"));
        Stage(QStringLiteral("S2"), QStringLiteral("001001"), QStringLiteral("2"), QStringLiteral("乙"));
        Stage(QStringLiteral("S3"), QStringLiteral("002"), QStringLiteral("3"), QStringLiteral("丙"));
        // The root lists nothing, so its delete must succeed without removing any of the three
        // rows.
        QVERIFY(
            TIntakeFiling::DeleteListed(TIntakeFiling::ListStatement(QStringLiteral("G001"), true, {}, {})));
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 3.0);
        // The file's engine also reads the list's looked-up type name in a
        // condition; the server reads the table's own columns only.
        const QString condition = TTestDatabase::OnServer() ? QStringLiteral("ARCHIVE_NAME = '乙'")
                                                            : QStringLiteral("ARCHIVE_TYPE_NAME = '文书一'");
        // Under 001 the condition matches only S2, on either engine. S1, although in 001, fails
        // the condition, and S3 is in another type. Only S2 is therefore removed.
        QVERIFY(TIntakeFiling::DeleteListed(TIntakeFiling::ListStatement(
            QStringLiteral("001"), true, condition, QStringLiteral(" ORDER BY ARCHIVE_ID"))));
        QCOMPARE(*TIntakeFiling::ListedKeys(
                     QStringLiteral("SELECT * FROM QD_TARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_RECORD_ID")),
                 (QStringList{QStringLiteral("S1"), QStringLiteral("S3")}));
    }

    // ------------------------------------------------------------ import

    void mappingIsStoredInOrderAndMatchedTrimmed() {
        // An empty mapping is not saved.
        TImportMapping mapping(TImportTarget::Volumes);
        QVERIFY(!mapping.Save({}));
        const QList<TImportPair> pairs{{QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")},
                                       {QStringLiteral(" 档号 "), QStringLiteral("ARCHIVE_ID")},
                                       {QStringLiteral("旧列"), QStringLiteral("NO_SUCH_FIELD")}};
        // The pair to NO_SUCH_FIELD is saved but not loaded back. Only the first two pairs return,
        // in their order and with " 档号 " still padded.
        QVERIFY(mapping.Save(pairs));
        QCOMPARE(*mapping.Load(), pairs.mid(0, 2));
        // Headers are matched after trimming on both sides: "档号" finds " 档号 " and "  题名" finds
        // "题名". An unpaired header gives an empty target, and the result follows the header order.
        QCOMPARE(
            TImportMapping::ColumnTargets(
                *mapping.Load(), {QStringLiteral("档号"), QStringLiteral("备注"), QStringLiteral("  题名")}),
            (QStringList{QStringLiteral("ARCHIVE_ID"), QString(), QStringLiteral("ARCHIVE_NAME")}));
    }

    // Header cells with spaces still map; keys made within the same second
    // differ by the running number; blank rows are passed over and the 100th
    // ends the sheet.
    void importMapsRowsUntilTheHundredthBlankRow() {
        // The header cells carry spaces that the mapping's plain names must still match.
        QByteArray csv = " 档号 ,题名 ,日期\n";
        csv += "W-1,第一卷,2015-01-02\n";
        // 60 blank rows after W-1; they are passed over, not counted as a stop.
        for (int i = 0; i < 60; ++i)
            csv += ",,\n";
        csv += "W-2,第二卷,\n";
        // W-3's date cannot be read as a date once DATE_FIELD1 is typed Date below, so this row
        // fails.
        csv += "W-3,坏日期,2015-13-45\n";
        // 40 more blank rows, made of spaces only; they count as blank as well. Together with the
        // 60 above they make the 100th blank row, so W-4 after them is never imported.
        for (int i = 0; i < 40; ++i)
            csv += " , ,\n";
        csv += "W-4,不再导入,\n";
        for (int i = 0; i < 50; ++i)
            csv += ",,\n";
        const QString path = Write("volumes.csv", csv);
        // W-3's date cannot be read as a date once DATE_FIELD1 is typed Date, so this row fails.
        QVERIFY(Execute(
            QStringLiteral("UPDATE SYS_ARCHIVE_FIELD_TABLE SET FIELD_TYPE = 'Date' WHERE FIELD_NAME = "
                           "'DATE_FIELD1'")));
        const QList<TImportPair> pairs{{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                                       {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")},
                                       {QStringLiteral("日期"), QStringLiteral("DATE_FIELD1")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path);
        QVERIFY(reader);
        // The import brings rows into the staging table under type 001001.
        const TImportReport report = TSheetImport::Volumes(QStringLiteral("001001")).Run(*reader, pairs);
        QVERIFY(report.Result);
        QCOMPARE(report.Imported, 2);
        QCOMPARE(report.Failed, 1);
        // A failed row is reported by its name, then with the error line; the report ends with a
        // line of 50 dashes.
        QCOMPARE(report.Lines.value(0), QStringLiteral("档案记录:坏日期"));
        QCOMPARE(report.Lines.value(1), QStringLiteral("该档案资料导入过程发生错误，没能导入到临时库中"));
        QCOMPARE(report.Lines.constLast(), QString(50, QLatin1Char('-')));
        QSqlQuery staged =
            ReadQuery(QStringLiteral("SELECT ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1, "
                                     "ARCHIVE_TYPE_ID, CREATE_NAME FROM QD_TARCHIVE_MASTER_TABLE ORDER "
                                     "BY ARCHIVE_ID"))
                .Value();
        QStringList keys;
        QVERIFY(staged.next());
        keys << staged.value(0).toString();
        QCOMPARE(staged.value(1).toString(), QStringLiteral("W-1"));
        QCOMPARE(staged.value(2).toString(), QStringLiteral("第一卷"));
        QCOMPARE(staged.value(3).toString(), QStringLiteral("2015-01-02"));
        QCOMPARE(staged.value(4).toString(), QStringLiteral("001001"));
        QCOMPARE(staged.value(5).toString(), QStringLiteral("管理员"));
        QVERIFY(staged.next());
        keys << staged.value(0).toString();
        QCOMPARE(staged.value(1).toString(), QStringLiteral("W-2"));
        QVERIFY(!staged.next());
        // The clock stands still: the stamps and the running number keep them apart.
        QVERIFY(keys.at(0).startsWith(QStringLiteral("150325")));
        // The first key's running number ends in 0 and the second's in 1.
        QVERIFY(keys.at(0).endsWith(QLatin1Char('0')));
        QVERIFY(keys.at(1).endsWith(QLatin1Char('1')));
        QVERIFY(keys.at(0) != keys.at(1));
    }

    // An import and the filing of what it brought are one history entry
    // each, with every row they wrote under them.
    void importAndFilingAreOneHistoryEntryEach() {
        // Three volumes are imported and then filed.
        const QString path = Write("three.csv", "档号,题名\nH-1,一\nH-2,二\nH-3,三\n");
        const QList<TImportPair> pairs{{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                                       {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path);
        QVERIFY(reader);
        QCOMPARE(TSheetImport::Volumes(QStringLiteral("001001")).Run(*reader, pairs).Imported, 3);
        const QString list = TIntakeFiling::ListStatement(QStringLiteral("001"), true, {}, {});
        TIntakeFiling filing(QStringLiteral("001"), false, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(true));
        // The filing runs in batch mode after the import.
        QCOMPARE(filing.FileAll(*TIntakeFiling::ListedKeys(list)).Filed, 3);

        // The newest entry comes first on the page, so the filing is at 0 and the import at 1.
        const TRead<QList<THistoryEntry>> page = THistoryLog::Page({});
        QVERIFY(page.Ok());
        QVERIFY(page->size() >= 2);
        const THistoryEntry& filed = page->at(0);
        const THistoryEntry& imported = page->at(1);
        QCOMPARE(imported.Note, QStringLiteral("导入"));
        QCOMPARE(imported.Operation, QLatin1String(THistory::Batch));
        // One batch entry for the import, covering its three rows, under the current user.
        QCOMPARE(imported.Rows, 3);
        QCOMPARE(imported.UserName, QStringLiteral("管理员"));
        // Each filed volume is noted as it arrives in the register; its going
        // from the staging says nothing more and is not noted.
        QCOMPARE(filed.Note, QStringLiteral("批量归档"));
        QCOMPARE(filed.Rows, 3);
        // The rows under the filing entry are its three inserts into the register.
        const TRead<QList<THistoryEntry>> rows = THistoryLog::BatchRows(filed.Id);
        QVERIFY(rows.Ok());
        QCOMPARE(rows->size(), 3);
        for (const THistoryEntry& row : *rows) {
            QCOMPARE(row.Table, QStringLiteral("QD_ARCHIVE_MASTER_TABLE"));
            QCOMPARE(row.Operation, QLatin1String(THistory::Inserted));
        }
    }

    // The running number runs 0 … 999 and starts again; keys never repeat,
    // not even across a second import in the same second.
    void importKeysStayDistinct() {
        // 1005 rows are more than the running number's thousand values.
        QByteArray csv = "题名\n";
        for (int i = 0; i < 1005; ++i)
            csv += "卷" + QByteArray::number(i) + "\n";
        const QList<TImportPair> pairs{{QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        // The same sheet is imported twice under a clock that does not move.
        for (const char* name : {"a.csv", "b.csv"}) {
            std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write(name, csv));
            QVERIFY(reader);
            TIssuedStamps::Reset();  // as after a restart of the program
            const TImportReport report = TSheetImport::Volumes(QStringLiteral("002")).Run(*reader, pairs);
            QCOMPARE(report.Imported, 1005);
        }
        // All 2010 keys are distinct, and so are the 2010 numbers, which the sheet does not
        // supply.
        QCOMPARE(ReadNumber(
                     QStringLiteral("SELECT COUNT(DISTINCT ARCHIVE_RECORD_ID) FROM QD_TARCHIVE_MASTER_TABLE"))
                     .Value(),
                 2010.0);
        // All 2010 keys are distinct, and so are the 2010 numbers, which the sheet does not
        // supply.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(DISTINCT ARCHIVE_ID) FROM QD_TARCHIVE_MASTER_TABLE"))
                     .Value(),
                 2010.0);
        // Every key is the clock's own second: the running number and, past
        // a thousand rows in one second, suffixes beginning with a letter keep
        // them apart; none takes a second that has not come yet.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_TARCHIVE_MASTER_TABLE WHERE "
                                           "SUBSTR(ARCHIVE_RECORD_ID, 1, 12) = '150325090000'"))
                     .Value(),
                 2010.0);
        // One digit after the stamp: 0 … 9 of the first import's running number.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_TARCHIVE_MASTER_TABLE WHERE "
                                           "LENGTH(ARCHIVE_RECORD_ID) = 13"))
                     .Value(),
                 10.0);
    }

    // A clock that moves on while a long list is imported: each key is the
    // second of its row, never a later one, and keys stay distinct when the
    // running number starts again within one second.
    void importKeysFollowTheClock() {
        // 2500 rows, enough for the clock below to move on at least twice.
        QByteArray csv = "题名\n";
        for (int i = 0; i < 2500; ++i)
            csv += "卷" + QByteArray::number(i) + "\n";
        int readings = 0;
        // Each reading of the clock adds one to readings, and every 1200 readings move the time
        // one second on. The clock therefore advances while rows are read.
        TClock::SetSource(
            [&readings] { return QDateTime(QDate(2015, 3, 25), QTime(9, 0)).addSecs(readings++ / 1200); });
        const QList<TImportPair> pairs{{QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write("clock.csv", csv));
        QVERIFY(reader);
        QCOMPARE(TSheetImport::Volumes(QStringLiteral("002")).Run(*reader, pairs).Imported, 2500);
        QCOMPARE(ReadNumber(
                     QStringLiteral("SELECT COUNT(DISTINCT ARCHIVE_RECORD_ID) FROM QD_TARCHIVE_MASTER_TABLE"))
                     .Value(),
                 2500.0);
        // This call reads the clock once more, so last is at least as late as any stamp taken
        // during the import.
        const QString last = TAutoNumber::TimeStamp(TClock::Now());
        // No key's 12-character stamp may be later than that reading.
        QVERIFY(ReadText(QStringLiteral("SELECT MAX(SUBSTR(ARCHIVE_RECORD_ID, 1, 12)) FROM "
                                        "QD_TARCHIVE_MASTER_TABLE"))
                    .Value() <= last);
        // The keys span at least two seconds, showing they followed the moving clock rather than
        // its first reading.
        QVERIFY(ReadNumber(QStringLiteral("SELECT COUNT(DISTINCT SUBSTR(ARCHIVE_RECORD_ID, 1, 12)) FROM "
                                          "QD_TARCHIVE_MASTER_TABLE"))
                    .Value() >= 2);
    }

    // Items of one second past the running number's thousand still fit the
    // key column, with the clock's own second.
    void itemKeysPastAThousandInOneSecondFitTheColumn() {
        // Volume V1 receives the items.
        Official(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("1"));
        // The item imports also seed the definitions made with true.
        QVERIFY(TFieldDefinitions(true).SeedIfEmpty());
        QByteArray csv = "题名\n";
        for (int i = 0; i < 1100; ++i)
            csv += "件" + QByteArray::number(i) + "\n";
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write("many-items.csv", csv));
        QVERIFY(reader);
        // 1100 item keys made within one second: more than the running number's thousand.
        const TImportReport report =
            TSheetImport::Items(QStringLiteral("V1"), true)
                .Run(*reader, {{QStringLiteral("题名"), QStringLiteral("DETAIL_ARCHIVE_NAME")}});
        QVERIFY(report.Result);
        QCOMPARE(report.Failed, 0);
        QCOMPARE(report.Imported, 1100);
        // All 1100 keys start with C and the fixed second, are distinct and are at most 16
        // characters long.
        QCOMPARE(
            ReadNumber(QStringLiteral("SELECT COUNT(DISTINCT DETAIL_RECORD_ID) FROM QD_ARCHIVE_DETAIL_TABLE "
                                      "WHERE LENGTH(DETAIL_RECORD_ID) <= 16 AND DETAIL_RECORD_ID LIKE "
                                      "'C150325090000%'"))
                .Value(),
            1100.0);
    }

    // A sheet holding none of the paired columns is refused before any row
    // is written; one holding some of them imports, the others left empty.
    void aSheetWithoutThePairedColumnsIsRefused_data() {
        // csv is the sheet's text; imported is the number of rows expected to be staged.
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("imported");
        // Neither 档号 nor 题名 appears among the headers, so the import is refused before any row is
        // written.
        QTest::newRow("none of them") << QByteArray("编号,名称\n1,甲\n") << 0;
        // Only " 题名 " (padded) matches. The unpaired 编号 column is not taken into the number.
        QTest::newRow("one of them") << QByteArray("编号, 题名 \n1,甲\n2,乙\n") << 2;
    }
    // Checks the row count and, for a refused sheet, that the message names the missing headers.
    void aSheetWithoutThePairedColumnsIsRefused() {
        QFETCH(QByteArray, csv);
        QFETCH(int, imported);
        const QList<TImportPair> pairs{{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                                       {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write("pairs.csv", csv));
        QVERIFY(reader);
        const TImportReport report = TSheetImport::Volumes(QStringLiteral("002")).Run(*reader, pairs);
        QCOMPARE(report.Imported, imported);
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), double(imported));
        // A refused import returns before the second half, which only applies when rows were
        // imported.
        if (imported == 0) {
            QVERIFY(!report.Result);
            QVERIFY2(report.Result.Message.contains(QStringLiteral("档号、题名")),
                     qPrintable(report.Result.Message));
            return;
        }
        QVERIFY(report.Result);
        // Both names are staged, but neither row's number is the sheet's 1 or 2. COALESCE counts
        // an empty number as well.
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_TARCHIVE_MASTER_TABLE WHERE "
                                           "ARCHIVE_NAME IN ('甲', '乙') AND COALESCE(ARCHIVE_ID, '') NOT IN "
                                           "('1', '2')"))
                     .Value(),
                 2.0);
    }

    // Below the hundredth blank row nothing is imported; the lines say how
    // many rows were left and from which row of the sheet.
    void rowsBelowTheBlankRowStopAreCounted_data() {
        // below is appended after the hundred blank rows; lines are the report lines expected.
        QTest::addColumn<QByteArray>("below");
        QTest::addColumn<QStringList>("lines");
        // Two blank rows below the stop leave nothing to report.
        QTest::newRow("nothing below") << QByteArray(",\n,\n") << QStringList();
        // Counting from the sheet's first line: 题名 is row 3, 甲 row 4 and the blank rows 5 to 104.
        // Below them, 乙, 丙 and 丁 are rows 106, 108 and 109, with blanks at 105 and 107. That makes
        // 3 rows left, starting at row 106.
        QTest::newRow("rows below") << QByteArray(",\n乙,\n,\n丙,\n丁,\n")
                                    << QStringList{
                                           QStringLiteral("Excel文件到第104行已有100个空行,导入到此结束"),
                                           QStringLiteral("其后还有3行资料没有导入,从第106行开始"),
                                           QString(50, QLatin1Char('-'))};
    }
    void rowsBelowTheBlankRowStopAreCounted() {
        QFETCH(QByteArray, below);
        QFETCH(QStringList, lines);
        // Two blank lines above the names, one row, then a hundred blank rows.
        const QByteArray csv = "\n,\n题名,\n甲,\n" + QByteArray(",\n").repeated(100) + below;
        const QList<TImportPair> pairs{{QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write("stop.csv", csv));
        QVERIFY(reader);
        const TImportReport report = TSheetImport::Volumes(QStringLiteral("002")).Run(*reader, pairs);
        QVERIFY(report.Result);
        // Only 甲 is imported, and the lines match the row's expectation exactly.
        QCOMPARE(report.Imported, 1);
        QCOMPARE(report.Lines, lines);
    }

    // A database that cannot be written refuses the import once, with its
    // reason, and the batch filing the same way; nothing changes.
    void aReadOnlyDatabaseRefusesOnce() {
        // One staged row, so the filing has something to attempt.
        Stage(QStringLiteral("S1"), QStringLiteral("001001"), QStringLiteral("N-1"), QStringLiteral("甲"));
        const QList<TImportPair> pairs{{QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write("ro.csv", "题名\n甲\n乙\n"));
        QVERIFY(reader);
        // The server's database is made read-only as its administrator would.
        const bool server = TTestDatabase::OnServer();
        QVERIFY(Execute(server ? QStringLiteral("SET default_transaction_read_only = on")
                               : QStringLiteral("PRAGMA query_only = 1")));
        const TImportReport imported = TSheetImport::Volumes(QStringLiteral("002")).Run(*reader, pairs);
        TIntakeFiling filing(QStringLiteral("001"), false, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(true));
        const TFilingReport filed = filing.FileAll({QStringLiteral("S1")});
        // Writing is turned back on before the assertions, so a failing check cannot leave the
        // database read-only for cleanup.
        QVERIFY(Execute(server ? QStringLiteral("SET default_transaction_read_only = off")
                               : QStringLiteral("PRAGMA query_only = 0")));
        // The import reports one failure with a reason and writes no per-row lines, rather than
        // one error per row.
        QVERIFY(!imported.Result);
        QVERIFY(!imported.Result.Message.isEmpty());
        QCOMPARE(imported.Imported, 0);
        QVERIFY(imported.Lines.isEmpty());
        QVERIFY(!filed.Result);
        QCOMPARE(filed.Filed, 0);
        QCOMPARE(Count(QStringLiteral("QD_TARCHIVE_MASTER_TABLE")), 1.0);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_MASTER_TABLE")), 0.0);
    }

    // A new list replaces the staged rows of the same top-level type only.
    void reimportReplacesOnlyTheSameTopLevelType() {
        // S1 and S2 share top type 001, and S3 is in 002.
        Stage(QStringLiteral("S1"), QStringLiteral("001"), QStringLiteral("1"), QStringLiteral("甲"));
        Stage(QStringLiteral("S2"), QStringLiteral("001001"), QStringLiteral("2"), QStringLiteral("乙"));
        Stage(QStringLiteral("S3"), QStringLiteral("002"), QStringLiteral("3"), QStringLiteral("丙"));
        // Removing for 001001 clears its whole top type, S1 included, and leaves only S3.
        QVERIFY(TSheetImport::RemoveStagedRows(QStringLiteral("001001")));
        QCOMPARE(*TIntakeFiling::ListedKeys(QStringLiteral("SELECT * FROM QD_TARCHIVE_MASTER_TABLE")),
                 QStringList{QStringLiteral("S3")});
        // The top type's name is looked up through the parent chain: 001001 gives 文书, the name of
        // 001.
        QCOMPARE(TSheetImport::TopTypeName(QStringLiteral("001001")), QStringLiteral("文书"));
    }

    // An item whose number the volume already has is reported; the others go in.
    void itemImportReportsARepeatedNumberOnly() {
        // Volume V1 already holds item C1 numbered 0001.
        Official(QStringLiteral("V1"), QStringLiteral("001"), QStringLiteral("1"));
        QVERIFY(TFieldDefinitions(true).SeedIfEmpty());
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                           "DETAIL_ARCHIVE_ID) VALUES ('C1', 'V1', '0001')")));
        // The middle row repeats 0001 and fails; 0002 and 0003 go in.
        const QString path = Write("items.csv", "件号,题名\n0002,第二件\n0001,重复件\n0003,第三件\n");
        const QList<TImportPair> pairs{{QStringLiteral("件号"), QStringLiteral("DETAIL_ARCHIVE_ID")},
                                       {QStringLiteral("题名"), QStringLiteral("DETAIL_ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(path);
        QVERIFY(reader);
        // The false passed here differs from the true used in the thousand-items test.
        const TImportReport report = TSheetImport::Items(QStringLiteral("V1"), false).Run(*reader, pairs);
        QCOMPARE(report.Imported, 2);
        QCOMPARE(report.Failed, 1);
        QCOMPARE(report.Lines.value(0), QStringLiteral("档案明细:重复件"));
        QCOMPARE(report.Lines.value(1), QStringLiteral("该档案明细导入过程发生错误，没能导入到数据库中"));
        // V1 ends with 3 items: C1 and two imported ones whose keys start with C15, which C1 does
        // not.
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'")), 3.0);
        QCOMPARE(Count(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID LIKE 'C15%'")), 2.0);
    }

    // Import, correction, filing, deletion and the batch move keep the text
    // index of every table they write in step with its rows.
    void everyWriteOfTheIntakeKeepsTheTextIndex() {
        // Items are imported at the end, so their definitions are seeded as well.
        QVERIFY(TFieldDefinitions(true).SeedIfEmpty());
        // The terms range from one character to a whole name. "a档" is lower case while the sheet
        // writes "A档案", and "卷_" contains LIKE's single-character wildcard.
        const QStringList terms{QStringLiteral("合"), QStringLiteral("合同"), QStringLiteral("购销合同"),
                                QStringLiteral("a档"), QStringLiteral("卷_")};
        // Thirty volumes whose names cycle through three patterns by i % 3, so every term matches
        // some rows and misses others.
        QByteArray csv = "档号,题名\n";
        // Thirty volumes whose names cycle through three patterns by i % 3, so every term matches
        // some rows and misses others.
        for (int i = 0; i < 30; ++i) {
            csv += QStringLiteral("N-%1,%2\n")
                       .arg(i)
                       .arg(i % 3 == 0   ? QStringLiteral("购销合同%1").arg(i)
                            : i % 3 == 1 ? QStringLiteral("A档案%1").arg(i)
                                         : QStringLiteral("卷%1合").arg(i))
                       .toUtf8();
        }
        const QList<TImportPair> pairs{{QStringLiteral("档号"), QStringLiteral("ARCHIVE_ID")},
                                       {QStringLiteral("题名"), QStringLiteral("ARCHIVE_NAME")}};
        std::unique_ptr<TSheetReader> reader = TSheetReader::Open(Write("index.csv", csv));
        QVERIFY(reader);
        QCOMPARE(TSheetImport::Volumes(QStringLiteral("001001")).Run(*reader, pairs).Imported, 30);
        SearchesAgree(terms);
        // Corrected while staged, then a few deleted there.
        QVERIFY(
            Execute(QStringLiteral("UPDATE QD_TARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '改正的合同' "
                                   "WHERE ARCHIVE_ID IN ('N-1', 'N-2')")));
        // N-1 and N-2 were just renamed with a plain SQL update rather than saved through a query
        // object, and N-4 is now deleted. Both indexes must then still agree with their rows.
        QVERIFY(TIntakeFiling::DeleteListed(QStringLiteral(
            "SELECT ARCHIVE_RECORD_ID FROM QD_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_ID = 'N-4'")));
        SearchesAgree(terms);
        // Filed into the register: gone from one index, in the other.
        const QStringList keys = *TIntakeFiling::ListedKeys(TIntakeFiling::ListStatement(
            QStringLiteral("001"), true, {}, QStringLiteral(" ORDER BY ARCHIVE_ID")));
        // The first 20 listed keys, in number order, are filed, so 10 rows stay in staging.
        TIntakeFiling filing(QStringLiteral("001001"), false, TNumberingScope::Whole);
        QVERIFY(filing.Prepare(true));
        QCOMPARE(filing.FileAll(keys.mid(0, 20)).Filed, 20);
        SearchesAgree(terms);
        // Moved to another type in one batch, and items imported into a volume.
        QVERIFY(MoveVolumes(*TIntakeFiling::ListedKeys(QStringLiteral(
                                "SELECT ARCHIVE_RECORD_ID FROM QD_ARCHIVE_MASTER_TABLE ORDER BY 1")),
                            QStringLiteral("002"), QStringLiteral("管理员"), QStringLiteral("2015-03-25")));
        // Every registered volume has been moved to type 002 in one batch. Three items are then
        // imported into the volume with the smallest key.
        const QString volume =
            ReadText(QStringLiteral("SELECT MIN(ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_MASTER_TABLE")).Value();
        std::unique_ptr<TSheetReader> items = TSheetReader::Open(
            Write("items-index.csv", "件号,题名\n0001,购销合同附件\n0002,a档案\n0003,卷一合\n"));
        QVERIFY(items);
        QCOMPARE(TSheetImport::Items(volume, false)
                     .Run(*items, {{QStringLiteral("件号"), QStringLiteral("DETAIL_ARCHIVE_ID")},
                                   {QStringLiteral("题名"), QStringLiteral("DETAIL_ARCHIVE_NAME")}})
                     .Imported,
                 3);
        SearchesAgree(terms);
    }

private:
    // Writes content to a file in the temporary folder and returns its path. On open failure it
    // returns an empty path, which makes the following TSheetReader::Open check fail. Opening
    // WriteOnly truncates, so a name used again is simply overwritten.
    QString Write(const char* name, const QByteArray& content) {
        const QString path = m_files.filePath(QLatin1String(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(content);
        return path;
    }

    std::unique_ptr<TTestDatabase> m_db;
    // One folder for the whole test object, shared by all its tests and removed when the object is
    // destroyed.
    QTemporaryDir m_files;
};

QTEST_GUILESS_MAIN(TestIntake)
#include "tst_intake.moc"
