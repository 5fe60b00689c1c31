#pragma once

#include <QString>
#include <QtSql/QSqlDatabase>

#include "data/engine/SqlType.h"
#include "data/statistics/Statistics.h"

// The yearly return of a records office: its holdings at the year's end by
// category (the types of the tree's first level), what was added in the
// year, its electronic files and digitised copies, and the use made of it,
// one line per figure as the yearly statistics ask for them: the figure's
// name, its unit, its line number, what there was at the year's end and
// what came or happened in the year, and what was deleted in it.
//
// A volume or an item is held from its registration date on (an item
// without one from its volume's); one without any date has been held
// always. Files and pictures count from the dates they were stored, their
// sizes are those of their copies now. Use is the year's lendings: each
// lending is one volume-time, one borrower's lendings of one day are one
// person-time.
class TYearlyReturn {
public:
    static QString Title(int year);
    // The statement of the volumes (items: true) held at the year's end
    // (HELD) and added in it (ADDED), per type.
    static QString HoldingsStatement(TSqlType type, int year, bool items);
    static QString AttachmentsStatement(TSqlType type, int year, bool pictures);
    static QString DigitisedStatement(TSqlType type, int year);
    // The volumes and items deleted in the year, per table, as the history
    // of changes noted them.
    static QString RemovedStatement(int year);

    static TStatisticsResult Compute(QSqlDatabase& db, TSqlType type, int year,
                                     const QString& attachmentFolder,
                                     const std::function<bool()>& cancelled = {});
};
