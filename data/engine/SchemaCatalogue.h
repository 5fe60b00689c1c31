#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "data/engine/SqlType.h"

enum class TFieldKind { Text, Date, Float, Integer, Blob };

struct TColumnDef {
    QString name;
    TFieldKind kind = TFieldKind::Text;
    int width = 0;  // bytes in GBK for text columns, 0 otherwise
    bool key = false;
};

struct TTableDef {
    QString name;
    QList<TColumnDef> columns;
    QList<QStringList> indexes;  // each index lists its columns

    const TColumnDef* Column(const QString& name) const;
    QStringList KeyColumns() const;
};

// The one description of every table: the source of the CREATE statements, of
// the field kinds datasets give their fields, and of the width checks on input.
// The engine stores values loosely typed, so types are always taken from here.
class TSchemaCatalogue {
public:
    static const QList<TTableDef>& Tables();
    static const TTableDef* Table(const QString& name);
    static const TColumnDef* Column(const QString& table, const QString& column);
    // The column that counts a row's saves, in the tables that have it.
    static constexpr auto RowVersionColumn = "ROW_VERSION";

    // The local engine keeps dates as yyyy-MM-dd text, floats as REAL and
    // takes any value in any column. The server keeps dates as date, numbers
    // exactly as numeric, integers as 64 bits (as the local engine does) and
    // blobs as bytea, and compares and orders texts by code point under the
    // "C" collation, as the local engine does whatever the server's locale:
    // the same lists in the same order, and prefix ranges of an index.
    static QString CreateTableStatement(const TTableDef& table, TSqlType type = TSqlType::urStandard);
    // On the server each column's index keeps empty values first, as the
    // lists sort them (and the file's indexes keep them): read forwards it
    // serves an ascending list, read backwards a descending one.
    static QStringList CreateIndexStatements(const TTableDef& table, TSqlType type);
    // An index's columns as the edition writes them.
    static QString IndexColumns(const QStringList& columns, TSqlType type);
    // An index's name: IX_, the table and its columns, or, where that would
    // pass the server's 63 characters (it cuts longer names, and two cut
    // names could meet), IX_, the table and the index's place in its list.
    static QString IndexName(const TTableDef& table, int index);
    // The column type a kind has in an edition's CREATE TABLE.
    static QString ColumnType(TFieldKind kind, TSqlType type);

    // Length of a text as the code page stores it (a Chinese character is 2 bytes);
    // nullopt when the code page cannot hold one of its characters.
    static std::optional<int> GbkLength(const QString& text);
    // Empty when the value fits the column, else the reason it does not,
    // naming the field by its label (the column name without one). Every
    // writer of typed text checks through here, so what one window stores the
    // others can read and save again.
    static QString WidthProblem(const TColumnDef& column, const QString& value, const QString& label = {});
    static QString TextProblem(const QString& label, const QString& value, int width);
};
