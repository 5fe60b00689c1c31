/*
 * Drives TQDQuery, the dataset a window lists and edits, against a fresh TTestDatabase in each
 * test, which is either a local database file or a server. It checks what reaches the tables, the
 * view and the presenter. The helpers fill the volume table, set up a query under the volume
 * register's rules, and pass the dataset's actions through Settle, so refusals and questions reach
 * TRecordingPresenter as a window would show them. init fixes the clock, start date and user
 * before every test, and cleanup releases the clock. Locks and failing writes come from a second
 * connection on another thread or from triggers that raise errors.
 */
#include <future>
#include <optional>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/AggregateJob.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/RowRules.h"
#include "data/engine/DM.h"
#include "data/engine/ServerConnection.h"
#include "data/engine/SqlHelpers.h"
#include "framework/QueryActions.h"
#include "records/VolumeRegisterRules.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

namespace {

// All inserts share one TTransaction, committed after the loop. Row i gets keys R and N plus i in
// five zero-padded digits, a name with the same digits, and NUMBER_FIELD1 = i % 10. So 1234 rows
// sum to 123 * 45 + 0+1+2+3, which the footer tests rely on.
void AddVolumes(int count, const QString& type = QStringLiteral("001")) {
    TTransaction transaction;
    for (int i = 0; i < count; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        Execute(QStringLiteral(
                    "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
                    "ARCHIVE_NAME, NUMBER_FIELD1) VALUES (?, ?, ?, ?, ?)"),
                {QStringLiteral("R") + n, type, QStringLiteral("N") + n, QStringLiteral("卷") + n,
                 double(i % 10)});
    }
    transaction.Commit();
}

// Collects one column over every row through RowValue, in the query's row order, so a whole
// listing can be compared with an expected list in one QCOMPARE.
QStringList Column(TQDQuery& query, const QString& field) {
    QStringList values;
    const int column = query.FieldIndex(field);
    for (int row = 0; row < query.RecordCount(); ++row) {
        values.append(query.RowValue(row, column).toString());
    }
    return values;
}

// A view that records what the query asked of the window.
class TRecordingView : public TQDQueryView {
public:
    // Only the latest state asked for is kept; tests read it to see whether an edit disabled the
    // grids and a save enabled them again.
    void SetGridsEnabled(bool enabled) override { gridsEnabled = enabled; }
    void FocusField(const QString& field) override { focused.append(field); }
    // Starts true, so a false value can only come from the query.
    bool gridsEnabled = true;
    // Every field the query asked to focus, in order; tests clear it just before the step whose
    // focus they check.
    QStringList focused;
};

// The dataset's actions as a window runs them: a refusal shown, a question
// asked, the field named handed to the view.
bool Save(TQDQuery& query) {
    // Each wrapper hands back Settle's Ok(), the single success flag the tests assert on after any
    // message or question has been handled.
    return Settle(query, [&query] { return query.Save(); }).Ok();
}
bool Insert(TQDQuery& query) {
    return Settle(query, [&query] { return query.Insert(); }).Ok();
}
bool Open(TQDQuery& query) {
    return Settle(query, [&query] { return query.Open(); }).Ok();
}
// Confirm is the default, so a plain Delete asks the presenter first; NoDeleteConfirm skips the
// question for that one call.
bool Delete(TQDQuery& query, TDeleteMode mode = TDeleteMode::Confirm) {
    return Settle(query, [&query, mode] { return query.Delete(mode); }).Ok();
}

// A volume list with the register's own rules over four defined columns:
// the number, the name (not repeatable: asked about), a date and a number.
// The identifier and the name are required, as the editor makes them.
// A trigger on the volume table that refuses the event (UPDATE or DELETE)
// of the rows meeting the condition (every row when empty), in the
// edition's own words.
bool RefuseOnVolumes(const QString& name, const QString& event, const QString& condition,
                     const QString& message) {
    // The name, event, condition and message are pasted into the statement text, so callers pass
    // plain SQL fragments and messages without quotes.
    const QString table = QStringLiteral("QD_ARCHIVE_MASTER_TABLE");
    // The file database gets one trigger that aborts with the message. It carries a WHEN clause
    // only when a condition is given, so an empty condition refuses every row.
    if (!TTestDatabase::OnServer()) {
        return Execute(
            QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4BEGIN SELECT RAISE(ABORT, '%5'); END")
                .arg(name, event, table,
                     condition.isEmpty() ? QString() : QStringLiteral("WHEN ") + condition + u' ', message));
    }
    // The server needs a plpgsql function and a row trigger that calls it. The function raises the
    // message when the condition holds and otherwise returns OLD for a delete or NEW for an
    // update, so rows that do not match go through.
    const QString row = event == QLatin1String("DELETE") ? QStringLiteral("OLD") : QStringLiteral("NEW");
    return Execute(QStringLiteral("CREATE FUNCTION %1_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                  "IF %2 THEN RAISE EXCEPTION '%3'; END IF; RETURN %4; END $$")
                       .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, message, row)) &&
           Execute(
               QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1_refuse()")
                   .arg(name, event, table));
}

// The server names triggers per table and leaves the function in place; the file database drops
// the trigger by name alone.
bool DropRefusal(const QString& name) {
    return Execute(TTestDatabase::OnServer()
                       ? QStringLiteral("DROP TRIGGER %1 ON QD_ARCHIVE_MASTER_TABLE").arg(name)
                       : QStringLiteral("DROP TRIGGER %1").arg(name));
}

// Replaces the field definitions with the same four columns, so labels, find types, order flags
// and the name's iteration flag are fixed for every test. The register rules are then applied with
// numbering on or off, and the statement is set, ordered by number unless one is given. Required
// is set last, on the FieldsData entries present after SetSql.
void ConfigureVolumeQuery(TQDQuery& query, bool numbering, const QString& sql = {}) {
    Execute(QStringLiteral("DELETE FROM SYS_ARCHIVE_FIELD_TABLE"));
    Execute(
        QStringLiteral("INSERT INTO SYS_ARCHIVE_FIELD_TABLE (FIELD_NAME, FIELD_DISPLAY_NAME, FIELD_TYPE, "
                       "FIELD_DISPLAY_WIDTH, "
                       "FIELD_FIND_TYPE, FIELD_ORDER, FIELD_ORDER_TYPE, FIELD_ITERATION) VALUES "
                       "('ARCHIVE_ID', '档案编号', 'String', 12, 'T', 1, '是', 0), "
                       "('ARCHIVE_NAME', '档案名称', 'String', 30, 'T', 2, '是', 1), "
                       "('DATE_FIELD1', '档案日期', 'Date', 10, 'D', 3, '是', 0), "
                       "('NUMBER_FIELD1', '页数', 'Float', 8, 'T', 4, '否', 0)"));
    TVolumeRegisterRules::Configure(query, numbering, TNumberingScope::Whole);
    query.SetSql(sql.isEmpty() ? QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID")
                               : sql);
    for (TFieldsData& column : query.FieldsData) {
        column.Required = column.FieldName == QLatin1String("ARCHIVE_ID") ||
                          column.FieldName == QLatin1String("ARCHIVE_NAME");
    }
}

}  // namespace

class TestQuery : public QObject {
    Q_OBJECT

private slots:
    // Every test starts from the same fixed moment, start date and user, so stamps, generated keys
    // and numbers can be compared literally.
    void init() {
        TIssuedStamps::Reset();
        TClock::SetFixed(QDateTime(QDate(2015, 3, 25), QTime(9, 30, 0)));
        QDGlobal::StartDateText = QStringLiteral("2015-03-25");
        QDGlobal::CurrentUserName = QStringLiteral("管理员");
    }
    // Returns the clock to real time so no fixed moment outlives the test that set it.
    void cleanup() { TClock::Reset(); }

    // A save under another connection's short write lock waits it out; a
    // lock held past the busy timeout is reported as another program using
    // the database, and the row stays in edit.
    void aSaveWaitsOutAShortLock_data() {
        // 400 ms stays well within the busy timeout the save waits under; 6500 ms outlasts it.
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("short lock") << 400 << true;
        QTest::newRow("lock past the timeout") << 6500 << false;
    }
    // Needs the file database: a second SQLite connection takes the write lock on another thread
    // while the main thread saves.
    void aSaveWaitsOutAShortLock() {
        QFETCH(int, heldMs);
        QFETCH(bool, saved);
        QD_SKIP_ON_SERVER(
            "the lock held here is the database file's; the server's row locks wait under "
            "its lock timeout");
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery list;
        list.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(Open(list));
        QVERIFY(Insert(list));
        list.SetValue(QStringLiteral("NAME_ID"), QStringLiteral("锁"));
        const QString file = TDM::DatabaseFile(db.Folder());
        // The promise holds the main thread until the other connection really has the lock, so the
        // save cannot slip in first.
        std::promise<void> locked;
        std::thread other([&file, heldMs, &locked] {
            {
                // The connection lives in an inner block so that every QSqlDatabase copy is
                // destroyed before removeDatabase, which Qt expects before dropping a named
                // connection.
                QSqlDatabase second =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                second.setDatabaseName(file);
                second.open();
                // BEGIN IMMEDIATE takes SQLite's reserved lock at once, so the main connection's
                // write has to wait until the COMMIT or give up at its timeout.
                QSqlQuery(second).exec(QStringLiteral("BEGIN IMMEDIATE"));
                locked.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
                QSqlQuery(second).exec(QStringLiteral("COMMIT"));
                second.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        });
        locked.get_future().wait();
        TRecordingPresenter messages;
        // The windows go on painting while the save waits.
        bool saving = true;
        // The single-shot timer can fire only if the event loop runs during the save. It records
        // whether the save was still in progress, which shows that waiting keeps events flowing.
        bool paintedMeanwhile = false;
        QTimer::singleShot(150, [&] { paintedMeanwhile = saving; });
        QElapsedTimer waited;
        waited.start();
        const bool ok = Save(list);
        saving = false;
        const qint64 elapsed = waited.elapsed();
        other.join();
        QCOMPARE(ok, saved);
        // Either way the save waited at least 300 ms: until the commit for the short hold, and
        // until the timeout for the long one.
        QVERIFY(elapsed >= 300);
        QVERIFY(paintedMeanwhile);
        QCOMPARE(messages.Texts(),
                 saved ? QStringList{}
                       : QStringList{QStringLiteral("数据库正被其它程序使用,请等该程序用完数据库后再试")});
        // A refused save stays in Insert, and the count of rows with the key shows that nothing
        // was written. A saved one returns to Browse with exactly one row.
        QCOMPARE(list.State(), saved ? TDataSetState::Browse : TDataSetState::Insert);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '锁'")).Value(),
                 saved ? 1.0 : 0.0);
    }

    // On the server a save waits for a row another connection is writing
    // under the session's lock timeout: a short hold is waited out, a hold
    // past the timeout is reported as another program using the database,
    // and the row stays in edit.
    void aSaveWaitsOutAShortRowLockOnTheServer_data() {
        // The server variant holds an uncommitted row instead of a file lock; the long case holds
        // BusyTimeoutMs plus 1500 ms, clearly past the session's lock timeout.
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("saved");
        QTest::newRow("short hold") << 400 << true;
        QTest::newRow("hold past the timeout") << BusyTimeoutMs + 1500 << false;
    }
    // A second server connection inserts and holds the same key on another thread, so the main
    // save meets a row lock.
    void aSaveWaitsOutAShortRowLockOnTheServer() {
        QFETCH(int, heldMs);
        QFETCH(bool, saved);
        if (!TTestDatabase::OnServer()) {
            QSKIP("the server's row locks; the database file's lock is tested by aSaveWaitsOutAShortLock");
        }
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery list;
        list.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(Open(list));
        QVERIFY(Insert(list));
        list.SetValue(QStringLiteral("NAME_ID"), QStringLiteral("锁"));
        const QSqlDatabase main = MainDatabase();
        const TServerAddress address{main.hostName(), main.port(), main.databaseName(), main.userName()};
        // The promise carries whether the other connection managed to open, begin and insert. Save
        // is attempted only when the row really is held, and QVERIFY(holding) then fails loudly
        // otherwise.
        std::promise<bool> locked;
        std::thread other([&address, heldMs, &locked] {
            const QString name = QStringLiteral("other");
            QString error;
            bool holding = false;
            if (TServerConnection::Open(name, address, &error)) {
                {
                    QSqlDatabase second = QSqlDatabase::database(name, false);
                    // The uncommitted insert of the same key makes the main save wait. The later
                    // ROLLBACK removes it, so any row counted afterwards is the test's own.
                    QSqlQuery writing(second);
                    // The same key, written and not yet committed.
                    holding =
                        writing.exec(QStringLiteral("BEGIN")) &&
                        writing.exec(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('锁')"));
                    locked.set_value(holding);
                    std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
                    writing.exec(QStringLiteral("ROLLBACK"));
                    second.close();
                }
                QSqlDatabase::removeDatabase(name);
            } else {
                locked.set_value(false);
            }
        });
        const bool holding = locked.get_future().get();
        TRecordingPresenter messages;
        QElapsedTimer waited;
        waited.start();
        // When nothing is held, the short-circuit skips Save entirely.
        const bool ok = holding && Save(list);
        const qint64 elapsed = waited.elapsed();
        other.join();
        QVERIFY(holding);
        QCOMPARE(ok, saved);
        QVERIFY(elapsed >= 300);
        // Another workstation's save of the same row, not another program.
        QCOMPARE(
            messages.Texts(),
            saved ? QStringList{} : QStringList{QStringLiteral("该记录正在其它工作站上编辑,请稍后再试")});
        QCOMPARE(list.State(), saved ? TDataSetState::Browse : TDataSetState::Insert);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '锁'")).Value(),
                 saved ? 1.0 : 0.0);
        // A failed save must not leave the main connection inside a transaction.
        QVERIFY(!InTransaction());
        // Discards the insert the refused case left open.
        list.Cancel();
    }

    // A database whose file was deleted while the program runs takes no
    // saves: the user is told and the edit stays for a later save.
    void aSaveToAVanishedDatabaseKeepsTheEdit() {
        // Removing the whole test folder deletes the database file under the open connection, so
        // the next write has nowhere to go.
        QD_SKIP_ON_SERVER("a server database has no file that could vanish");
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery list;
        list.SetTableName(QStringLiteral("SYS_ID_TABLE"));
        QVERIFY(Open(list));
        QVERIFY(Insert(list));
        list.SetValue(QStringLiteral("NAME_ID"), QStringLiteral("丢失"));
        const QString folder = db.Folder();
        QVERIFY(QDir(folder).removeRecursively());
        TRecordingPresenter messages;
        QVERIFY(!Save(list));
        // The presenter shows the vanished-database message once, and its text must include the
        // missing file's path.
        QCOMPARE(messages.Texts(), QStringList{TDM::VanishedMessage()});
        QVERIFY(messages.LastText().contains(TDM::DatabaseFile(folder)));
        QCOMPARE(list.State(), TDataSetState::Insert);
        QCOMPARE(list.Text(QStringLiteral("NAME_ID")), QStringLiteral("丢失"));
        // A direct insert on the main connection fails as well.
        QVERIFY(!Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('x')")));
        list.Cancel();
    }

    // Walks a 1234-row list. RecNo is zero-based, so Last gives 1233. Next at the end and Prior at
    // the start leave the row where it is, with Eof or Bof set.
    void browsesALongListPageByPage() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(1234);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(Open(query));
        QCOMPARE(query.State(), TDataSetState::Browse);
        QCOMPARE(query.RecNo(), 0);
        QVERIFY(query.Bof());
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("N00000"));
        QCOMPARE(query.RecordCount(), 1234);
        QVERIFY(query.MoveTo(777));
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("卷00777"));
        query.Last();
        QVERIFY(query.Eof());
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("N01233"));
        query.Next();
        QVERIFY(query.Eof());
        QCOMPARE(query.RecNo(), 1233);
        query.First();
        query.Prior();
        QVERIFY(query.Bof());
        QCOMPARE(query.RecNo(), 0);
        query.Next();
        QCOMPARE(query.RecNo(), 1);
        // The Float column gets a format that drops trailing zeros, so a page count of 1 reads 1.
        // Display labels come from FIELD_DISPLAY_NAME.
        QCOMPARE(query.Field(query.FieldIndex(QStringLiteral("NUMBER_FIELD1"))).kind, TFieldKind::Float);
        QCOMPARE(query.Field(query.FieldIndex(QStringLiteral("NUMBER_FIELD1"))).displayFormat,
                 QStringLiteral("0.########"));
        QCOMPARE(query.Field(query.FieldIndex(QStringLiteral("ARCHIVE_ID"))).displayLabel,
                 QStringLiteral("档案编号"));
        QCOMPARE(query.Text(QStringLiteral("NUMBER_FIELD1")), QStringLiteral("1"));

        // Aggregate counts every row of the statement and sums the named columns: 123 full cycles
        // of 0..9 give 123 * 45, and the last four rows add 0+1+2+3.
        const TQDQuery::TAggregate footer = query.Aggregate({QStringLiteral("NUMBER_FIELD1")});
        QCOMPARE(footer.count, 1234);
        QCOMPARE(footer.sums.value(QStringLiteral("NUMBER_FIELD1")), 123 * 45.0 + (0 + 1 + 2 + 3));
        // Locate finds a row by value and moves the cursor there, even far from the current row.
        QVERIFY(query.Locate(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N01100")));
        QCOMPARE(query.RecNo(), 1100);
    }

    // Rows written through the list stay where the user saw them; the rest
    // keeps its order around them, page after page.
    // The count and sums of a long list come from a second connection while
    // the list stays usable, agree with the list's own figures (rows it
    // wrote included once), and a closed list never hears of them.
    void footersAreAddedUpAwayFromTheWindow() {
        // Row 3 is edited and saved before any aggregate, so the figures must count that written
        // row once and not again as an added one.
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(1234);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(Open(query));
        QVERIFY(query.MoveTo(3));
        QVERIFY(query.Edit());
        query.SetValue(QStringLiteral("NUMBER_FIELD1"), 100);
        QVERIFY(Save(query));
        const QStringList sums{QStringLiteral("NUMBER_FIELD1")};
        const TQDQuery::TAggregate direct = query.Aggregate(sums);
        QCOMPARE(direct.count, 1234);
        // TAggregateJob::Run works out the same figures at once from the statement on the main
        // connection, and it has to succeed by itself.
        TAggregateResult plain = TAggregateJob::Run(TAggregateRequest::OfMainConnection(query.Sql(), sums));
        QVERIFY(plain.ok);
        std::optional<TQDQuery::TAggregate> later;
        // AggregateLater returns at once and calls back later; QTRY_VERIFY keeps the event loop
        // turning until the callback has stored the figures.
        query.AggregateLater(sums, [&later](const TQDQuery::TAggregate& totals) { later = totals; });
        QTRY_VERIFY(later.has_value());
        QCOMPARE(later->count, direct.count);
        QCOMPARE(later->sums.value(sums.first()), direct.sums.value(sums.first()));

        bool heard = false;
        // A callback still pending when the query closes must never run; 200 ms of event
        // processing gives it every chance to.
        query.AggregateLater(sums, [&heard](const TQDQuery::TAggregate&) { heard = true; });
        query.Close();
        QTest::qWait(200);
        QVERIFY(!heard);
    }

    // The footers count and add up the rows the list shows, whatever order
    // it reads them in; an order that chooses the rows (with a LIMIT) is kept.
    void footersCountTheListedRows_data() {
        // Thirty rows give NUMBER_FIELD1 0..9 three times, a sum of 135. ORDER BY alone, in lower
        // case or split over lines, must not change the count. LIMIT with its ORDER BY picks the
        // top five (9+9+9+8+8 = 43), also inside a subquery reordered outside. ORDER BY and LIMIT
        // inside a string literal are only text.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("sum");
        const QString table = QStringLiteral("SELECT * FROM QD_ARCHIVE_MASTER_TABLE");
        QTest::newRow("ordered") << table + QStringLiteral(" ORDER BY ARCHIVE_ID DESC") << 30 << 135.0;
        QTest::newRow("ordered over lines, lower case")
            << QStringLiteral("select *\nfrom QD_ARCHIVE_MASTER_TABLE\norder\nby NUMBER_FIELD1") << 30
            << 135.0;
        QTest::newRow("the largest five")
            << table + QStringLiteral(" ORDER BY NUMBER_FIELD1 DESC LIMIT 5") << 5 << 9.0 + 9 + 9 + 8 + 8;
        QTest::newRow("the largest five, listed by number")
            << QStringLiteral("SELECT * FROM (") + table +
                   QStringLiteral(" ORDER BY NUMBER_FIELD1 DESC LIMIT 5) FIVE ORDER BY ARCHIVE_ID")
            << 5 << 9.0 + 9 + 9 + 8 + 8;
        QTest::newRow("order and limit typed as a value")
            << table + QStringLiteral(" WHERE ARCHIVE_NAME <> ' ORDER BY x LIMIT 1' ORDER BY ARCHIVE_ID")
            << 30 << 135.0;
    }
    void footersCountTheListedRows() {
        QFETCH(QString, statement);
        QFETCH(int, count);
        QFETCH(double, sum);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(30);
        TQDQuery query;
        ConfigureVolumeQuery(query, false, statement);
        QVERIFY(Open(query));
        QCOMPARE(query.RecordCount(), count);
        const QStringList sums{QStringLiteral("NUMBER_FIELD1")};
        const TQDQuery::TAggregate direct = query.Aggregate(sums);
        QCOMPARE(direct.count, count);
        QCOMPARE(direct.sums.value(sums.first()), sum);
        // The job must reach the same count and sum as the dataset for each statement.
        const TAggregateResult away =
            TAggregateJob::Run(TAggregateRequest::OfMainConnection(query.Sql(), sums));
        QVERIFY(away.ok);
        QCOMPARE(away.count, count);
        QCOMPARE(away.sums.value(sums.first()), sum);
    }

    // A row written through the list stays where the user saw it. Re-sorting waits until the list
    // is opened again.
    void writtenRowsKeepTheirPlace() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(1100);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(Open(query));

        // The number given to row 600 would sort first under ORDER BY ARCHIVE_ID, yet the row
        // stays at 600. Saving also stamps EDIT_NAME with the current user.
        QVERIFY(query.MoveTo(600));
        const TQDBookmark bookmark = query.Bookmark();
        QVERIFY(query.Edit());
        QVERIFY(query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("A-first-by-order")));
        QVERIFY(Save(query));
        QCOMPARE(query.RecNo(), 600);
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("A-first-by-order"));
        QCOMPARE(query.Text(QStringLiteral("EDIT_NAME")), QStringLiteral("管理员"));
        QCOMPARE(query.RecordCount(), 1100);

        // An insert is appended after the last row, at RecNo 1100 of 1100, and keeps that place
        // after saving.
        QVERIFY(Insert(query));
        QCOMPARE(query.RecNo(), 1100);
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("A-new"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("新卷"));
        QVERIFY(Save(query));
        QCOMPARE(query.RecordCount(), 1101);
        QCOMPARE(query.RecNo(), 1100);

        // The expected listing is the read order with row 600 renamed and the new row at the end.
        QStringList expected;
        for (int i = 0; i < 1100; ++i) {
            expected.append(i == 600 ? QStringLiteral("A-first-by-order")
                                     : QStringLiteral("N%1").arg(i, 5, 10, QLatin1Char('0')));
        }
        expected.append(QStringLiteral("A-new"));
        QCOMPARE(Column(query, QStringLiteral("ARCHIVE_ID")), expected);
        // A bookmark taken before the edit still finds the row after it was written.
        QVERIFY(query.GotoBookmark(bookmark));
        QCOMPARE(query.RecNo(), 600);

        // Deleting a read row and a written one.
        QVERIFY(query.MoveTo(10));
        // After the delete the cursor stays at index 10, which now holds N00011, and every later
        // row shifts up by one.
        QVERIFY(Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(query.RecNo(), 10);
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("N00011"));
        QCOMPARE(query.RecordCount(), 1100);
        expected.removeAt(10);
        QCOMPARE(Column(query, QStringLiteral("ARCHIVE_ID")), expected);
        // Row 600 moved to 599 after the earlier delete. A written row is deleted the same way as
        // a read one.
        QVERIFY(query.MoveTo(599));
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("A-first-by-order"));
        QVERIFY(Delete(query, TDeleteMode::NoDeleteConfirm));
        expected.removeAt(599);
        QCOMPARE(Column(query, QStringLiteral("ARCHIVE_ID")), expected);
        // The dataset's count and a direct count both show 1099.
        QCOMPARE(query.Aggregate({}).count, 1099);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value(), 1099.0);

        // Opened again, the list is in the statement's order.
        query.Close();
        // Opening again rereads in ARCHIVE_ID order, so the inserted A-new now comes first.
        QVERIFY(Open(query));
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("A-new"));
    }

    // A stamped dataset writes who added a row and when, and who changed it
    // last and when, from the signed-on user and the clock of that moment;
    // a row filled whole from another row keeps what it was given.
    void stampedRowsCarryTheUserAndTheDay_data() {
        // stored is CREATE_NAME|CREATE_DATE|EDIT_NAME|EDIT_DATE, with empty parts for nulls. A
        // filled insert gets the new user and day as creator. A filled edit keeps the creator and
        // adds the new user and day as editor. An edit or insert without filling writes no stamps
        // of its own.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("stored");
        QTest::newRow("added") << "insert"
                               << "张三|2015-03-26||";
        QTest::newRow("changed") << "edit"
                                 << "管理员|2015-03-25|张三|2015-03-26";
        QTest::newRow("changed without filling") << "edit unfilled"
                                                 << "管理员|2015-03-25||";
        QTest::newRow("added as a copy") << "insert unfilled"
                                         << "|||";
    }
    void stampedRowsCarryTheUserAndTheDay() {
        QFETCH(QString, step);
        QFETCH(QString, stored);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_TYPE_ID, ARCHIVE_ID, "
            "ARCHIVE_NAME, "
            "CREATE_NAME, CREATE_DATE) VALUES ('R1', '001', 'N1', '卷一', '管理员', '2015-03-25')")));
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(query.Stamped);
        QVERIFY(Open(query));
        // The window was opened yesterday by another user.
        TClock::SetFixed(QDateTime(QDate(2015, 3, 26), QTime(8, 0)));
        // The day moves on and the user changes after Open, so the stamps must come from the
        // insert or edit step and not from when the list was opened.
        TTestDatabase::FollowClock();
        QDGlobal::CurrentUserName = QStringLiteral("张三");
        QString key = QStringLiteral("R1");
        if (step.startsWith(QLatin1String("insert"))) {
            const TInsertFill fill = step == QLatin1String("insert") ? TInsertFill::Run : TInsertFill::Skip;
            QVERIFY(Settle(query, [&query, fill] { return query.Insert(fill); }).Ok());
            // An unfilled insert is given its key by the test, and the stored stamps stay as they
            // were given: none.
            if (fill == TInsertFill::Skip)
                query.SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("R2"));
            key = query.Text(QStringLiteral("ARCHIVE_RECORD_ID"));
            query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N2"));
            query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷二"));
        } else {
            const TEditMode mode = step == QLatin1String("edit") ? TEditMode::Fill : TEditMode::NotEdit;
            QVERIFY(Settle(query, [&query, mode] { return query.Edit(mode); }).Ok());
            query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷一改"));
        }
        QVERIFY(Save(query));
        // COALESCE and CAST turn nulls into empty parts and dates into text, so the file and
        // server databases produce the same string.
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT COALESCE(CREATE_NAME, '') || '|' || COALESCE(CAST(CREATE_DATE AS TEXT), "
                         "'') || '|' || COALESCE(EDIT_NAME, '') || '|' || "
                         "COALESCE(CAST(EDIT_DATE AS TEXT), '') FROM "
                         "QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                     {key})
                .Value(),
            stored);
    }

    void insertStampsAndStoresTheRow() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery query;
        ConfigureVolumeQuery(query, true);
        TRecordingView view;
        query.SetView(&view);
        QVERIFY(Open(query));
        // Counting starts here: the Insert and the save make exactly two state changes.
        QSignalSpy states(&query, &TQDQuery::StateChanged);
        QVERIFY(Insert(query));
        QCOMPARE(query.State(), TDataSetState::Insert);
        // Insert disables the grids through the view; the successful save below enables them
        // again.
        QVERIFY(!view.gridsEnabled);
        const QString firstKey = query.Text(QStringLiteral("ARCHIVE_RECORD_ID"));
        // The server's stamps come from the server's clock, which the test
        // does not set.
        QVERIFY(TTestDatabase::OnServer() || firstKey.startsWith(QStringLiteral("A15032509")));
        // The key is A followed by a yyMMddHHmmss stamp of twelve digits, 13 characters in all.
        // The number is a four-digit year followed by a six-digit counter that starts at 000001.
        QCOMPARE(firstKey.size(), 13);
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("2015000001"));
        QCOMPARE(query.Text(QStringLiteral("CREATE_DATE")), QStringLiteral("2015-03-25"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("文书档案"));
        // Values are typed as text. The unpadded date is stored as yyyy-MM-dd, and 12.50 is stored
        // as a real number, which typeof confirms.
        query.SetValue(QStringLiteral("DATE_FIELD1"), QStringLiteral("2015-3-5"));
        query.SetValue(QStringLiteral("NUMBER_FIELD1"), QStringLiteral("12.50"));
        QVERIFY(Save(query));
        QVERIFY(view.gridsEnabled);
        QCOMPARE(query.State(), TDataSetState::Browse);
        QCOMPARE(states.count(), 2);
        QSqlQuery row =
            ReadQuery(
                QStringLiteral("SELECT ARCHIVE_ID, ARCHIVE_NAME, DATE_FIELD1, NUMBER_FIELD1, CREATE_NAME, "
                               "typeof(NUMBER_FIELD1) FROM QD_ARCHIVE_MASTER_TABLE"))
                .Value();
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), QStringLiteral("2015000001"));
        QCOMPARE(row.value(1).toString(), QStringLiteral("文书档案"));
        QCOMPARE(row.value(2).toString(), QStringLiteral("2015-03-05"));
        QCOMPARE(row.value(3).toDouble(), 12.5);
        QCOMPARE(row.value(4).toString(), QStringLiteral("管理员"));
        QCOMPARE(row.value(5).toString(), QStringLiteral("real"));
        QCOMPARE(query.Text(QStringLiteral("DATE_FIELD1")), QStringLiteral("2015-03-05"));

        // The second insert takes the next number. Its key is the first key's stamp plus one
        // second, even though the fixed clock has not moved, so the two keys differ.
        QVERIFY(Insert(query));
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("2015000002"));
        const QDateTime firstStamp =
            QDateTime::fromString(QStringLiteral("20") + firstKey.mid(1), QStringLiteral("yyyyMMddHHmmss"));
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_RECORD_ID")),
                 QStringLiteral("A") + firstStamp.addSecs(1).toString(QStringLiteral("yyMMddHHmmss")));
        // Cancelling the unsaved insert removes its row from the list and puts the cursor back on
        // the saved row.
        query.Cancel();
        QCOMPARE(query.RecordCount(), 1);
        QCOMPARE(query.RecNo(), 0);
    }

    void validationRefusesWithTheLabel_data() {
        // Each row puts one bad value into one field. The save must refuse with that field's label
        // in the message, focus that field, stay in Insert and write nothing. Blank text counts as
        // empty. The text limit is in bytes with a Chinese character counting two, so 26
        // characters make 52 bytes, over 50. A column with no field definition is named by its
        // column name.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("required") << "ARCHIVE_NAME"
                                  << ""
                                  << "档案名称必须有一个值";
        QTest::newRow("blank is empty") << "ARCHIVE_NAME"
                                        << "   "
                                        << "档案名称必须有一个值";
        QTest::newRow("number with letters") << "NUMBER_FIELD1"
                                             << "12a"
                                             << "页数是错误的数据";
        QTest::newRow("impossible date") << "DATE_FIELD1"
                                         << "2015-2-30"
                                         << "档案日期是错误的数据";
        QTest::newRow("not a date") << "DATE_FIELD1"
                                    << "明天"
                                    << "档案日期是错误的数据";
        QTest::newRow("too long for the column")
            << "TEXT_FIELD1" << QString(26, QChar(0x4E2D))
            << "TEXT_FIELD1的内容太长，最多可以输入50个字节(一个汉字占2个字节)";
        QTest::newRow("undeclared number column") << "NUMBER_FIELD2"
                                                  << "abc"
                                                  << "NUMBER_FIELD2是错误的数据";
    }

    void validationRefusesWithTheLabel() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery query;
        ConfigureVolumeQuery(query, true);
        TRecordingView view;
        query.SetView(&view);
        QVERIFY(Open(query));
        QVERIFY(Insert(query));
        // The name is filled first so the required-name check does not step in before the case
        // under test; the blank-name rows overwrite it.
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("名称"));
        query.SetValue(field, value);
        // Focus requests from Open or Insert are cleared, so only the refusal's focus is compared.
        view.focused.clear();
        TRecordingPresenter messages;
        QVERIFY(!Save(query));
        QCOMPARE(messages.Texts(), QStringList{message});
        QCOMPARE(view.focused, QStringList{field});
        QCOMPARE(query.State(), TDataSetState::Insert);
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value(), 0.0);
    }

    void deletedKeyRowKeepsTheEdit() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(3);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(Open(query));
        QVERIFY(query.MoveTo(1));
        QVERIFY(query.Edit());
        // The row is deleted behind the dataset's back after Edit, so the update finds nothing.
        // The save must say so, stay in Edit and keep the changed name, and the table keeps its
        // other two rows.
        QVERIFY(Execute(
            QStringLiteral("DELETE FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'R00001'")));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("改过"));
        TRecordingPresenter messages;
        QVERIFY(!Save(query));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("该记录已被其它用户删除或在其它窗口被删除")});
        QCOMPARE(query.State(), TDataSetState::Edit);
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_NAME")), QStringLiteral("改过"));
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value(), 2.0);
    }

    void failingWriteLeavesTheRowInEditAndNothingBehind() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(2);
        // The trigger refuses only updates that set the name to bad, so the insert and the later
        // good update both pass.
        QVERIFY(RefuseOnVolumes(QStringLiteral("refuse"), QStringLiteral("UPDATE"),
                                QStringLiteral("NEW.ARCHIVE_NAME = 'bad'"), QStringLiteral("refused")));
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QString updateError;
        // OnUpdateError receives the database's own error text, which contains the trigger's
        // message, while the presenter shows only the general save message.
        query.OnUpdateError = [&](const QString& detail) { updateError = detail; };
        QVERIFY(Open(query));
        // An outer transaction stays open around every save. After the refused update it must
        // still hold the earlier insert, which the commit and the final names confirm.
        TTransaction batch;
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("X1"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("kept"));
        QVERIFY(Save(query));
        QVERIFY(query.MoveTo(0));
        QVERIFY(query.Edit());
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("bad"));
        TRecordingPresenter messages;
        QVERIFY(!Save(query));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("数据保存过程发生错误")});
        QVERIFY(updateError.contains(QStringLiteral("refused")));
        QCOMPARE(query.State(), TDataSetState::Edit);
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("good"));
        QVERIFY(Save(query));
        QVERIFY(batch.Commit());
        // In number order: N00000 renamed good, N00001 untouched, and X1, inserted inside the
        // batch, named kept.
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_NAME, ',') FROM (SELECT ARCHIVE_NAME FROM "
                                    "QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID) NAMES"))
                .Value(),
            QStringLiteral("good,卷00001,kept"));
    }

    void duplicateChecks() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(2);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(Open(query));
        TRecordingPresenter messages;

        // Saving an existing row with its checked columns unchanged checks nothing.
        QVERIFY(query.Edit());
        // Only an unchecked column changes here, so no duplicate check runs and nothing is
        // recorded.
        query.SetValue(QStringLiteral("TEXT_FIELD2"), QStringLiteral("备注"));
        QVERIFY(Save(query));
        QVERIFY(messages.Entries().isEmpty());

        // Changing the number to one that exists is refused.
        QVERIFY(query.Edit());
        // ARCHIVE_ID carries iteration 0 in the field table, and a repeat of it is refused
        // outright with no question.
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N00001"));
        QVERIFY(!Save(query));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("档案编号重复")});
        query.Cancel();

        // A name that exists is asked about, once per statement.
        messages.Clear();
        // One queued yes answers the first question. The second insert repeating the same name
        // saves without asking again, so the entry count stays 1.
        messages.QueueAnswer(true);
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N9"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷00000"));
        QVERIFY(Save(query));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("档案名称重复,是否保存 ?")});
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N10"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷00000"));
        QVERIFY(Save(query));
        QCOMPARE(messages.Entries().size(), 1);
        // A queued no declines the question for a different existing name, so the save fails and
        // the row stays in Insert. After that, no question is left without an answer.
        messages.QueueAnswer(false);
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N11"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷00001"));
        QVERIFY(!Save(query));
        QCOMPARE(messages.Entries().size(), 2);
        QCOMPARE(query.State(), TDataSetState::Insert);
        QCOMPARE(messages.UnansweredQuestions(), 0);
    }

    // The rules say what they found and show nothing: a refusal with its
    // message and field, or a question that a yes (Confirm) lets through.
    void aSaveReportsWhatTheRulesFound_data() {
        // Save is called directly, without Settle, so nothing is shown or focused and the result
        // carries the outcome, message and field. A refusal names the field to focus and a
        // question names none. The question's text lacks the trailing " ?" that the presenter
        // shows in duplicateChecks.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("done") << "N9"
                              << "新卷" << int(TQueryOutcome::Done) << ""
                              << "";
        QTest::newRow("required") << "N9"
                                  << "" << int(TQueryOutcome::Refused) << "档案名称必须有一个值"
                                  << "ARCHIVE_NAME";
        QTest::newRow("repeated number") << "N00000"
                                         << "新卷" << int(TQueryOutcome::Refused) << "档案编号重复"
                                         << "ARCHIVE_ID";
        QTest::newRow("repeated name") << "N9"
                                       << "卷00000" << int(TQueryOutcome::Question) << "档案名称重复,是否保存"
                                       << "";
    }
    void aSaveReportsWhatTheRulesFound() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        QFETCH(QString, field);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(1);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        TRecordingView view;
        query.SetView(&view);
        // Open, Insert and Save are called bare here; their results convert to a truth value for
        // QVERIFY.
        QVERIFY(query.Open());
        TRecordingPresenter messages;
        QVERIFY(query.Insert());
        query.SetValue(QStringLiteral("ARCHIVE_ID"), number);
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), name);
        const TQueryResult result = query.Save();
        QCOMPARE(int(result.Outcome), outcome);
        QCOMPARE(result.Message, message);
        QCOMPARE(result.Field, field);
        QVERIFY(messages.Entries().isEmpty());
        QVERIFY(view.focused.isEmpty());
        // A question leaves the row in Insert; after Confirm with that result, the next Save goes
        // through to Browse.
        if (result.Outcome == TQueryOutcome::Question) {
            QCOMPARE(query.State(), TDataSetState::Insert);
            query.Confirm(result);
            QVERIFY(query.Save());
        }
        QCOMPARE(query.State(),
                 result.Outcome == TQueryOutcome::Refused ? TDataSetState::Insert : TDataSetState::Browse);
    }

    void duplicateKeyIsRegeneratedAndPasses() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery query;
        ConfigureVolumeQuery(query, true);
        QVERIFY(Open(query));
        QVERIFY(Insert(query));
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("2015000001"));
        // Another workstation files the same number meanwhile.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) VALUES "
                           "('OTHER', '2015000001')")));
        // The save finds the generated number already taken and moves on to the next one with
        // nothing shown: 2015000001 becomes 2015000002 in the list and in the table.
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷"));
        TRecordingPresenter messages;
        QVERIFY(Save(query));
        QVERIFY(messages.Entries().isEmpty());
        QCOMPARE(query.Text(QStringLiteral("ARCHIVE_ID")), QStringLiteral("2015000002"));
        QCOMPARE(
            ReadText(QStringLiteral(
                         "SELECT ARCHIVE_ID FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID <> 'OTHER'"))
                .Value(),
            QStringLiteral("2015000002"));
    }

    void collectedMessagesAreGatheredOnce() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(1);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        // With CollectMessages set, refusals are gathered into CollectedMessages instead of
        // reaching the presenter.
        query.CollectMessages = true;
        QVERIFY(Open(query));
        TRecordingPresenter messages;
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N00000"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("x"));
        QVERIFY(!Save(query));
        query.Cancel();
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N-new"));
        QVERIFY(!Save(query));
        // Messages are joined with \n\r in the order they arose: the repeated number from the
        // first save, then the missing name from the second, once each.
        QCOMPARE(query.CollectedMessages, QStringLiteral("档案编号重复\n\r档案名称必须有一个值"));
        QVERIFY(messages.Entries().isEmpty());
    }

    void batchModeRunsOnlyBatchChecks() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(1);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        // In batch mode the repeated number and the repeated name both pass without a refusal or a
        // question.
        query.BatchMode = true;
        QVERIFY(Open(query));
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_ID"), QStringLiteral("N00000"));
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), QStringLiteral("卷00000"));
        TRecordingPresenter messages;
        QVERIFY(Save(query));  // no batch flag on the number check without numbering
        QVERIFY(messages.Entries().isEmpty());
    }

    void lookupCheckFillsColumns() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The doubled quote stores a type name with one apostrophe, which must come back unchanged
        // in the filled column.
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_TYPE_TABLE (ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME) VALUES "
                           "('001', '文书''类')")));
        TQDQuery query;
        query.SetTableName(QStringLiteral("QD_ARCHIVE_MASTER_TABLE"));
        TCheckData lookup;
        // The check matches the row's ARCHIVE_TYPE_ID against the table's ARCHIVE_TYPE_ID as text.
        // SelectPrefix ends at WHERE so the check can add its condition, and a match copies the
        // selected value into FillFields.
        lookup.Fields[0] = {
            QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("ARCHIVE_TYPE_ID"), {}, {}, TValueKind::Text};
        lookup.SelectPrefix = QStringLiteral("SELECT ARCHIVE_TYPE_NAME FROM QD_ARCHIVE_TYPE_TABLE WHERE ");
        lookup.Message = QStringLiteral("没有这个档案类别");
        lookup.FillFields = QStringLiteral("TEXT_FIELD1");
        query.CheckData = {lookup};
        QVERIFY(Open(query));
        TRecordingPresenter messages;
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), QStringLiteral("V1"));
        query.SetValue(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("009"));
        // A code with no match is refused with the check's Message, and the row stays editable so
        // the code can be corrected and saved again.
        QVERIFY(!Save(query));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有这个档案类别")});
        query.SetValue(QStringLiteral("ARCHIVE_TYPE_ID"), QStringLiteral("001"));
        QVERIFY(Save(query));
        QCOMPARE(query.Text(QStringLiteral("TEXT_FIELD1")), QStringLiteral("文书'类"));
    }

    // A delete asks before anything is touched and tells a "no" from a
    // failure; a caller that asked already deletes without a second question,
    // for that one call only.
    void deleteConfirmsUnlessToldOnce() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        AddVolumes(3);
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        QVERIFY(Open(query));
        // Called bare, Delete only returns the question with DeleteQuestion's text and deletes
        // nothing.
        const TQueryResult asked = query.Delete();
        QCOMPARE(asked.Outcome, TQueryOutcome::Question);
        QCOMPARE(asked.Message, TQDQuery::DeleteQuestion());
        QCOMPARE(query.RecordCount(), 3);
        TRecordingPresenter messages;
        messages.QueueAnswer(false);
        // Through Settle, a no gives Declined, an outcome distinct from a refusal, and the row
        // count stays 3.
        QCOMPARE(Settle(query, [&query] { return query.Delete(); }).Outcome, TQueryOutcome::Declined);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("请确认是否删除 ?")});
        QCOMPARE(query.RecordCount(), 3);
        // NoDeleteConfirm deletes without asking, so the entry count stays 1.
        QVERIFY(Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(messages.Entries().size(), 1);
        messages.QueueAnswer(true);
        // The next plain Delete asks again, so the skip held for that one call only.
        QVERIFY(Delete(query));
        QCOMPARE(messages.Entries().size(), 2);
        QCOMPARE(query.RecordCount(), 1);
        // A trigger now refuses every delete. After a yes, the result is Refused with the general
        // delete message and the row stays.
        QVERIFY(
            RefuseOnVolumes(QStringLiteral("keep"), QStringLiteral("DELETE"), {}, QStringLiteral("kept")));
        messages.QueueAnswer(true);
        const TQueryResult failed = Settle(query, [&query] { return query.Delete(); });
        QCOMPARE(failed.Outcome, TQueryOutcome::Refused);
        QCOMPARE(failed.Message, QStringLiteral("数据删除过程发生错误"));
        QCOMPARE(query.RecordCount(), 1);
    }

    void deleteTakesTheDetailRowsAlongOrNothing() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // A key with an apostrophe checks that the master and detail deletes match it literally.
        const QString volume = QStringLiteral("V'1");
        QVERIFY(Execute(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID) "
                                       "VALUES (?, 'a'), ('V2', 'b')"),
                        {volume}));
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID) VALUES "
                           "('C1', ?), ('C2', ?), ('C3', 'V2')"),
            {volume, volume}));
        TQDQuery items;
        items.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE"));
        QVERIFY(Open(items));
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        // A master delete also removes the detail rows whose KeyValue column equals the master's.
        // DetailDError is the start of the message shown when that detail delete fails, as the
        // NO_SUCH_TABLE case below shows.
        query.QyDetail = &items;
        query.KeyValue = QStringLiteral("ARCHIVE_RECORD_ID");
        query.DetailTable = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
        query.DetailDError = QStringLiteral("档案明细资料");
        QVERIFY(Open(query));
        QVERIFY(!items.Active());  // opening the master closes its detail

        // A failing volume delete keeps its items.
        QVERIFY(RefuseOnVolumes(QStringLiteral("keep"), QStringLiteral("DELETE"),
                                QStringLiteral("OLD.ARCHIVE_ID = 'a'"), QStringLiteral("kept")));
        // The trigger refuses deleting volume a, the current row. Its items must survive too, so
        // the master and detail deletes happen together or not at all.
        TRecordingPresenter messages;
        QVERIFY(!Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("数据删除过程发生错误")});
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_DETAIL_TABLE")).Value(), 3.0);
        QVERIFY(DropRefusal(QStringLiteral("keep")));

        // With the trigger gone, V'1 goes with its C1 and C2, leaving only C3 of V2.
        QVERIFY(Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(DETAIL_RECORD_ID) FROM QD_ARCHIVE_DETAIL_TABLE"))
                .Value(),
            QStringLiteral("C3"));

        // An empty KeyValue stops the delete with its own message. An unknown detail table fails
        // the detail step, and a master count of 1 shows the master row was kept as well.
        query.KeyValue.clear();
        messages.Clear();
        QVERIFY(!Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("没有KeyValue 属性")});
        query.KeyValue = QStringLiteral("ARCHIVE_RECORD_ID");
        query.DetailTable = QStringLiteral("NO_SUCH_TABLE");
        messages.Clear();
        QVERIFY(!Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("档案明细资料删除过程发生错误")});
        QCOMPARE(ReadNumber(QStringLiteral("SELECT COUNT(*) FROM QD_ARCHIVE_MASTER_TABLE")).Value(), 1.0);
    }

    void detailInsertNeedsAMasterRow() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery volumes;
        ConfigureVolumeQuery(volumes, false);
        QVERIFY(Open(volumes));
        TQDQuery items;
        items.SetTableName(QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"));
        // QyMaster ties the items to an empty volume list, so an insert has no master row to
        // belong to. It is refused, leaving Browse and no rows.
        items.QyMaster = &volumes;
        QVERIFY(Open(items));
        TRecordingPresenter messages;
        QVERIFY(!Insert(items));
        QCOMPARE(messages.Texts(),
                 QStringList{QStringLiteral("主数据库页面没有数据纪录，从数据页面不能有新的纪录")});
        QCOMPARE(items.State(), TDataSetState::Browse);
        QCOMPARE(items.RecordCount(), 0);
    }

    // Every statement the component builds carries hostile text literally.
    void hostileValuesStayLiteral() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The value closes a quote and adds an always-true condition; pasted into a key lookup it
        // would also match R1.
        const QString hostile = QStringLiteral("x' OR '1'='1");
        QVERIFY(Execute(QStringLiteral(
            "INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME) "
            "VALUES ('R1', 'N1', 'plain')")));
        TQDQuery query;
        ConfigureVolumeQuery(query, false);
        query.KeyValue = QStringLiteral("ARCHIVE_RECORD_ID");
        query.DetailTable = QStringLiteral("QD_ARCHIVE_DETAIL_TABLE");
        QVERIFY(Open(query));
        TRecordingPresenter messages;
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("ARCHIVE_RECORD_ID"), hostile);
        query.SetValue(QStringLiteral("ARCHIVE_ID"), hostile);
        query.SetValue(QStringLiteral("ARCHIVE_NAME"), hostile);
        QVERIFY(Save(query));
        QVERIFY(messages.Entries().isEmpty());
        QVERIFY(query.Edit());
        query.SetValue(QStringLiteral("TEXT_NOTE"),
                       QStringLiteral("'; DROP TABLE QD_ARCHIVE_MASTER_TABLE; --"));
        QVERIFY(Save(query));
        QCOMPARE(ReadText(QStringLiteral(
                              "SELECT TEXT_NOTE FROM QD_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = ?"),
                          {hostile})
                     .Value(),
                 QStringLiteral("'; DROP TABLE QD_ARCHIVE_MASTER_TABLE; --"));
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID) VALUES "
                           "('C1', ?), ('C2', 'R1')"),
            {hostile}));
        // The delete is keyed by that same text. Only its own master row and detail C1 go, while
        // R1 and its C2 stay.
        QVERIFY(Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(ARCHIVE_RECORD_ID) FROM QD_ARCHIVE_MASTER_TABLE"))
                .Value(),
            QStringLiteral("R1"));
        QCOMPARE(
            ReadText(QStringLiteral("SELECT group_concat(DETAIL_RECORD_ID) FROM QD_ARCHIVE_DETAIL_TABLE"))
                .Value(),
            QStringLiteral("C2"));
    }

    // The other editions write through the update statements, with the old
    // key values locating the row.
    void updateStatementsWriteWithOldValues() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE (PRINT_ID, PRINT_INDEX, PRINT_NAME, PRINT_TYPE) "
                           "VALUES ('1', 'ArchiveForm', '档案资料', 'M')")));
        TQDQuery query;
        // With this SqlType, inserts, updates and deletes go through the UpdateObject statements,
        // whose parameters are named after the columns.
        query.SqlType = TSqlType::urSql_Server;
        query.SetTableName(QStringLiteral("SYS_PRINT_NAME_TABLE"));
        query.UpdateObject.ModifySQL = QStringLiteral(
            "update SYS_PRINT_NAME_TABLE set PRINT_INDEX = :PRINT_INDEX, PRINT_NAME = :PRINT_NAME, "
            "PRINT_TYPE = :PRINT_TYPE, "
            "PRINT_ID = :PRINT_ID where PRINT_INDEX = :OLD_PRINT_INDEX and PRINT_ID = :OLD_PRINT_ID");
        query.UpdateObject.InsertSQL = QStringLiteral(
            "insert into SYS_PRINT_NAME_TABLE (PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID) values "
            "(:PRINT_INDEX, "
            ":PRINT_NAME, :PRINT_TYPE, :PRINT_ID)");
        query.UpdateObject.DeleteSQL = QStringLiteral(
            "delete from SYS_PRINT_NAME_TABLE where PRINT_INDEX = :OLD_PRINT_INDEX and PRINT_ID = "
            ":OLD_PRINT_ID");
        // KeyColumns are the columns used with the OLD_ prefix in the statements, in order of
        // appearance.
        QCOMPARE(query.UpdateObject.KeyColumns(),
                 (QStringList{QStringLiteral("PRINT_INDEX"), QStringLiteral("PRINT_ID")}));
        QVERIFY(Open(query));
        QVERIFY(query.Edit());
        // PRINT_ID is a key column. The where clause finds the row by :OLD_PRINT_ID, the value as
        // read, while :PRINT_ID writes the new one. Quotes and a colon inside values are stored as
        // typed.
        query.SetValue(QStringLiteral("PRINT_ID"), QStringLiteral("2'x"));
        query.SetValue(QStringLiteral("PRINT_NAME"), QStringLiteral("新':名"));
        QVERIFY(Save(query));
        QCOMPARE(ReadText(QStringLiteral("SELECT PRINT_ID || '|' || PRINT_NAME FROM SYS_PRINT_NAME_TABLE"))
                     .Value(),
                 QStringLiteral("2'x|新':名"));
        QVERIFY(Insert(query));
        query.SetValue(QStringLiteral("PRINT_ID"), QStringLiteral("3"));
        query.SetValue(QStringLiteral("PRINT_INDEX"), QStringLiteral("ArchiveForm"));
        QVERIFY(Save(query));
        QCOMPARE(query.RecordCount(), 2);
        // Row 0 is the edited row, removed through DeleteSQL, which leaves PRINT_ID 3.
        QVERIFY(query.MoveTo(0));
        QVERIFY(Delete(query, TDeleteMode::NoDeleteConfirm));
        QCOMPARE(ReadText(QStringLiteral("SELECT group_concat(PRINT_ID) FROM SYS_PRINT_NAME_TABLE")).Value(),
                 QStringLiteral("3"));
    }

    void updateTableRewritesTheStatements() {
        // In both examples WithTable swaps the table after INTO or FROM, in either case. Prepare
        // turns each :NAME outside quotes into ?, lists the names in order, and leaves 'x:y'
        // alone.
        QCOMPARE(
            TQDUpdateSql::WithTable(QStringLiteral("INSERT INTO QD_ARCHIVE_MASTER_TABLE (A) VALUES (:A)"),
                                    QStringLiteral("QD_TARCHIVE_MASTER_TABLE")),
            QStringLiteral("INSERT INTO QD_TARCHIVE_MASTER_TABLE (A) VALUES (:A)"));
        QCOMPARE(
            TQDUpdateSql::WithTable(QStringLiteral("delete from X where A = :OLD_A"), QStringLiteral("Y")),
            QStringLiteral("delete from Y where A = :OLD_A"));
        QStringList names;
        QCOMPARE(
            TQDUpdateSql::Prepare(QStringLiteral("update T set A = :A, B = 'x:y' where A = :OLD_A"), &names),
            QStringLiteral("update T set A = ?, B = 'x:y' where A = ?"));
        QCOMPARE(names, (QStringList{QStringLiteral("A"), QStringLiteral("OLD_A")}));
    }

    // SetTableName writes a select-all statement spaced exactly as compared. With false as its
    // second argument, it keeps the statement already set.
    void tableNameRewritesTheStatement() {
        TQDQuery query;
        query.SetTableName(QStringLiteral("SYS_USER_TABLE"));
        QCOMPARE(query.Sql(), QStringLiteral("SELECT  *  FROM  SYS_USER_TABLE"));
        query.SetSql(QStringLiteral("SELECT USE_ID FROM SYS_USER_TABLE"));
        query.SetTableName(QStringLiteral("SYS_USER_TABLE"), false);
        QCOMPARE(query.Sql(), QStringLiteral("SELECT USE_ID FROM SYS_USER_TABLE"));
    }

    // A failing open shows the general database message once and leaves the dataset inactive.
    void openFailureIsReported() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        TQDQuery query;
        query.SetSql(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));
        TRecordingPresenter messages;
        QVERIFY(!Open(query));
        QVERIFY(!query.Active());
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("数据库操作过程发生错误")});
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
