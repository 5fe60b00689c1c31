#include "data/engine/ServerConnection.h"

#include <cstdlib>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/PasswordFile.h"
#include "data/engine/SqlHelpers.h"

namespace {
bool Run(QSqlDatabase& db, const QString& statement, QString* error) {
    QSqlQuery query(db);
    if (query.exec(statement)) {
        return true;
    }
    if (error) {
        *error = query.lastError().text() + QStringLiteral(": ") + statement;
    }
    return false;
}
}  // namespace

QString TServerConnection::TimeZoneStatement() {
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (zone.isEmpty()) {
        return TimeZoneOffsetStatement();
    }
    return QStringLiteral("SET TIME ZONE ") + QuotedStr(zone);
}

QString TServerConnection::TimeZoneOffsetStatement() {
    const int seconds = QDateTime::currentDateTime().offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("SET TIME ZONE INTERVAL '%1%2:%3' HOUR TO MINUTE")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool TServerConnection::SetUpSession(QSqlDatabase& db, QString* error) {
    // numeric values as their exact text, never through a double; set before
    // any statement, as each statement takes the connection's policy.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The driver sets no zone: without this, dates of time stamps would be
    // those of the server's zone. A zone the server does not know by name is
    // given by its offset.
    if (!Run(db, TimeZoneStatement(), nullptr) && !Run(db, TimeZoneOffsetStatement(), error)) {
        return false;
    }
    // A write waits for a row another connection holds as long as a write
    // on the database file waits for its lock, then fails as busy.
    if (!Run(db, QStringLiteral("SET lock_timeout = %1").arg(BusyTimeoutMs), error)) {
        return false;
    }
    // Statement text quotes values by doubling single quotes only; a
    // backslash must stay an ordinary character.
    return Run(db, QStringLiteral("SET standard_conforming_strings = on"), error);
}

QString TServerConnection::ConnectOptions(const TServerAddress& address) {
    QString options = QStringLiteral("connect_timeout=10;application_name=QDArchives");
    // The driver turns every ; of its options into a space, so a path with
    // one would name another file; Open() then reads the password itself.
    if (!address.passwordFile.isEmpty() && !address.passwordFile.contains(QLatin1Char(';'))) {
        // Quoted as the library reads a value: backslashes and quotes escaped.
        QString file = address.passwordFile;
        file.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        file.replace(QLatin1Char('\''), QStringLiteral("\\'"));
        options += QStringLiteral(";passfile='%1'").arg(file);
    }
    return options;
}

TServerAddress TServerConnection::AddressOf(const QSqlDatabase& db) {
    TServerAddress address{
        db.hostName(), db.port() > 0 ? db.port() : 5432, db.databaseName(), db.userName(), {}};
    // The password file as ConnectOptions wrote it, its escapes undone.
    static const QRegularExpression passfile(QStringLiteral("passfile='((?:[^'\\\\]|\\\\.)*)'"));
    const QRegularExpressionMatch match = passfile.match(db.connectOptions());
    if (match.hasMatch()) {
        static const QRegularExpression escaped(QStringLiteral("\\\\(.)"));
        address.passwordFile = match.captured(1).replace(escaped, QStringLiteral("\\1"));
    }
    return address;
}

bool TServerConnection::Open(const QString& connectionName, const TServerAddress& address, QString* error,
                             const QString& password) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(DriverName), connectionName);
        if (!db.isValid()) {
            if (error) {
                *error = QStringLiteral("没有安装 PostgreSQL 数据库驱动(QPSQL)");
            }
        } else {
            db.setHostName(address.host);
            db.setPort(address.port);
            db.setDatabaseName(address.database);
            db.setUserName(address.user);
            QString given = password;
            if (given.isEmpty() && address.passwordFile.contains(QLatin1Char(';'))) {
                given = TPasswordFile::Lookup(address.passwordFile, address).value_or(QString());
            }
            db.setPassword(given);
            db.setConnectOptions(ConnectOptions(address));
            if (!db.open()) {
                if (error) {
                    *error = db.lastError().text();
                }
            } else {
                ok = SetUpSession(db, error);
                if (!ok) {
                    db.close();
                }
            }
        }
    }
    if (!ok) {
        QSqlDatabase::removeDatabase(connectionName);
    }
    return ok;
}
