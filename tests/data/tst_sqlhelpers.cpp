/*
 * Checks the SQL helper functions against a fresh test database: QuotedStr quoting, and Execute
 * and ExecuteFormat reporting success as a bool. It also covers the Read* functions, which return
 * a TRead holding either a value or a TReadFailure, the Value* shortcuts that fall back to empty
 * values, ParseNumber's lenient parsing, and the TTransaction and TSavepoint guards. Each slot
 * that runs statements creates a TTestDatabase and checks IsReady first, because the helpers take
 * no connection argument. What ShowReadFailure shows the user is read back from a
 * TRecordingPresenter that lives while the call is made.
 */
#include <optional>

#include <QtTest>

#include "data/engine/SqlHelpers.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/TestDatabase.h"

class TestSqlHelpers : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an input with its expected literal: the text is wrapped in single quotes and
    // every quote inside it is doubled. An input of two quotes therefore becomes six: the two
    // outer ones plus two doubled pairs. An empty text gives two quotes, not NULL.
    void quotedStrDoublesInnerQuotes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "档案"
                               << "'档案'";
        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("one quote") << "O'Brien"
                                   << "'O''Brien'";
        QTest::newRow("injection attempt") << "x' OR '1'='1"
                                           << "'x'' OR ''1''=''1'";
        QTest::newRow("only quotes") << "''"
                                     << "''''''";
    }

    void quotedStrDoublesInnerQuotes() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(QuotedStr(text), quoted);
    }

    // Values with quotes are stored and matched literally, whether placed in the
    // text through QuotedStr or bound.
    void quotedAndBoundValuesAreStoredAndComparedLiterally_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("injection") << "x' OR '1'='1";
        QTest::newRow("apostrophe") << "O'Brien";
        // A statement separator and a comment marker, which must stay inside the stored value
        // instead of ending the INSERT.
        QTest::newRow("comment") << "a'; DELETE FROM SYS_ID_TABLE; --";
        // The value also goes through ExecuteFormat's %1/%2 filling, so a percent sign in it must
        // come out unchanged.
        QTest::newRow("percent") << "100%";
    }

    void quotedAndBoundValuesAreStoredAndComparedLiterally() {
        QFETCH(QString, value);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The 'other' row must match none of the WHERE clauses below; it is why the counts by
        // value expect 2 while the table holds 3.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('other', 'kept')")));
        // The same value once embedded in the statement text as a quoted literal.
        QVERIFY(ExecuteFormat(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (%1, %2)"),
                              QuotedStr(QStringLiteral("quoted")), QuotedStr(value)));
        // And once bound, with the values given in placeholder order.
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (?, ?)"),
                        {QStringLiteral("bound"), value}));
        QCOMPARE(ValueText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'quoted'")),
                 value);
        QCOMPARE(ValueText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'bound'")),
                 value);
        // Looking up by the quoted literal finds exactly the two copies. Had a quote not been
        // doubled, 'x' OR '1'='1' would turn into an OR clause that matches all three rows.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE AUTO_ID = ") +
                             QuotedStr(value)),
                 2.0);
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE AUTO_ID = ?"), {value}),
                 2.0);
        // The total stays 3, so no value's text ran as a statement of its own, such as the DELETE
        // in the 'comment' row.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE")), 3.0);
    }

    // Execute turns every failure here into false: an unknown table, a value count that does not
    // fit the placeholders, and a key clash.
    void executeReportsFailureWithoutThrowing() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(!Execute(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")));
        // Two bound values for one placeholder count as a failure; the extra value is not silently
        // ignored.
        QVERIFY(!Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES (?)"), {1, 2}));
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('a')")));
        // The key refuses a second row of the same name.
        QVERIFY(!Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('a')")));
    }

    // A failed read says so in its result: no exception, the statement kept,
    // and the value a caller may still look at is the empty one.
    void readsReportFailureInTheirResult_data() {
        // One failure from an unknown table and one from a statement that does not parse.
        QTest::addColumn<QString>("statement");
        QTest::newRow("no such table") << "SELECT X FROM NO_SUCH_TABLE";
        QTest::newRow("syntax") << "SELEC 1";
    }

    void readsReportFailureInTheirResult() {
        QFETCH(QString, statement);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const TRead<QString> text = ReadText(statement);
        QVERIFY(!text.Ok());
        QCOMPARE(text.Value(), QString());
        QCOMPARE(text.Failure().Statement, statement);
        const TRead<double> number = ReadNumber(statement);
        // TRead also converts to bool, false on failure; the number read's empty value is 0.0.
        QVERIFY(!number);
        QCOMPARE(number.Value(), 0.0);
        QVERIFY(!ReadRow(statement).Ok());
        // Even a failed ReadQuery hands out a query through ->, and next on it is false, so a loop
        // over its rows runs zero times.
        TRead<QSqlQuery> query = ReadQuery(statement);
        QVERIFY(!query);
        QVERIFY(!query->next());

        // Without a short message of its own the user gets the general one and the engine's words.
        TRecordingPresenter messages;
        // The failure carries no known cause, so two entries appear in this order: index 0 is the
        // general text, and index 1 has kind Error and contains the QSqlError text.
        ShowReadFailure(text.Failure());
        QCOMPARE(messages.Entries().size(), 2);
        QCOMPARE(messages.Entries().at(0).text, QStringLiteral("数据库操作错误"));
        QCOMPARE(messages.Entries().at(1).kind, TMessageKind::Error);
        QVERIFY(messages.Entries().at(1).text.contains(text.Failure().Error.text()));
    }

    void readsThatWorkGiveTheirValue() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        // The stored text has a thousands separator, so the text read and the number read can be
        // told apart.
        QVERIFY(
            Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('n', '1,234.5')")));
        const QString one = QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'n'");
        QCOMPARE(ReadText(one).Value(), QStringLiteral("1,234.5"));
        // ReadNumber drops the comma: '1,234.5' gives 1234.5, while ReadText returns the text
        // unchanged.
        QCOMPARE(ReadNumber(one).Value(), 1234.5);
        // ReadRow of a two-column row gives a QVariant list in column order.
        QCOMPARE(ReadRow(QStringLiteral("SELECT NAME_ID, AUTO_ID FROM SYS_ID_TABLE")).Value().toList(),
                 (QVariantList{QStringLiteral("n"), QStringLiteral("1,234.5")}));
        // No row is not a failure: Ok stays true and the value is a null QString, which a caller
        // can tell apart from an error.
        const TRead<QString> none = ReadText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE 1 = 0"));
        QVERIFY(none.Ok());
        QVERIFY(none.Value().isNull());
        // ReadQuery leaves the query before its first row; the caller calls next to reach it.
        TRead<QSqlQuery> rows = ReadQuery(QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE"));
        QVERIFY(rows.Ok());
        QVERIFY(rows->next());
        QCOMPARE(rows->value(0).toString(), QStringLiteral("n"));
    }

    // A known cause keeps its short message and nothing more.
    void aKnownCauseShowsOnlyItsShortMessage() {
        TRecordingPresenter messages;
        // Native code 13, SQLITE_FULL as the inline note says, makes a failure with a known cause.
        // The user sees only the one specific message, and Detail is empty, so no engine text is
        // appended.
        const TReadFailure full{QSqlError(QStringLiteral("disk full"), {}, QSqlError::StatementError,
                                          QString::number(13 /* SQLITE_FULL */)),
                                QStringLiteral("SELECT 1")};
        ShowReadFailure(full);
        QCOMPARE(messages.Texts(), QStringList{QStringLiteral("磁盘已满,不能保存数据")});
        QCOMPARE(full.Detail(), QString());
    }

    void singleValueQueries() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        QVERIFY(Execute(
            QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('n', '￥1,234.50')")));
        QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES ('t', 'abc')")));
        // No row matches, so each Value* helper gives its empty default: an empty text, 0.0, and
        // an invalid QVariant.
        const QString none = QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'missing'");
        QCOMPARE(ValueText(none), QString());
        QCOMPARE(ValueNumber(none), 0.0);
        QVERIFY(!ValueRow(none).isValid());

        QCOMPARE(ValueText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'n'")),
                 QStringLiteral("￥1,234.50"));
        // A leading currency sign and a thousands separator are accepted, so '￥1,234.50' gives
        // 1234.5. Text that is no number gives 0.0 rather than a failure.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'n'")), 1234.5);
        QCOMPARE(ValueNumber(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 't'")), 0.0);

        // With one column ValueRow gives that column's value itself, not a one-element list.
        QCOMPARE(ValueRow(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 't'")).toString(),
                 QStringLiteral("abc"));
        // With two columns it gives a QVariantList of the first row only; ordered DESC, that row
        // is 't', 'abc'.
        const QVariant row =
            ValueRow(QStringLiteral("SELECT NAME_ID, AUTO_ID FROM SYS_ID_TABLE ORDER BY NAME_ID DESC"));
        QCOMPARE(row.typeId(), QMetaType::QVariantList);
        QCOMPARE(row.toList(), (QVariantList{QStringLiteral("t"), QStringLiteral("abc")}));
    }

    // The rows pin down these rules: surrounding blanks, a leading currency sign (even when a
    // blank follows it) and commas are dropped, and a sign and an exponent are kept. Anything left
    // over, as in '12abc', an empty result, or a text that parses to infinity gives 0.0.
    void parseNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("currency and thousands") << "￥1,234.50" << 1234.5;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("blanks around") << "  42  " << 42.0;
        QTest::newRow("negative") << "-3.25" << -3.25;
        QTest::newRow("currency then blank") << "￥ 7" << 7.0;
        QTest::newRow("trailing letters") << "12abc" << 0.0;
        QTest::newRow("infinity is not a number") << "inf" << 0.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("commas only") << ",,," << 0.0;
    }

    void parseNumber() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(ParseNumber(text), value);
    }

    void transactionRollsBackUnlessCommitted() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        {
            // A TTransaction left without Commit rolls back when it is destroyed, so 'lost' is
            // gone once this block ends.
            TTransaction transaction;
            QVERIFY(transaction.IsActive());
            QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('lost')")));
        }
        {
            TTransaction transaction;
            QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES ('kept')")));
            // Commit returns true when the rows are kept; only 'kept' survives, so the count is 1.
            QVERIFY(transaction.Commit());
        }
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE")), 1.0);
        QCOMPARE(ValueText(QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE")), QStringLiteral("kept"));
    }

    // A statement that fails outside a savepoint takes only itself back on
    // the file and the whole transaction on the server; either way, what the
    // commit (or the release of an outermost savepoint) reports is what is
    // stored, and nothing is reported kept that is gone.
    void aCommitReportsWhatIsKeptAfterAFailedStatement_data() {
        QTest::addColumn<bool>("savepoint");
        QTest::newRow("transaction") << false;
        QTest::newRow("outermost savepoint") << true;
    }
    void aCommitReportsWhatIsKeptAfterAFailedStatement() {
        QFETCH(bool, savepoint);
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QString insert = QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES (?)");
        bool committed = false;
        {
            // Only one of the two guards is created, so the same statements run either in a plain
            // transaction or in a savepoint opened with no transaction around it.
            std::optional<TTransaction> transaction;
            std::optional<TSavepoint> outermost;
            if (savepoint) {
                outermost.emplace(QStringLiteral("QDOUTERMOST"));
            } else {
                transaction.emplace();
            }
            QVERIFY(Execute(insert, {QStringLiteral("first")}));
            QVERIFY(!Execute(insert, {QStringLiteral("first")}));
            // The result of this insert differs by engine and is not checked; only what the commit
            // reports and the count afterwards matter.
            Execute(insert, {QStringLiteral("second")});
            // committed is read while the guard is still alive; leaving the block then destroys
            // it.
            committed = savepoint ? outermost->Release() : transaction->Commit();
        }
        QVERIFY(!InTransaction());
        // On the file the count is 2, 'first' and 'second'; on the server the commit reports false
        // and the count is 0.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE")), committed ? 2.0 : 0.0);
        QCOMPARE(committed, !TTestDatabase::OnServer());
        // The connection goes on writing afterwards.
        QVERIFY(Execute(insert, {QStringLiteral("after")}));
    }

    // A read goes on to its last row while other statements run on the
    // same connection between its rows (the server's driver would end a
    // forward-only read there without a word).
    void aReadIsNotCutShortByStatementsInBetween() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        {
            TTransaction batch;
            // 1000 rows in one transaction, with names zero-padded to four digits (N0000 to
            // N0999), so text order equals insertion order and row read can be compared to the
            // name.
            for (int i = 0; i < 1000; ++i) {
                QVERIFY(Execute(QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID, AUTO_ID) VALUES (?, ?)"),
                                {QStringLiteral("N%1").arg(i, 4, 10, QLatin1Char('0')), QString::number(i)}));
            }
            QVERIFY(batch.Commit());
        }
        TRead<QSqlQuery> rows =
            ReadQuery(QStringLiteral("SELECT NAME_ID FROM SYS_ID_TABLE ORDER BY NAME_ID"));
        QVERIFY(rows.Ok());
        int read = 0;
        while (rows->next()) {
            QCOMPARE(rows->value(0).toString(), QStringLiteral("N%1").arg(read, 4, 10, QLatin1Char('0')));
            ++read;
            // Every tenth row, another read and an update run on the same connection while this
            // query is still open.
            if (read % 10 == 0) {
                QCOMPARE(ReadText(QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = 'N0001'"))
                             .Value(),
                         QStringLiteral("1"));
                QVERIFY(Execute(QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = AUTO_ID WHERE NAME_ID = ?"),
                                {QStringLiteral("N0002")}));
            }
        }
        // All 1000 rows were seen, so the statements run in between did not end the read.
        QCOMPARE(read, 1000);
    }

    // Savepoints inside a transaction nest: one rolled back takes only its
    // own rows, also after a statement in it failed (which on the server
    // would otherwise end the whole transaction), and the transaction is
    // known to be open until it ends.
    void savepointsNestInsideATransaction() {
        TTestDatabase db;
        QVERIFY(db.IsReady());
        const QString insert = QStringLiteral("INSERT INTO SYS_ID_TABLE (NAME_ID) VALUES (?)");
        QVERIFY(!InTransaction());
        {
            TTransaction outer;
            QVERIFY(outer.IsActive());
            QVERIFY(InTransaction());
            QVERIFY(Execute(insert, {QStringLiteral("outer")}));
            {
                // Rolling back this savepoint removes only 'dropped'; 'outer', inserted before it,
                // stays.
                TSavepoint dropped(QStringLiteral("QDDROPPED"));
                QVERIFY(dropped.IsActive());
                QVERIFY(Execute(insert, {QStringLiteral("dropped")}));
                dropped.Rollback();
            }
            {
                TSavepoint failing(QStringLiteral("QDFAILING"));
                QVERIFY(failing.IsActive());
                // Inserting 'outer' again breaks the key; the savepoint's rollback that follows
                // leaves the transaction able to go on.
                QVERIFY(!Execute(insert, {QStringLiteral("outer")}));
                failing.Rollback();
            }
            {
                TSavepoint kept(QStringLiteral("QDKEPT"));
                QVERIFY(Execute(insert, {QStringLiteral("kept")}));
                // Release keeps 'kept' as part of the still-open outer transaction.
                QVERIFY(kept.Release());
            }
            QVERIFY(InTransaction());
            QVERIFY(outer.Commit());
        }
        QVERIFY(!InTransaction());
        // Outside a transaction a savepoint is one of its own.
        {
            // With no transaction open, the savepoint starts one, so InTransaction is true until
            // Release.
            TSavepoint alone(QStringLiteral("QDALONE"));
            QVERIFY(InTransaction());
            QVERIFY(Execute(insert, {QStringLiteral("alone")}));
            QVERIFY(alone.Release());
        }
        QVERIFY(!InTransaction());
        // Three rows remain, 'outer', 'kept' and 'alone'; the rolled-back savepoint and the failed
        // insert left nothing.
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE")), 3.0);
        QCOMPARE(ValueNumber(QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID IN ('outer', "
                                            "'kept', 'alone')")),
                 3.0);
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSqlHelpers)
#include "tst_sqlhelpers.moc"
