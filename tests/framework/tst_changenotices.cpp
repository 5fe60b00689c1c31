#include <QMainWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/engine/ChangeListener.h"
#include "data/engine/ChangeNotices.h"
#include "data/engine/ChangeTriggers.h"
#include "data/engine/SqlHelpers.h"
#include "framework/ConnectionStatus.h"
#include "framework/QDDataSource.h"
#include "framework/QDNDBGrid.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {

const QString OtherDesk = u"OtherWorkstation"_s;
// The server's administrator, on the cluster's maintenance database: a
// database cannot be closed to new connections from inside it.
const QString Administrator = u"ServerAdministrator"_s;

bool AllowConnections(bool allow) {
    QSqlQuery query(QSqlDatabase::database(Administrator, false));
    const QString statement = u"ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2"_s.arg(
        MainDatabase().databaseName(), allow ? u"true"_s : u"false"_s);
    if (!query.exec(statement)) {
        qWarning() << query.lastError().text() << statement;
        return false;
    }
    return true;
}

// A statement run at the other workstation, on a connection of its own.
bool AtOtherDesk(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(OtherDesk, false));
    if (!query.exec(statement)) {
        qWarning() << query.lastError().text() << statement;
        return false;
    }
    return true;
}

QString LendRows(int count) {
    QStringList rows;
    for (int i = 1; i <= count; ++i) {
        rows.append(u"('%1', 'A', '借阅人%2')"_s.arg(i, 4, 10, QLatin1Char('0')).arg(i));
    }
    return u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) VALUES "_s +
           rows.join(u", "_s);
}

// The lending list as a window shows it, at this workstation.
struct TLendList {
    QWidget form;
    TQDQuery query{&form};
    TQDDataSource source{&form};
    TQDNDBGrid* grid = new TQDNDBGrid(&form);

    TLendList() {
        query.SetTableName(u"QD_ARCHIVE_LEND_TABLE"_s, false);
        query.SetSql(u"SELECT * FROM QD_ARCHIVE_LEND_TABLE ORDER BY LEND_ID"_s);
        source.SetDataSet(&query);
        grid->SetDataSource(&source);
        grid->resize(600, 240);
        form.resize(600, 240);
    }
    QString Current() { return query.Text(u"LEND_ID"_s) + u'|' + query.Text(u"LEND_NAME"_s); }
    QStringList Shown() {
        QStringList ids;
        const int column = query.FieldIndex(u"LEND_ID"_s);
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            ids.append(grid->model()->index(row, column).data().toString());
        }
        return ids;
    }
};

}  // namespace

class TestChangeNotices : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_database = std::make_unique<TTestDatabase>();
        QVERIFY(m_database->IsReady());
        const TServerAddress address = TServerConnection::AddressOf(MainDatabase());
        QString error;
        QVERIFY2(TServerConnection::Open(OtherDesk, address, &error), qPrintable(error));
        QVERIFY2(TServerConnection::Open(Administrator, TServerTestDatabase::Cluster(), &error),
                 qPrintable(error));
        QVERIFY2(TChangeNotices::Hub().Follow(address, &error), qPrintable(error));
    }

    void cleanup() {
        TChangeNotices::Hub().Stop();
        if (QSqlDatabase::contains(Administrator)) {
            AllowConnections(true);
            QSqlDatabase::database(Administrator, false).close();
            QSqlDatabase::removeDatabase(Administrator);
        }
        if (QSqlDatabase::contains(OtherDesk)) {
            QSqlDatabase::database(OtherDesk, false).close();
            QSqlDatabase::removeDatabase(OtherDesk);
        }
        m_database.reset();
    }

    void anOpenListFollowsAnotherDesk_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("current");
        QTest::newRow("row added before the current one")
            << 1
            << u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) "
               "VALUES ('0000', 'A', '新借阅人')"_s
            << QStringList{u"0000"_s, u"0001"_s, u"0002"_s, u"0003"_s} << u"0002|借阅人2"_s;
        QTest::newRow("current row changed")
            << 1 << u"UPDATE QD_ARCHIVE_LEND_TABLE SET LEND_NAME = '改名' WHERE LEND_ID = '0002'"_s
            << QStringList{u"0001"_s, u"0002"_s, u"0003"_s} << u"0002|改名"_s;
        QTest::newRow("row before it deleted")
            << 1 << u"DELETE FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = '0001'"_s
            << QStringList{u"0002"_s, u"0003"_s} << u"0002|借阅人2"_s;
        QTest::newRow("current row deleted")
            << 1 << u"DELETE FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = '0002'"_s
            << QStringList{u"0001"_s, u"0003"_s} << u"0003|借阅人3"_s;
        QTest::newRow("last row, current, deleted")
            << 2 << u"DELETE FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID IN ('0002', '0003')"_s
            << QStringList{u"0001"_s} << u"0001|借阅人1"_s;
    }

    void anOpenListFollowsAnotherDesk() {
        QFETCH(int, startRow);
        QFETCH(QString, statement);
        QFETCH(QStringList, shown);
        QFETCH(QString, current);
        QVERIFY(Execute(LendRows(3)));
        TLendList list;
        QVERIFY(list.query.Open());
        QVERIFY(list.query.MoveTo(startRow));
        QSignalSpy reread(&list.query, &TQDQuery::RowsReread);
        QVERIFY(AtOtherDesk(statement));
        QTRY_VERIFY(reread.count() > 0);
        QCOMPARE(list.Shown(), shown);
        QCOMPARE(list.Current(), current);
        QCOMPARE(list.grid->currentIndex().row(), list.query.RecNo());
    }

    // A list scrolled down stays where the user was looking, its row current.
    void aScrolledListKeepsItsPlace() {
        // Longer than a page: the list is not counted, the rows come as the
        // user scrolls.
        QVERIFY(Execute(LendRows(1200)));
        TLendList list;
        list.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list.form));
        QVERIFY(list.query.Open());
        QVERIFY(list.query.MoveTo(900));
        QScrollBar* bar = list.grid->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() >= 890);
        bar->setValue(890);
        QCOMPARE(bar->value(), 890);
        QSignalSpy reread(&list.query, &TQDQuery::RowsReread);
        QVERIFY(AtOtherDesk(u"UPDATE QD_ARCHIVE_LEND_TABLE SET LEND_NAME = '改名' WHERE LEND_ID = '0895'"_s));
        QTRY_VERIFY(reread.count() > 0);
        QCOMPARE(list.Current(), u"0901|借阅人901"_s);
        QCOMPARE(list.grid->currentIndex().row(), 900);
        QCOMPARE(bar->value(), 890);
        QCOMPARE(list.grid->model()->index(894, list.query.FieldIndex(u"LEND_NAME"_s)).data().toString(),
                 u"改名"_s);
    }

    // A row being edited is not read again under the user; the list follows
    // once the edit is over.
    void anEditIsLeftAlone() {
        QVERIFY(Execute(LendRows(2)));
        TLendList list;
        QVERIFY(list.query.Open());
        QVERIFY(list.query.Edit());
        QVERIFY(list.query.SetValue(u"LEND_NAME"_s, u"正在输入"_s));
        QVERIFY(
            AtOtherDesk(u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) "
                        "VALUES ('0009', 'A', '另一人')"_s));
        QTest::qWait(TChangeNotices::GatherMs * 4);
        QVERIFY(list.query.IsEditing());
        QCOMPARE(list.query.Text(u"LEND_NAME"_s), u"正在输入"_s);
        QSignalSpy reread(&list.query, &TQDQuery::RowsReread);
        QVERIFY(list.query.Save());
        QTRY_VERIFY(reread.count() > 0);
        QCOMPARE(list.Shown(), (QStringList{u"0001"_s, u"0002"_s, u"0009"_s}));
        QCOMPARE(list.Current(), u"0001|正在输入"_s);
    }

    // A notice names the table and the written rows' keys, nothing else; a
    // transaction writing row after row names its keys for the first
    // statements only, and the rest fold into one notice of the table.
    void noticesCarryTableAndKeys() {
        TChangeListener* listener = TChangeNotices::Hub().Listener();
        QSignalSpy noticed(listener, &TChangeListener::Noticed);
        QVERIFY(AtOtherDesk(LendRows(2)));
        QTRY_COMPARE(noticed.count(), 1);
        const auto first = noticed.takeFirst().at(0).value<TChangeNotice>();
        QCOMPARE(first.table, u"QD_ARCHIVE_LEND_TABLE"_s);
        QCOMPARE(first.keys, (QList<QStringList>{{u"0001"_s, u"A"_s}, {u"0002"_s, u"A"_s}}));

        QVERIFY(AtOtherDesk(u"BEGIN"_s));
        for (int i = 0; i < 200; ++i) {
            QVERIFY(
                AtOtherDesk(u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID) "
                            "VALUES ('B%1', 'B')"_s.arg(i)));
        }
        QVERIFY(AtOtherDesk(u"COMMIT"_s));
        // A notice of another table afterwards: when it is here, so is the batch's.
        QVERIFY(AtOtherDesk(u"INSERT INTO QD_LEND_NAME_TABLE (LEND_NAME) VALUES ('张三')"_s));
        QTRY_VERIFY(!noticed.isEmpty() &&
                    noticed.last().at(0).value<TChangeNotice>().table == u"QD_LEND_NAME_TABLE"_s);
        QCOMPARE(noticed.size(), TChangeTriggers::KeyedNotices + 2);
        QCOMPARE(noticed.at(TChangeTriggers::KeyedNotices).at(0).value<TChangeNotice>().keys.size(), 0);
        QCOMPARE(noticed.at(0).at(0).value<TChangeNotice>().keys, (QList<QStringList>{{u"B0"_s, u"B"_s}}));

        // Nothing is announced of what was rolled back.
        noticed.clear();
        QVERIFY(AtOtherDesk(u"BEGIN"_s));
        QVERIFY(AtOtherDesk(LendRows(1).replace(u"'0001'"_s, u"'R1'"_s)));
        QVERIFY(AtOtherDesk(u"ROLLBACK"_s));
        QVERIFY(AtOtherDesk(u"DELETE FROM QD_LEND_NAME_TABLE"_s));
        QTRY_COMPARE(noticed.size(), 1);
        QCOMPARE(noticed.at(0).at(0).value<TChangeNotice>().table, u"QD_LEND_NAME_TABLE"_s);
    }

    // The server ended the listening connection: it is made again at once,
    // and what was written meanwhile is shown, without alarming the user.
    void aDroppedListenerReconnectsAndRereads() {
        QVERIFY(Execute(LendRows(2)));
        QMainWindow window;
        auto* status = new TConnectionStatus(TChangeNotices::Hub(), &window);
        window.statusBar()->addPermanentWidget(status);
        TLendList list;
        QVERIFY(list.query.Open());
        TChangeListener* listener = TChangeNotices::Hub().Listener();
        const int pid = listener->BackendPid();
        QVERIFY(pid > 0);
        QSignalSpy reread(&list.query, &TQDQuery::RowsReread);
        QSignalSpy lost(&TChangeNotices::Hub(), &TChangeNotices::ConnectionLost);
        QVERIFY(AtOtherDesk(u"SELECT pg_terminate_backend(%1)"_s.arg(pid)));
        QVERIFY(
            AtOtherDesk(u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) "
                        "VALUES ('0003', 'A', '断线时写入')"_s));
        QTRY_VERIFY(reread.count() > 0);
        QCOMPARE(list.Shown(), (QStringList{u"0001"_s, u"0002"_s, u"0003"_s}));
        QVERIFY(listener->BackendPid() > 0);
        QVERIFY(listener->BackendPid() != pid);
        QCOMPARE(lost.count(), 0);
        QVERIFY(status->isHidden());
        // Still listening on the new connection.
        reread.clear();
        QVERIFY(AtOtherDesk(u"DELETE FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = '0001'"_s));
        QTRY_VERIFY(reread.count() > 0);
        QCOMPARE(list.Shown(), (QStringList{u"0002"_s, u"0003"_s}));
    }

    // The administrator ended every session of the database (as a restarted
    // server does): the program's own connection is made again with the
    // listening one, and a list that had written rows reads them all.
    void everySessionEnded() {
        QVERIFY(Execute(LendRows(2)));
        TLendList list;
        QVERIFY(list.query.Open());
        QVERIFY(list.query.Insert());
        QVERIFY(list.query.SetValue(u"LEND_ID"_s, u"0000"_s));
        QVERIFY(list.query.SetValue(u"ARCHIVE_RECORD_ID"_s, u"A"_s));
        QVERIFY(list.query.SetValue(u"LEND_NAME"_s, u"本机登记"_s));
        QVERIFY(list.query.Save());
        // The written row stays where the user filed it, at the end.
        QCOMPARE(list.Shown(), (QStringList{u"0001"_s, u"0002"_s, u"0000"_s}));
        QVERIFY(list.query.MoveTo(1));
        QSignalSpy reread(&list.query, &TQDQuery::RowsReread);
        QVERIFY(
            AtOtherDesk(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                        "current_database() AND pid <> pg_backend_pid()"_s));
        QVERIFY(
            AtOtherDesk(u"INSERT INTO QD_ARCHIVE_LEND_TABLE (LEND_ID, ARCHIVE_RECORD_ID, LEND_NAME) "
                        "VALUES ('0003', 'A', '断线时写入')"_s));
        QTRY_VERIFY(reread.count() > 0);
        QCOMPARE(list.Shown(), (QStringList{u"0000"_s, u"0001"_s, u"0002"_s, u"0003"_s}));
        QCOMPARE(list.Current(), u"0002|借阅人2"_s);
        QCOMPARE(ValueText(u"SELECT LEND_NAME FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = '0003'"_s),
                 u"断线时写入"_s);
    }

    // The server cannot be reached: the status bar says so, a save is
    // refused with the reason and the typed value stays; once the server is
    // back the status bar says that too, and the same save goes through.
    void theStatusBarTellsOfLossAndReturn() {
        QVERIFY(Execute(LendRows(1)));
        QMainWindow window;
        auto* status = new TConnectionStatus(TChangeNotices::Hub(), &window);
        window.statusBar()->addPermanentWidget(status);
        TLendList list;
        QVERIFY(list.query.Open());
        QVERIFY(list.query.Edit());
        QVERIFY(list.query.SetValue(u"LEND_NAME"_s, u"断线时输入"_s));

        QVERIFY(AllowConnections(false));
        QVERIFY(AtOtherDesk(
            u"SELECT pg_terminate_backend(%1)"_s.arg(TChangeNotices::Hub().Listener()->BackendPid())));
        QTRY_COMPARE(status->text(), TChangeNotices::LostStatusText());
        QVERIFY(!status->isHidden());

        const TQueryResult refused = list.query.Save();
        QVERIFY(!refused);
        QCOMPARE(refused.Message, TChangeNotices::LostMessage());
        QVERIFY(list.query.IsEditing());
        QCOMPARE(list.query.Text(u"LEND_NAME"_s), u"断线时输入"_s);

        QVERIFY(AllowConnections(true));
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), TChangeNotices::RestoredStatusText(),
                                  TChangeListener::RetryMs * 5);
        QVERIFY(list.query.Save());
        QCOMPARE(ValueText(u"SELECT LEND_NAME FROM QD_ARCHIVE_LEND_TABLE WHERE LEND_ID = '0001'"_s),
                 u"断线时输入"_s);
    }

private:
    std::unique_ptr<TTestDatabase> m_database;
};

QTEST_MAIN(TestChangeNotices)
#include "tst_changenotices.moc"
