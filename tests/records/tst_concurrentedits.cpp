#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtTest>

#include "catalogue/FieldDefinitions.h"
#include "data/Clock.h"
#include "data/ProgramNames.h"
#include "data/QDGlobal.h"
#include "data/Rights.h"
#include "data/dataset/QDQuery.h"
#include "data/engine/DM.h"
#include "data/engine/SqlHelpers.h"
#include "framework/QDBaseForm.h"
#include "framework/QueryActions.h"
#include "records/ItemRules.h"
#include "records/VolumeRegisterRules.h"
#include "tests/support/RecordingPresenter.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

// Two desks on the same row: a save over another desk's is refused and says
// who saved and when, the edit stays in the window and the row can be read
// again; a row held by another desk's unfinished save is waited for a short
// while, then refused with a message instead of a frozen window.

namespace {

const QString kChanged = u"\n\n是否放弃本窗口中的修改,重新读取该记录 ?"_s;

struct TKind {
    QString table, key, keyValue, name;
};

TKind KindOf(const QString& kind) {
    if (kind == QLatin1String("items")) {
        return {u"QD_ARCHIVE_DETAIL_TABLE"_s, u"DETAIL_RECORD_ID"_s, u"C1"_s, u"DETAIL_ARCHIVE_NAME"_s};
    }
    return {u"QD_ARCHIVE_MASTER_TABLE"_s, u"ARCHIVE_RECORD_ID"_s, u"V1"_s, u"ARCHIVE_NAME"_s};
}

// The list a desk edits the row in, standing on the row.
bool OpenAtRow(TQDQuery& list, const QString& kind) {
    if (kind == QLatin1String("items")) {
        TItemRules::Configure(list, u"V1"_s, true);
        list.SetSql(TItemRules::ListStatement(u"V1"_s, u" ORDER BY DETAIL_ARCHIVE_ID"_s));
    } else {
        TVolumeRegisterRules::Configure(list, true, TNumberingScope::OwnType);
        list.SetSql(u"SELECT * FROM QD_ARCHIVE_MASTER_TABLE ORDER BY ARCHIVE_ID"_s);
    }
    return list.Open() && list.MoveTo(0);
}

QString StoredName(const QString& kind) {
    const TKind what = KindOf(kind);
    return ValueText(
        u"SELECT "_s + what.name + u" FROM "_s + what.table + u" WHERE "_s + what.key + u" = ?"_s,
        {what.keyValue});
}

// What another desk does to the row: saves it under its user's name.
bool SaveElsewhere(const QString& kind, const QString& user, const QString& name) {
    const QString before = QDGlobal::CurrentUserName;
    QDGlobal::CurrentUserName = user;
    TQDQuery other;
    const bool saved = OpenAtRow(other, kind) && other.Edit() && other.SetValue(KindOf(kind).name, name) &&
                       other.Save().Ok();
    QDGlobal::CurrentUserName = before;
    return saved;
}

}  // namespace

class TestConcurrentEdits : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TClock::SetFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 0)));
        QDGlobal::StartDateText = u"2026-12-14"_s;
        QDGlobal::CurrentUserName = u"张三"_s;
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
        TFieldDefinitions().SeedIfEmpty();
        TFieldDefinitions(true).SeedIfEmpty();
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_MASTER_TABLE (ARCHIVE_RECORD_ID, ARCHIVE_ID, ARCHIVE_NAME, "
                    u"ARCHIVE_TYPE_ID) VALUES ('V1', 'K-1', '原名', '001')"_s));
        QVERIFY(
            Execute(u"INSERT INTO QD_ARCHIVE_DETAIL_TABLE (DETAIL_RECORD_ID, ARCHIVE_RECORD_ID, "
                    u"DETAIL_ARCHIVE_ID, DETAIL_ARCHIVE_NAME) VALUES ('C1', 'V1', '0001', '原名')"_s));
    }
    void cleanup() {
        m_db.reset();
        TClock::Reset();
    }

    void aSaveOverAnotherDesksIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("volume") << "volumes";
        QTest::newRow("item") << "items";
    }
    // The window keeps what was typed and says who saved the row meanwhile;
    // answered no, nothing changes; answered yes, the row reads as the
    // other desk left it and can be edited and saved again.
    void aSaveOverAnotherDesksIsRefused() {
        QFETCH(QString, kind);
        const QString name = KindOf(kind).name;
        TQDQuery list;
        QVERIFY(OpenAtRow(list, kind));
        QVERIFY(list.Edit());
        QVERIFY(list.SetValue(name, u"我的修改"_s));
        QVERIFY(SaveElsewhere(kind, u"李四"_s, u"李四的修改"_s));

        TRecordingPresenter messages;
        messages.QueueAnswer(false);
        const TQueryResult kept = TQueryActions::Save(list, nullptr);
        QVERIFY(!kept.Ok());
        QCOMPARE(messages.Texts(),
                 QStringList{u"该记录已被 李四 于 2026-12-14 修改,本窗口中的修改未保存"_s + kChanged});
        QCOMPARE(list.State(), TDataSetState::Edit);
        QCOMPARE(list.Text(name), u"我的修改"_s);
        QCOMPARE(StoredName(kind), u"李四的修改"_s);

        messages.Clear();
        messages.QueueAnswer(true);
        QVERIFY(!TQueryActions::Save(list, nullptr).Ok());
        QCOMPARE(messages.UnansweredQuestions(), 0);
        QCOMPARE(list.State(), TDataSetState::Browse);
        QCOMPARE(list.Text(name), u"李四的修改"_s);

        // Read again, the row saves over the other desk's change as usual.
        QVERIFY(list.Edit());
        QVERIFY(list.SetValue(name, u"读过之后的修改"_s));
        QVERIFY(list.Save());
        QCOMPARE(StoredName(kind), u"读过之后的修改"_s);
        // And the next save of the same list goes on from there.
        QVERIFY(list.Edit());
        QVERIFY(list.SetValue(name, u"再次修改"_s));
        QVERIFY(list.Save());
        QCOMPARE(StoredName(kind), u"再次修改"_s);
    }

    // A row deleted at another desk is reported as such and the edit stays.
    void aRowDeletedElsewhereKeepsTheEdit() {
        TQDQuery list;
        QVERIFY(OpenAtRow(list, u"items"_s));
        QVERIFY(list.Edit());
        QVERIFY(list.SetValue(u"DETAIL_ARCHIVE_NAME"_s, u"我的修改"_s));
        QVERIFY(Execute(u"DELETE FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = 'C1'"_s));
        TRecordingPresenter messages;
        QVERIFY(!TQueryActions::Save(list, nullptr).Ok());
        QCOMPARE(messages.Texts(), QStringList{u"该记录已被其它用户删除或在其它窗口被删除"_s});
        QCOMPARE(list.State(), TDataSetState::Edit);
        QCOMPARE(list.Text(u"DETAIL_ARCHIVE_NAME"_s), u"我的修改"_s);
    }

    // A row another desk saved since it was read is not deleted unseen.
    void aDeleteOfAChangedRowIsRefused() {
        TQDQuery list;
        QVERIFY(OpenAtRow(list, u"items"_s));
        QVERIFY(SaveElsewhere(u"items"_s, u"李四"_s, u"李四的修改"_s));
        TRecordingPresenter messages;
        messages.QueueAnswer(true);   // delete?
        messages.QueueAnswer(false);  // read it again?
        QVERIFY(!TQueryActions::Delete(list, nullptr).Ok());
        QCOMPARE(messages.LastText(), u"该记录已被 李四 于 2026-12-14 修改,本次删除未进行"_s + kChanged);
        QCOMPARE(StoredName(u"items"_s), u"李四的修改"_s);
    }

    // Another desk's save holds the row (on the database file, the whole
    // database): the save waits a short while, then says so; nothing is
    // written and the edit stays.
    void aRowHeldElsewhereIsReportedNotWaitedFor() {
        QSqlDatabase other;
        const QString name = u"other desk"_s;
        if (const TServerTestDatabase* server = m_db->Server()) {
            other = server->Database();
        } else {
            other = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            other.setDatabaseName(TDM::DatabaseFile(m_db->Folder()));
            QVERIFY(other.open());
        }
        {
            QSqlQuery holding(other);
            QVERIFY2(holding.exec(TTestDatabase::OnServer() ? u"BEGIN"_s : u"BEGIN IMMEDIATE"_s),
                     qPrintable(holding.lastError().text()));
            QVERIFY2(holding.exec(u"UPDATE QD_ARCHIVE_MASTER_TABLE SET ARCHIVE_NAME = '别处' WHERE "
                                  u"ARCHIVE_RECORD_ID = 'V1'"_s),
                     qPrintable(holding.lastError().text()));
        }
        TQDQuery list;
        QVERIFY(OpenAtRow(list, u"volumes"_s));
        QVERIFY(list.Edit());
        QVERIFY(list.SetValue(u"ARCHIVE_NAME"_s, u"我的修改"_s));
        TRecordingPresenter messages;
        QVERIFY(!TQueryActions::Save(list, nullptr).Ok());
        QCOMPARE(messages.Texts(), QStringList{TTestDatabase::OnServer()
                                                   ? u"该记录正在其它工作站上编辑,请稍后再试"_s
                                                   : u"数据库正被其它程序使用,请等该程序用完数据库后再试"_s});
        QCOMPARE(list.State(), TDataSetState::Edit);
        QCOMPARE(list.Text(u"ARCHIVE_NAME"_s), u"我的修改"_s);
        QSqlQuery(other).exec(u"ROLLBACK"_s);
        // Once the other desk is done, the same save goes through.
        QVERIFY(list.Save());
        QCOMPARE(StoredName(u"volumes"_s), u"我的修改"_s);
        if (!TTestDatabase::OnServer()) {
            other.close();
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }

    // A right taken away at another desk applies at once to a window open
    // here: the save is refused and what was typed stays in the window.
    void aRightTakenAwayElsewhereAppliesAtOnce() {
        QDGlobal::CurrentUserId = u"U1"_s;
        const int compose = TRightsStore::ComposeId(ProgramNames::GroupArchives);
        const int program = TRightsStore::ProgramId(ProgramNames::Archives, compose);
        QVERIFY(program > 0);
        QVERIFY(TRightsStore::WriteRight(u"U1"_s, compose, program, BrowseRight, u"是"_s));
        QVERIFY(TRightsStore::WriteRight(u"U1"_s, compose, program, AddRight, u"是"_s));
        TQDBaseForm form;
        form.ComposeName = ProgramNames::GroupArchives;
        form.ProgramName = ProgramNames::Archives;
        // As the window read them when it opened.
        form.Rights = TRightsStore::RightsOf(ProgramNames::GroupArchives, ProgramNames::Archives, u"U1"_s);
        TQDQuery list;
        QVERIFY(OpenAtRow(list, u"volumes"_s));
        TRecordingPresenter messages;
        QVERIFY(TQueryActions::Edit(list, &form).Ok());
        QVERIFY(list.SetValue(u"ARCHIVE_NAME"_s, u"我的修改"_s));
        QVERIFY(TRightsStore::WriteRight(u"U1"_s, compose, program, AddRight, u"否"_s));
        QVERIFY(!TQueryActions::Save(list, &form).Ok());
        QCOMPARE(messages.Texts(), QStringList{u"您没有在程序\"档案资料录入编辑管理\"中的权限"_s});
        QCOMPARE(list.State(), TDataSetState::Edit);
        QCOMPARE(list.Text(u"ARCHIVE_NAME"_s), u"我的修改"_s);
        QCOMPARE(StoredName(u"volumes"_s), u"原名"_s);
        // Given back, the same edit saves.
        QVERIFY(TRightsStore::WriteRight(u"U1"_s, compose, program, AddRight, u"是"_s));
        QVERIFY(TQueryActions::Save(list, &form).Ok());
        QCOMPARE(StoredName(u"volumes"_s), u"我的修改"_s);
        QDGlobal::CurrentUserId.clear();
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_MAIN(TestConcurrentEdits)
#include "tst_concurrentedits.moc"
