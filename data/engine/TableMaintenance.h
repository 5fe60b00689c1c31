#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// Packing and repair of the database's tables. Packing compacts the
// database file (deleted rows' space given back, indexes rebuilt); repair
// checks each table and rebuilds it from the rows that can still be read,
// under its own definition, with its indexes. On the server, packing gives
// deleted rows' space back and updates the planner's figures (never inside
// a transaction), and repair rebuilds each table's indexes from its rows.
class TTableMaintenance {
public:
    // The tables of the database, in name order, without the engine's own.
    static QStringList Tables();
    // Compacts everything; the message of the engine when it failed.
    static bool PackAll(QString* error = nullptr);
    // Checks and rebuilds each table; the log lines of the tables that could
    // not be described or rebuilt (two lines each), empty when all went well.
    static QStringList Repair(const QStringList& tables, const std::function<void(int index)>& progress = {});
    // The line that follows each problem in the log.
    static QString Separator() { return QString(51, QLatin1Char('-')); }
};
