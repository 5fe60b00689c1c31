/*
 * Keeps this workstation's row in the sign-on table using plain statements through the shared SQL
 * helpers. SignOn inserts a row stamped twice with the database clock, Heartbeat renews that stamp
 * and writes the row again when it has vanished, and SignOff deletes it. Others lists the rows
 * still fresh. Every time comes from Clock(), which is put into the statement text, so all
 * workstations are measured against the database's clock and not their own. Describe and
 * ThisWorkstation only produce text for display.
 */
#include "data/SignOnRegister.h"

#include <QDateTime>
#include <QSysInfo>
#include <QUuid>
#include <QtSql/QSqlQuery>

#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"

namespace {
// Returns SQL expression text, not a value: it is spliced into statements with arg() so the
// database evaluates it when the statement runs.
QString Clock() {
    return TDialect::ClockSeconds(MainEdition());
}
}  // namespace

QString TSignOnRegister::SignOn(const QString& userId, const QString& userName, const QString& workstation) {
    // A fresh UUID without braces, so each run gets its own row; the caller keeps it for Heartbeat
    // and SignOff.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const bool written =
        Execute(QStringLiteral("INSERT INTO SYS_SIGN_ON_TABLE (SIGN_ON_ID, USE_ID, USE_NAME, WORKSTATION, "
                               "SIGN_ON_AT, HEARTBEAT_AT) VALUES (?, ?, ?, ?, %1, %1)")
                    .arg(Clock()),
                {id, userId, userName, workstation});
    // An empty id tells the caller the insert failed.
    return written ? id : QString();
}

bool TSignOnRegister::Heartbeat(const QString& id, const QString& userId, const QString& userName,
                                const QString& workstation) {
    // A beat that falls inside the user's own transaction would be undone
    // with it, or keep its row locked: it waits for the next one.
    if (InTransaction()) {
        return true;
    }
    // The update comes first because on a live row it is the only write needed. An update that
    // matches no row still succeeds, hence the lookup after it.
    if (!Execute(QStringLiteral("UPDATE SYS_SIGN_ON_TABLE SET HEARTBEAT_AT = %1 WHERE SIGN_ON_ID = ?")
                     .arg(Clock()),
                 {id})) {
        return false;
    }
    // An empty text is treated as "row gone" and a failed read as false, so only an absent row
    // leads to the insert below.
    const TRead<QString> there =
        ReadText(QStringLiteral("SELECT SIGN_ON_ID FROM SYS_SIGN_ON_TABLE WHERE SIGN_ON_ID = ?"), {id});
    if (!there) {
        return false;
    }
    if (!there->isEmpty()) {
        return true;
    }
    // The row is written again under the same id, with its sign-on time reset to now.
    return Execute(QStringLiteral("INSERT INTO SYS_SIGN_ON_TABLE (SIGN_ON_ID, USE_ID, USE_NAME, WORKSTATION, "
                                  "SIGN_ON_AT, HEARTBEAT_AT) VALUES (?, ?, ?, ?, %1, %1)")
                       .arg(Clock()),
                   {id, userId, userName, workstation});
}

bool TSignOnRegister::SignOff(const QString& id) {
    return Execute(QStringLiteral("DELETE FROM SYS_SIGN_ON_TABLE WHERE SIGN_ON_ID = ?"), {id});
}

TRead<QList<TSignOnRegister::TSignedOn>> TSignOnRegister::Others(const QString& ownId) {
    // The cutoff is now minus StaleSeconds, both worked out by the database. With StaleSeconds
    // 120, a row last beaten 121 seconds ago is left out. At HeartbeatSeconds 30, a live
    // workstation renews its row about four times inside that window.
    TRead<QSqlQuery> rows = ReadQuery(
        QStringLiteral("SELECT SIGN_ON_ID, USE_ID, USE_NAME, WORKSTATION, SIGN_ON_AT, HEARTBEAT_AT FROM "
                       "SYS_SIGN_ON_TABLE WHERE SIGN_ON_ID <> COALESCE(?, '') AND HEARTBEAT_AT >= %1 - %2 "
                       "ORDER BY SIGN_ON_AT, SIGN_ON_ID")
            .arg(Clock())
            .arg(StaleSeconds),
        {ownId});
    if (!rows) {
        return TRead<QList<TSignedOn>>::Failed(rows.Failure());
    }
    QList<TSignedOn> others;
    // Columns are read by their position in the SELECT, with both times as integer seconds.
    while (rows->next()) {
        others.append({rows->value(0).toString(), rows->value(1).toString(), rows->value(2).toString(),
                       rows->value(3).toString(), rows->value(4).toLongLong(), rows->value(5).toLongLong()});
    }
    return others;
}

QString TSignOnRegister::Describe(const QList<TSignedOn>& signedOn) {
    QStringList lines;
    for (const TSignedOn& one : signedOn) {
        const QString since =
            QDateTime::fromSecsSinceEpoch(one.signedOnAt).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        lines.append(one.userName + QStringLiteral("（工作站 ") + one.workstation + QStringLiteral("，") +
                     since + QStringLiteral(" 登录）"));
    }
    return lines.join(QLatin1Char('\n'));
}

QString TSignOnRegister::ThisWorkstation() {
    const QString name = QSysInfo::machineHostName();
    // An empty host name becomes "?" so the workstation column never holds empty text.
    return name.isEmpty() ? QStringLiteral("?") : name;
}
