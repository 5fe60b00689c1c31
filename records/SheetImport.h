#pragma once

#include <functional>

#include <QDateTime>
#include <QStringList>

#include "data/dataset/QueryResult.h"
#include "records/ImportMapping.h"

class TQDQuery;
class TSheetReader;

// What an import did: the rows taken and the lines for the message window
// about the rows that were not.
struct TImportReport {
    // Refused: nothing was imported (the staged rows could not be removed,
    // the target could not be opened).
    TQueryResult Result;
    int Imported = 0;
    int Failed = 0;
    QStringList Lines;
};

// Brings the rows of a sheet into a register: volumes into the intake
// staging under one archive type, or items into one volume. Each row goes
// through the register's own fills and checks; a row that fails is reported
// and skipped, the others go on.
class TSheetImport {
public:
    static TSheetImport Volumes(const QString& typeId);
    static TSheetImport Items(const QString& volumeRecordId, bool autoNumbering);

    // Told the number of sheet rows read so far, now and then.
    using TProgress = std::function<void(qint64 rowsRead)>;
    // Refused, with the message to show, when the sheet holds none of the
    // spreadsheet columns the pairs name: such an import could only stage
    // empty rows. A sheet holding some of them imports, the others empty.
    static TQueryResult CheckColumns(const QList<TImportPair>& pairs, const QStringList& sheetColumns);

    // Imports every row of the sheet (its header already read) through the
    // pairs, in batch transactions.
    TImportReport Run(TSheetReader& reader, const QList<TImportPair>& pairs, const TProgress& progress = {});

    // A new volume list replaces what is staged under the same top-level
    // type (the first three characters of the type key), and nothing else.
    static bool RemoveStagedRows(const QString& typeId);
    // The name of the top-level type of a type.
    static QString TopTypeName(const QString& typeId);

    TImportTarget Target() const { return m_target; }

private:
    TSheetImport(TImportTarget target, const QString& owner, bool autoNumbering)
        : m_target(target), m_owner(owner), m_autoNumbering(autoNumbering) {}
    void Configure(TQDQuery& target) const;
    QString KeyField() const;
    // The second of the latest key already stored (earlier imports may have
    // left keys ahead of the clock); invalid when there is none.
    TRead<QDateTime> LatestStoredStamp(const TQDQuery& target) const;
    // Whether a key is stored in the target (or, for volumes, the register).
    bool KeyTaken(const TQDQuery& target, const QString& key) const;
    QStringList FailureLines(const QStringList& cells, qint64 row, const QString& reason) const;

    TImportTarget m_target;
    QString m_owner;
    bool m_autoNumbering = false;
};
