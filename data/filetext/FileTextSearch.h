#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/dataset/QueryRules.h"
#include "data/engine/SqlType.h"

// Finds volumes and items by the text of their attached files and pictures,
// as a contains search finds them by a field: the same 1- and 2-character
// index first, the same LIKE deciding every part. Only attachments that are
// still there are found.
class TFileTextSearch {
public:
    enum class TOwner { Volume, Item };

    // A file whose text holds the term.
    struct THit {
        QString fileRecordId;
        QString ownerRecordId;
        QString ownerId;    // the volume's or item's number as the lists show it
        QString ownerName;  // its title
        QString title;      // the name the file was attached under
        int page = 0;       // the PDF page the snippet is on; 0 for other files
        QString snippet;
        // Where the term lies in the snippet.
        int markStart = 0;
        int markLength = 0;
    };

    // The search field "附件全文" of a volume or item list whose record id
    // column is read through `prefix` (the list's alias of the table, or none).
    static TFieldsData Field(TOwner owner, const QString& prefix);
    // Its search kind: a contains search, nothing else.
    static QString SearchKind() { return QStringLiteral("FT"); }

    // The condition "the volume's (item's) record id is the owner of an
    // attachment whose text contains term", for a statement in `type`.
    static QString Condition(TSqlType type, TOwner owner, const QString& ownerColumn, const QString& term);
    // The first files (at most `limit`) of volumes or items that contain the
    // term, one hit a file, in the order of the owners' numbers.
    static std::optional<QList<THit>> Hits(QSqlDatabase& db, TSqlType type, TOwner owner, const QString& term,
                                           int limit, QString* error = nullptr);
    // Some characters either side of the term's first place in the text, the
    // term marked by its start and length; the text's start when the term is
    // not in it.
    static QString Snippet(const QString& text, const QString& term, int* markStart, int* markLength);
    static constexpr int SnippetContext = 30;
};
