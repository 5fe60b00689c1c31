#include <QProcess>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/StoreNames.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/DatabaseInstaller.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "lending/LendRules.h"
#include "records/ItemRules.h"
#include "records/VolumeRegisterRules.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

// Numbers of new rows as several desks save them at once: taken at save time
// from a counter row per series, never twice, with no gaps left by saves that
// did not go through.

namespace {

const QString kVolume = u"V1"_s;
const QString kType = u"001"_s;

// What each kind of row is: its table, its number column, and the list a
// desk adds it through, as the editor of that kind sets it up.
struct TKind {
    QString table;
    QString number;
    QString name;
};

TKind KindOf(const QString& kind) {
    if (kind == QLatin1String("items")) {
        return {u"QD_ARCHIVE_DETAIL_TABLE"_s, u"DETAIL_ARCHIVE_ID"_s, u"DETAIL_ARCHIVE_NAME"_s};
    }
    if (kind == QLatin1String("lendings")) {
        return {u"QD_ARCHIVE_LEND_TABLE"_s, u"LEND_ID"_s, u"LEND_NAME"_s};
    }
    return {u"QD_ARCHIVE_MASTER_TABLE"_s, u"ARCHIVE_ID"_s, u"ARCHIVE_NAME"_s};
}

void ConfigureList(TQDQuery& list, const QString& kind) {
    if (kind == QLatin1String("items")) {
        TItemRules::Configure(list, kVolume, true);
        list.SetSql(TItemRules::ListStatement(kVolume, u" ORDER BY DETAIL_ARCHIVE_ID"_s));
    } else if (kind == QLatin1String("lendings")) {
        TLendRules::Configure(list, true);
        list.SetSql(TLendRules::ListStatement(kVolume));
    } else {
        TVolumeRegisterRules::Configure(list, true, TNumberingScope::OwnType);
        list.SetRules(TVolumeRegisterRules::Rules(TNumberingScope::OwnType, kType, true, true));
        list.SetSql(u"SELECT * FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_TYPE_ID = '001'"_s);
    }
    list.PeriodText = QDGlobal::StartDateText.left(4) + QDGlobal::StartDateText.mid(5, 2);
    list.DayText = QString(QDGlobal::StartDateText).remove(QLatin1Char('-'));
}

// Begins a new row as the editor does: the proposed number is shown.
bool BeginRow(TQDQuery& list, const QString& kind, const QString& name) {
    if (!list.Insert()) {
        return false;
    }
    const TKind what = KindOf(kind);
    list.SetValue(what.name, name);
    if (kind == QLatin1String("volumes")) {
        list.SetValue(u"ARCHIVE_TYPE_ID"_s, kType);
    } else {
        list.SetValue(u"ARCHIVE_RECORD_ID"_s, kVolume);
    }
    return true;
}

// A save that asks (a repeated name) is answered yes, as a busy archivist would.
TQueryResult SaveRow(TQDQuery& list) {
    TQueryResult result = list.Save();
    for (int asked = 0; result.Outcome == TQueryOutcome::Question && asked < 5; ++asked) {
        list.Confirm(result);
        result = list.Save();
    }
    return result;
}

// One desk of the many: adds count rows of a kind one by one, each saved in
// a transaction of its own; the exit code is the number of rows refused.
int RunDesk(const QStringList& arguments) {
    // --desk <kind> <count> <desk> [<host> <port> <database> <user>]
    const QString kind = arguments.value(2);
    const int count = arguments.value(3).toInt();
    const QString desk = arguments.value(4);
    QDGlobal::StartDateText = u"2026-12-14"_s;
    QDGlobal::CurrentUserName = desk;
    QString error;
    std::unique_ptr<TDM> dm;
    if (arguments.size() > 8) {
        const TServerAddress address{
            arguments.value(5), arguments.value(6).toInt(), arguments.value(7), arguments.value(8), {}};
        if (!TServerConnection::Open(QLatin1String(DatabaseConnectionName), address, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return count;
        }
    } else {
        dm = std::make_unique<TDM>();
        if (dm->Terminated() || !dm->Connect()) {
            std::fprintf(stderr, "the database did not open\n");
            return count;
        }
    }
    TQDQuery list;
    ConfigureList(list, kind);
    if (!list.Open()) {
        return count;
    }
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        if (!BeginRow(list, kind, desk + QString::number(i))) {
            ++refused;
            continue;
        }
        const TQueryResult saved = SaveRow(list);
        if (!saved) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.Message));
            list.Cancel();
            ++refused;
        }
    }
    return refused;
}

}  // namespace

class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TClock::SetFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        QDGlobal::StartDateText = u"2026-12-14"_s;
        QDGlobal::CurrentUserName = u"管理员"_s;
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        TFieldDefinitions().SeedIfEmpty();
        TFieldDefinitions(true).SeedIfEmpty();
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                    u"ARCHIVE_TYPE_ID) VALUES ('V1', 'K-1', '一卷', '002')"_s));
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
    }

    // Two desks adding a thousand rows each at the same moment: every row is
    // kept, and the numbers run from the first on without a repeat or a gap.
    void twoDesksAtOnceNeverShareANumber_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("volumes of one type") << "volumes"
                                             << "2026000001"
                                             << "2026002000";
        QTest::newRow("items of one volume") << "items"
                                             << "0001"
                                             << "2000";
        QTest::newRow("lendings") << "lendings"
                                  << "202600000001"
                                  << "202600002000";
    }
    void twoDesksAtOnceNeverShareANumber() {
        QFETCH(QString, kind);
        QFETCH(QString, first);
        QFETCH(QString, last);
        constexpr int perDesk = 1000;
        QStringList connection;
        if (const TServerTestDatabase* server = m_db->Server()) {
            const TServerAddress& address = server->Address();
            connection = {address.host, QString::number(address.port), address.database, address.user};
        }
        std::vector<std::unique_ptr<QProcess>> desks;
        for (const QString& desk : {u"甲"_s, u"乙"_s}) {
            auto process = std::make_unique<QProcess>();
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->start(QCoreApplication::applicationFilePath(),
                           QStringList{u"--desk"_s, kind, QString::number(perDesk), desk} + connection);
            desks.push_back(std::move(process));
        }
        for (const auto& desk : desks) {
            QVERIFY(desk->waitForFinished(240000));
            QCOMPARE(desk->exitStatus(), QProcess::NormalExit);
            QCOMPARE(desk->exitCode(), 0);
        }
        const TKind what = KindOf(kind);
        const QString where = kind == QLatin1String("volumes") ? u" WHERE ARCHIVE_TYPE_ID = '001'"_s
                                                               : u" WHERE ARCHIVE_RECORD_ID = 'V1'"_s;
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM "_s + what.table + where), 2.0 * perDesk);
        QCOMPARE(ValueNumber(u"SELECT COUNT(DISTINCT "_s + what.number + u") FROM "_s + what.table + where),
                 2.0 * perDesk);
        // Equal widths: the smallest and largest of 2,000 distinct numbers
        // 1,999 apart leave no room for a gap.
        QCOMPARE(ValueText(u"SELECT MIN("_s + what.number + u") FROM "_s + what.table + where), first);
        QCOMPARE(ValueText(u"SELECT MAX("_s + what.number + u") FROM "_s + what.table + where), last);
        QCOMPARE(ValueNumber(u"SELECT COUNT(DISTINCT LENGTH("_s + what.number + u")) FROM "_s + what.table +
                             where),
                 1.0);
    }

    // The number shown is the one saved unless another desk or window took it
    // first; then the row gets the next one and the user is told.
    void aNumberTakenMeanwhileMovesOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("caption");
        QTest::newRow("volume") << "volumes"
                                << "2026000001"
                                << "2026000002"
                                << "档案编号";
        QTest::newRow("item") << "items"
                              << "0001"
                              << "0002"
                              << "资料编号";
        QTest::newRow("lending") << "lendings"
                                 << "202600000001"
                                 << "202600000002"
                                 << "借阅编号";
    }
    void aNumberTakenMeanwhileMovesOn() {
        QFETCH(QString, kind);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        QFETCH(QString, caption);
        const TKind what = KindOf(kind);
        TQDQuery here, there;
        ConfigureList(here, kind);
        ConfigureList(there, kind);
        QVERIFY(here.Open());
        QVERIFY(there.Open());
        QVERIFY(BeginRow(here, kind, u"这里"_s));
        QVERIFY(BeginRow(there, kind, u"那里"_s));
        QCOMPARE(here.Text(what.number), shown);
        QCOMPARE(there.Text(what.number), shown);
        const TQueryResult first = SaveRow(there);
        QVERIFY(first);
        QCOMPARE(first.Message, QString());
        const TQueryResult second = SaveRow(here);
        QVERIFY(second);
        QCOMPARE(second.Message,
                 caption + u" "_s + shown + u" 已被其它用户或其它窗口使用,本记录保存为 "_s + saved);
        QCOMPARE(ValueText(u"SELECT "_s + what.name + u" FROM "_s + what.table + u" WHERE "_s + what.number +
                               u" = ?"_s,
                           {saved}),
                 u"这里"_s);
    }

    // A save refused after its number was taken gives the number back: the
    // next save takes the same one, and the series has no gap.
    void aRefusedSaveLeavesNoGap() {
        TQDQuery items;
        ConfigureList(items, u"items"_s);
        QVERIFY(items.Open());
        QVERIFY(BeginRow(items, u"items"_s, QString(200, QChar(u'名'))));
        QCOMPARE(items.Text(u"DETAIL_ARCHIVE_ID"_s), u"0001"_s);
        const TQueryResult tooLong = items.Save();
        QVERIFY(!tooLong);
        QCOMPARE(items.Text(u"DETAIL_ARCHIVE_ID"_s), u"0001"_s);
        QVERIFY(items.SetValue(u"DETAIL_ARCHIVE_NAME"_s, u"文件"_s));
        QVERIFY(SaveRow(items));
        QCOMPARE(
            ValueText(
                u"SELECT DETAIL_ARCHIVE_ID FROM QD_ARCHIVE_DETAIL_TABLE WHERE ARCHIVE_RECORD_ID = 'V1'"_s),
            u"0001"_s);
        QVERIFY(BeginRow(items, u"items"_s, u"文件二"_s));
        QVERIFY(SaveRow(items));
        QCOMPARE(ValueText(u"SELECT MAX(DETAIL_ARCHIVE_ID) FROM QD_ARCHIVE_DETAIL_TABLE"_s), u"0002"_s);
    }

    // A batch in one transaction (an import) counts on without a gap, also
    // past a row it refuses; committed, the series goes on after it, and a
    // batch given up leaves the series as it was.
    void aBatchCountsOnAndCommitsItsCount() {
        TQDQuery items;
        ConfigureList(items, u"items"_s);
        QVERIFY(items.Open());
        {
            TTransaction batch;
            QVERIFY(batch.IsActive());
            for (const QString& name : {u"一"_s, QString(200, QChar(u'名')), u"二"_s, u"三"_s}) {
                QVERIFY(BeginRow(items, u"items"_s, name));
                if (!SaveRow(items))
                    items.Cancel();
            }
            QVERIFY(batch.Commit());
        }
        QCOMPARE(ValueText(u"SELECT GROUP_CONCAT(DETAIL_ARCHIVE_ID) FROM (SELECT DETAIL_ARCHIVE_ID FROM "
                           u"QD_ARCHIVE_DETAIL_TABLE ORDER BY DETAIL_ARCHIVE_ID) AS N"_s),
                 u"0001,0002,0003"_s);
        {
            TTransaction givenUp;
            QVERIFY(BeginRow(items, u"items"_s, u"四"_s));
            QVERIFY(SaveRow(items));
            QVERIFY(BeginRow(items, u"items"_s, u"五"_s));
            QVERIFY(SaveRow(items));
        }
        // Another desk's list, which proposes from the table as it is.
        TQDQuery other;
        ConfigureList(other, u"items"_s);
        QVERIFY(other.Open());
        QVERIFY(BeginRow(other, u"items"_s, u"六"_s));
        QCOMPARE(other.Text(u"DETAIL_ARCHIVE_ID"_s), u"0004"_s);
        const TQueryResult saved = SaveRow(other);
        QVERIFY(saved);
        QCOMPARE(saved.Message, QString());
        QCOMPARE(ValueNumber(u"SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE"_s), 4.0);
    }

    // A number typed over the proposed one is saved as typed, and the series
    // goes on after the largest number it holds.
    void aTypedNumberIsKeptAndCountedPast() {
        TQDQuery items;
        ConfigureList(items, u"items"_s);
        QVERIFY(items.Open());
        QVERIFY(BeginRow(items, u"items"_s, u"一"_s));
        QVERIFY(SaveRow(items));
        QVERIFY(BeginRow(items, u"items"_s, u"二"_s));
        QVERIFY(items.SetValue(u"DETAIL_ARCHIVE_ID"_s, u"0050"_s));
        const TQueryResult typed = SaveRow(items);
        QVERIFY(typed);
        QCOMPARE(typed.Message, QString());
        QVERIFY(BeginRow(items, u"items"_s, u"三"_s));
        QCOMPARE(items.Text(u"DETAIL_ARCHIVE_ID"_s), u"0051"_s);
        QVERIFY(SaveRow(items));
        QCOMPARE(
            ValueText(u"SELECT DETAIL_ARCHIVE_NAME FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_ID = "
                      u"'0051'"_s),
            u"三"_s);
    }

    // A database of the version before counters: the upgrade adds the
    // counter rows' table, and numbering goes on from the largest number.
    void anUpgradedDatabaseGoesOnFromItsNumbers() {
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                    u"DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) VALUES ('C1', 'V1', '0007', '旧')"_s));
        QVERIFY(Execute(u"DROP TABLE QD_NUMBER_COUNTER_TABLE"_s));
        QSqlDatabase db = MainDatabase();
        QVERIFY(Execute(TTestDatabase::OnServer() ? u"UPDATE QD_SCHEMA_VERSION SET SCHEMA_VERSION = 5"_s
                                                  : u"PRAGMA user_version = 5"_s));
        QString error;
        QVERIFY2(TDatabaseInstaller::Upgrade(db, &error), qPrintable(error));
        QCOMPARE(TDatabaseInstaller::Version(db), TDatabaseInstaller::CurrentVersion);
        TQDQuery items;
        ConfigureList(items, u"items"_s);
        QVERIFY(items.Open());
        QVERIFY(BeginRow(items, u"items"_s, u"新"_s));
        QVERIFY(SaveRow(items));
        QCOMPARE(
            ValueText(u"SELECT DETAIL_ARCHIVE_ID FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_ARCHIVE_NAME = "
                      u"'新'"_s),
            u"0008"_s);
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--desk") == 0) {
        return RunDesk(application.arguments());
    }
    TestNumbers test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_numbers.moc"
