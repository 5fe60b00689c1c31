#include "data/statistics/YearlyReturn.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>
#include <QtSql/QSqlRecord>

#include "data/engine/Dialect.h"

namespace {

const QString RootKey = QStringLiteral("G001");
constexpr double BytesPerGB = 1024.0 * 1024.0 * 1024.0;

QDate YearEnd(int year) {
    return QDate(year, 12, 31);
}

QString HeldBy(TSqlType type, const QString& date, int year) {
    return QStringLiteral("(%1 IS NULL OR %1 <= %2)").arg(date, TDialect::DateLiteral(type, YearEnd(year)));
}

QString AddedIn(TSqlType type, const QString& date, int year) {
    return QStringLiteral("(%1 >= %2 AND %1 <= %3)")
        .arg(date, TDialect::DateLiteral(type, QDate(year, 1, 1)),
             TDialect::DateLiteral(type, YearEnd(year)));
}

bool Read(QSqlDatabase& db, const QString& statement, QList<QVariantList>* rows, QString* error) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i) {
            row.append(query.value(i));
        }
        rows->append(row);
    }
    return true;
}

}  // namespace

QString TYearlyReturn::Title(int year) {
    return QStringLiteral("档案室档案工作统计年报（%1年度）").arg(year);
}

QString TYearlyReturn::HoldingsStatement(TSqlType type, int year, bool items) {
    if (!items) {
        return QStringLiteral(
                   "SELECT B.ARCHIVE_TYPE_ID, SUM(CASE WHEN %1 THEN 1 ELSE 0 END) AS HELD, SUM(CASE WHEN %2 "
                   "THEN "
                   "1 ELSE 0 END) AS ADDED FROM QD_ARCHIVE_MASTER_TABLE B GROUP BY B.ARCHIVE_TYPE_ID")
            .arg(HeldBy(type, QStringLiteral("B.CREATE_DATE"), year),
                 AddedIn(type, QStringLiteral("B.CREATE_DATE"), year));
    }
    // An item without a registration date of its own has its volume's. The
    // items are counted per volume first (held, added, undated), so that
    // only a volume's figures, not every item, meet the volume's row.
    const QString date = QStringLiteral("D.CREATE_DATE");
    return QStringLiteral(
               "SELECT B.ARCHIVE_TYPE_ID, SUM(N.HELD + CASE WHEN %1 THEN N.UNDATED ELSE 0 END) AS HELD, "
               "SUM(N.ADDED + CASE WHEN %2 THEN N.UNDATED ELSE 0 END) AS ADDED FROM (SELECT "
               "D.ARCHIVE_RECORD_ID, "
               "SUM(CASE WHEN %3 <= %4 THEN 1 ELSE 0 END) AS HELD, SUM(CASE WHEN %5 THEN 1 ELSE 0 END) AS "
               "ADDED, "
               "SUM(CASE WHEN %3 IS NULL THEN 1 ELSE 0 END) AS UNDATED FROM QD_ARCHIVE_DETAIL_TABLE D GROUP "
               "BY "
               "D.ARCHIVE_RECORD_ID) N JOIN QD_ARCHIVE_MASTER_TABLE B ON B.ARCHIVE_RECORD_ID = "
               "N.ARCHIVE_RECORD_ID "
               "GROUP BY B.ARCHIVE_TYPE_ID")
        .arg(HeldBy(type, QStringLiteral("B.CREATE_DATE"), year),
             AddedIn(type, QStringLiteral("B.CREATE_DATE"), year), date,
             TDialect::DateLiteral(type, YearEnd(year)), AddedIn(type, date, year));
}

QString TYearlyReturn::AttachmentsStatement(TSqlType type, int year, bool pictures) {
    const QString held = HeldBy(type, QStringLiteral("CREATE_DATE"), year);
    if (pictures) {
        return QStringLiteral(
                   "SELECT PICTURE_RECORD_ID FROM QD_MARCHIVE_MASTER_PICTURE_TABLE WHERE %1 UNION ALL SELECT "
                   "PICTURE_RECORD_ID FROM QD_DARCHIVE_MASTER_PICTURE_TABLE WHERE %1")
            .arg(held);
    }
    return QStringLiteral(
               "SELECT FILE_RECORD_ID FROM QD_MARCHIVE_MASTER_FILE_TABLE WHERE %1 UNION ALL SELECT "
               "FILE_RECORD_ID "
               "FROM QD_DARCHIVE_MASTER_FILE_TABLE WHERE %1")
        .arg(held);
}

QString TYearlyReturn::DigitisedStatement(TSqlType type, int year) {
    const QString held = HeldBy(type, QStringLiteral("F.CREATE_DATE"), year);
    return QStringLiteral(
               "SELECT COUNT(*) FROM (SELECT F.ARCHIVE_RECORD_ID FROM QD_MARCHIVE_MASTER_PICTURE_TABLE F "
               "WHERE %1 "
               "UNION SELECT D.ARCHIVE_RECORD_ID FROM QD_DARCHIVE_MASTER_PICTURE_TABLE F JOIN "
               "QD_ARCHIVE_DETAIL_TABLE D ON D.DETAIL_RECORD_ID = F.DETAIL_RECORD_ID WHERE %1) P")
        .arg(held);
}

TStatisticsResult TYearlyReturn::Compute(QSqlDatabase& db, TSqlType type, int year,
                                         const QString& attachmentFolder,
                                         const std::function<bool()>& cancelled) {
    TStatisticsResult result;
    const auto stopped = [&cancelled] { return cancelled && cancelled(); };
    QString error;
    QList<TStatistics::TTypeEntry> types;
    QList<QVariantList> volumes, items, files, pictures, digitised, use, visits;
    TStatisticsFilter lendings;
    lendings.from = QDate(year, 1, 1);
    lendings.to = YearEnd(year);
    const QList<std::pair<QString, QList<QVariantList>*>> reads{
        {HoldingsStatement(type, year, false), &volumes},
        {HoldingsStatement(type, year, true), &items},
        {AttachmentsStatement(type, year, false), &files},
        {AttachmentsStatement(type, year, true), &pictures},
        {DigitisedStatement(type, year), &digitised},
        {TStatistics::LendingSummaryStatement(type, lendings), &use},
        {TStatistics::LendingVisitsStatement(type, lendings), &visits}};
    bool ok = TStatistics::ReadTypes(db, &types, &error);
    for (const auto& [statement, rows] : reads) {
        if (!ok || stopped()) {
            break;
        }
        ok = Read(db, statement, rows, &error);
    }
    if (stopped()) {
        return result;
    }
    if (!ok) {
        result.message = QStringLiteral("统计数据读取错误：") + error;
        return result;
    }

    // Held and added per category: the first level of the tree.
    QHash<QString, QList<double>> byType;
    for (const QVariantList& row : volumes) {
        QList<double>& figures = byType[row[0].toString()];
        figures.resize(4, 0.0);
        figures[0] += row[1].toDouble();
        figures[2] += row[2].toDouble();
    }
    for (const QVariantList& row : items) {
        QList<double>& figures = byType[row[0].toString()];
        figures.resize(4, 0.0);
        figures[1] += row[1].toDouble();
        figures[3] += row[2].toDouble();
    }
    QList<TStatisticsRow> categories;
    for (const TStatisticsRow& row : TStatistics::TypeRows(types, RootKey, byType, 4)) {
        if (row.level == 0) {
            categories.append(row);
        }
    }
    const TStatisticsRow total = categories.takeLast();

    const QHash<QString, qint64> sizes = [&attachmentFolder] {
        QHash<QString, qint64> stored;
        if (!attachmentFolder.isEmpty()) {
            for (const QFileInfo& file : QDir(attachmentFolder).entryInfoList(QDir::Files | QDir::Hidden)) {
                stored.insert(file.fileName(), file.size());
            }
        }
        return stored;
    }();
    const auto gigabytes = [&sizes](const QList<QVariantList>& rows) {
        double bytes = 0;
        for (const QVariantList& row : rows) {
            bytes += static_cast<double>(sizes.value(row[0].toString()));
        }
        return bytes / BytesPerGB;
    };

    TStatisticsTable table;
    table.title = Title(year);
    table.captions = {QStringLiteral("指标名称"), QStringLiteral("计量单位"), QStringLiteral("行次"),
                      QStringLiteral("本年")};
    table.textColumns = 3;
    table.decimals = {0};
    int number = 0;
    const auto line = [&](const QString& name, const QString& unit, double value, int level = 0,
                          int decimals = -1) {
        TStatisticsRow row;
        row.texts = {name, unit, QString::number(++number)};
        row.values = {value};
        row.level = level;
        row.decimals = decimals;
        table.rows.append(row);
    };
    const auto perCategory = [&](int column, const QString& unit) {
        for (int i = 0; i < categories.size(); ++i) {
            line((i == 0 ? QStringLiteral("其中：") : QString()) + categories[i].texts.value(0), unit,
                 categories[i].values.value(column), 1);
        }
    };
    const QString volumeUnit = QStringLiteral("卷");
    const QString itemUnit = QStringLiteral("件");
    line(QStringLiteral("年末室藏档案（案卷）"), volumeUnit, total.values.value(0));
    perCategory(0, volumeUnit);
    line(QStringLiteral("年末室藏档案（文件）"), itemUnit, total.values.value(1));
    perCategory(1, itemUnit);
    line(QStringLiteral("本年增加档案（案卷）"), volumeUnit, total.values.value(2));
    perCategory(2, volumeUnit);
    line(QStringLiteral("本年增加档案（文件）"), itemUnit, total.values.value(3));
    perCategory(3, itemUnit);
    line(QStringLiteral("电子档案（电子文档）"), QStringLiteral("个"), files.size());
    line(QStringLiteral("电子档案容量"), QStringLiteral("GB"), gigabytes(files), 0, 2);
    line(QStringLiteral("已数字化案卷"), volumeUnit, digitised.value(0).value(0).toDouble());
    line(QStringLiteral("数字化副本（图片）"), QStringLiteral("幅"), pictures.size());
    line(QStringLiteral("数字化副本容量"), QStringLiteral("GB"), gigabytes(pictures), 0, 2);
    line(QStringLiteral("档案利用人次"), QStringLiteral("人次"), visits.value(0).value(0).toDouble());
    line(QStringLiteral("利用档案（案卷）"), QStringLiteral("卷次"), use.value(0).value(0).toDouble());
    line(QStringLiteral("借阅人数"), QStringLiteral("人"), use.value(0).value(2).toDouble());
    result.tables = {table};
    result.ok = true;
    return result;
}
