/*
 * Checks the type tree's read functions against a fresh test database in each test. Each test gets
 * a new database from init, which cleanup drops again. The helpers write type rows straight into
 * the type table. The tests then check how the tree reads those rows: the order of children, paths
 * built upward through parent keys, keys that contain a quote, types that have volumes, and
 * failures reported when the table can't be read.
 */
#include <memory>

#include <QtTest>

#include "catalogue/TypeList.h"
#include "catalogue/TypeTree.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// Each row's note is "注" followed by its name, so childrenInTheirOrder can check that the note
// column comes back with the right row. A failed QVERIFY here returns only from this helper, and
// the test that called it still fails.
void AddType(const QString& id, const QString& name, const QString& parent, int order) {
    QVERIFY(Execute(
        QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, "
                       "ORDER_ID, NOTE) VALUES (?, ?, ?, ?, ?)"),
        {id, name, parent, order, QStringLiteral("注") + name}));
}

// Two first-level types entered out of their order, a branch three levels
// deep under the first, and a type whose parent chain runs in a loop.
void AddTree() {
    // This row is entered before 001 but has the larger ORDER_ID, so the root's children come out
    // as 001 then 002 only if they are sorted by order.
    AddType(QStringLiteral("002"), QStringLiteral("科技类"), QStringLiteral("G001"), 2);
    AddType(QStringLiteral("001"), QStringLiteral("文书类"), QStringLiteral("G001"), 1);
    AddType(QStringLiteral("001002"), QStringLiteral("合同"), QStringLiteral("001"), 1);
    // The key 001001 sorts before 001002, but its order is 2, so under 001 it comes second.
    AddType(QStringLiteral("001001"), QStringLiteral("通知"), QStringLiteral("001"), 2);
    AddType(QStringLiteral("001002003"), QStringLiteral("购销合同"), QStringLiteral("001002"), 1);
    // Its parent is its own key, so walking up never reaches G001; the paths test expects the walk
    // to stop after eight names.
    AddType(QStringLiteral("009"), QStringLiteral("环"), QStringLiteral("009"), 1);
}

// Reduces the nodes to their keys in the order they were returned, so one QCOMPARE checks both
// membership and order.
QStringList Keys(const QList<TypeTree::TTypeNode>& nodes) {
    QStringList keys;
    for (const TypeTree::TTypeNode& node : nodes) {
        keys.append(node.key);
    }
    return keys;
}

}  // namespace

class TestTypeTree : public QObject {
    Q_OBJECT

private slots:
    // A new database for each test keeps rows added by one test out of the next.
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
    }
    void cleanup() { m_db.reset(); }

    // The key the type rows of the first level name and every window starts from.
    void theRootKeyIsTheOneTheRowsName() {
        QCOMPARE(TypeTree::RootKey, QStringLiteral("G001"));
        QCOMPARE(TypeTree::RootText, QStringLiteral("档案类别"));
        QCOMPARE(TypeTree::Levels, 4);
    }

    // On an empty table the root reads as having no children, and the read still succeeds. A
    // single row under the root turns AnyTypes to true.
    void anyTypes() {
        TRead<bool> any = TypeTree::AnyTypes();
        QVERIFY(any.Ok());
        QVERIFY(!*any);
        QVERIFY(!*TypeTree::HasChildren(TypeTree::RootKey));
        QVERIFY(TypeTree::Children(TypeTree::RootKey)->isEmpty());
        AddType(QStringLiteral("001"), QStringLiteral("文书类"), TypeTree::RootKey, 1);
        any = TypeTree::AnyTypes();
        QVERIFY(any.Ok());
        QVERIFY(*any);
    }

    // Children come in their order, not in the order of their keys or entry.
    void childrenInTheirOrder_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<bool>("has");
        QTest::newRow("root") << "G001" << QStringList{u"001"_s, u"002"_s} << true;
        QTest::newRow("first level") << "001" << QStringList{u"001002"_s, u"001001"_s} << true;
        QTest::newRow("second level") << "001002" << QStringList{u"001002003"_s} << true;
        QTest::newRow("leaf") << "001002003" << QStringList{} << false;
        // An unknown key gives a successful read with an empty list, not a failure.
        QTest::newRow("unknown") << "777" << QStringList{} << false;
    }
    void childrenInTheirOrder() {
        QFETCH(QString, key);
        QFETCH(QStringList, children);
        QFETCH(bool, has);
        AddTree();
        const TRead<QList<TypeTree::TTypeNode>> read = TypeTree::Children(key);
        QVERIFY(read.Ok());
        QCOMPARE(Keys(*read), children);
        // Every child names the requested key as its parent, and its note matches the one AddType
        // wrote.
        for (const TypeTree::TTypeNode& node : *read) {
            QCOMPARE(node.parent, key);
            QCOMPARE(node.note, QStringLiteral("注") + node.name);
        }
        QCOMPARE(*TypeTree::HasChildren(key), has);
    }

    // The names from the top down, whatever the key's length; the root, an
    // unknown key and a loop in damaged data end the walk.
    void paths_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("path");
        // The names are joined with single spaces, starting from the first level and ending at the
        // key's own name.
        QTest::newRow("third level") << "001002003"
                                     << "文书类 合同 购销合同";
        QTest::newRow("first level") << "002"
                                     << "科技类";
        QTest::newRow("root") << "G001"
                              << "";
        // The empty key, the root and an unknown key all give an empty path, and the read still
        // succeeds.
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unknown") << "777"
                                 << "";
        QTest::newRow("loop") << "009"
                              << "环 环 环 环 环 环 环 环";
    }
    void paths() {
        QFETCH(QString, key);
        QFETCH(QString, path);
        AddTree();
        const TRead<QString> read = TypeTree::Path(key);
        QVERIFY(read.Ok());
        QCOMPARE(*read, path);
    }

    // The type window's statements take any key as a value, a quote included.
    void statementsQuoteTheKey() {
        // Both the key and the child's parent contain a single quote. If it were pasted into the
        // SQL unescaped, the statements would break or match the wrong rows.
        AddType(QStringLiteral("00'1"), QStringLiteral("引号"), TypeTree::RootKey, 1);
        AddType(QStringLiteral("00'1001"), QStringLiteral("下级"), QStringLiteral("00'1"), 1);
        // Exactly one row must come back for the quoted key.
        TRead<QSqlQuery> row = ReadQuery(TypeTree::RowStatement(QStringLiteral("00'1")));
        QVERIFY(row.Ok());
        QVERIFY(row->next());
        QCOMPARE(row->value(QStringLiteral("ARCHIVE_TYPE_NAME")).toString(), QStringLiteral("引号"));
        QVERIFY(!row->next());
        // For 00'1, the condition matches only 00'1001, the row whose PRIOR_ID is 00'1, so
        // group_concat returns that one name.
        QCOMPARE(ValueText(QStringLiteral(
                               "SELECT group_concat(ARCHIVE_TYPE_NAME) FROM QD_ARCHIVE_TYPE_TABLE WHERE ") +
                           TypeTree::SiblingCondition(QStringLiteral("00'1"))),
                 QStringLiteral("下级"));
    }

    void aTypeWithVolumesIsKnown() {
        AddTree();
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID) "
                                   "VALUES ('R1', '001001')")));
        // A single master row naming 001001 is enough; 001002 has no such row.
        QVERIFY(*TypeTree::HasVolumes(QStringLiteral("001001")));
        QVERIFY(!*TypeTree::HasVolumes(QStringLiteral("001002")));
    }

    // A tree that cannot be read says so instead of looking empty.
    void aFailedReadIsReported() {
        // After the rename every read below must fail. A query on the missing table must not look
        // like an empty tree.
        QVERIFY(Execute(QStringLiteral("ALTER TABLE QD_ARCHIVE_TYPE_TABLE RENAME TO QD_ARCHIVE_TYPE_GONE")));
        QVERIFY(!TypeTree::AnyTypes().Ok());
        QVERIFY(!TypeTree::Children(TypeTree::RootKey).Ok());
        QVERIFY(!TypeTree::HasChildren(TypeTree::RootKey).Ok());
        QVERIFY(!TypeTree::Path(QStringLiteral("001")).Ok());
        // The type list reads the same table, so it fails in the same way.
        QVERIFY(!TypeListRows(TypeTree::RootKey, false).Ok());
        // The failure carries a message the caller can show.
        QVERIFY(!TypeTree::AnyTypes().Failure().Message().isEmpty());
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestTypeTree)
#include "tst_typetree.moc"
