/*
 * Builds the SQL for each statistics view over volumes (B), their items (D), attachments (F) and
 * lendings (A), runs it, and folds the rows into TStatisticsTable lines. Each line has figures per
 * key, and each table ends with a total line. Compute dispatches on the view, and each view
 * function reads through a TRun. TRun checks the cancel callback around every statement and
 * records the engine's message on failure. Type views add figures up the type tree by key prefix
 * in TypeRows. Dated views group days into months or years in DatedRows, with undated figures on
 * the line before the total. Each view replaces result.tables, and a failed or cancelled run ends
 * with no tables.
 */
#include "data/statistics/Statistics.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/engine/Dialect.h"
#include "data/files/DatabaseFileStorage.h"
#include "data/statistics/YearlyReturn.h"

namespace {

// The tree's root: volumes filed under it belong to no type.
const QString RootKey = QStringLiteral("G001");
// Below the fourth level nothing is ever added.
constexpr int TreeLevels = 4;

// Item counts per volume, joined with LEFT JOIN so volumes without items still count as volumes;
// their N.ITEMS is null.
const QString Items = QStringLiteral(
    "LEFT JOIN (SELECT ARCHIVE_RECORD_ID, COUNT(*) AS ITEMS FROM QD_ARCHIVE_DETAIL_TABLE GROUP BY "
    "ARCHIVE_RECORD_ID) N ON N.ARCHIVE_RECORD_ID = B.ARCHIVE_RECORD_ID");
// The FROM part shared by the lending statements, with A the lending and B its volume, so type
// conditions on B apply. Because it is an inner join, lendings whose volume row is gone are left
// out.
const QString LendingsWithVolumes = QStringLiteral(
    " FROM QD_ARCHIVE_LEND_TABLE A JOIN QD_ARCHIVE_MASTER_TABLE B ON A.ARCHIVE_RECORD_ID = "
    "B.ARCHIVE_RECORD_ID");

// Empty terms are dropped, and with none left no WHERE is written; {"", "X"} gives " WHERE X".
QString Where(const QStringList& terms) {
    QStringList present;
    for (const QString& term : terms) {
        if (!term.isEmpty()) {
            present.append(term);
        }
    }
    return present.isEmpty() ? QString() : QStringLiteral(" WHERE ") + present.join(QStringLiteral(" AND "));
}

// No type, or the root key, means no narrowing. Otherwise the dialect's type condition on alias B
// is used, with its surrounding spaces trimmed so Where can join it.
QString TypeCondition(TSqlType type, const TStatisticsFilter& filter) {
    if (filter.typeKey.isEmpty() || filter.typeKey == RootKey) {
        return {};
    }
    return TDialect::ArchiveTypeCondition(type, filter.typeKey, QStringLiteral("B")).trimmed();
}

// Rows of a statement, every column as read; false with the engine's message.
bool ReadRows(QSqlDatabase& db, const QString& statement, QList<QVariantList>* rows, QString* error) {
    QSqlQuery query(db);
    // Forward-only, since rows are read once in order, which spares the driver from caching them.
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        *error = query.lastError().text();
        return false;
    }
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            row.append(query.value(i));
        }
        rows->append(row);
    }
    // A fetch error surfaces only after next() returns false; without this check, a broken read
    // would pass as a short result.
    if (query.lastError().isValid()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

// A null count or sum counts as zero.
double Number(const QVariant& value) {
    return value.isNull() ? 0.0 : value.toDouble();
}

// A date as the engine gives it: the server's as a date, the file's as its
// text (yyyy-MM-dd, perhaps with a time after it); invalid for none.
QDate DayOf(const QVariant& value) {
    if (value.isNull()) {
        return {};
    }
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
        return value.toDate();
    }
    // Text is cut to its first ten characters, so a stored time after the date is ignored. Text
    // that is not an ISO date gives an invalid date, which callers file as undated.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

// Zero-padded so that keys sort as text in time order: year 987 and month 3 give "0987-03". If
// either part is null, the empty key files the row as undated.
QString MonthKey(const QVariant& year, const QVariant& month) {
    if (year.isNull() || month.isNull()) {
        return {};
    }
    return QStringLiteral("%1-%2")
        .arg(year.toInt(), 4, 10, QLatin1Char('0'))
        .arg(month.toInt(), 2, 10, QLatin1Char('0'));
}

// Lines per key in key order, the line without a date (empty key) last.
QList<TStatisticsRow> DatedRows(const std::map<QString, QList<double>>& byKey,
                                const std::function<QString(const QString&)>& label, int values) {
    QList<TStatisticsRow> rows;
    QList<double> total(values, 0.0);
    // Each line also adds into the total; a figure list shorter than values counts as zero through
    // value(i).
    const auto add = [&](const QString& key, const QList<double>& figures) {
        TStatisticsRow row;
        row.key = key;
        row.texts = {key.isEmpty() ? TStatistics::NoDate() : label(key)};
        row.values = figures;
        // The undated line is left out of the chart but included in the total.
        row.charted = !key.isEmpty();
        for (int i = 0; i < values; ++i) {
            total[i] += figures.value(i);
        }
        rows.append(row);
    };
    for (const auto& [key, figures] : byKey) {
        if (!key.isEmpty()) {
            add(key, figures);
        }
    }
    // std::map sorts the empty key first, so the loop skips it and it is added here to come after
    // every dated line.
    if (const auto undated = byKey.find(QString()); undated != byKey.end()) {
        add(QString(), undated->second);
    }
    TStatisticsRow sum;
    sum.texts = {TStatistics::Total()};
    sum.values = total;
    sum.total = true;
    rows.append(sum);
    return rows;
}

// Pads figures with zeros up to size before adding, so a key first seen in a later column still
// has every column. An empty list with index 1, value 5 and size 2 gives {0, 5}. index must be
// below size.
void AddTo(QList<double>& figures, int index, double value, int size) {
    while (figures.size() < size) {
        figures.append(0.0);
    }
    figures[index] += value;
}

// Holdings tables have one text column and two whole-number figures, volumes then items.
TStatisticsTable Holdings(const QString& firstCaption) {
    TStatisticsTable table;
    table.captions = {firstCaption, QStringLiteral("案卷(卷)"), QStringLiteral("文件(件)")};
    table.decimals = {0, 0};
    return table;
}

}  // namespace

QString TStatistics::NoDate() {
    return QStringLiteral("无日期");
}

QString TStatistics::NoValue() {
    return QStringLiteral("（空）");
}

QString TStatistics::Unfiled() {
    return QStringLiteral("未分类");
}

QString TStatistics::Total() {
    return QStringLiteral("合计");
}

// Only DATE_FIELD1 to DATE_FIELD4, CREATE_DATE and EDIT_DATE match. HoldingsByColumn writes a
// column name into the statement only after it passes one of these checks.
bool TStatistics::IsDateColumn(const QString& column) {
    static const QRegularExpression dates(QStringLiteral("^(DATE_FIELD[1-4]|CREATE_DATE|EDIT_DATE)$"));
    return dates.match(column).hasMatch();
}

bool TStatistics::IsTextColumn(const QString& column) {
    // Matches TEXT_FIELD1 to TEXT_FIELD12; TEXT_FIELD13 and TEXT_FIELD01 fail.
    static const QRegularExpression texts(QStringLiteral("^TEXT_FIELD([1-9]|1[0-2])$"));
    return texts.match(column).hasMatch();
}

// Both ends are inclusive, and an invalid date leaves that end open. Two invalid dates give an
// empty string, which Where and VolumeCondition drop.
QString TStatistics::RangeCondition(TSqlType type, const QString& column, const QDate& from,
                                    const QDate& to) {
    QStringList terms;
    if (from.isValid()) {
        terms.append(column + QStringLiteral(" >= ") + TDialect::DateLiteral(type, from));
    }
    if (to.isValid()) {
        terms.append(column + QStringLiteral(" <= ") + TDialect::DateLiteral(type, to));
    }
    return terms.join(QStringLiteral(" AND "));
}

QString TStatistics::VolumeCondition(TSqlType type, const TStatisticsFilter& filter) {
    // A date column not on the list falls back to CREATE_DATE instead of failing the view.
    const QString column =
        IsDateColumn(filter.dateColumn) ? filter.dateColumn : QStringLiteral("CREATE_DATE");
    QStringList terms{TypeCondition(type, filter),
                      RangeCondition(type, QStringLiteral("B.") + column, filter.from, filter.to)};
    // Drops the parts that are absent, so no empty operand is joined with AND.
    terms.removeAll(QString());
    return terms.join(QStringLiteral(" AND "));
}

// The group expression appears twice, as GROUP_VALUE and in GROUP BY. It is either a fixed column
// or a year taken from a column that passed the check.
QString TStatistics::HoldingsStatement(TSqlType type, const QString& group, const TStatisticsFilter& filter) {
    return QStringLiteral(
               "SELECT %1 AS GROUP_VALUE, COUNT(*) AS VOLUMES, %2 AS ITEMS FROM QD_ARCHIVE_MASTER_TABLE B ")
               .arg(group, TDialect::Total(type, QStringLiteral("N.ITEMS"))) +
           Items + Where({VolumeCondition(type, filter)}) + QStringLiteral(" GROUP BY ") + group;
}

QString TStatistics::GrowthStatement(TSqlType type, bool items, const TStatisticsFilter& filter) {
    // Volumes are counted by B.CREATE_DATE and items by D.CREATE_DATE, and the date range applies
    // to the same stamp.
    const QString stamp = items ? QStringLiteral("D.CREATE_DATE") : QStringLiteral("B.CREATE_DATE");
    QString source;
    const QString typeCondition = TypeCondition(type, filter);
    if (!items) {
        source = QStringLiteral(" FROM QD_ARCHIVE_MASTER_TABLE B");
    } else if (typeCondition.isEmpty()) {
        // Every item, also one whose volume is gone: it was added all the same.
        source = QStringLiteral(" FROM QD_ARCHIVE_DETAIL_TABLE D");
    } else {
        source = QStringLiteral(
            " FROM QD_ARCHIVE_DETAIL_TABLE D JOIN QD_ARCHIVE_MASTER_TABLE B ON B.ARCHIVE_RECORD_ID = "
            "D.ARCHIVE_RECORD_ID");
    }
    // Grouped by the day as stored: a few thousand days of a decade are
    // put into months and years here, at a third of the engine's cost of
    // taking every one of a million dates apart.
    return QStringLiteral("SELECT %1 AS DAY_VALUE, COUNT(*) AS ADDED").arg(stamp) + source +
           Where({typeCondition, RangeCondition(type, stamp, filter.from, filter.to)}) +
           QStringLiteral(" GROUP BY %1").arg(stamp);
}

QString TStatistics::AttachmentStatement(TSqlType type, TAttachment kind, const TStatisticsFilter& filter) {
    QString table, id, join;
    const QString volumes = QStringLiteral(" JOIN QD_ARCHIVE_MASTER_TABLE B ON B.ARCHIVE_RECORD_ID = ");
    const QString items = QStringLiteral(
        " JOIN QD_ARCHIVE_DETAIL_TABLE D ON D.DETAIL_RECORD_ID = F.DETAIL_RECORD_ID JOIN "
        "QD_ARCHIVE_MASTER_TABLE B "
        "ON B.ARCHIVE_RECORD_ID = D.ARCHIVE_RECORD_ID");
    // Volume attachments join B on their own ARCHIVE_RECORD_ID, while item attachments reach B
    // through their item D. Each row is then one attachment with its volume's type and its record
    // id.
    switch (kind) {
        case TAttachment::VolumeFiles:
            table = QStringLiteral("QD_MARCHIVE_MASTER_FILE_TABLE");
            id = QStringLiteral("FILE_RECORD_ID");
            join = volumes + QStringLiteral("F.ARCHIVE_RECORD_ID");
            break;
        case TAttachment::ItemFiles:
            table = QStringLiteral("QD_DARCHIVE_MASTER_FILE_TABLE");
            id = QStringLiteral("FILE_RECORD_ID");
            join = items;
            break;
        case TAttachment::VolumePictures:
            table = QStringLiteral("QD_MARCHIVE_MASTER_PICTURE_TABLE");
            id = QStringLiteral("PICTURE_RECORD_ID");
            join = volumes + QStringLiteral("F.ARCHIVE_RECORD_ID");
            break;
        case TAttachment::ItemPictures:
            table = QStringLiteral("QD_DARCHIVE_MASTER_PICTURE_TABLE");
            id = QStringLiteral("PICTURE_RECORD_ID");
            join = items;
            break;
    }
    // The type condition is on B even for item attachments, so an item's attachment counts under
    // its volume's type; the date range is on the attachment's own CREATE_DATE.
    return QStringLiteral("SELECT B.ARCHIVE_TYPE_ID, F.%1 AS RECORD_ID FROM %2 F").arg(id, table) + join +
           Where({TypeCondition(type, filter),
                  RangeCondition(type, QStringLiteral("F.CREATE_DATE"), filter.from, filter.to)});
}

namespace {
QString LendingWhere(TSqlType type, const TStatisticsFilter& filter) {
    return Where({TypeCondition(type, filter),
                  TStatistics::RangeCondition(type, QStringLiteral("A.LEND_DATE"), filter.from, filter.to)});
}
}  // namespace

QString TStatistics::LendingsByMonthStatement(TSqlType type, const TStatisticsFilter& filter) {
    const QString year = TDialect::YearOf(type, QStringLiteral("A.LEND_DATE"));
    const QString month = TDialect::MonthOf(type, QStringLiteral("A.LEND_DATE"));
    // The DISTINCT counts are per month, which is why Use replaces the total line of this table
    // with figures for the whole period.
    return QStringLiteral(
               "SELECT %1 AS YEAR_VALUE, %2 AS MONTH_VALUE, COUNT(*) AS LENDINGS, COUNT(DISTINCT "
               "A.ARCHIVE_RECORD_ID) AS VOLUMES, COUNT(DISTINCT A.LEND_NAME) AS BORROWERS")
               .arg(year, month) +
           LendingsWithVolumes + LendingWhere(type, filter) +
           QStringLiteral(" GROUP BY %1, %2").arg(year, month);
}

QString TStatistics::LendingSummaryStatement(TSqlType type, const TStatisticsFilter& filter) {
    // One row for the whole period, with figures in the order LENDINGS, VOLUMES, BORROWERS, DAYS.
    // Use reads a null DAYS as having no average.
    return QStringLiteral(
               "SELECT COUNT(*) AS LENDINGS, COUNT(DISTINCT A.ARCHIVE_RECORD_ID) AS VOLUMES, COUNT(DISTINCT "
               "A.LEND_NAME) AS BORROWERS, AVG(%1) AS DAYS")
               .arg(TDialect::DaysBetween(type, QStringLiteral("A.LEND_DATE"),
                                          QStringLiteral("A.RETURN_DATE"))) +
           LendingsWithVolumes + LendingWhere(type, filter);
}

QString TStatistics::LendingVisitsStatement(TSqlType type, const TStatisticsFilter& filter) {
    // A visit is one borrower on one day: distinct name and date pairs, counted by the outer
    // query.
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT A.LEND_NAME, A.LEND_DATE") +
           LendingsWithVolumes + LendingWhere(type, filter) + QStringLiteral(") V");
}

// Ties are broken by archive number, then record id, so equal counts come in the same order every
// time.
QString TStatistics::MostLentStatement(TSqlType type, const TStatisticsFilter& filter, int limit) {
    return QStringLiteral("SELECT B.ARCHIVE_RECORD_ID, B.ARCHIVE_ID, B.ARCHIVE_NAME, COUNT(*) AS TIMES") +
           LendingsWithVolumes + LendingWhere(type, filter) +
           QStringLiteral(
               " GROUP BY B.ARCHIVE_RECORD_ID, B.ARCHIVE_ID, B.ARCHIVE_NAME ORDER BY COUNT(*) DESC, %1, "
               "B.ARCHIVE_RECORD_ID LIMIT %2")
               .arg(TDialect::OrderTerm(type, QStringLiteral("B.ARCHIVE_ID")))
               .arg(limit);
}

// A lending counts as overdue when it has not been returned and its limit is strictly before
// today. The type condition is added, but not the from/to range. Use also stores this condition in
// the result beside the OverdueKey line.
QString TStatistics::OverdueCondition(TSqlType type, const QDate& today, const TStatisticsFilter& filter) {
    QString condition = QStringLiteral("(A.RETURN_DATE IS NULL) AND (A.RETURN_LIMIT_DATE < ") +
                        TDialect::DateLiteral(type, today) + QLatin1Char(')');
    if (const QString types = TypeCondition(type, filter); !types.isEmpty()) {
        condition += QStringLiteral(" AND ") + types;
    }
    return condition;
}

QString TStatistics::OverdueStatement(TSqlType type, const QDate& today, const TStatisticsFilter& filter) {
    return QStringLiteral("SELECT COUNT(*)") + LendingsWithVolumes + QStringLiteral(" WHERE ") +
           OverdueCondition(type, today, filter);
}

// Type rows are kept in the table's order; TypeRows sorts them by parent.
bool TStatistics::ReadTypes(QSqlDatabase& db, QList<TTypeEntry>* types, QString* error) {
    QList<QVariantList> rows;
    if (!ReadRows(db,
                  QStringLiteral("SELECT ARCHIVE_TYPE_ID, ARCHIVE_TYPE_NAME, PRIOR_ID, ORDER_ID FROM "
                                 "QD_ARCHIVE_TYPE_TABLE"),
                  &rows, error)) {
        return false;
    }
    for (const QVariantList& row : rows) {
        types->append({row[0].toString(), row[1].toString(), row[2].toString(), row[3].toInt()});
    }
    return true;
}

QList<TStatisticsRow> TStatistics::TypeRows(const QList<TTypeEntry>& types, const QString& startKey,
                                            const QHash<QString, QList<double>>& byType, int values) {
    // An empty or root start key shows the whole tree from the root's children, plus an unfiled
    // line. Any other key shows only that type's subtree.
    const bool fromRoot = startKey.isEmpty() || startKey == RootKey;
    QHash<QString, QList<const TTypeEntry*>> children;
    const TTypeEntry* start = nullptr;
    for (const TTypeEntry& type : types) {
        children[type.parent].append(&type);
        if (!fromRoot && type.key == startKey) {
            start = &type;
        }
    }
    // Siblings are sorted by ORDER_ID, then by key when orders are equal.
    for (auto& list : children) {
        std::sort(list.begin(), list.end(), [](const TTypeEntry* a, const TTypeEntry* b) {
            return a->order != b->order ? a->order < b->order : a->key < b->key;
        });
    }
    // A type's figures are those of every volume whose type starts with its
    // key: the condition that narrows the lists to a type and those below.
    const auto subtotal = [&](const QString& key) {
        // byType is keyed by the type id of each group of volumes. With {A01:3, A0102:2, A02:1},
        // the line for A01 sums to 5.
        QList<double> sum(values, 0.0);
        for (auto it = byType.constBegin(); it != byType.constEnd(); ++it) {
            if (it.key().startsWith(key)) {
                for (int i = 0; i < values; ++i) {
                    sum[i] += it.value().value(i);
                }
            }
        }
        return sum;
    };
    QList<TStatisticsRow> rows;
    QSet<QString> seen;
    // From the root, the top level is charted. From a type with children, its children are
    // charted; from a type without children, the type itself.
    const int chartedLevel = fromRoot ? 0 : (children.value(startKey).isEmpty() ? 0 : 1);
    std::function<void(const TTypeEntry*, int)> walk = [&](const TTypeEntry* type, int level) {
        // seen keeps a key from being walked twice, even if the parent links loop. TreeLevels
        // stops the walk, so only levels 0 to 3 get lines.
        if (seen.contains(type->key) || level >= TreeLevels) {
            return;
        }
        seen.insert(type->key);
        TStatisticsRow row;
        row.texts = {type->name};
        row.key = type->key;
        row.level = level;
        row.values = subtotal(type->key);
        row.charted = level == chartedLevel;
        rows.append(row);
        for (const TTypeEntry* child : children.value(type->key)) {
            walk(child, level + 1);
        }
    };
    QList<double> total(values, 0.0);
    for (auto it = byType.constBegin(); it != byType.constEnd(); ++it) {
        // The total covers every key under the start, including type ids that have no row in the
        // type table.
        if (fromRoot || it.key().startsWith(startKey)) {
            for (int i = 0; i < values; ++i) {
                total[i] += it.value().value(i);
            }
        }
    }
    if (fromRoot) {
        QList<double> filed(values, 0.0);
        for (const TTypeEntry* first : children.value(RootKey)) {
            walk(first, 0);
            const QList<double> figures = subtotal(first->key);
            for (int i = 0; i < values; ++i) {
                filed[i] += figures.value(i);
            }
        }
        // Whatever the root's top types do not cover, such as volumes filed at the root or of an
        // unlisted type, becomes the unfiled line. Differences within 1e-9 give no line.
        QList<double> unfiled(values, 0.0);
        bool any = false;
        for (int i = 0; i < values; ++i) {
            unfiled[i] = total[i] - filed[i];
            any = any || std::abs(unfiled[i]) > 1e-9;
        }
        if (any) {
            TStatisticsRow row;
            row.texts = {Unfiled()};
            row.values = unfiled;
            row.charted = true;
            rows.append(row);
        }
    } else if (start) {
        walk(start, 0);
    }
    TStatisticsRow sum;
    sum.texts = {Total()};
    sum.values = total;
    sum.total = true;
    rows.append(sum);
    return rows;
}

namespace {

// One statistics run: the connection, the cancel test, and the result that views write their
// message and tables into. It holds references, so it lives only within Compute.
struct TRun {
    QSqlDatabase& db;
    const std::function<bool()>& cancelled;
    TStatisticsResult& result;

    // False when the statement failed (the message is kept) or the work was cancelled.
    bool Read(const QString& statement, QList<QVariantList>* rows) {
        // A cancel before the statement stops the run without touching the database.
        if (cancelled && cancelled()) {
            return false;
        }
        QString error;
        if (!ReadRows(db, statement, rows, &error)) {
            // If the run was cancelled by the time a statement fails, no message is set, and the
            // run ends as cancelled.
            if (!(cancelled && cancelled())) {
                result.message = QStringLiteral("统计数据读取错误：") + error;
            }
            return false;
        }
        // Rows read in full still give false when a cancel arrived meanwhile.
        return !(cancelled && cancelled());
    }

    // The same, handing each row over as it is read.
    bool Each(const QString& statement, const std::function<void(const QSqlQuery&)>& row) {
        if (cancelled && cancelled()) {
            return false;
        }
        // Each row goes to the callback without being kept, so memory does not grow with the
        // number of rows.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        bool ok = query.exec(statement);
        while (ok && query.next()) {
            row(query);
        }
        // As in ReadRows, a fetch error only shows once next() has returned false.
        ok = ok && !query.lastError().isValid();
        if (!ok && !(cancelled && cancelled())) {
            result.message = QStringLiteral("统计数据读取错误：") + query.lastError().text();
        }
        return ok && !(cancelled && cancelled());
    }
};

bool HoldingsByType(TRun& run, TSqlType type, const TStatisticsRequest& request) {
    QList<TStatistics::TTypeEntry> types;
    QString error;
    // The types are read outside TRun, so no cancel check runs before this query and its message
    // is set here.
    if (!TStatistics::ReadTypes(run.db, &types, &error)) {
        run.result.message = QStringLiteral("统计数据读取错误：") + error;
        return false;
    }
    QList<QVariantList> rows;
    if (!run.Read(TStatistics::HoldingsStatement(type, QStringLiteral("B.ARCHIVE_TYPE_ID"), request.filter),
                  &rows)) {
        return false;
    }
    QHash<QString, QList<double>> byType;
    for (const QVariantList& row : rows) {
        // Two figures per type id, volumes then items. A null type id becomes an empty key, which
        // no type's key is a prefix of, so it shows only in the unfiled line and the total.
        byType.insert(row[0].toString(), {Number(row[1]), Number(row[2])});
    }
    TStatisticsTable table = Holdings(QStringLiteral("档案类别"));
    table.title = QStringLiteral("按档案类别统计馆藏");
    table.rows = TStatistics::TypeRows(types, request.filter.typeKey, byType, 2);
    run.result.tables = {table};
    return true;
}

bool HoldingsByColumn(TRun& run, TSqlType type, const TStatisticsRequest& request, bool byYear) {
    // The column must pass the check for its kind before it is written into the SQL; otherwise the
    // view fails with a message.
    const bool valid =
        byYear ? TStatistics::IsDateColumn(request.column) : TStatistics::IsTextColumn(request.column);
    if (!valid) {
        run.result.message = QStringLiteral("不能按这个字段统计");
        return false;
    }
    const QString column = QStringLiteral("B.") + request.column;
    const QString group = byYear ? TDialect::YearOf(type, column) : column;
    QList<QVariantList> rows;
    if (!run.Read(TStatistics::HoldingsStatement(type, group, request.filter), &rows)) {
        return false;
    }
    TStatisticsTable table = Holdings(request.columnLabel);
    if (byYear) {
        std::map<QString, QList<double>> byKey;
        for (const QVariantList& row : rows) {
            // The year is written as a plain number, and a null year becomes the empty key that
            // DatedRows files as undated.
            const QString key = row[0].isNull() ? QString() : QString::number(row[0].toInt());
            AddTo(byKey[key], 0, Number(row[1]), 2);
            AddTo(byKey[key], 1, Number(row[2]), 2);
        }
        table.rows = DatedRows(
            byKey, [](const QString& key) { return key + QStringLiteral("年"); }, 2);
        table.title = QStringLiteral("按%1年度统计馆藏").arg(request.columnLabel);
    } else {
        // Empty texts and no text at all are one group; the others in the
        // order of their text.
        std::map<QString, QList<double>> byText;
        for (const QVariantList& row : rows) {
            // Texts are trimmed, so texts that differ only in surrounding spaces share one group,
            // and a null text joins the empty one.
            const QString text = row[0].toString().trimmed();
            AddTo(byText[text], 0, Number(row[1]), 2);
            AddTo(byText[text], 1, Number(row[2]), 2);
        }
        QList<double> total(2, 0.0);
        for (const auto& [text, figures] : byText) {
            if (text.isEmpty()) {
                continue;
            }
            TStatisticsRow line;
            line.texts = {text};
            line.key = text;
            line.values = figures;
            line.charted = true;
            table.rows.append(line);
        }
        if (const auto empty = byText.find(QString()); empty != byText.end()) {
            TStatisticsRow line;
            line.texts = {TStatistics::NoValue()};
            line.values = empty->second;
            line.charted = true;
            table.rows.append(line);
        }
        // The total is summed from the lines themselves, so it matches them exactly.
        for (const TStatisticsRow& line : table.rows) {
            total[0] += line.values.value(0);
            total[1] += line.values.value(1);
        }
        TStatisticsRow sum;
        sum.texts = {TStatistics::Total()};
        sum.values = total;
        sum.total = true;
        table.rows.append(sum);
        table.title = QStringLiteral("按%1统计馆藏").arg(request.columnLabel);
    }
    run.result.tables = {table};
    return true;
}

bool Growth(TRun& run, TSqlType type, const TStatisticsRequest& request) {
    std::map<QString, QList<double>> byMonth;
    std::map<QString, QList<double>> byYear;
    // Kind 0 reads volumes and kind 1 reads items; each day's count adds into column kind of its
    // month and of its year.
    for (int kind = 0; kind < 2; ++kind) {
        QList<QVariantList> rows;
        if (!run.Read(TStatistics::GrowthStatement(type, kind == 1, request.filter), &rows)) {
            return false;
        }
        for (const QVariantList& row : rows) {
            const QDate day = DayOf(row[0]);
            AddTo(byMonth[day.isValid() ? day.toString(QStringLiteral("yyyy-MM")) : QString()], kind,
                  Number(row[1]), 2);
            AddTo(byYear[day.isValid() ? QString::number(day.year()) : QString()], kind, Number(row[1]), 2);
        }
    }
    TStatisticsTable months;
    months.title = QStringLiteral("每月新增档案");
    months.captions = {QStringLiteral("月份"), QStringLiteral("新增案卷(卷)"),
                       QStringLiteral("新增文件(件)")};
    months.decimals = {0, 0};
    months.rows = DatedRows(
        byMonth, [](const QString& key) { return key; }, 2);
    // The year table copies the month table's captions and decimals, then changes its title and
    // first caption.
    TStatisticsTable years = months;
    years.title = QStringLiteral("每年新增档案");
    years.captions[0] = QStringLiteral("年度");
    years.rows = DatedRows(
        byYear, [](const QString& key) { return key + QStringLiteral("年"); }, 2);
    run.result.tables = {months, years};
    return true;
}

bool Attachments(TRun& run, TSqlType type, const TStatisticsRequest& request) {
    QList<TStatistics::TTypeEntry> types;
    QString error;
    if (!TStatistics::ReadTypes(run.db, &types, &error)) {
        run.result.message = QStringLiteral("统计数据读取错误：") + error;
        return false;
    }
    // The stored copies' sizes, read once from the folder, on the server
    // from the database that keeps them.
    QHash<QString, qint64> sizes;
    // On PostgreSQL, sizes come from TDatabaseFileStorage. Otherwise they come from the files in
    // attachmentFolder, keyed by file name. With neither, sizes stay empty and the MB columns stay
    // zero.
    if (type == TSqlType::urPostgreSQL) {
        sizes = TDatabaseFileStorage::Sizes(run.db);
    } else if (!request.attachmentFolder.isEmpty()) {
        const QFileInfoList files = QDir(request.attachmentFolder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : files) {
            sizes.insert(file.fileName(), file.size());
        }
    }
    QHash<QString, QList<double>> byType;
    using TKind = TStatistics::TAttachment;
    for (const TKind kind :
         {TKind::VolumeFiles, TKind::ItemFiles, TKind::VolumePictures, TKind::ItemPictures}) {
        const bool pictures = kind == TKind::VolumePictures || kind == TKind::ItemPictures;
        // Row by row as they are read: there may be a great many.
        const bool read =
            run.Each(TStatistics::AttachmentStatement(type, kind, request.filter), [&](const QSqlQuery& row) {
                // Columns are 0 file count, 1 file MB, 2 picture count and 3 picture MB. A size is
                // looked up by record id as the file name, and a missing one adds 0; a file of
                // 3145728 bytes adds 3.0.
                QList<double>& figures = byType[row.value(0).toString()];
                AddTo(figures, pictures ? 2 : 0, 1, 4);
                if (!sizes.isEmpty()) {
                    AddTo(figures, pictures ? 3 : 1, sizes.value(row.value(1).toString()) / 1048576.0, 4);
                }
            });
        if (!read) {
            return false;
        }
    }
    TStatisticsTable table;
    table.title = QStringLiteral("电子文档和图片统计");
    table.captions = {QStringLiteral("档案类别"), QStringLiteral("电子文档(个)"),
                      QStringLiteral("电子文档大小(MB)"), QStringLiteral("图片(幅)"),
                      QStringLiteral("图片大小(MB)")};
    table.decimals = {0, 2, 0, 2};
    table.rows = TStatistics::TypeRows(types, request.filter.typeKey, byType, 4);
    run.result.tables = {table};
    return true;
}

bool Use(TRun& run, TSqlType type, const TStatisticsRequest& request) {
    const TStatisticsFilter& filter = request.filter;
    QList<QVariantList> summary, visits, overdue, months, most;
    if (!run.Read(TStatistics::LendingSummaryStatement(type, filter), &summary) ||
        !run.Read(TStatistics::LendingVisitsStatement(type, filter), &visits) ||
        !run.Read(TStatistics::OverdueStatement(type, request.today, filter), &overdue) ||
        !run.Read(TStatistics::LendingsByMonthStatement(type, filter), &months) ||
        !run.Read(TStatistics::MostLentStatement(type, filter, request.mostLent), &most)) {
        return false;
    }
    // summary holds one row of LENDINGS, VOLUMES, BORROWERS and DAYS. If no row came back,
    // value(0) gives an empty list and the figures read as zero.
    const QVariantList figures = summary.value(0);
    run.result.overdue = static_cast<int>(Number(overdue.value(0).value(0)));
    run.result.overdueCondition = TStatistics::OverdueCondition(type, request.today, filter);

    TStatisticsTable totals;
    totals.title = QStringLiteral("借阅概况");
    totals.captions = {QStringLiteral("项目"), QStringLiteral("数量")};
    const auto line = [&totals](const QString& text, double value, const QString& key = {},
                                int decimals = -1) {
        TStatisticsRow row;
        row.texts = {text};
        row.values = {value};
        row.key = key;
        row.decimals = decimals;
        totals.rows.append(row);
    };
    line(QStringLiteral("借阅次数(卷次)"), Number(figures.value(0)));
    line(QStringLiteral("借阅人次"), Number(visits.value(0).value(0)));
    line(QStringLiteral("借出案卷(卷)"), Number(figures.value(1)));
    line(QStringLiteral("借阅人数"), Number(figures.value(2)));
    // No returned lending: no average, rather than a nought.
    line(QStringLiteral("平均借阅天数"),
         figures.value(3).isNull() ? std::nan("") : figures.value(3).toDouble(), {}, 1);
    // The only line here given a key, the one that ties it to the overdue condition stored in the
    // result.
    line(QStringLiteral("过期未还(卷次)"), run.result.overdue, QLatin1String(TStatistics::OverdueKey));
    totals.decimals = {0};

    TStatisticsTable monthly;
    monthly.title = QStringLiteral("每月借阅");
    monthly.captions = {QStringLiteral("月份"), QStringLiteral("借阅次数(卷次)"),
                        QStringLiteral("借出案卷(卷)"), QStringLiteral("借阅人数")};
    monthly.decimals = {0, 0, 0};
    std::map<QString, QList<double>> byMonth;
    for (const QVariantList& row : months) {
        // MonthKey gives the empty key for a lending without a date, so those lendings form the
        // undated line.
        QList<double>& values = byMonth[MonthKey(row[0], row[1])];
        AddTo(values, 0, Number(row[2]), 3);
        AddTo(values, 1, Number(row[3]), 3);
        AddTo(values, 2, Number(row[4]), 3);
    }
    monthly.rows = DatedRows(
        byMonth, [](const QString& key) { return key; }, 3);
    // The distinct volumes and borrowers of a period are not the sum of its months.
    TStatisticsRow& sum = monthly.rows.last();
    // DatedRows puts the total line last, and its values are replaced with the period's own counts
    // from the summary.
    sum.values = {Number(figures.value(0)), Number(figures.value(1)), Number(figures.value(2))};

    TStatisticsTable lent;
    lent.title = QStringLiteral("借阅最多的档案");
    lent.captions = {QStringLiteral("档案编号"), QStringLiteral("档案名称"),
                     QStringLiteral("借阅次数(卷次)")};
    // Two text columns, number and name, come before the count.
    lent.textColumns = 2;
    lent.decimals = {0};
    for (const QVariantList& row : most) {
        TStatisticsRow volume;
        // The key is the record id, not the displayed archive number.
        volume.key = row[0].toString();
        volume.texts = {row[1].toString(), row[2].toString()};
        volume.values = {Number(row[3])};
        volume.charted = true;
        lent.rows.append(volume);
    }
    run.result.tables = {totals, monthly, lent};
    return true;
}

}  // namespace

TStatisticsResult TStatistics::Compute(QSqlDatabase& db, TSqlType type, const TStatisticsRequest& request,
                                       const std::function<bool()>& cancelled) {
    TStatisticsResult result;
    TRun run{db, cancelled, result};
    bool ok = false;
    switch (request.view) {
        case TStatisticsView::HoldingsByType:
            ok = HoldingsByType(run, type, request);
            break;
        case TStatisticsView::HoldingsByYear:
            ok = HoldingsByColumn(run, type, request, true);
            break;
        case TStatisticsView::HoldingsByText:
            ok = HoldingsByColumn(run, type, request, false);
            break;
        case TStatisticsView::Growth:
            ok = Growth(run, type, request);
            break;
        case TStatisticsView::Attachments:
            ok = Attachments(run, type, request);
            break;
        case TStatisticsView::Use:
            ok = Use(run, type, request);
            break;
        case TStatisticsView::YearlyReturn:
            // The yearly return builds and returns a whole result of its own, replacing this one.
            result = TYearlyReturn::Compute(db, type, request.year, request.attachmentFolder, cancelled);
            ok = result.ok;
            break;
    }
    // A run cancelled after succeeding still counts as failed, and a failed run keeps at most its
    // message, never its tables.
    result.ok = ok && !(cancelled && cancelled());
    if (!result.ok) {
        result.tables.clear();
    }
    return result;
}
