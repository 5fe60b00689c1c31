#pragma once

#include <QList>
#include <QString>

#include "data/dataset/QueryRules.h"
#include "data/engine/SqlType.h"
#include "reports/ReportRunTime.h"

// The templates a list window keeps under its template key: the register
// rows, and their content in the template folder or in a template table.
class TPrintTemplates {
public:
    struct TRow {
        QString id;    // PRINT_ID
        QString name;  // PRINT_NAME
        QString type;  // "M" or "MD"
    };
    // How many titles the chooser shows.
    static constexpr int ShownTemplates = 8;

    // Where the caller keeps its templates' content: a folder, or else a table.
    QString Key;
    QString Folder;
    QString Table = QStringLiteral("SYS_PRINT_DATA_TABLE");
    QList<TPrintField> SingleFields;
    QList<TPrintField> MasterDetailFields;

    // The register rows of the key in PRINT_TYPE order (all of them).
    QList<TRow> Rows() const;
    // The row with this title; none when no row has it.
    bool Locate(const QString& name, TRow* row) const;
    // Gives the run-time the row's print fields and content; the message when
    // it cannot (the run-time keeps what it had).
    QString Load(const TRow& row, TReportRunTime& runtime) const;
    // Removes the register row; the content stays.
    bool Remove(const TRow& row) const;
    // The content file of a row in the template folder.
    QString FilePath(const TRow& row) const;

    // Where an edition keeps the templates of a key: the table given, else
    // the single-user edition's files beside its database, and on the
    // server the shared template table, so every workstation prints with
    // the same templates and none is kept on one workstation only.
    static TPrintTemplates Kept(const QString& key, const QString& table, TSqlType edition,
                                const QString& databaseFolder);

    // The same for the program's own connection and database folder.
    static TPrintTemplates KeptHere(const QString& key, const QString& table);

    // A list's shown columns as print fields of the named data set, offered
    // both as single values and as list columns, by their labels.
    static QList<TPrintField> FieldsOf(const TFieldsDataArray& columns, const QString& dataSet);
};
