#pragma once

#include <QString>
#include <QtSql/QSqlError>

// The short message for a database engine error code, empty when the code has none.
QString FriendlyDatabaseMessage(int engineCode);
// The server's error state (SQLSTATE, five characters): whether the error
// has one, which the local engine's codes never are.
bool IsServerErrorState(const QString& nativeCode);
// The short message for a server error state, empty when it has none.
QString FriendlyServerMessage(const QString& state);
// The same for a failed statement of either edition; empty when the error has none.
QString FriendlyDatabaseMessage(const QSqlError& error);

// The database's own words for what it refused. The server's text also
// carries its severity word, where in its functions it happened and the
// error state: only the reason is kept, as the database file gives it.
QString EngineWords(const QSqlError& error);

// What a save that the database refused says: the short message of its cause,
// or the given general one.
QString SaveFailureMessage(const QSqlError& error, const QString& general);
// A write that waited the whole busy time for another program holding the database.
QString DatabaseBusyMessage();
// A write that waited the whole lock time for a row that another workstation
// was saving on the server.
QString RowBusyMessage();
