/*
 * Keeps a list window's print templates. A register table maps the key to template ids, titles and
 * types, and each template's content lives either as a file named by its id in a folder or as a
 * row of a content table. Rows and Locate read the register. Load picks the print field list by
 * type, then loads the content into the run-time, from the folder when one is set and otherwise
 * from the table. Kept decides between folder and table for an edition.
 */
#include "reports/PrintTemplates.h"

#include <QDir>
#include <QFileInfo>
#include <QtSql/QSqlQuery>

#include "data/QDGlobal.h"
#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"

QList<TPrintTemplates::TRow> TPrintTemplates::Rows() const {
    QList<TRow> rows;
    // A register that cannot be read offers no templates, as an empty one.
    TRead<QSqlQuery> query =
        ReadQuery(QStringLiteral("SELECT PRINT_ID, PRINT_NAME, PRINT_TYPE FROM SYS_PRINT_NAME_TABLE "
                                 "WHERE PRINT_INDEX = ?") +
                      OrderClause(QStringLiteral("PRINT_TYPE")),
                  {Key});
    // A falsy query ends the loop at once, so a failed read and an empty register both give no
    // rows.
    while (query && query->next()) {
        rows.append({query->value(0).toString(), query->value(1).toString(), query->value(2).toString()});
    }
    return rows;
}

bool TPrintTemplates::Locate(const QString& name, TRow* row) const {
    // Each call reads the register afresh; the first row with exactly this title wins, and row is
    // left untouched when none matches.
    for (const TRow& candidate : Rows()) {
        if (candidate.name == name) {
            *row = candidate;
            return true;
        }
    }
    return false;
}

QString TPrintTemplates::FilePath(const TRow& row) const {
    return QDir(Folder).filePath(row.id);
}

QString TPrintTemplates::Load(const TRow& row, TReportRunTime& runtime) const {
    // An unknown type is refused before any content is read, and the run-time's print fields are
    // left as they were.
    if (row.type == QLatin1String("M")) {
        runtime.PrintFields = SingleFields;
    } else if (row.type == QLatin1String("MD")) {
        runtime.PrintFields = MasterDetailFields;
    } else {
        return QStringLiteral("没有打印字段列表");
    }
    // A set folder takes precedence over the table; with an empty folder the content is read from
    // Table by id.
    if (!Folder.isEmpty()) {
        const QString path = FilePath(row);
        if (!QFileInfo(path).isFile()) {
            return QStringLiteral("报表模版文件:") + path + QLatin1Char('\n') +
                   QStringLiteral("没有找到报表模版文件");
        }
        return runtime.LoadFile(path);
    }
    QByteArray content;
    // The table is the program's own name, never typed by a user.
    TRead<QSqlQuery> query = ReadQuery(
        QStringLiteral("SELECT PRINT_TABLE FROM ") + Table + QStringLiteral(" WHERE PRINT_ID = ?"), {row.id});
    if (!query || !query->next()) {
        return QStringLiteral("数据库里没有找到报表模版文件");
    }
    content = query->value(0).toByteArray();
    return runtime.LoadTemplate(content);
}

bool TPrintTemplates::Remove(const TRow& row) const {
    return Execute(QStringLiteral("DELETE FROM SYS_PRINT_NAME_TABLE WHERE PRINT_INDEX = ? AND PRINT_ID = ?"),
                   {Key, row.id});
}

QList<TPrintField> TPrintTemplates::FieldsOf(const TFieldsDataArray& columns, const QString& dataSet) {
    QList<TPrintField> fields;
    for (const TFieldsData& column : columns) {
        // Hidden columns, columns with a display width of -2 and unlabelled columns are left out.
        if (!column.Visible || column.DisplayWidth == -2 || column.DisplayLabel.isEmpty()) {
            continue;
        }
        fields.append({column.FieldName, column.DisplayLabel, dataSet, true, true});
    }
    return fields;
}

TPrintTemplates TPrintTemplates::KeptHere(const QString& key, const QString& table) {
    return Kept(key, table, MainEdition(), QDGlobal::DatabaseFolder);
}

TPrintTemplates TPrintTemplates::Kept(const QString& key, const QString& table, TSqlType edition,
                                      const QString& databaseFolder) {
    TPrintTemplates templates;
    templates.Key = key;
    // A given table wins. Otherwise PostgreSQL keeps the default content table and leaves Folder
    // empty, while other editions keep files in the database folder; an empty databaseFolder there
    // still falls back to the table, because Load only reads files when Folder is set.
    if (!table.isEmpty()) {
        templates.Table = table;
    } else if (edition != TSqlType::urPostgreSQL) {
        templates.Folder = databaseFolder;
    }
    return templates;
}
