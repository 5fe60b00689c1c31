/*
 * Reads and stores which spreadsheet column fills which table column, with one stored list for
 * volumes and one for items, picked by the target. Candidates lists the columns the definitions
 * offer. Load keeps only stored pairs whose column is still among them, so a dropped definition
 * drops its pair. Save swaps the whole list inside one transaction, storing each pair's position
 * as its order. ColumnTargets turns a sheet's header row into the table column for each sheet
 * column.
 */
#include "records/ImportMapping.h"

#include <QSet>
#include <QtSql/QSqlQuery>

#include "data/dataset/SearchCondition.h"
#include "data/engine/SqlHelpers.h"

QString TImportMapping::MappingTable() const {
    return m_target == TImportTarget::Volumes ? QStringLiteral("QD_INTO_ARCHIVE_FIELD_TABLE")
                                              : QStringLiteral("QD_INTO_ARCHIVE_DETAIL_FIELD_TABLE");
}

QString TImportMapping::DefinitionTable() const {
    return m_target == TImportTarget::Volumes ? QStringLiteral("SYS_ARCHIVE_FIELD_TABLE")
                                              : QStringLiteral("SYS_ARCHIVE_DETAIL_FIELD_TABLE");
}

TRead<QList<QPair<QString, QString>>> TImportMapping::Candidates() const {
    using TCandidates = QList<QPair<QString, QString>>;
    TCandidates candidates;
    // Column 0 is the display name and column 1 the field name, read in the definitions' order.
    TRead<QSqlQuery> definitions = ReadQuery(QStringLiteral("SELECT FIELD_DISPLAY_NAME,FIELD_NAME FROM ") +
                                             DefinitionTable() + OrderClause(QStringLiteral("FIELD_ORDER")));
    if (!definitions) {
        return TRead<TCandidates>::Failed(definitions.Failure());
    }
    while (definitions->next()) {
        const QString field = definitions->value(1).toString();
        // The looked-up type name is filled when a volume is read, so it is never offered as an
        // import target.
        if (field == QLatin1String("ARCHIVE_TYPE_NAME"))
            continue;
        candidates.append({definitions->value(0).toString(), field});
    }
    return candidates;
}

TRead<QList<TImportPair>> TImportMapping::Load() const {
    // The definitions are read first, so a failure there is returned before the stored pairs are
    // touched.
    const auto candidates = Candidates();
    if (!candidates) {
        return TRead<QList<TImportPair>>::Failed(candidates.Failure());
    }
    QSet<QString> defined;
    for (const auto& candidate : *candidates)
        defined.insert(candidate.second);
    QList<TImportPair> pairs;
    TRead<QSqlQuery> stored = ReadQuery(QStringLiteral("SELECT * FROM ") + MappingTable() +
                                        OrderClause(QStringLiteral("FIELD_ORDER")));
    if (!stored) {
        return TRead<QList<TImportPair>>::Failed(stored.Failure());
    }
    while (stored->next()) {
        const QString field = stored->value(QStringLiteral("TABLE_FIELD_NAME")).toString();
        // A stored pair whose table column is no longer defined is skipped, and the rest keep
        // their stored order.
        if (defined.contains(field))
            pairs.append({stored->value(QStringLiteral("EXCEL_FIELD_NAME")).toString(), field});
    }
    return pairs;
}

TQueryResult TImportMapping::Save(const QList<TImportPair>& pairs) const {
    // An empty list is refused before anything is deleted, so it cannot clear the stored pairs.
    if (pairs.isEmpty()) {
        return TQueryResult::Refused(QStringLiteral("没有设置要导入的字段"));
    }
    // Old and new pairs change together: a failure half-way must not leave
    // the imports without any pairing.
    TTransaction change;
    // If the transaction did not start or the delete fails, nothing new is written.
    if (!change.IsActive() || !Execute(QStringLiteral("DELETE FROM ") + MappingTable() + QLatin1Char(' '))) {
        return TQueryResult::Refused(QStringLiteral("旧的要导入的字段设置删除过程发生错误"), {},
                                     TMessageKind::Error);
    }
    const QString insert =
        QStringLiteral("INSERT INTO ") + MappingTable() +
        QStringLiteral(" (TABLE_FIELD_NAME, EXCEL_FIELD_NAME, FIELD_ORDER) VALUES (?, ?, ?)");
    // The list index is stored as FIELD_ORDER. For pairs [(A,X),(B,Y)], X gets 0 and Y gets 1,
    // which is the order Load returns them in.
    for (int i = 0; i < pairs.size(); ++i) {
        // A failed insert returns without committing, so the earlier delete is not made permanent.
        if (!Execute(insert, {pairs.at(i).FieldName, pairs.at(i).ExcelName, i})) {
            return TQueryResult::Refused(
                QStringLiteral("导入字段设置保存过程发生错误: ") + LastStatementError().text(), {},
                TMessageKind::Error);
        }
    }
    if (!change.Commit()) {
        return TQueryResult::Refused(
            QStringLiteral("导入字段设置保存过程发生错误: ") + LastStatementError().text(), {},
            TMessageKind::Error);
    }
    return TQueryResult::Done();
}

QStringList TImportMapping::ColumnTargets(const QList<TImportPair>& pairs, const QStringList& sheetColumns) {
    QStringList targets;
    targets.reserve(sheetColumns.size());
    // The result has one entry per sheet column, in sheet order, so it lines up with the sheet by
    // index.
    for (const QString& column : sheetColumns) {
        const QString name = column.trimmed();
        QString target;
        for (const TImportPair& pair : pairs) {
            // Names are compared after trimming both sides and the first matching pair wins. For
            // sheet [" Name ", "Other"] and pairs [("Name", "ARCHIVE_NAME")], the result is
            // ["ARCHIVE_NAME", ""].
            if (pair.ExcelName.trimmed() == name) {
                target = pair.FieldName;
                break;
            }
        }
        targets.append(target);
    }
    return targets;
}
