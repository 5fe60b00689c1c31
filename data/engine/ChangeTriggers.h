#pragma once

#include <QString>
#include <QtSql/QSqlDatabase>

// The server's own record of who wrote what: after every statement that adds,
// changes or deletes rows of a program table, the writing transaction signals
// the table and the keys of the rows on one channel, and the server hands it
// to every workstation that listens once the transaction commits. Being the
// server's, it covers every write path alike (lists, filing, imports, moves)
// and nothing that rolls back is ever announced.
//
// A transaction that writes many rows names their keys only for the first
// few statements; after that it names the table alone, and the server folds
// those identical notices into one, so a batch costs each desk one re-read.
class TChangeTriggers {
public:
    static constexpr auto Channel = "qd_changes";
    // Statements of one transaction whose notices carry their keys; the rest
    // name their table only.
    static constexpr int KeyedNotices = 16;
    // Rows of one statement named by key; more name the table only.
    static constexpr int KeyedRows = 50;

    // Installs (or brings up to date) the function and the triggers on every
    // table of the catalogue. Server only; run again safely.
    static bool Install(QSqlDatabase& db, QString* error);
};
