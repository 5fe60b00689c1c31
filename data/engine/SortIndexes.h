#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// The indexes that keep the volume and item lists quick in every order the
// sort chooser offers: one per column defined as a sort candidate (for
// items also within a volume), made and dropped as the definitions change,
// so the first rows of a list over a million items come from the index.
class TSortIndexes {
public:
    // Makes the index of every sort candidate of both definition tables and
    // drops those of columns no longer offered. False with the error.
    static bool Sync(QSqlDatabase& db, QString* error = nullptr);
    // The same on the program's connection.
    static bool Sync(QString* error = nullptr);
    // The names of the indexes made here, for a table.
    static QStringList Existing(QSqlDatabase& db, const QString& table);
};
