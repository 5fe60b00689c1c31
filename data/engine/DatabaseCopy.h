#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/TableChecksum.h"

// Moves a whole database from one place to another, between the editions
// or within one: from a database folder of the single-user edition or a
// server's database, to a folder that holds no database yet (made there) or
// to a server's database that is empty or holds only what a first start
// installs. Each place is written as the alias is: the folder, or
// postgresql://user@host:port/database with the password from the password
// file beside the settings.
//
// The source is read in one snapshot and never changed. Everything on the
// target happens in one transaction: the installer makes the schema as a
// first start does, the delivered rows are replaced by the source's, every
// row of every table goes in (a batch at a time, so no table sits in
// memory), and then every table is read back and checked against the
// source by its number of rows and its check sum. Only a copy that checks
// out is committed; anything else leaves the target as it was (a new
// database file is removed, a server's database stays empty).
class TDatabaseCopy {
public:
    enum class TStage { Copying, Checking };
    struct TProgress {
        TStage Stage = TStage::Copying;
        QString Table;
        int TableNumber = 0;  // from 1
        int TableCount = 0;
        qint64 Rows = 0;   // done so far
        qint64 Total = 0;  // the table's rows in the source
        bool TableDone = false;
    };
    // One table as copied: the source's rows and sum, and the target's as
    // read back (empty until checked).
    struct TTable {
        QString Name;
        TTableChecksum Source;
        TTableChecksum Target;
        bool Checked = false;
        bool Matches() const { return Checked && Source == Target; }
    };
    struct TResult {
        bool Ok = false;
        QString Message;  // why the copy failed or was refused, for the user
        QList<TTable> Tables;
    };

    // Rows written in one statement, at most; fewer for tables with many columns.
    static constexpr int BatchRows = 250;

    TDatabaseCopy(const QString& from, const QString& to);

    // Told as each table begins and after each batch; answering false
    // stops the copy, which then fails as any other.
    void OnProgress(std::function<bool(const TProgress&)> progress) { m_progress = std::move(progress); }
    // Runs on the target inside the transaction once every row is in and
    // before anything is checked: what a fault between writing and reading
    // back would do, for a test to make.
    void BeforeChecking(std::function<void(QSqlDatabase&)> hook) { m_beforeChecking = std::move(hook); }

    TResult Run();

private:
    QString m_from;
    QString m_to;
    std::function<bool(const TProgress&)> m_progress;
    std::function<void(QSqlDatabase&)> m_beforeChecking;
};
