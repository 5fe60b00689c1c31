/*
 * Checks TStatistics::Compute view by view against a small catalogue of types, volumes, items,
 * lendings and attachments inserted by the helpers in the anonymous namespace, with today fixed at
 * 2015-06-30. Each slot gets a fresh TTestDatabase from init, which cleanup destroys, so each test
 * fills only the rows it needs. Results are compared as text: Lines flattens each table row into
 * its texts, level dots and formatted figures joined by '|', and Charted lists the rows the chart
 * draws. Further slots run the computation through TStatisticsJob, read a server connection's
 * address back, and upgrade an older database to grant the statistics function.
 */
#include <memory>
#include <optional>

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "data/engine/BackgroundRead.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/SqlHelpers.h"
#include "data/statistics/Statistics.h"
#include "data/statistics/StatisticsJob.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

// The server keeps attached files in the database: what the statistics read
// of one is its size there.
bool StoreSize(const char* id, qint64 bytes) {
    // Only the id and the size vary; the hash and chunk columns get fixed values.
    return Execute(QStringLiteral("INSERT INTO QD_FILE_STORE_TABLE (STORE_ID, STORE_SIZE, STORE_SHA256, "
                                  "STORE_CHUNKS) VALUES (?, ?, '', 0)"),
                   {QLatin1String(id), bytes});
}

// Turns a C string into an SQL literal for the INSERT helpers below: a null pointer becomes NULL
// and anything else a quoted string, so the catalogue leaves dates and secrecy out with nullptr.
QString Literal(const char* value) {
    return value ? QuotedStr(QString::fromUtf8(value)) : u"NULL"_s;
}

// PRIOR_ID names the parent type; the top-level types name G001, the key the tests also pass for
// the root. ORDER_ID is a number and is filled by a second arg call.
void AddType(const char* id, const char* name, const char* parent, int order) {
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID) "
                "VALUES (%1, %2, %3, %4)"_s.arg(Literal(id), Literal(name), Literal(parent))
                    .arg(order)));
}

// The volume's name is built as 卷 followed by its id, which is how the most-lent table shows it,
// e.g. '卷A1'. date fills DATE_FIELD1, secrecy fills TEXT_FIELD1, and created fills CREATE_DATE,
// the registration date.
void AddVolume(const char* id, const char* type, const char* number, const char* date, const char* secrecy,
               const char* created) {
    QVERIFY(Execute(
        u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
        "ARCHIVE_NAME, DATE_FIELD1, TEXT_FIELD1, CREATE_DATE) VALUES (%1, %2, %3, %4, %5, %6, %7)"_s.arg(
            Literal(id), Literal(type), Literal(number), QuotedStr(u"卷"_s + QLatin1String(id)),
            Literal(date), Literal(secrecy), Literal(created))));
}

void AddItem(const char* id, const char* volume, const char* created) {
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, CREATE_DATE) "
                "VALUES (%1, %2, %3)"_s.arg(Literal(id), Literal(volume), Literal(created))));
}

// lent, due and returned fill LEND_DATE, RETURN_LIMIT_DATE and RETURN_DATE; a null return date
// means the volume is still out.
void AddLending(const char* id, const char* volume, const char* borrower, const char* lent, const char* due,
                const char* returned) {
    QVERIFY(
        Execute(u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME, LEND_DATE, "
                "RETURN_LIMIT_DATE, RETURN_DATE) VALUES (%1, %2, %3, %4, %5, %6)"_s.arg(
                    Literal(id), Literal(volume), Literal(borrower), Literal(lent), Literal(due),
                    Literal(returned))));
}

// One helper for the four attachment tables, which differ only in table and column names. Those
// names are pasted in unquoted, and only the values go through Literal.
void AddAttachment(const char* table, const char* idColumn, const char* ownerColumn, const char* id,
                   const char* owner, const char* created) {
    QVERIFY(Execute(u"INSERT INTO %1 (%2, %3, CREATE_DATE) VALUES (%4, %5, %6)"_s.arg(
        QLatin1String(table), QLatin1String(idColumn), QLatin1String(ownerColumn), Literal(id),
        Literal(owner), Literal(created))));
}

// The catalogue every test counts by hand:
//
//   文书类 001        A1 (合同, 3 items), A2 (合同, 1 item), A3 (on 文书类 itself, none)
//     合同 001001     A1, A2
//     通知 001002     empty
//   科技类 002        A4 (2 items)
//   会计类 003        empty
//   on the root       A5 (1 item), no registration date
//   an item whose volume is gone
//
//   volume  档案日期     保密等级  registered
//   A1      2014-05-01  秘密      2015-01-10
//   A2      2015-03-02  秘密      2015-02-20
//   A3      none        公开      2015-02-21
//   A4      2014-12-31  none      2016-07-01
//   A5      2015-06-01  秘密      none
void AddCatalogue() {
    AddType("001", "文书类", "G001", 1);
    AddType("001001", "合同", "001", 1);
    AddType("001002", "通知", "001", 2);
    AddType("002", "科技类", "G001", 2);
    AddType("003", "会计类", "G001", 3);
    AddVolume("A1", "001001", "2015-001", "2014-05-01", "秘密", "2015-01-10");
    AddVolume("A2", "001001", "2015-002", "2015-03-02", "秘密", "2015-02-20");
    AddVolume("A3", "001", "2015-003", nullptr, "公开", "2015-02-21");
    AddVolume("A4", "002", "2016-001", "2014-12-31", nullptr, "2016-07-01");
    AddVolume("A5", "G001", "2015-004", "2015-06-01", "秘密", nullptr);
    AddItem("C11", "A1", "2015-01-10");
    AddItem("C12", "A1", "2015-01-11");
    AddItem("C13", "A1", "2015-02-01");
    AddItem("C21", "A2", "2015-02-20");
    AddItem("C41", "A4", "2016-07-01");
    AddItem("C42", "A4", nullptr);
    AddItem("C51", "A5", "2015-06-01");
    // C91 names A9, which is never added, so it belongs to no volume.
    AddItem("C91", "A9", "2014-11-30");
}

// Lendings up to 2015-06-30: 张三 took A1 and A2 on one visit, 李四 A1 (still
// out, due 2015-04-01) and later A4 (still out, not yet due), 王五 A1; a
// lending of a volume that is gone counts nowhere.
void AddLendings() {
    AddLending("L1", "A1", "张三", "2015-03-01", "2015-03-15", "2015-03-11");
    AddLending("L2", "A2", "张三", "2015-03-01", "2015-03-15", "2015-03-05");
    AddLending("L3", "A1", "李四", "2015-03-20", "2015-04-01", nullptr);
    AddLending("L4", "A4", "李四", "2015-05-10", "2015-07-10", nullptr);
    AddLending("L5", "A1", "王五", "2015-05-10", "2015-05-20", "2015-05-30");
    AddLending("L6", "A9", "赵六", "2015-05-11", "2015-05-20", nullptr);
}

// Each line as "text|figure|figure…", indented by its level with dots.
QStringList Lines(const TStatisticsTable& table) {
    QStringList lines;
    for (int r = 0; r < table.rows.size(); ++r) {
        QStringList cells;
        // A row with fewer texts than textColumns gives empty cells through value(c).
        for (int c = 0; c < table.textColumns; ++c) {
            cells.append(table.rows[r].texts.value(c));
        }
        // Only the first cell gets the dots, one per level, so '.合同' is one level below the line
        // before it.
        cells[0].prepend(QString(table.rows[r].level, u'.'));
        for (int v = 0; v < table.ValueColumns(); ++v) {
            // Figures are taken already formatted by ValueText, so the expected strings also fix
            // the format, e.g. two decimals for sizes.
            cells.append(table.ValueText(r, v));
        }
        lines.append(cells.join(u'|'));
    }
    return lines;
}

QStringList Charted(const TStatisticsTable& table) {
    QStringList texts;
    // ChartedRows gives row indexes; each is turned into the row's first text, in the order
    // returned.
    for (const int row : table.ChartedRows()) {
        texts.append(table.rows[row].texts.value(0));
    }
    return texts;
}

TStatisticsResult Compute(const TStatisticsRequest& request) {
    QSqlDatabase db = MainDatabase();
    return TStatistics::Compute(db, MainEdition(), request);
}

// An empty type key means the whole tree, as the root rows below show. today is fixed so the
// overdue and not-yet-due counts do not move.
TStatisticsRequest Request(TStatisticsView view, const QString& type = {}) {
    TStatisticsRequest request;
    request.view = view;
    request.filter.typeKey = type;
    request.today = QDate(2015, 6, 30);
    return request;
}

}  // namespace

class TestStatistics : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        // init runs before each slot, so each slot starts on a new, empty database.
        QVERIFY(m_db->IsReady());
    }
    void cleanup() { m_db.reset(); }

    // Every level of the tree with the figures of the types below it, the
    // empty types with noughts, the volume on the root as unfiled and the
    // item of no volume nowhere; from a node its own subtree, from a leaf
    // the leaf alone. The chart draws the level below the node.
    void holdingsByType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("charted");
        // The root totals 5 volumes and 7 items. 文书类 has A1 and A2 under 合同 plus A3, with 3+1
        // items; 科技类 has A4 with 2 items; A5 on the root is unfiled with 1. C91's volume is
        // missing, so the items total 7, not 8.
        QTest::newRow("the root") << QString()
                                  << QStringList{u"文书类|3|4"_s, u".合同|2|4"_s,  u".通知|0|0"_s,
                                                 u"科技类|1|2"_s, u"会计类|0|0"_s, u"未分类|1|1"_s,
                                                 u"合计|5|7"_s}
                                  << QStringList{u"文书类"_s, u"科技类"_s, u"会计类"_s, u"未分类"_s};
        // Naming the root key G001 gives the same table as no key.
        QTest::newRow("the root by its key")
            << u"G001"_s << QStringList{u"文书类|3|4"_s, u".合同|2|4"_s,  u".通知|0|0"_s, u"科技类|1|2"_s,
                                        u"会计类|0|0"_s, u"未分类|1|1"_s, u"合计|5|7"_s}
            << QStringList{u"文书类"_s, u"科技类"_s, u"会计类"_s, u"未分类"_s};
        // A node counts its own volumes too: 文书类 shows 3 with A3, while its children add up to 2.
        QTest::newRow("a node") << u"001"_s
                                << QStringList{u"文书类|3|4"_s, u".合同|2|4"_s, u".通知|0|0"_s, u"合计|3|4"_s}
                                << QStringList{u"合同"_s, u"通知"_s};
        QTest::newRow("a leaf") << u"001001"_s << QStringList{u"合同|2|4"_s, u"合计|2|4"_s}
                                << QStringList{u"合同"_s};
        // An empty leaf still gets its line and a zero total.
        QTest::newRow("an empty leaf")
            << u"001002"_s << QStringList{u"通知|0|0"_s, u"合计|0|0"_s} << QStringList{u"通知"_s};
    }
    void holdingsByType() {
        QFETCH(QString, type);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, charted);
        AddCatalogue();
        const TStatisticsResult result = Compute(Request(TStatisticsView::HoldingsByType, type));
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.tables.size(), 1);
        // Holdings by type yields one table whose first caption is the type column, followed by
        // volumes and items.
        QCOMPARE(result.tables[0].captions, (QStringList{u"档案类别"_s, u"案卷(卷)"_s, u"文件(件)"_s}));
        QCOMPARE(Lines(result.tables[0]), lines);
        QCOMPARE(Charted(result.tables[0]), charted);
    }

    // Without types every volume is unfiled; an empty database has only its total.
    void holdingsWithoutTypes() {
        TStatisticsResult result = Compute(Request(TStatisticsView::HoldingsByType));
        QVERIFY(result.ok);
        QCOMPARE(Lines(result.tables[0]), QStringList{u"合计|0|0"_s});
        // A volume on G001 with no items shows as unfiled, 1|0.
        AddVolume("A1", "G001", "1", nullptr, nullptr, nullptr);
        result = Compute(Request(TStatisticsView::HoldingsByType));
        QCOMPARE(Lines(result.tables[0]), (QStringList{u"未分类|1|0"_s, u"合计|1|0"_s}));
    }

    // By the year of a date column (volumes without one last), and by the
    // values of a text column (empty ones together, last); each by a type
    // and by a range of the registration dates.
    void holdingsByColumn_data() {
        QTest::addColumn<bool>("byYear");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("lines");
        // By DATE_FIELD1: 2014 has A1 and A4 (3+2 items), 2015 has A2 and A5 (1+1), and A3 has no
        // date.
        QTest::newRow("year") << true << u"DATE_FIELD1"_s << QString() << QDate() << QDate()
                              << QStringList{u"2014年|2|5"_s, u"2015年|2|2"_s, u"无日期|1|0"_s,
                                             u"合计|5|7"_s};
        // By CREATE_DATE: 2015 has A1, A2 and A3 with 4 items, 2016 has A4, and A5 is undated.
        QTest::newRow("year of registration")
            << true << u"CREATE_DATE"_s << QString() << QDate() << QDate()
            << QStringList{u"2015年|3|4"_s, u"2016年|1|2"_s, u"无日期|1|1"_s, u"合计|5|7"_s};
        QTest::newRow("year in a node")
            << true << u"DATE_FIELD1"_s << u"001"_s << QDate() << QDate()
            << QStringList{u"2014年|1|3"_s, u"2015年|1|1"_s, u"无日期|1|0"_s, u"合计|3|4"_s};
        // The range applies to CREATE_DATE while the lines group by DATE_FIELD1. Only A1, A2 and
        // A3 were registered in 2015, giving 2014 A1, 2015 A2 and undated A3.
        QTest::newRow("year registered in 2015")
            << true << u"DATE_FIELD1"_s << QString() << QDate(2015, 1, 1) << QDate(2015, 12, 31)
            << QStringList{u"2014年|1|3"_s, u"2015年|1|1"_s, u"无日期|1|0"_s, u"合计|3|4"_s};
        // 公开 is A3 alone; 秘密 is A1, A2 and A5 with 3+1+1 items; A4 has no value and is grouped
        // last.
        QTest::newRow("text") << false << u"TEXT_FIELD1"_s << QString() << QDate() << QDate()
                              << QStringList{u"公开|1|0"_s, u"秘密|3|5"_s, u"（空）|1|2"_s, u"合计|5|7"_s};
        QTest::newRow("text in a leaf") << false << u"TEXT_FIELD1"_s << u"002"_s << QDate() << QDate()
                                        << QStringList{u"（空）|1|2"_s, u"合计|1|2"_s};
        // From 2015-02-21 with no end: A3, registered on that very day, and A4 from 2016, so the
        // start day is inside the range.
        QTest::newRow("text registered from 2015-02-21")
            << false << u"TEXT_FIELD1"_s << QString() << QDate(2015, 2, 21) << QDate()
            << QStringList{u"公开|1|0"_s, u"（空）|1|2"_s, u"合计|2|2"_s};
        // An empty type has no value lines at all, only the total.
        QTest::newRow("text of an empty type")
            << false << u"TEXT_FIELD1"_s << u"003"_s << QDate() << QDate() << QStringList{u"合计|0|0"_s};
    }
    void holdingsByColumn() {
        QFETCH(bool, byYear);
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, lines);
        AddCatalogue();
        TStatisticsRequest request =
            Request(byYear ? TStatisticsView::HoldingsByYear : TStatisticsView::HoldingsByText, type);
        // column must be a column this view accepts; columnLabel becomes the first caption.
        request.column = column;
        request.columnLabel = u"列"_s;
        request.filter.from = from;
        request.filter.to = to;
        const TStatisticsResult result = Compute(request);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(Lines(result.tables[0]), lines);
        QCOMPARE(result.tables[0].captions[0], u"列"_s);
    }

    // The range may name the volumes' own date column.
    void holdingsInARangeOfAnotherDate() {
        AddCatalogue();
        TStatisticsRequest request = Request(TStatisticsView::HoldingsByType);
        // Only volumes with DATE_FIELD1 up to 2014-12-31 count: A1 and A4. The unfiled line is
        // left out because A5, its only volume, is outside the range, while empty types keep their
        // zero lines.
        request.filter.dateColumn = u"DATE_FIELD1"_s;
        request.filter.to = QDate(2014, 12, 31);
        const TStatisticsResult result = Compute(request);
        QCOMPARE(Lines(result.tables[0]), (QStringList{u"文书类|1|3"_s, u".合同|1|3"_s, u".通知|0|0"_s,
                                                       u"科技类|1|2"_s, u"会计类|0|0"_s, u"合计|2|5"_s}));
    }

    // A column that is not a volume's date or text column is refused, not
    // placed into a statement.
    void aColumnOfAnotherKindIsRefused_data() {
        QTest::addColumn<bool>("byYear");
        QTest::addColumn<QString>("column");
        QTest::newRow("text as year") << true << u"TEXT_FIELD1"_s;
        QTest::newRow("date as text") << false << u"DATE_FIELD1"_s;
        // A column text carrying more SQL is refused like any other unknown name.
        QTest::newRow("a statement") << false << u"TEXT_FIELD1 FROM SYS_USER_TABLE --"_s;
        QTest::newRow("a number") << false << u"NUMBER_FIELD1"_s;
    }
    void aColumnOfAnotherKindIsRefused() {
        QFETCH(bool, byYear);
        QFETCH(QString, column);
        TStatisticsRequest request =
            Request(byYear ? TStatisticsView::HoldingsByYear : TStatisticsView::HoldingsByText);
        request.column = column;
        const TStatisticsResult result = Compute(request);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, u"不能按这个字段统计"_s);
    }

    // Volumes and items added per month and per year by their own
    // registration dates; those without one last. Under a type only the
    // items of its volumes count.
    void growth_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QStringList>("months");
        QTest::addColumn<QStringList>("years");
        // Volumes and items go by their own dates: 2015-02 has volumes A2 and A3 but items C13 and
        // C21, and the undated line holds A5 and C42. With no type, C91 counts too, giving 8
        // items.
        QTest::newRow("every volume")
            << QString() << QDate()
            << QStringList{u"2014-11|0|1"_s, u"2015-01|1|2"_s, u"2015-02|2|2"_s, u"2015-06|0|1"_s,
                           u"2016-07|1|1"_s, u"无日期|1|1"_s,  u"合计|5|8"_s}
            << QStringList{u"2014年|0|1"_s, u"2015年|3|5"_s, u"2016年|1|1"_s, u"无日期|1|1"_s, u"合计|5|8"_s};
        // Under 001 only A1, A2, A3 and their four items count, so C91, with no volume, drops out.
        QTest::newRow("a node") << u"001"_s << QDate()
                                << QStringList{u"2015-01|1|2"_s, u"2015-02|2|2"_s, u"合计|3|4"_s}
                                << QStringList{u"2015年|3|4"_s, u"合计|3|4"_s};
        // From 2015-02 the months 2014-11 and 2015-01 go, and so does the undated line, since an
        // undated row falls in no range.
        QTest::newRow("from 2015-02")
            << QString() << QDate(2015, 2, 1)
            << QStringList{u"2015-02|2|2"_s, u"2015-06|0|1"_s, u"2016-07|1|1"_s, u"合计|3|4"_s}
            << QStringList{u"2015年|2|3"_s, u"2016年|1|1"_s, u"合计|3|4"_s};
        QTest::newRow("an empty type")
            << u"003"_s << QDate() << QStringList{u"合计|0|0"_s} << QStringList{u"合计|0|0"_s};
    }
    void growth() {
        QFETCH(QString, type);
        QFETCH(QDate, from);
        QFETCH(QStringList, months);
        QFETCH(QStringList, years);
        AddCatalogue();
        TStatisticsRequest request = Request(TStatisticsView::Growth, type);
        request.filter.from = from;
        const TStatisticsResult result = Compute(request);
        QVERIFY2(result.ok, qPrintable(result.message));
        // Growth gives two tables, months first, then years.
        QCOMPARE(result.tables.size(), 2);
        QCOMPARE(Lines(result.tables[0]), months);
        QCOMPARE(Lines(result.tables[1]), years);
    }

    // Files and pictures of volumes and of their items, counted and their
    // stored copies' sizes added up per type; a missing copy counts with no size.
    void attachments() {
        AddCatalogue();
        AddAttachment("QD_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "ARCHIVE_RECORD_ID", "AF1", "A1",
                      "2015-03-01");
        AddAttachment("QD_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "ARCHIVE_RECORD_ID", "AF2", "A4",
                      "2016-08-01");
        AddAttachment("QD_DARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "DETAIL_RECORD_ID", "CF3", "C21",
                      "2015-03-01");
        AddAttachment("QD_MARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "ARCHIVE_RECORD_ID", "BP1",
                      "A3", "2015-03-01");
        AddAttachment("QD_DARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "DETAIL_RECORD_ID", "DP2",
                      "C51", "2015-06-01");
        QTemporaryDir folder;
        // On the server the size comes from a store row; on the file engine it comes from a file
        // of that many bytes, named by the id, in the folder.
        const auto store = [&folder](const char* id, int bytes) {
            if (TTestDatabase::OnServer()) {
                QVERIFY(StoreSize(id, bytes));
                return;
            }
            QFile file(folder.filePath(QLatin1String(id)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        };
        store("AF1", 262144);
        store("AF2", 524288);
        store("BP1", 1048576);
        store("DP2", 262144);
        store("ZZ9", 1048576);  // a copy no row names
        TStatisticsRequest request = Request(TStatisticsView::Attachments);
        request.attachmentFolder = folder.path();
        TStatisticsResult result = Compute(request);
        QVERIFY2(result.ok, qPrintable(result.message));
        // 262144 bytes show as 0.25, i.e. the size divided by 1048576 with two decimals. 文书类 has
        // AF1 on A1 and CF3 on A2's item with no copy, so 2 files of 0.25, plus BP1 on A3. DP2 on
        // A5's item is the unfiled picture.
        QCOMPARE(Lines(result.tables[0]),
                 (QStringList{u"文书类|2|0.25|1|1.00"_s, u".合同|2|0.25|0|0.00"_s, u".通知|0|0.00|0|0.00"_s,
                              u"科技类|1|0.50|0|0.00"_s, u"会计类|0|0.00|0|0.00"_s, u"未分类|0|0.00|1|0.25"_s,
                              u"合计|3|0.75|2|1.25"_s}));
        // Narrowed to 001, the table keeps that subtree and a total of its own; all its
        // attachments are dated 2015, so the end date drops none.
        request.filter.typeKey = u"001"_s;
        request.filter.to = QDate(2015, 12, 31);
        result = Compute(request);
        QCOMPARE(Lines(result.tables[0]), (QStringList{u"文书类|2|0.25|1|1.00"_s, u".合同|2|0.25|0|0.00"_s,
                                                       u".通知|0|0.00|0|0.00"_s, u"合计|2|0.25|1|1.00"_s}));
    }

    // The lendings of the period: how often, how many volumes and borrowers,
    // visits (one borrower's lendings of one day count once), the average
    // days of the returned ones, the overdue ones; per month; the volumes
    // lent most, ties by their number.
    void use_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QStringList>("months");
        QTest::addColumn<QStringList>("most");
        // 5 lendings, since L6's A9 is gone, and 4 visits because 张三's two lendings of 2015-03-01
        // count once. Returned ones took 10, 4 and 20 days, averaging 11.3. Only L3, due
        // 2015-04-01, is overdue. A1 is lent most; A2 and A4 tie and go by number.
        QTest::newRow("every volume")
            << QString() << QDate()
            << QStringList{u"借阅次数(卷次)|5"_s, u"借阅人次|4"_s,        u"借出案卷(卷)|3"_s,
                           u"借阅人数|3"_s,       u"平均借阅天数|11.3"_s, u"过期未还(卷次)|1"_s}
            << QStringList{u"2015-03|3|2|2"_s, u"2015-05|2|2|2"_s, u"合计|5|3|3"_s}
            << QStringList{u"2015-001|卷A1|3"_s, u"2015-002|卷A2|1"_s, u"2016-001|卷A4|1"_s};
        // Under 002 only L4, not yet returned, counts, so the average is empty rather than 0.
        QTest::newRow("a leaf without returns")
            << u"002"_s << QDate()
            << QStringList{u"借阅次数(卷次)|1"_s, u"借阅人次|1"_s,    u"借出案卷(卷)|1"_s,
                           u"借阅人数|1"_s,       u"平均借阅天数|"_s, u"过期未还(卷次)|0"_s}
            << QStringList{u"2015-05|1|1|1"_s, u"合计|1|1|1"_s} << QStringList{u"2016-001|卷A4|1"_s};
        // From May only L4 and L5 count, averaging L5's 20 days. Overdue is still 1, and that can
        // only be L3, lent in March, so the overdue count does not follow the start date.
        QTest::newRow("from May") << QString() << QDate(2015, 5, 1)
                                  << QStringList{u"借阅次数(卷次)|2"_s,  u"借阅人次|2"_s,
                                                 u"借出案卷(卷)|2"_s,    u"借阅人数|2"_s,
                                                 u"平均借阅天数|20.0"_s, u"过期未还(卷次)|1"_s}
                                  << QStringList{u"2015-05|2|2|2"_s, u"合计|2|2|2"_s}
                                  << QStringList{u"2015-001|卷A1|1"_s, u"2016-001|卷A4|1"_s};
        // An empty type gives zeros, an empty average and no most-lent lines.
        QTest::newRow("an empty type")
            << u"003"_s << QDate()
            << QStringList{u"借阅次数(卷次)|0"_s, u"借阅人次|0"_s,    u"借出案卷(卷)|0"_s,
                           u"借阅人数|0"_s,       u"平均借阅天数|"_s, u"过期未还(卷次)|0"_s}
            << QStringList{u"合计|0|0|0"_s} << QStringList{};
    }
    void use() {
        QFETCH(QString, type);
        QFETCH(QDate, from);
        QFETCH(QStringList, summary);
        QFETCH(QStringList, months);
        QFETCH(QStringList, most);
        AddCatalogue();
        AddLendings();
        TStatisticsRequest request = Request(TStatisticsView::Use, type);
        request.filter.from = from;
        const TStatisticsResult result = Compute(request);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.tables.size(), 3);
        QCOMPARE(Lines(result.tables[0]), summary);
        QCOMPARE(Lines(result.tables[1]), months);
        QCOMPARE(Lines(result.tables[2]), most);
        // The overdue line comes last and carries TStatistics::OverdueKey as its key.
        QCOMPARE(result.tables[0].rows.last().key, QLatin1String(TStatistics::OverdueKey));
        // The lending query given the condition lists exactly the lendings counted.
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ARCHIVE_LEND_TABLE A,QD_ARCHIVE_MASTER_TABLE B WHERE "
                             "A.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID AND "_s +
                             result.overdueCondition),
                 double(result.overdue));
    }

    // Due today is not overdue yet; due yesterday is.
    void overdueCountsFromTheDayAfterTheDueDate() {
        AddCatalogue();
        // Both lendings are still out; with today 2015-06-30, only L2, due 06-29, counts as
        // overdue.
        AddLending("L1", "A1", "张三", "2015-03-01", "2015-06-30", nullptr);
        AddLending("L2", "A2", "张三", "2015-03-01", "2015-06-29", nullptr);
        const TStatisticsResult result = Compute(Request(TStatisticsView::Use));
        QCOMPARE(result.overdue, 1);
    }

    // The job works on a connection of its own and hands the figures to the
    // window's thread; a cancelled one never does.
    void theJobRunsOffTheCallersThread() {
        AddCatalogue();
        TStatisticsJob job;
        QObject receiver;
        std::optional<TStatisticsResult> arrived;
        job.Start(TReadSource::OfMainConnection(), Request(TStatisticsView::HoldingsByType), &receiver,
                  [&arrived, this](const TStatisticsResult& result) {
                      QCOMPARE(QThread::currentThread(), thread());
                      arrived = result;
                  });
        // QTRY_VERIFY keeps processing events until the result has arrived or the wait times out.
        QTRY_VERIFY(arrived.has_value());
        QVERIFY(arrived->ok);
        QCOMPARE(Lines(arrived->tables[0]).last(), u"合计|5|7"_s);

        bool called = false;
        job.Start(TReadSource::OfMainConnection(), Request(TStatisticsView::Use), &receiver,
                  [&called](const TStatisticsResult&) { called = true; });
        // Cancel right after Start: IsRunning is false at once, and after a further 50 ms the
        // callback still has not run.
        job.Cancel();
        QVERIFY(!job.IsRunning());
        QTest::qWait(50);
        QVERIFY(!called);
    }

    // A read of its own connects as the program did, with its password file
    // (a server may ask for a password).
    void theReadConnectsAsTheProgramDoes() {
        // A password file path with a quote and a backslash in it, so ConnectOptions must write it
        // in a form AddressOf reads back as the same text.
        const TServerAddress address{u"/run/db"_s, 5433, u"qd"_s, u"archivist"_s,
                                     uR"(/home/a'b\c/QDArchives.pgpass)"_s};
        {
            // The connection is only configured, never opened; AddressOf reads the settings back
            // from it.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"addressed"_s);
            db.setHostName(address.host);
            db.setPort(address.port);
            db.setDatabaseName(address.database);
            db.setUserName(address.user);
            db.setConnectOptions(TServerConnection::ConnectOptions(address));
            const TServerAddress read = TServerConnection::AddressOf(db);
            QCOMPARE(read.host, address.host);
            QCOMPARE(read.port, address.port);
            QCOMPARE(read.database, address.database);
            QCOMPARE(read.user, address.user);
            QCOMPARE(read.passwordFile, address.passwordFile);
        }
        // removeDatabase comes after the block so that db, the last handle on the connection, is
        // already gone.
        QSqlDatabase::removeDatabase(u"addressed"_s);
    }

    // A newer request replaces the one running: only its figures arrive.
    void aNewerRequestWins() {
        AddCatalogue();
        TStatisticsJob job;
        QObject receiver;
        QList<TStatisticsView> arrived;
        // Two Starts in a row, Use and then HoldingsByType, each callback recording its view.
        for (const TStatisticsView view : {TStatisticsView::Use, TStatisticsView::HoldingsByType}) {
            job.Start(TReadSource::OfMainConnection(), Request(view), &receiver,
                      [&arrived, view](const TStatisticsResult&) { arrived.append(view); });
        }
        QTRY_COMPARE(arrived.size(), 1);
        // After the first arrival, a further 50 ms wait shows the Use result never comes.
        QTest::qWait(50);
        QCOMPARE(arrived, QList<TStatisticsView>{TStatisticsView::HoldingsByType});
    }

    // The return of 2015 on the hand-counted catalogue: A4 came in 2016 and
    // is not held yet, nor its item without a date of its own; A5 without a
    // date has been held always but was not added; the item of no volume is
    // nowhere. Of the attachments those stored by the year's end, with the
    // sizes of their copies; of the lendings the year's.
    void theYearlyReturn() {
        AddCatalogue();
        AddLendings();
        // L7 is lent in 2016, outside the year.
        AddLending("L7", "A4", "李四", "2016-01-05", "2016-02-01", nullptr);
        AddAttachment("QD_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "ARCHIVE_RECORD_ID", "AF1", "A1",
                      "2015-03-01");
        AddAttachment("QD_MARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "ARCHIVE_RECORD_ID", "AF2", "A4",
                      "2016-08-01");
        AddAttachment("QD_DARCHIVE_MASTER_FILE_TABLE", "FILE_RECORD_ID", "DETAIL_RECORD_ID", "CF3", "C21",
                      nullptr);
        AddAttachment("QD_MARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "ARCHIVE_RECORD_ID", "BP1",
                      "A3", "2015-03-01");
        AddAttachment("QD_MARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "ARCHIVE_RECORD_ID", "BP2",
                      "A3", "2015-03-02");
        AddAttachment("QD_DARCHIVE_MASTER_PICTURE_TABLE", "PICTURE_RECORD_ID", "DETAIL_RECORD_ID", "DP3",
                      "C51", "2015-06-01");
        QTemporaryDir folder;
        const auto store = [&folder](const char* id, qint64 bytes) {
            if (TTestDatabase::OnServer()) {
                QVERIFY(StoreSize(id, bytes));
                return;
            }
            QFile file(folder.filePath(QLatin1String(id)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize sets the file length without writing data, so sizes of a quarter or an eighth
            // of 1073741824 bytes show as 0.25 and 0.125 GB.
            QVERIFY(file.resize(bytes));
        };
        store("AF1", 1073741824LL / 4);
        store("AF2", 1073741824LL);
        store("CF3", 1073741824LL / 2);
        store("BP1", 1073741824LL / 8);
        store("BP2", 1073741824LL / 8);
        store("DP3", 1073741824LL / 4);
        // Deleted: two volumes and an item in 2015 (one volume at the year's
        // first second), a volume the year before and one the year after;
        // an item changed, not deleted.
        QVERIFY(Execute(
            u"INSERT INTO QD_HISTORY_TABLE (BATCH_ID, TABLE_NAME, ROW_KEY, OPERATION, CHANGE_TIME) VALUES "
            "(0, 'QD_ARCHIVE_MASTER_TABLE', 'A8', 'D', '2015-01-01 00:00:00'), "
            "(0, 'QD_ARCHIVE_MASTER_TABLE', 'A9', 'D', '2015-12-31 23:59:59'), "
            "(0, 'QD_ARCHIVE_DETAIL_TABLE', 'C91', 'D', '2015-07-01 10:00:00'), "
            "(0, 'QD_ARCHIVE_DETAIL_TABLE', 'C11', 'U', '2015-07-01 10:00:00'), "
            "(0, 'QD_ARCHIVE_MASTER_TABLE', 'A7', 'D', '2014-12-31 23:59:59'), "
            "(0, 'QD_ARCHIVE_MASTER_TABLE', 'A6', 'D', '2016-01-01 00:00:00')"_s));
        TStatisticsRequest request = Request(TStatisticsView::YearlyReturn);
        request.year = 2015;
        request.attachmentFolder = folder.path();
        const TStatisticsResult result = Compute(request);
        QVERIFY2(result.ok, qPrintable(result.message));
        // value(0) returns a default table when the list is empty, so the checks below fail by
        // comparison rather than by an out-of-range index.
        const TStatisticsTable& table = result.tables.value(0);
        QCOMPARE(table.title, u"档案室档案工作统计年报（2015年度）"_s);
        QCOMPARE(table.captions,
                 (QStringList{u"指标名称"_s, u"计量单位"_s, u"行次"_s, u"年末实有"_s, u"本年发生"_s}));
        // Volumes at year's end are A1, A2, A3 and the unfiled A5; added in 2015 are A1 to A3.
        // Items are C11 to C21 and C51, while undated C42 goes with A4. Removed: A8 and A9 at the
        // year's bounds count, A7 and A6 do not, and C11's U row is no deletion. Electronic: AF1
        // and undated CF3 hold 0.75 GB, AF1's 0.25 this year.
        QCOMPARE(Lines(table), (QStringList{u"室藏档案（案卷）|卷|1|4|3"_s,
                                            u".其中：文书类|卷|2|3|3"_s,
                                            u".科技类|卷|3|0|0"_s,
                                            u".会计类|卷|4|0|0"_s,
                                            u".未分类|卷|5|1|0"_s,
                                            u"室藏档案（文件）|件|6|5|5"_s,
                                            u".其中：文书类|件|7|4|4"_s,
                                            u".科技类|件|8|0|0"_s,
                                            u".会计类|件|9|0|0"_s,
                                            u".未分类|件|10|1|1"_s,
                                            u"本年减少案卷|卷|11||2"_s,
                                            u"本年减少文件|件|12||1"_s,
                                            u"电子档案（电子文档）|个|13|2|1"_s,
                                            u"电子档案容量|GB|14|0.75|0.25"_s,
                                            u"已数字化案卷|卷|15|2|"_s,
                                            u"数字化副本（图片）|幅|16|3|3"_s,
                                            u"数字化副本容量|GB|17|0.50|0.50"_s,
                                            u"档案利用人次|人次|18||4"_s,
                                            u"利用档案|卷次|19||5"_s,
                                            u"借阅人数|人|20||3"_s}));
    }

    // Enrolment's and the installer's function: a database of the version
    // before it gains the function, and every right of it for each
    // administrator only; upgrading again changes nothing.
    void anUpgradedDatabaseGrantsTheStatisticsToItsAdministrators() {
        // The program row is deleted and the version set to 4 below, so the upgrade has to add the
        // row again.
        QVERIFY(Execute(u"DELETE FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 8"_s));
        // ADM and ADM2 have SYS_USER '是' and U01 has '否', so rights for program 8 may go to the
        // first two only.
        QVERIFY(
            Execute(u"INSERT INTO SYS_USER_TABLE (USE_ID, USE_NAME, SYS_USER, STOP_RIGHT) VALUES "
                    "('ADM', '管理员', '是', '有效'), ('ADM2', '副管理员', '是', '有效'), "
                    "('U01', '张三', '否', '有效')"_s));
        QVERIFY(
            Execute(u"INSERT INTO SYS_RIGHT_TABLE (USE_ID, COMPOSE_ID, PROGRAM_ID, ADD_RIGHT, EDIT_RIGHT, "
                    "DELETE_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT, CURRENCY_RIGHT) VALUES "
                    "('ADM', 1, 1, '是', '是', '是', '是', '是', '是', '是')"_s));
        QSqlDatabase db = MainDatabase();
        QVERIFY(TTestDatabase::OnServer() ? Execute(u"UPDATE %1 SET SCHEMA_VERSION = 4"_s.arg(
                                                QLatin1String(TDatabaseInstaller::ServerVersionTable)))
                                          : Execute(u"PRAGMA user_version = 4"_s));
        QCOMPARE(TDatabaseInstaller::Version(db), 4);
        // Upgrade runs twice; the second run must add nothing, leaving one program row and two
        // rights rows.
        for (int run = 0; run < 2; ++run) {
            QString error;
            QVERIFY2(TDatabaseInstaller::Upgrade(db, &error), qPrintable(error));
            QCOMPARE(TDatabaseInstaller::Version(db), TDatabaseInstaller::CurrentVersion);
            // The program row's flags in the order add, browse, print, verify, currency.
            QCOMPARE(
                ValueText(u"SELECT PROGRAM_NAME || '|' || ADD_RIGHT || BROWSE_RIGHT || PRINT_RIGHT || "
                          "VERIFY_RIGHT || CURRENCY_RIGHT FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 AND "
                          "PROGRAM_ID = 8"_s),
                u"档案统计分析|否是是否否"_s);
            QCOMPARE(
                ValueText(u"SELECT COUNT(*) FROM SYS_PROGRAM_TABLE WHERE PROGRAM_NAME = '档案统计分析'"_s),
                u"1"_s);
            // Ordered by USE_ID, ValueText reads only the first row, ADM's, with all seven rights;
            // the count check below covers ADM2.
            QCOMPARE(
                ValueText(u"SELECT USE_ID || ':' || ADD_RIGHT || EDIT_RIGHT || DELETE_RIGHT || BROWSE_RIGHT "
                          "|| PRINT_RIGHT || VERIFY_RIGHT || CURRENCY_RIGHT FROM SYS_RIGHT_TABLE WHERE "
                          "COMPOSE_ID = 1 AND PROGRAM_ID = 8 ORDER BY USE_ID"_s),
                u"ADM:是是是是是是是"_s);
            QCOMPARE(ValueNumber(
                         u"SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 8"_s),
                     2.0);
            QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID = 'U01'"_s), 0.0);
        }
    }

private:
    // Created in init and reset in cleanup, so one database lives exactly as long as one slot.
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
