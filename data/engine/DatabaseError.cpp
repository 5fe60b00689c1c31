/*
 * Turns native error codes from SQLite or a PostgreSQL server into words for the user. A server
 * error is told by its five-character state, a SQLite error by its numeric code. Server states are
 * mapped onto the SQLite code with the same meaning, so both engines share one set of messages.
 * SaveFailureMessage picks a specific message only for causes the user can act on and otherwise
 * keeps the caller's general words.
 */
#include "data/engine/DatabaseError.h"

#include <sqlite3.h>

#include <QRegularExpression>

#include "data/engine/DM.h"

// Extended codes are matched first so constraint kinds and snapshot conflicts get their own words;
// anything not matched falls back to its primary code, and an unknown code gives an empty string.
QString FriendlyDatabaseMessage(int code) {
    switch (code) {
        case SQLITE_CONSTRAINT_FOREIGNKEY:
        case SQLITE_CONSTRAINT_TRIGGER:
            return QStringLiteral("其它的数据库表中存在对该纪录的引用,纪录不能删除");
        case SQLITE_CONSTRAINT_PRIMARYKEY:
        case SQLITE_CONSTRAINT_UNIQUE:
            return QStringLiteral("数据库主键重复");
        case SQLITE_BUSY_SNAPSHOT:
            return QStringLiteral("数据已被其它用户修改,请重新查找刷新该记录,查看其它用户修改后的数据");
        case SQLITE_TOOBIG:
            return QStringLiteral("数据太大,不能保存数据");
        case SQLITE_CONSTRAINT_COMMITHOOK:  // only the check that the file is still in its place refuses
                                            // commits
        case SQLITE_READONLY_DBMOVED:
            return TDM::VanishedMessage();
        default:
            break;
    }
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT (517) would
    // become SQLITE_BUSY (5) here, which is why it is caught in the switch above.
    switch (code & 0xFF) {
        case SQLITE_CANTOPEN:
        case SQLITE_NOTADB:
            return QStringLiteral("数据库打开过程发生错误");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("有未关闭的数据表");
        case SQLITE_READONLY:
            return QStringLiteral("数据库文件是只读的,不能保存数据");
        case SQLITE_FULL:
            return QStringLiteral("磁盘已满,不能保存数据");
        default:
            return {};
    }
}

// A state is exactly five digits or capital letters, so a SQLite code such as "19" or "2067" fails
// on its length.
bool IsServerErrorState(const QString& nativeCode) {
    if (nativeCode.size() != 5) {
        return false;
    }
    for (const QChar c : nativeCode) {
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))) {
            return false;
        }
    }
    return true;
}

// Every state in class 08 counts as a failure to open; any state not listed gives an empty string.
QString FriendlyServerMessage(const QString& state) {
    if (state == QLatin1String("23503")) {  // foreign_key_violation
        return FriendlyDatabaseMessage(SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    if (state == QLatin1String("23505")) {  // unique_violation
        return FriendlyDatabaseMessage(SQLITE_CONSTRAINT_PRIMARYKEY);
    }
    if (state == QLatin1String("40001")) {  // serialization_failure
        return FriendlyDatabaseMessage(SQLITE_BUSY_SNAPSHOT);
    }
    if (state == QLatin1String("54000")) {  // program_limit_exceeded
        return FriendlyDatabaseMessage(SQLITE_TOOBIG);
    }
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01")) {  // lock wait ended, deadlock
        return FriendlyDatabaseMessage(SQLITE_LOCKED);
    }
    if (state == QLatin1String("25006")) {  // read_only_sql_transaction
        return FriendlyDatabaseMessage(SQLITE_READONLY);
    }
    if (state == QLatin1String("53100")) {  // disk_full
        return FriendlyDatabaseMessage(SQLITE_FULL);
    }
    if (state.startsWith(QLatin1String("08"))) {  // connection exceptions
        return FriendlyDatabaseMessage(SQLITE_CANTOPEN);
    }
    return {};
}

// The state test comes first because an all-digit state such as "23505" would also parse as a
// number. A code that is neither a state nor a number gives an empty string.
QString FriendlyDatabaseMessage(const QSqlError& error) {
    if (IsServerErrorState(error.nativeErrorCode())) {
        return FriendlyServerMessage(error.nativeErrorCode());
    }
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    return numeric ? FriendlyDatabaseMessage(code) : QString();
}

QString EngineWords(const QSqlError& error) {
    const QString text = error.databaseText();
    if (!IsServerErrorState(error.nativeErrorCode())) {
        return text;
    }
    // "错误:  reason" (the severity in the server's language, two blanks),
    // then the context lines and "(state)".
    static const QRegularExpression severity(QStringLiteral("^[^:\\n]{1,20}:  "));
    // Only the first line is kept: "ERROR:  duplicate key\nDETAIL: ..." becomes "duplicate key".
    QString reason = text.section(QLatin1Char('\n'), 0, 0);
    reason.remove(severity);
    return reason.trimmed();
}

QString SaveFailureMessage(const QSqlError& error, const QString& general) {
    // Only causes the user can do something about are named; a refused row
    // keeps the window's own words.
    if (const QString state = error.nativeErrorCode(); IsServerErrorState(state)) {
        if (state == QLatin1String("55P03") || state == QLatin1String("40P01")) {
            // A row another connection held past the lock timeout.
            return RowBusyMessage();
        }
        if (state == QLatin1String("25006") || state == QLatin1String("53100") ||
            state.startsWith(QLatin1String("08"))) {
            return FriendlyServerMessage(state);
        }
        return general;
    }
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (!numeric) {
        return general;
    }
    // Constraint failures and other refusals fall to the default and keep the general words.
    switch (code & 0xFF) {
        case SQLITE_BUSY:
            // After the whole wait: another program holds the database.
            return DatabaseBusyMessage();
        case SQLITE_LOCKED:
        case SQLITE_READONLY:
        case SQLITE_FULL:
            return FriendlyDatabaseMessage(code);
        default:
            // The commit-hook code is an extended constraint code, whose low byte is
            // SQLITE_CONSTRAINT, so it can only be picked out by its full value here.
            return code == SQLITE_CONSTRAINT_COMMITHOOK ? FriendlyDatabaseMessage(code) : general;
    }
}

QString DatabaseBusyMessage() {
    return QStringLiteral("数据库正被其它程序使用,请等该程序用完数据库后再试");
}

QString RowBusyMessage() {
    return QStringLiteral("该记录正在其它工作站上编辑,请稍后再试");
}
