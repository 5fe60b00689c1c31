#pragma once

#include <QPair>

#include "data/dataset/QueryRules.h"

class TQDQuery;

// What the item register hands its list and the item editor: the fills,
// the checks (an item number once per volume, the record key), the columns
// and the sort candidates, built from the item field definitions.
class TItemRules {
public:
    // The complete rules for the items of one volume. With automatic item
    // numbering a new item gets the volume's next four-digit number, and a
    // repeated one the next free number; an edited item keeps its number.
    static TRuleSet Rules(const QString& volumeId, bool autoNumbering, bool newRow);
    // The definitions in order with their footers ("合计", the count, sums),
    // the audit stamps, then the two hidden keys.
    static TFieldsDataArray Columns();
    static QList<QPair<QString, QString>> SortCandidates();

    // The list's table, update statements keyed by volume and item, and the
    // rules for the volume.
    static void Configure(TQDQuery& list, const QString& volumeId, bool autoNumbering);
    // The items of a volume in the order (" ORDER BY …").
    static QString ListStatement(const QString& volumeId, const QString& order);
    // "<编号>: <number>  <名称>: <name>" of a volume, as the register's title line.
    static QString TitleLine(const QString& archiveId, const QString& archiveName);
};
