#include <QtTest>

#include "data/dataset/QDQuery.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseAlias.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/Dialect.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/StatementCache.h"
#include "data/engine/StatementText.h"
#include "data/engine/TableMaintenance.h"
#include "data/engine/TextIndex.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

const QString kItems = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
const QString kName = QStringLiteral("DETAIL_ARCHIVE_NAME");
const QString kText = QStringLiteral("DETAIL_TEXT_FIELD1");

// Values that a piece index can easily get wrong.
const QStringList kAwkward{QString(),
                           QStringLiteral("合"),
                           QStringLiteral("合合合"),
                           QStringLiteral("购销合同书"),
                           QStringLiteral("A档案1"),
                           QStringLiteral("a档案1号"),
                           QStringLiteral("100%合格"),
                           QStringLiteral("x_y"),
                           QStringLiteral("xzy"),
                           QStringLiteral("𠀀字外𠀁"),
                           QStringLiteral("会议 纪要"),
                           QStringLiteral("ÄÖ和äö"),
                           QStringLiteral("引号\"和'号"),
                           QStringLiteral("ABC")};

// Terms: single characters, pairs, longer terms, wildcards typed by the
// user, case, characters outside the basic plane, quotes, and no match.
const QStringList kTerms{
    QStringLiteral("合"),     QStringLiteral("合合"), QStringLiteral("合合合合"), QStringLiteral("合同"),
    QStringLiteral("购销合"), QStringLiteral("a档"),  QStringLiteral("A档案1"),   QStringLiteral("案1号"),
    QStringLiteral("%"),      QStringLiteral("_"),    QStringLiteral("%合"),      QStringLiteral("1_0"),
    QStringLiteral("0%合"),   QStringLiteral("x_y"),  QStringLiteral("𠀀"),       QStringLiteral("𠀀字"),
    QStringLiteral("外𠀁"),   QStringLiteral("b"),    QStringLiteral("abc"),      QStringLiteral("ä"),
    QStringLiteral("Ä"),      QStringLiteral("\""),   QStringLiteral("'"),        QStringLiteral("号\"和"),
    QStringLiteral(" 纪"),    QStringLiteral("没有"), QStringLiteral("合%同_书")};

QString ItemKey(int i) {
    return QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
}

bool AddItem(int i, const QVariant& name) {
    return Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                                  "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) VALUES (?, 'A1', ?, ?)"),
                   {ItemKey(i), QString::number(i), name});
}

QStringList Keys(const QString& condition) {
    QStringList keys;
    QSqlQuery query(MainDatabase());
    if (!query.exec(QStringLiteral("SELECT DETAIL_RECORD_ID FROM QD_ARCHIVE_DETAIL_TABLE WHERE ") +
                    condition + QStringLiteral(" ORDER BY DETAIL_RECORD_ID"))) {
        keys << QStringLiteral("error: ") + query.lastError().text();
    }
    while (query.next()) {
        keys << query.value(0).toString();
    }
    return keys;
}

TFieldsData NameField() {
    TFieldsData field;
    field.FieldName = kName;
    field.DisplayLabel = QStringLiteral("资料名称");
    field.SearchKind = QStringLiteral("T");
    field.SourceTable = kItems;
    return field;
}

QString Condition(const QString& term) {
    TSearchValue value;
    value.text = term;
    return TSearchCondition::Build(MainEdition(), NameField(), QStringLiteral("Like"), value).sql;
}

// The contains condition without the index, as the edition writes it.
QString Plain(const QString& term, const QString& column = kName) {
    return TDialect::Like(MainEdition(), column, QuotedStr(QLatin1Char('%') + term + QLatin1Char('%')),
                          QStringLiteral("Like"));
}

// Whether a condition looks its term up in the text index.
bool UsesIndex(const QString& condition) {
    return TTestDatabase::OnServer() ? condition.contains(TTextIndex::PiecesColumn() + QStringLiteral(" @> "))
                                     : condition.contains(QLatin1String("MATCH"));
}

// The engine's own check of an index against the rows it covers, once the
// index has taken in the rows written since it was last brought up to date.
// The server has no such check of an inverted index: there every term is
// looked up with the table read only where the index points (the tests run
// with the planner's sequential reads off), and must find what the LIKE finds.
bool IndexAgreesWithRows(const QString& table) {
    if (TTestDatabase::OnServer()) {
        for (const QString& term : kTerms) {
            const QString plain = Plain(term);
            if (Keys(TTextIndex::ContainsCondition(MainEdition(), table, QString(), kName, term, plain)) !=
                Keys(plain)) {
                qWarning("the index of %s misses rows for %s", qPrintable(table), qPrintable(term));
                return false;
            }
        }
        return true;
    }
    if (!TTextIndex::FoldAll() || TTextIndex::HasPending(MainDatabase(), table)) {
        return false;
    }
    const QString index = TTextIndex::IndexName(table);
    return Execute(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('integrity-check', 1)").arg(index));
}

// Every term searched through the index and by the plain LIKE: the same rows.
void CompareAllTerms() {
    for (const QString& term : kTerms) {
        const QString indexed = Condition(term);
        QCOMPARE(Keys(indexed), Keys(Plain(term)));
        // Only terms without a piece to look up keep the plain condition.
        const bool looksUp = !TTextIndex::MatchExpression(kName, term).isEmpty();
        QVERIFY2(UsesIndex(indexed) == looksUp, qPrintable(term + QLatin1Char(' ') + indexed));
    }
}

}  // namespace

class TestTextIndex : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        // The fixtures are small: the server's planner would read them whole
        // and never ask its index. Told not to, it reads through the index
        // wherever the condition lets it.
        if (TTestDatabase::OnServer()) {
            QVERIFY(Execute(QStringLiteral("SET enable_seqscan = off")));
        }
        // The item register's definitions: the name is searched.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, "
                                   "FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, FIELD_ORDER) VALUES "
                                   "('DETAIL_ARCHIVE_NAME', '资料名称', 'String', 'T', 2), "
                                   "('DETAIL_NUMBER_FIELD1', '页数', 'Integer', 'T', 3)")));
        QString error;
        QVERIFY2(TTextIndex::Sync(&error), qPrintable(error));
    }
    void cleanup() {
        m_serverModule.reset();
        if (TTestDatabase::OnServer()) {
            RemoveAlias();
        }
        m_db.reset();
    }

    void indexedColumnsFollowTheDefinitions() {
        QCOMPARE(TTextIndex::IndexedColumns(MainDatabase(), kItems),
                 (QStringList{kName, QStringLiteral("CREATE_NAME"), QStringLiteral("EDIT_NAME")}));
        QCOMPARE(TTextIndex::IndexedColumns(MainDatabase(), QStringLiteral("QD_ARCHIVE_LEND_TABLE")),
                 (QStringList{QStringLiteral("LEND_ID"), QStringLiteral("LEND_NAME"), QStringLiteral("NOTE"),
                              QStringLiteral("CREATE_NAME"), QStringLiteral("EDIT_NAME")}));
        // A column the index does not cover keeps the plain condition.
        TFieldsData other = NameField();
        other.FieldName = QStringLiteral("DETAIL_TEXT_FIELD1");
        TSearchValue value;
        value.text = QStringLiteral("合同");
        QCOMPARE(TSearchCondition::Build(MainEdition(), other, QStringLiteral("Like"), value).sql,
                 Plain(value.text, other.FieldName));
        // Once defined, it is covered, and the rows already there are found.
        QVERIFY(AddItem(1, QStringLiteral("x")));
        QVERIFY(
            Execute(QStringLiteral("UPDATE QD_ARCHIVE_DETAIL_TABLE SET DETAIL_TEXT_FIELD1 = '购销合同'")));
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, "
                                   "FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, FIELD_ORDER) VALUES "
                                   "('DETAIL_TEXT_FIELD1', '密级', 'String', 'DT', 4)")));
        QVERIFY(TTextIndex::Sync());
        const QString condition =
            TSearchCondition::Build(MainEdition(), other, QStringLiteral("Like"), value).sql;
        QVERIFY2(UsesIndex(condition), qPrintable(condition));
        QCOMPARE(Keys(condition), QStringList{ItemKey(1)});
        // The other dialects keep the plain text.
        QCOMPARE(TSearchCondition::Build(TSqlType::urSql_Server, other, QStringLiteral("Like"), value).sql,
                 QStringLiteral("DETAIL_TEXT_FIELD1 Like '%合同%'"));
    }

    // Every start brings the index in line: one that is in line is left as
    // it is, for a server's table made anew would lock every desk out of it.
    void anIndexInLineIsLeftAsItIs() {
        QVERIFY(AddItem(1, QStringLiteral("购销合同")));
        const auto made = [] {
            QStringList places;
            for (const QString& table : TTextIndex::Tables()) {
                places << (TTestDatabase::OnServer()
                               ? ValueText(
                                     QStringLiteral("SELECT pg_relation_filenode(to_regclass(?))::text"),
                                     {table})
                               : ValueText(
                                     QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"),
                                     {TTextIndex::IndexName(table) + QStringLiteral("_data")}));
            }
            return places;
        };
        const QStringList before = made();
        QVERIFY(!before.contains(QString()));
        QVERIFY(TTextIndex::Sync());
        QCOMPARE(made(), before);
        QCOMPARE(Keys(Condition(QStringLiteral("合同"))), QStringList{ItemKey(1)});
    }

    void indexedSearchFindsExactlyWhatLikeFinds() {
        {
            TTransaction batch;
            for (int i = 0; i < kAwkward.size(); ++i) {
                QVERIFY(AddItem(i, kAwkward[i].isNull() ? QVariant() : QVariant(kAwkward[i])));
            }
            QVERIFY(AddItem(kAwkward.size(), QStringLiteral("")));
            QVERIFY(batch.Commit());
        }
        CompareAllTerms();
        QVERIFY(IndexAgreesWithRows(kItems));
        // Rows changed again and again before the index takes them in.
        {
            TTransaction again;
            for (int round = 0; round < 3; ++round) {
                QVERIFY(Execute(QStringLiteral("UPDATE QD_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_NAME = "
                                               "DETAIL_ARCHIVE_NAME || ?"),
                                {QStringLiteral("合同")}));
                QVERIFY(
                    Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = ?"),
                            {ItemKey(round)}));
                QVERIFY(AddItem(round, QStringLiteral("又一个合同")));
                CompareAllTerms();
            }
            QVERIFY(again.Commit());
        }
        CompareAllTerms();
        QVERIFY(IndexAgreesWithRows(kItems));
    }

    // A contains search finds for every term exactly the rows the plain
    // LIKE of a database file finds (here: one in memory, without an index),
    // on either edition.
    void aContainsSearchFindsWhatAPlainLikeFinds() {
        const QString reference = QStringLiteral("QDTextIndexReference");
        {
            QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), reference);
            file.setDatabaseName(QStringLiteral(":memory:"));
            QVERIFY(file.open());
            QSqlQuery rows(file);
            QVERIFY(rows.exec(QStringLiteral("CREATE TABLE ITEMS (K TEXT PRIMARY KEY, NAME TEXT)")));
            QVERIFY(rows.prepare(QStringLiteral("INSERT INTO ITEMS VALUES (?, ?)")));
            for (int i = 0; i < kAwkward.size(); ++i) {
                QVERIFY(AddItem(i, kAwkward[i].isNull() ? QVariant() : QVariant(kAwkward[i])));
                rows.addBindValue(ItemKey(i));
                rows.addBindValue(kAwkward[i].isNull() ? QVariant(QMetaType::fromType<QString>())
                                                       : QVariant(kAwkward[i]));
                QVERIFY(rows.exec());
            }
            for (const QString& term : kTerms) {
                QStringList expected;
                QVERIFY(rows.exec(QStringLiteral("SELECT K FROM ITEMS WHERE NAME LIKE ") +
                                  QuotedStr(QLatin1Char('%') + term + QLatin1Char('%')) +
                                  QStringLiteral(" ORDER BY K")));
                while (rows.next()) {
                    expected << rows.value(0).toString();
                }
                TSearchValue value;
                value.text = term;
                const QString condition =
                    TSearchCondition::Build(MainEdition(), NameField(), QStringLiteral("Like"), value).sql;
                QCOMPARE(UsesIndex(condition), !TTextIndex::MatchExpression(kName, term).isEmpty());
                QCOMPARE(Keys(condition), expected);
            }
        }
        QSqlDatabase::removeDatabase(reference);
    }

    void everyWritePathKeepsTheIndexInStep() {
        // Rows written through the list, as the windows write them.
        TQDQuery list;
        list.SetTableName(kItems, false);
        list.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_RECORD_ID"));
        QVERIFY(list.Open());
        // The list refuses what the code page cannot hold; those values come
        // in by statement, as an older or outside writer would put them.
        for (int i = 0; i < kAwkward.size(); ++i) {
            if (!TSchemaCatalogue::GbkLength(kAwkward[i])) {
                QVERIFY(AddItem(i, kAwkward[i]));
                continue;
            }
            QVERIFY(list.Insert());
            list.SetValue(QStringLiteral("DETAIL_RECORD_ID"), ItemKey(i));
            list.SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("A1"));
            list.SetValue(kName, kAwkward[i]);
            const TQueryResult saved = list.Save();
            QVERIFY2(saved.Ok(), qPrintable(saved.Message));
        }
        CompareAllTerms();
        // Edited through the list: names rotated, so every value moves row.
        list.First();
        for (int i = 0; !list.Eof(); ++i, list.Next()) {
            const QString name = kAwkward[(i + 3) % kAwkward.size()];
            if (!TSchemaCatalogue::GbkLength(name)) {
                continue;
            }
            QVERIFY(list.Edit());
            list.SetValue(kName, name);
            QVERIFY(list.Save());
        }
        CompareAllTerms();
        // Deleted through the list, and in bulk by statement.
        list.First();
        QVERIFY(list.Delete(TDeleteMode::NoDeleteConfirm));
        QVERIFY(Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID > ?"),
                        {ItemKey(9)}));
        // A change of another column leaves the index alone; a change of the
        // name by statement does not.
        QVERIFY(Execute(QStringLiteral("UPDATE QD_ARCHIVE_DETAIL_TABLE SET ARCHIVE_RECORD_ID = 'A2'")));
        QVERIFY(Execute(QStringLiteral("UPDATE QD_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_NAME = "
                                       "DETAIL_ARCHIVE_NAME || '合' WHERE DETAIL_RECORD_ID < ?"),
                        {ItemKey(5)}));
        CompareAllTerms();
        QVERIFY(IndexAgreesWithRows(kItems));
        // Inside a transaction the rows just written are found before the
        // index has taken them in; one undone leaves the index as the rows are.
        {
            TTransaction undone;
            QVERIFY(AddItem(500, QStringLiteral("撤销的合同")));
            QVERIFY(
                Execute(QStringLiteral("UPDATE QD_ARCHIVE_DETAIL_TABLE SET DETAIL_ARCHIVE_NAME = '合同改' "
                                       "WHERE DETAIL_RECORD_ID = ?"),
                        {ItemKey(1)}));
            QVERIFY(Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = ?"),
                            {ItemKey(2)}));
            // The server's index takes the rows in as they are written.
            QCOMPARE(TTextIndex::HasPending(MainDatabase(), kItems), !TTestDatabase::OnServer());
            CompareAllTerms();
            undone.Rollback();
        }
        CompareAllTerms();
        QVERIFY(IndexAgreesWithRows(kItems));
    }

    void repairAndPackingKeepTheIndex() {
        {
            TTransaction batch;
            for (int i = 0; i < 200; ++i) {
                QVERIFY(AddItem(i, kAwkward[i % kAwkward.size()]));
            }
            QVERIFY(batch.Commit());
        }
        for (int i = 0; i < 200; i += 3) {
            QVERIFY(Execute(QStringLiteral("DELETE FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = ?"),
                            {ItemKey(i)}));
        }
        // Only the tables of the catalogue are offered for repair.
        const QStringList tables = TTableMaintenance::Tables();
        QVERIFY(tables.contains(kItems));
        QVERIFY(!tables.contains(TTextIndex::IndexName(kItems)));
        QVERIFY(!tables.contains(TTextIndex::IndexName(kItems) + QStringLiteral("_data")));
        // The repaired table has new row numbers; its index follows them.
        QCOMPARE(TTableMaintenance::Repair({kItems}), QStringList());
        QCOMPARE(TTextIndex::IndexedColumns(MainDatabase(), kItems).size(), 3);
        CompareAllTerms();
        QVERIFY(IndexAgreesWithRows(kItems));
        QVERIFY(AddItem(1000, QStringLiteral("修复后的合同")));
        QVERIFY(TTableMaintenance::PackAll());
        CompareAllTerms();
        QVERIFY(IndexAgreesWithRows(kItems));
    }

    // A database of the version before the index gets it when it is next
    // opened, over the rows it already holds; so does one of this version
    // whose index went missing.
    void aDatabaseWithoutItsIndexGetsItWhenOpened_data() {
        QTest::addColumn<int>("version");
        QTest::newRow("older version") << 3;
        QTest::newRow("this version") << TDatabaseInstaller::CurrentVersion;
    }
    void aDatabaseWithoutItsIndexGetsItWhenOpened() {
        QFETCH(int, version);
        QVERIFY(AddItem(1, QStringLiteral("旧的购销合同")));
        QVERIFY(AddItem(2, QStringLiteral("旧的会议纪要")));
        if (TTestDatabase::OnServer()) {
            for (const QString& table : TTextIndex::Tables()) {
                QVERIFY(Execute(
                    QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, TTextIndex::PiecesColumn())));
            }
            QVERIFY(Execute(QStringLiteral("UPDATE QD_SCHEMA_VERSION SET SCHEMA_VERSION = ?"), {version}));
        } else {
            for (const QString& name :
                 {QStringLiteral("_AI"), QStringLiteral("_AD"), QStringLiteral("_AU")}) {
                QVERIFY(Execute(QStringLiteral("DROP TRIGGER ") + TTextIndex::IndexName(kItems) + name));
            }
            for (const QString& name : {QString(), QStringLiteral("_NEW"), QStringLiteral("_OLD")}) {
                QVERIFY(Execute(QStringLiteral("DROP TABLE ") + TTextIndex::IndexName(kItems) + name));
            }
            QVERIFY(Execute(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        }
        QCOMPARE(Condition(QStringLiteral("合同")), Plain(QStringLiteral("合同")));
        QVERIFY(Reopen());
        QCOMPARE(TDatabaseInstaller::Version(MainDatabase()), TDatabaseInstaller::CurrentVersion);
        const QString indexed = Condition(QStringLiteral("合同"));
        QVERIFY2(UsesIndex(indexed), qPrintable(indexed));
        QCOMPARE(Keys(indexed), QStringList{ItemKey(1)});
        QVERIFY(IndexAgreesWithRows(kItems));
    }

    void aCommonTermReadsTheTable() {
        // One statement for the many rows, in either engine's words.
        QVERIFY(
            Execute(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                        "DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) SELECT 'C' || substr(CAST(1000000 + i AS "
                        "TEXT), 2), 'A1', CAST(i AS TEXT), CASE WHEN i = 7 THEN '购销合同' ELSE '会议纪要' "
                        "END FROM n")
                        .arg(TTextIndex::CandidateLimit + 1)));
        // The server tells a common term by its planner's figures, which its
        // own upkeep would have brought up to date by now.
        if (TTestDatabase::OnServer()) {
            QVERIFY(Execute(QStringLiteral("ANALYZE QD_ARCHIVE_DETAIL_TABLE")));
        }
        QCOMPARE(Condition(QStringLiteral("纪要")), Plain(QStringLiteral("纪要")));
        const QString rare = Condition(QStringLiteral("合同"));
        QVERIFY(UsesIndex(rare));
        QCOMPARE(Keys(rare), QStringList{ItemKey(7)});
    }

    // A term in every fifth row: its first rows come sooner by reading the
    // list in order, its count through the index. A rare term uses the index
    // for both. Either way the list shows and counts what the LIKE finds.
    void firstRowsAndCountTakeTheirOwnPath_data() {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("rowsInOrder");
        QTest::addColumn<int>("matches");
        QTest::newRow("every fifth row") << QStringLiteral("合同") << true << 601;
        QTest::newRow("one row") << QStringLiteral("购销") << false << 1;
    }
    void firstRowsAndCountTakeTheirOwnPath() {
        QFETCH(QString, term);
        QFETCH(bool, rowsInOrder);
        QFETCH(int, matches);
        {
            TTransaction batch;
            for (int i = 0; i < 3000; ++i) {
                QVERIFY(AddItem(i, i == 1234    ? QStringLiteral("购销合同")
                                   : i % 5 == 0 ? QStringLiteral("合同%1").arg(i)
                                                : QStringLiteral("纪要%1").arg(i)));
            }
            QVERIFY(batch.Commit());
        }
        // The server weighs the term by its planner's figures, which its own
        // upkeep would have brought up to date by now.
        if (TTestDatabase::OnServer()) {
            QVERIFY(Execute(QStringLiteral("ANALYZE QD_ARCHIVE_DETAIL_TABLE")));
        }
        const QString condition = Condition(term);
        QVERIFY2(UsesIndex(condition), qPrintable(condition));
        QCOMPARE(!UsesIndex(TStatementText::ForRows(condition)), rowsInOrder);
        const QString order = QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID DESC");
        TQDQuery searched;
        searched.SetTableName(kItems, false);
        searched.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE ") + condition + order);
        TQDQuery plain;
        plain.SetTableName(kItems, false);
        plain.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE ") + Plain(term) + order);
        QVERIFY(searched.Open());
        QVERIFY(plain.Open());
        QCOMPARE(searched.Aggregate({}).count, matches);
        QCOMPARE(searched.RecordCount(), matches);
        QStringList shown, expected;
        for (int row = 0; searched.HasRow(row) || plain.HasRow(row); ++row) {
            shown << searched.RowValue(row, 0).toString();
            expected << plain.RowValue(row, 0).toString();
        }
        QCOMPARE(shown.size(), matches);
        QCOMPARE(shown, expected);
    }

    // The server's planner reads a rare term of one or two characters
    // through the index, for a list's first rows and for its count alike;
    // a term in nearly every row reads the table.
    void theServerAsksItsIndexForRareTerms_data() {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("throughIndex");
        QTest::addColumn<int>("matches");
        QTest::newRow("one character") << QStringLiteral("购") << true << 1;
        QTest::newRow("two characters") << QStringLiteral("合同") << true << 1;
        QTest::newRow("in nearly every row") << QStringLiteral("纪要") << false << 4999;
    }
    void theServerAsksItsIndexForRareTerms() {
        QFETCH(QString, term);
        QFETCH(bool, throughIndex);
        QFETCH(int, matches);
        if (!TTestDatabase::OnServer()) {
            QSKIP("the plans of the server's statements");
        }
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_ID, "
            "DETAIL_ARCHIVE_NAME) SELECT 'C' || lpad(i::text, 6, '0'), 'A1', i::text, CASE i WHEN 7 THEN "
            "'购销合同' ELSE '会议纪要' || i END FROM generate_series(0, 4999) i")));
        // What the server's own upkeep would have done by now: the planner
        // knows the rows, and the index has taken in the new ones (until
        // then it holds them in a list that every look-up reads whole).
        QVERIFY(Execute(QStringLiteral("VACUUM ANALYZE QD_ARCHIVE_DETAIL_TABLE")));
        QVERIFY(Execute(QStringLiteral("RESET enable_seqscan")));
        const QString condition = Condition(term);
        QVERIFY2(UsesIndex(condition), qPrintable(condition));
        const QString lookUp =
            QStringLiteral("Bitmap Index Scan on ") + TTextIndex::IndexName(kItems).toLower();
        // The statements a list reads its first page and its count by.
        const QString list = QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE ") + condition +
                             QStringLiteral(" ORDER BY DETAIL_ARCHIVE_ID");
        for (const QString& statement : {TStatementText::ForRows(list) + QStringLiteral(" LIMIT 500"),
                                         QStringLiteral("SELECT COUNT(*) FROM (") +
                                             TStatementText::ForCount(list) + QStringLiteral(") QDQ")}) {
            QSqlQuery explain(MainDatabase());
            QVERIFY2(explain.exec(QStringLiteral("EXPLAIN ") + statement),
                     qPrintable(explain.lastError().text()));
            QStringList plan;
            while (explain.next()) {
                plan << explain.value(0).toString();
            }
            QVERIFY2(plan.join(QLatin1Char('\n')).contains(lookUp) == throughIndex,
                     qPrintable(plan.join(QLatin1Char('\n'))));
        }
        QCOMPARE(Keys(condition).size(), matches);
        QCOMPARE(Keys(condition), Keys(Plain(term)));
    }

    // A list over an indexed table shows the table's columns and reads its
    // rows; the index's own column (the server's pieces) is no column of
    // the list. A statement that names a column twice reads its rows too.
    void listsReadTheTablesColumnsOnly_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("extra");
        QTest::newRow("every column")
            << u"SELECT * FROM QD_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_RECORD_ID"_s << 0;
        QTest::newRow("with a looked-up column")
            << u"SELECT A.*, B.ARCHIVE_NAME FROM QD_ARCHIVE_DETAIL_TABLE A LEFT JOIN QD_ARCHIVE_MASTER_TABLE "
               u"B "
               "ON B.ARCHIVE_RECORD_ID = A.ARCHIVE_RECORD_ID ORDER BY A.DETAIL_RECORD_ID"_s
            << 1;
        QTest::newRow("a column twice")
            << u"SELECT A.*, A.DETAIL_ARCHIVE_NAME FROM QD_ARCHIVE_DETAIL_TABLE A ORDER BY A.DETAIL_RECORD_ID"_s
            << -1;
    }
    void listsReadTheTablesColumnsOnly() {
        QFETCH(QString, statement);
        QFETCH(int, extra);
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_NAME) VALUES "
                    "('A1', '案卷')"_s));
        for (int i = 0; i < TQDQuery::PageSize + 3; ++i) {
            QVERIFY(AddItem(i, QStringLiteral("合同%1").arg(i)));
        }
        TQDQuery list;
        list.SetTableName(kItems, false);
        list.SetSql(statement);
        QVERIFY(list.Open());
        const int columns = static_cast<int>(TSchemaCatalogue::Table(kItems)->columns.size());
        if (extra >= 0) {
            QCOMPARE(list.FieldCount(), columns + extra);
            QCOMPARE(list.FieldIndex(TTextIndex::PiecesColumn()), -1);
        }
        // Rows of the second page too, each value in its column.
        for (const int row : {0, TQDQuery::PageSize + 2}) {
            QVERIFY(list.HasRow(row));
            QCOMPARE(list.RowValue(row, list.FieldIndex(u"DETAIL_RECORD_ID"_s)).toString(), ItemKey(row));
            QCOMPARE(list.RowValue(row, list.FieldIndex(kName)).toString(),
                     QStringLiteral("合同%1").arg(row));
        }
        if (extra == 1) {
            QCOMPARE(list.RowValue(0, list.FieldIndex(u"ARCHIVE_NAME"_s)).toString(), u"案卷"_s);
        }
    }

    // Terms that an index of pieces could easily get wrong, in each column
    // it covers: a search through the index finds what the plain LIKE finds.
    void searchedColumnsFindWhatTheLikeFinds_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("found");
        const QString name = kName;
        const QString text = kText;
        const QStringList all{u"K01"_s, u"K02"_s, u"K03"_s, u"K04"_s, u"K05"_s, u"K06"_s,
                              u"K07"_s, u"K09"_s, u"K10"_s, u"K11"_s, u"K12"_s};
        QStringList notEmpty = all;
        notEmpty.removeAll(u"K09"_s);
        QTest::newRow("ASCII in lower case") << name << u"abc"_s << QStringList{u"K01"_s, u"K02"_s};
        QTest::newRow("ASCII in upper case") << name << u"ABC"_s << QStringList{u"K01"_s, u"K02"_s};
        QTest::newRow("one ASCII letter")
            << name << u"b"_s << QStringList{u"K01"_s, u"K02"_s, u"K05"_s, u"K06"_s};
        QTest::newRow("full-width as typed") << name << u"ＡＢＣ"_s << QStringList{u"K03"_s};
        QTest::newRow("full-width in the other column") << text << u"ＡＢＣ"_s << QStringList{u"K01"_s};
        QTest::newRow("full-width in another case") << name << u"ａｂｃ"_s << QStringList();
        QTest::newRow("other letters keep their case") << name << u"Äö"_s << QStringList();
        QTest::newRow("other letters") << name << u"和ä"_s << QStringList{u"K12"_s};
        QTest::newRow("one Chinese character") << name << u"合"_s << QStringList{u"K01"_s, u"K10"_s};
        QTest::newRow("one character, other column") << text << u"同"_s << QStringList{u"K07"_s, u"K10"_s};
        QTest::newRow("across two columns") << name << u"销合"_s << QStringList();
        QTest::newRow("across two columns, other side") << text << u"销合"_s << QStringList();
        QTest::newRow("the end of one column") << name << u"购销"_s << QStringList{u"K07"_s};
        QTest::newRow("empty term") << name << QString() << all;
        QTest::newRow("percent alone") << name << u"%"_s << all;
        QTest::newRow("underscore alone") << name << u"_"_s << notEmpty;
        QTest::newRow("percent inside") << name << u"0%折"_s << QStringList{u"K04"_s};
        QTest::newRow("underscore inside") << name << u"a_b"_s << QStringList{u"K05"_s};
        QTest::newRow("underscore, other column") << text << u"a_b"_s << QStringList{u"K04"_s, u"K05"_s};
        QTest::newRow("single quote") << name << u"o'b"_s << QStringList{u"K06"_s};
        QTest::newRow("double quote") << text << u"号\"双"_s << QStringList{u"K06"_s};
        QTest::newRow("backslash") << name << u"\\x"_s << QStringList{u"K11"_s};
        QTest::newRow("beyond the basic plane") << text << u"𠀀字"_s << QStringList{u"K11"_s};
        QTest::newRow("no such text") << text << u"没有"_s << QStringList();
    }
    void searchedColumnsFindWhatTheLikeFinds() {
        QFETCH(QString, column);
        QFETCH(QString, term);
        QFETCH(QStringList, found);
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ARCHIVE_DETAIL_FIELD_TABLE (FIELD_NAME, "
                                   "FIELD_DISPLAY_NAME, FIELD_TYPE, FIELD_FIND_TYPE, FIELD_ORDER) VALUES "
                                   "('DETAIL_TEXT_FIELD1', '密级', 'String', 'DT', 4)")));
        QVERIFY(TTextIndex::Sync());
        const QList<std::tuple<const char*, QVariant, QVariant>> rows{
            {"K01", u"Abc合同"_s, u"ＡＢＣ全角"_s},
            {"K02", u"aBC"_s, QVariant(QMetaType::fromType<QString>())},
            {"K03", u"ＡＢＣ"_s, u"abc"_s},
            {"K04", u"50%折扣"_s, u"a_b"_s},
            {"K05", u"a_b"_s, u"axb"_s},
            {"K06", u"O'Brien"_s, u"引号\"双"_s},
            {"K07", u"购销"_s, u"合同"_s},
            {"K08", QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QString>())},
            {"K09", u""_s, u""_s},
            {"K10", u"合"_s, u"同"_s},
            {"K11", u"反斜杠\\x"_s, u"𠀀字"_s},
            {"K12", u"ÄÖ和äö"_s, u"ß"_s},
        };
        for (const auto& [key, itemName, itemText] : rows) {
            QVERIFY(Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, "
                                           "ARCHIVE_RECORD_ID, DETAIL_ARCHIVE_NAME, DETAIL_TEXT_FIELD1) "
                                           "VALUES (?, 'A1', ?, ?)"),
                            {QString::fromLatin1(key), itemName, itemText}));
        }
        const QString plain = Plain(term, column);
        const QString condition =
            TTextIndex::ContainsCondition(MainEdition(), kItems, QString(), column, term, plain);
        QCOMPARE(UsesIndex(condition), !TTextIndex::MatchExpression(column, term).isEmpty());
        QCOMPARE(Keys(condition), found);
        QCOMPARE(Keys(plain), found);
    }

private:
    // Closes the program's connection and opens it again as the program
    // does at its start.
    bool Reopen() {
        if (!TTestDatabase::OnServer()) {
            m_db->DataModule()->Disconnect();
            return static_cast<bool>(m_db->DataModule()->Connect());
        }
        TStatementCache::ReleaseAll();
        {
            QSqlDatabase db = MainDatabase();
            db.close();
        }
        QSqlDatabase::removeDatabase(QLatin1String(DatabaseConnectionName));
        QString error;
        if (!TDatabaseAlias::OfServer(m_db->Server()->Address()).Save(QString(), &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        m_serverModule = std::make_unique<TDM>();
        const TDM::TConnectResult connected = m_serverModule->Connect();
        if (!connected) {
            qWarning("%s", qPrintable(connected.Message));
            return false;
        }
        return Execute(QStringLiteral("SET enable_seqscan = off"));
    }

    std::unique_ptr<TTestDatabase> m_db;
    // The program's data module once a test opened the server's database
    // again as the program does.
    std::unique_ptr<TDM> m_serverModule;
};

QTEST_GUILESS_MAIN(TestTextIndex)
#include "tst_textindex.moc"
