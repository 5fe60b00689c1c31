#pragma once

#include <QString>

// Packing the database: run after every backup and after old data is
// deleted. On this engine the whole database file is compacted at once
// (space of deleted rows given back, every index rebuilt), so packing one
// table and packing all come to the same work.
class TQDPackTable {
public:
    static bool PackAll(QString* error = nullptr);
    // The table's indexes rebuilt.
    static bool PackTable(const QString& table, QString* error = nullptr);
};
