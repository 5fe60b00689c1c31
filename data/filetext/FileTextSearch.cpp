/*
 * Builds the SQL that finds volumes or items by the text stored for their attached files and
 * pictures, and turns matches into hits with a marked snippet. Of picks table and column names for
 * the owner kind, and MatchingParts turns them into a FROM clause over the text parts and a WHERE
 * clause holding the term. Condition wraps these parts as an IN filter for a list's statement.
 * Hits runs them joined to the owner table and keeps one row per file, and Snippet finds the term
 * again the way the LIKE read it.
 */
#include "data/filetext/FileTextSearch.h"

#include <QRegularExpression>
#include <QSet>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include "data/engine/Dialect.h"
#include "data/engine/SqlHelpers.h"
#include "data/engine/TextIndex.h"
#include "data/filetext/FileTextStore.h"

namespace {

// Table and column names of one owner kind: its file and picture tables, the owner table, the
// owner's record key that text rows point at, and the number and title columns a hit shows.
struct TAttachments {
    const char* files;
    const char* pictures;
    const char* ownerTable;
    const char* ownerKey;
    const char* ownerId;
    const char* ownerName;
};

// Any owner other than Volume gets the item names; both sets are static, so the char pointers stay
// valid for the program's life.
const TAttachments& Of(TFileTextSearch::TOwner owner) {
    static const TAttachments volumes{"QD_MARCHIVE_MASTER_FILE_TABLE",
                                      "QD_MARCHIVE_MASTER_PICTURE_TABLE",
                                      "QD_ARCHIVE_MASTER_TABLE",
                                      "ARCHIVE_RECORD_ID",
                                      "ARCHIVE_ID",
                                      "ARCHIVE_NAME"};
    static const TAttachments items{"QD_DARCHIVE_MASTER_FILE_TABLE",
                                    "QD_DARCHIVE_MASTER_PICTURE_TABLE",
                                    "QD_ARCHIVE_DETAIL_TABLE",
                                    "DETAIL_RECORD_ID",
                                    "DETAIL_ARCHIVE_ID",
                                    "DETAIL_ARCHIVE_NAME"};
    return owner == TFileTextSearch::TOwner::Volume ? volumes : items;
}

// The parts of the owner kind's attachments, as the table T joined with the
// attachment's title as A.ATTACHED_NAME (attachments that went are not
// joined), and the condition that they hold the term.
struct TMatching {
    QString from;
    QString where;
};

// The term is wrapped in '%' on both sides and quoted by QuotedStr, so a part holding it anywhere
// passes the LIKE, which is handed to the index condition as its final test. The UNION ALL reads
// file and picture titles under one pair of names so both join alike.
TMatching MatchingParts(TSqlType type, TFileTextSearch::TOwner owner, const QString& term) {
    const TAttachments& tables = Of(owner);
    const QString plain = TDialect::Like(type, QStringLiteral("T.PART_TEXT"),
                                         QuotedStr(QLatin1Char('%') + term + QLatin1Char('%')));
    return {
        QStringLiteral("%1 T JOIN (SELECT FILE_RECORD_ID AS ATTACHED_ID, FILE_TITLE_NAME AS ATTACHED_NAME "
                       "FROM %2 UNION ALL SELECT PICTURE_RECORD_ID, PICTURE_TITLE_NAME FROM %3) A ON "
                       "A.ATTACHED_ID = T.FILE_RECORD_ID")
            .arg(TFileTextStore::TextTable(), QLatin1String(tables.files), QLatin1String(tables.pictures)),
        TTextIndex::ContainsCondition(type, TFileTextStore::TextTable(), QStringLiteral("T"),
                                      QStringLiteral("PART_TEXT"), term, plain)};
}

}  // namespace

// The field's column is the owner kind's record key, the value text rows keep as OWNER_RECORD_ID.
TFieldsData TFileTextSearch::Field(TOwner owner, const QString& prefix) {
    TFieldsData field;
    field.FieldName = QLatin1String(Of(owner).ownerKey);
    field.DisplayLabel = QStringLiteral("附件全文");
    field.SearchKind = SearchKind();
    field.TablePrefix = prefix;
    field.Visible = false;
    field.DisplayWidth = -2;
    return field;
}

// ownerColumn is written into the statement as given, so it must already carry the list's table
// alias.
QString TFileTextSearch::Condition(TSqlType type, TOwner owner, const QString& ownerColumn,
                                   const QString& term) {
    const TMatching parts = MatchingParts(type, owner, term);
    return QStringLiteral("%1 IN (SELECT T.OWNER_RECORD_ID FROM %2 WHERE %3)")
        .arg(ownerColumn, parts.from, parts.where);
}

// A failed statement gives nullopt, with the driver's message in error when error is given. Only
// limit * 4 part rows are read, so a result may hold fewer than limit hits when files match in
// many parts.
std::optional<QList<TFileTextSearch::THit>> TFileTextSearch::Hits(QSqlDatabase& db, TSqlType type,
                                                                  TOwner owner, const QString& term,
                                                                  int limit, QString* error) {
    const TAttachments& tables = Of(owner);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // A file found in several of its parts is one hit: a few more parts are
    // read than hits wanted. The values go in in one pass, as the term may
    // hold what reads like a place of another.
    const TMatching parts = MatchingParts(type, owner, term);
    // Rows are ordered by owner number, then file, then part, so each file's first row is its
    // earliest matching part. With limit 10 at most 40 rows are read.
    const QString statement =
        QStringLiteral(
            "SELECT T.FILE_RECORD_ID, T.OWNER_RECORD_ID, O.%1, O.%2, A.ATTACHED_NAME, T.PAGE_NO, "
            "T.PART_TEXT FROM %3 JOIN %4 O ON O.%5 = T.OWNER_RECORD_ID WHERE %6 ORDER BY O.%1, "
            "T.FILE_RECORD_ID, T.PART_NO LIMIT %7")
            .arg(QLatin1String(tables.ownerId), QLatin1String(tables.ownerName), parts.from,
                 QLatin1String(tables.ownerTable), QLatin1String(tables.ownerKey), parts.where,
                 QString::number(limit * 4));
    if (!query.exec(statement)) {
        if (error) {
            *error = query.lastError().text();
        }
        return std::nullopt;
    }
    QList<THit> hits;
    QSet<QString> seen;
    // The seen set keeps only a file's first row; reading stops at limit hits or when the rows run
    // out.
    while (query.next() && hits.size() < limit) {
        const QString file = query.value(0).toString();
        if (seen.contains(file)) {
            continue;
        }
        seen.insert(file);
        THit hit;
        hit.fileRecordId = file;
        hit.ownerRecordId = query.value(1).toString();
        hit.ownerId = query.value(2).toString();
        hit.ownerName = query.value(3).toString();
        hit.title = query.value(4).toString();
        hit.page = query.value(5).toInt();
        hit.snippet = Snippet(query.value(6).toString(), term, &hit.markStart, &hit.markLength);
        hits.append(hit);
    }
    return hits;
}

// For the term "ab%c" the pattern is "[aA][bB].*?[cC]", matched lazily so the first and shortest
// run is marked; any other character is escaped and matches only itself.
QString TFileTextSearch::Snippet(const QString& text, const QString& term, int* markStart, int* markLength) {
    // The term as the LIKE reads it: "%" any run of characters, "_" any one,
    // ASCII letters in either case.
    QString pattern;
    for (const QChar c : term) {
        if (c == QLatin1Char('%')) {
            pattern += QStringLiteral(".*?");
        } else if (c == QLatin1Char('_')) {
            pattern += QLatin1Char('.');
        } else if (c.isLetter() && c.unicode() < 0x80) {
            pattern += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    const QRegularExpressionMatch match =
        QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(text);
    // Without a match, at and length are 0, so the snippet is the text's first SnippetContext
    // characters and the mark is empty.
    const qsizetype at = match.hasMatch() ? match.capturedStart() : 0;
    const qsizetype length = match.hasMatch() ? match.capturedLength() : 0;
    // Example: a 100-character text with a match at 50 of length 4 gives from = 20 and to = 84.
    // The mark starts at 30, the leading ellipsis moves it to 31, and because 84 < 100 an ellipsis
    // is also appended.
    const qsizetype from = std::max<qsizetype>(0, at - SnippetContext);
    const qsizetype to = std::min<qsizetype>(text.size(), at + length + SnippetContext);
    QString snippet = text.mid(from, to - from);
    int offset = static_cast<int>(at - from);
    if (from > 0) {
        snippet.prepend(QStringLiteral("…"));
        ++offset;
    }
    if (to < text.size()) {
        snippet.append(QStringLiteral("…"));
    }
    // Line breaks would make a list row taller than the others.
    snippet.replace(QLatin1Char('\n'), QLatin1Char(' '));
    *markStart = offset;
    *markLength = static_cast<int>(length);
    // Each newline became one space, so markStart and markLength still point at the term.
    return snippet;
}
