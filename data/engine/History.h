#pragma once

#include <QString>
#include <QStringList>
#include <QtSql/QSqlDatabase>

struct sqlite3;

// The history of every change of the catalogue's records and of the
// settings that shape them. The database writes it itself: a trigger on each
// recorded table notes every insert, update and delete in the same
// transaction as the change, with who made it (user and workstation), the
// time by the database's clock, and for an update each changed column's old
// and new value. Nothing that writes a recorded table has to remember it, and
// no statement can change a record without a trace.
//
// Who is writing is told to the database per connection: the file's
// triggers call functions of ours that read the signed-on user (Register),
// the server's read settings of the session that Apply keeps current.
class THistory {
public:
    // The tables whose changes are kept.
    static const QStringList& Tables();
    // Whether a table's changes are kept.
    static bool IsRecorded(const QString& table);
    // The columns that identify a row of a recorded table, in order; the
    // row's key in the history is their values joined by KeySeparator.
    static QStringList KeyColumns(const QString& table);
    static QChar KeySeparator() { return QChar(0x1f); }
    // Columns whose change is not listed: the stamps of who edited when,
    // which the history entry itself says.
    static bool IsStamp(const QString& column);

    // Operations as stored.
    static constexpr auto Inserted = "I";
    static constexpr auto Updated = "U";
    static constexpr auto Deleted = "D";
    // The head of a batch: one entry for an import or a batch filing, with
    // the rows it wrote under it.
    static constexpr auto Batch = "B";

    // Makes the file's history functions known to a connection, and to every
    // connection the program opens from now on.
    static bool Register(sqlite3* handle);
    static bool Register(const QSqlDatabase& db);

    // Makes the history's tables (when missing), its functions and the
    // triggers of every recorded table, on either engine. Run again, it
    // makes the triggers anew from the catalogue.
    static bool Install(QSqlDatabase& db, QString* error);
    // The history's own tables.
    static bool IsOwnTable(const QString& table);
    // Takes every recorded table's triggers away, for work on the history's
    // own tables that the engine refuses while triggers name them; Install
    // brings them back.
    static bool RemoveTriggers(QSqlDatabase& db, QString* error);
    // Makes one table's triggers again, after the table itself was rebuilt
    // (they went with the old table). Tables not recorded are left alone.
    static bool Rebuild(QSqlDatabase& db, const QString& table, QString* error);

    // On the server: tells the session who writes and in which batch, when
    // that changed since it was told last. Nothing on the database file,
    // whose functions ask the program directly.
    static bool Apply(const QSqlDatabase& db);
    // What the session was told may have been undone by a rollback.
    static void Forget();

    // The batch the current writes belong to (0: none). Set by THistoryBatch.
    static qint64 CurrentBatch();
    static void SetCurrentBatch(qint64 batch);
    // The workstation's name as the history keeps it.
    static QString Workstation();
};
