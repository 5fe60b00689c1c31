#include <QtTest>

#include "data/ServerBackup.h"
#include "data/SignOnRegister.h"
#include "data/engine/SqlHelpers.h"
#include "tests/support/TestDatabase.h"

using namespace Qt::StringLiterals;

namespace {
// Who is on, in name order: rows signed on in the same second come in no
// particular order.
QStringList NamesOf(const QList<TSignOnRegister::TSignedOn>& signedOn) {
    QStringList names;
    for (const TSignOnRegister::TSignedOn& one : signedOn) {
        names.append(one.userName + u"@"_s + one.workstation);
    }
    names.sort();
    return names;
}
}  // namespace

class TestSignOn : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_db = std::make_unique<TTestDatabase>();
        QVERIFY(m_db->IsReady());
    }
    void cleanup() { m_db.reset(); }

    // Each workstation sees the others that are on, never itself; one that
    // signed off or went quiet for longer than the stale time is not on.
    void othersAreTheLiveRowsButOwn() {
        const QString own = TSignOnRegister::SignOn(u"U1"_s, u"管理员"_s, u"档案室-1"_s);
        const QString second = TSignOnRegister::SignOn(u"U2"_s, u"张三"_s, u"档案室-2"_s);
        const QString third = TSignOnRegister::SignOn(u"U3"_s, u"李四"_s, u"阅览室"_s);
        QVERIFY(!own.isEmpty() && !second.isEmpty() && !third.isEmpty());
        QStringList expected{u"张三@档案室-2"_s, u"李四@阅览室"_s};
        expected.sort();
        QCOMPARE(NamesOf(TSignOnRegister::Others(own).Value()), expected);
        // A workstation whose own sign-on could not be written sees everyone.
        expected.append(u"管理员@档案室-1"_s);
        expected.sort();
        QCOMPARE(NamesOf(TSignOnRegister::Others({}).Value()), expected);
        QVERIFY(TSignOnRegister::SignOff(second));
        // Quiet for just over the stale time: a program that was killed.
        QVERIFY(Execute(
            u"UPDATE SYS_SIGN_ON_TABLE SET HEARTBEAT_AT = HEARTBEAT_AT - %1 WHERE SIGN_ON_ID = ?"_s.arg(
                TSignOnRegister::StaleSeconds + 1),
            {third}));
        QCOMPARE(NamesOf(TSignOnRegister::Others(own).Value()), QStringList{});
        // Its next beat brings it back.
        QVERIFY(TSignOnRegister::Heartbeat(third, u"U3"_s, u"李四"_s, u"阅览室"_s));
        QCOMPARE(NamesOf(TSignOnRegister::Others(own).Value()), QStringList{u"李四@阅览室"_s});
    }

    // A row that was taken away (a restore clears the register) is written
    // again by the next beat.
    void aBeatPutsBackARemovedRow() {
        const QString id = TSignOnRegister::SignOn(u"U2"_s, u"张三"_s, u"档案室-2"_s);
        QVERIFY(Execute(u"DELETE FROM SYS_SIGN_ON_TABLE"_s));
        QVERIFY(TSignOnRegister::Heartbeat(id, u"U2"_s, u"张三"_s, u"档案室-2"_s));
        QCOMPARE(NamesOf(TSignOnRegister::Others(u"other"_s).Value()), QStringList{u"张三@档案室-2"_s});
    }

    // A restore is refused while another workstation is on, naming who is
    // on where; alone, it may go ahead.
    void restoreIsRefusedWhileOthersAreOn() {
        const QString own = TSignOnRegister::SignOn(u"U1"_s, u"管理员"_s, u"档案室-1"_s);
        QCOMPARE(TServerBackup::RestoreRefusal(own), QString());
        const QString other = TSignOnRegister::SignOn(u"U2"_s, u"张三"_s, u"档案室-2"_s);
        QVERIFY(Execute(u"UPDATE SYS_SIGN_ON_TABLE SET SIGN_ON_AT = ? WHERE SIGN_ON_ID = ?"_s,
                        {QDateTime(QDate(2026, 12, 14), QTime(8, 5)).toSecsSinceEpoch(), other}));
        QCOMPARE(TServerBackup::RestoreRefusal(own),
                 u"其它工作站还有用户登录，不能恢复数据库。请下面的用户退出程序后再恢复：\n"
                 "张三（工作站 档案室-2，2026-12-14 08:05 登录）"_s);
        QVERIFY(TSignOnRegister::SignOff(other));
        QCOMPARE(TServerBackup::RestoreRefusal(own), QString());
    }

private:
    std::unique_ptr<TTestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestSignOn)
#include "tst_signon.moc"
