#include "records/SheetImport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "data/AutoNumber.h"
#include "data/Clock.h"
#include "data/QDGlobal.h"
#include "data/dataset/QDQuery.h"
#include "data/dataset/RowRules.h"
#include "data/dataset/UpdateSql.h"
#include "data/engine/DatabaseError.h"
#include "data/engine/Dialect.h"
#include "data/engine/HistoryBatch.h"
#include "data/engine/SchemaCatalogue.h"
#include "data/engine/SqlHelpers.h"
#include "data/formats/SheetReader.h"
#include "records/DefinedColumns.h"
#include "records/ItemRules.h"
#include "records/VolumeRegisterRules.h"

namespace {

const QString kStaging = QStringLiteral("QD_TARCHIVE_MASTER_TABLE");
const QString kOfficial = QStringLiteral("QD_ARCHIVE_MASTER_TABLE");
const QString kNotSaved = QStringLiteral("导入的资料保存过程发生错误");

// Rows per batch transaction.
constexpr int kCommitEvery = 1000;
// A sheet with this many blank rows has ended, whatever follows.
constexpr int kBlankRowsEnd = 100;
// The reader runs ahead of the writer by at most this many rows a hand-over
// and hand-overs waiting, besides the one being written and the one being
// read: a few hundred rows in all, enough to keep both busy (writing is the
// slower) and small beside the workbook's shared strings.
constexpr int kRowsPerHandOver = 64;
constexpr size_t kHandOversAhead = 4;

// Reads the sheet in a thread of its own while the rows read before are
// written, holding only a few hundred rows between the two.
class TRowPipe {
public:
    explicit TRowPipe(TSheetReader& reader) : m_reader(reader), m_thread([this] { Read(); }) {}
    ~TRowPipe() {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // The next row; false at the end of the sheet.
    bool Next(QStringList& cells) {
        if (m_taken == m_current.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty() || m_finished; });
            if (m_ready.empty()) {
                return false;
            }
            m_current = std::move(m_ready.front());
            m_ready.pop_front();
            m_taken = 0;
            m_changed.notify_all();
        }
        cells = std::move(m_current[m_taken++]);
        return true;
    }

private:
    void Read() {
        for (;;) {
            QList<QStringList> rows;
            rows.reserve(kRowsPerHandOver);
            QStringList cells;
            while (rows.size() < kRowsPerHandOver && m_reader.NextRow(cells))
                rows.append(std::move(cells));
            const bool last = rows.size() < kRowsPerHandOver;
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_ready.size() < kHandOversAhead || m_stopped; });
            if (m_stopped) {
                return;
            }
            if (!rows.isEmpty())
                m_ready.push_back(std::move(rows));
            if (last) {
                m_finished = true;
                m_changed.notify_all();
                return;
            }
            m_changed.notify_all();
        }
    }

    TSheetReader& m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QList<QStringList>> m_ready;
    QList<QStringList> m_current;
    qsizetype m_taken = 0;
    bool m_finished = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// The database file's journal is folded back once after the import rather
// than again and again during it; the server keeps its own journal.
class TDeferredCheckpoints {
public:
    TDeferredCheckpoints() {
        if (m_file) {
            Execute(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        }
    }
    ~TDeferredCheckpoints() {
        if (m_file) {
            Execute(QStringLiteral("PRAGMA wal_autocheckpoint=1000"));
            Execute(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
        }
    }
    TDeferredCheckpoints(const TDeferredCheckpoints&) = delete;
    TDeferredCheckpoints& operator=(const TDeferredCheckpoints&) = delete;

private:
    const bool m_file = MainEdition() == TSqlType::urStandard;
};

bool IsBlank(const QStringList& cells) {
    for (const QString& cell : cells) {
        for (const QChar c : cell) {
            if (!c.isSpace())
                return false;
        }
    }
    return true;
}

// The second of a stored key made by the time-stamp fill: the twelve
// digits after the prefix.
QDateTime StampOf(const QString& key, qsizetype prefixLength) {
    const QDateTime read = QDateTime::fromString(key.mid(prefixLength, 12), QStringLiteral("yyMMddHHmmss"));
    if (!read.isValid()) {
        return {};
    }
    // Two-digit years are of this century; stamps count in UTC, as the fill does.
    return QDateTime(read.date().addYears(100), read.time(), Qt::UTC);
}

// Suffixes past the running number's thousand in one second: a letter and
// then digits or letters, `width` characters in all.
qint64 BeyondCapacity(int width) {
    qint64 capacity = 26;
    for (int i = 1; i < width; ++i)
        capacity *= 36;
    return capacity;
}

QString BeyondSuffix(qint64 index, int width) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString suffix(width, QLatin1Char('0'));
    for (int i = width - 1; i > 0; --i) {
        suffix[i] = QLatin1Char(digits[index % 36]);
        index /= 36;
    }
    suffix[0] = QLatin1Char(static_cast<char>('A' + index % 26));
    return suffix;
}

QString KeyPrefix(TImportTarget target) {
    return target == TImportTarget::Volumes ? QString() : QStringLiteral("C");
}

// The clock's second as the time-stamp fill counts it: wall-clock reading,
// kept in UTC so that no time-zone lookup shifts it.
QDateTime ClockSecond() {
    const QDateTime now = TClock::Now();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}

}  // namespace

TSheetImport TSheetImport::Volumes(const QString& typeId) {
    return TSheetImport(TImportTarget::Volumes, typeId, true);
}

TSheetImport TSheetImport::Items(const QString& volumeRecordId, bool autoNumbering) {
    return TSheetImport(TImportTarget::Items, volumeRecordId, autoNumbering);
}

QString TSheetImport::KeyField() const {
    return m_target == TImportTarget::Volumes ? QStringLiteral("ARCHIVE_RECORD_ID")
                                              : QStringLiteral("DETAIL_RECORD_ID");
}

void TSheetImport::Configure(TQDQuery& target) const {
    if (m_target == TImportTarget::Items) {
        TItemRules::Configure(target, m_owner, m_autoNumbering);
        target.SetSql(QStringLiteral("SELECT * FROM QD_ARCHIVE_DETAIL_TABLE WHERE DETAIL_RECORD_ID = 'G'"));
        return;
    }
    TVolumeRegisterRules::Configure(target, true, TNumberingScope::Whole);
    target.SetTableName(kStaging, false);
    target.UpdateObject = TQDUpdateSql::ForTable(kStaging);
    TRuleSet rules;
    rules.FieldsData = DefinedColumns(QStringLiteral("SYS_ARCHIVE_FIELD_TABLE"));
    // Imported keys carry no prefix; the archive number always comes from
    // the per-year counter, whatever the numbering setting.
    rules.InsertData = TVolumeRegisterRules::InsertData(true);
    rules.Stamped = true;
    for (TInsertData& rule : rules.InsertData) {
        if (rule.FieldName == QLatin1String("ARCHIVE_RECORD_ID"))
            rule.Prefix.clear();
    }
    TCheckData key;
    key.Fields[0].FieldName = QStringLiteral("ARCHIVE_RECORD_ID");
    key.Fields[0].CheckColumn = QStringLiteral("ARCHIVE_RECORD_ID");
    key.Fields[0].ValueKind = TValueKind::Text;
    key.Message = QStringLiteral("纪录编号重复");
    key.TriggerField = QStringLiteral("ARCHIVE_RECORD_ID");
    key.SelectPrefix = QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM QD_TARCHIVE_MASTER_TABLE WHERE ");
    key.MustBeAbsent = true;
    key.CheckInBatch = true;
    key.NoRegenerate = true;
    rules.CheckData = {key};
    target.SetRules(rules);
    target.SetSql(QStringLiteral("SELECT * FROM QD_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'"));
}

TRead<QDateTime> TSheetImport::LatestStoredStamp(const TQDQuery& target) const {
    const QString prefix = KeyPrefix(m_target);
    const QString field = KeyField();
    // Keys of this shape sort by their stamp; read from the key's index.
    const QString low = prefix + QLatin1Char('0');
    const QString high = prefix + QLatin1Char(':');
    QStringList tables{target.TableName()};
    if (m_target == TImportTarget::Volumes)
        tables.append(kOfficial);
    QDateTime latest;
    for (const QString& table : tables) {
        const TRead<QString> largest =
            ReadText(QStringLiteral("SELECT MAX(") + field + QStringLiteral(") FROM ") + table +
                         QStringLiteral(" WHERE ") + field + QStringLiteral(" >= ? AND ") + field +
                         QStringLiteral(" < ?"),
                     {low, high});
        if (!largest) {
            return TRead<QDateTime>::Failed(largest.Failure());
        }
        const QDateTime stamp = StampOf(*largest, prefix.size());
        if (stamp.isValid() && (!latest.isValid() || stamp > latest))
            latest = stamp;
    }
    return latest;
}

bool TSheetImport::KeyTaken(const TQDQuery& target, const QString& key) const {
    QStringList tables{target.TableName()};
    if (m_target == TImportTarget::Volumes)
        tables.append(kOfficial);
    for (const QString& table : tables) {
        const TRead<QString> holder =
            ReadText(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + KeyField() +
                         QStringLiteral(" = ? LIMIT 1"),
                     {key});
        // A key that cannot be looked up counts as taken: the next one is tried.
        if (!holder || !holder->isEmpty())
            return true;
    }
    return false;
}

QStringList TSheetImport::FailureLines(const QStringList& cells, qint64 row, const QString& reason) const {
    const QString second = cells.value(1);
    const bool volumes = m_target == TImportTarget::Volumes;
    QStringList lines;
    lines << (volumes ? QStringLiteral("档案记录:") : QStringLiteral("档案明细:")) + second;
    lines << (volumes ? QStringLiteral("该档案资料导入过程发生错误，没能导入到临时库中")
                      : QStringLiteral("该档案明细导入过程发生错误，没能导入到数据库中"));
    if (!reason.isEmpty())
        lines << QStringLiteral("第%1行：").arg(row) + reason;
    lines << QString(50, QLatin1Char('-'));
    return lines;
}

TQueryResult TSheetImport::CheckColumns(const QList<TImportPair>& pairs, const QStringList& sheetColumns) {
    if (pairs.isEmpty())
        return TQueryResult::Refused(QStringLiteral("导入字段设置里没有要导入的列,数据不能导入"));
    const QStringList targets = TImportMapping::ColumnTargets(pairs, sheetColumns);
    if (std::any_of(targets.cbegin(), targets.cend(),
                    [](const QString& target) { return !target.isEmpty(); }))
        return TQueryResult::Done();
    QStringList names;
    for (const TImportPair& pair : pairs)
        names << pair.ExcelName.trimmed();
    return TQueryResult::Refused(QStringLiteral("Excel文件的第一行里没有导入字段设置中的列: ") +
                                 names.join(QStringLiteral("、")) + QLatin1Char('\n') +
                                 QStringLiteral("请检查Excel文件或重新设置导入字段,数据不能导入"));
}

TImportReport TSheetImport::Run(TSheetReader& reader, const QList<TImportPair>& pairs,
                                const TProgress& progress) {
    TImportReport report;
    // A sheet that would only give empty rows is refused before anything is written.
    if (TQueryResult columnsFound = CheckColumns(pairs, reader.ColumnNames()); !columnsFound) {
        report.Result = columnsFound;
        return report;
    }
    // The whole import is one entry of the history, with its rows under it.
    THistoryBatch history(m_target == TImportTarget::Volumes ? QStringLiteral("QD_TARCHIVE_MASTER_TABLE")
                                                             : QStringLiteral("QD_ARCHIVE_DETAIL_TABLE"),
                          QStringLiteral("导入"));
    TQDQuery target;
    target.Silent = true;
    target.AppendOnly = true;
    Configure(target);
    const QString key = KeyField();
    // The import makes its keys itself (below): the fill would move every
    // row's stamp one second past the one before and so run ahead of the clock.
    target.InsertData.removeIf([&key](const TInsertData& rule) {
        return rule.Kind == TInsertKind::TimeStamp && rule.FieldName.compare(key, Qt::CaseInsensitive) == 0;
    });
    if (TQueryResult opened = target.Open(); !opened) {
        report.Result = opened;
        return report;
    }
    const QStringList columns = TImportMapping::ColumnTargets(pairs, reader.ColumnNames());
    // Where each sheet column goes in the target's row (-1: nowhere); the
    // target keeps its columns for the whole import.
    QList<int> positions;
    for (const QString& column : columns)
        positions.append(column.isEmpty() ? -1 : target.FieldIndex(column));
    const QString owner = m_target == TImportTarget::Volumes ? QStringLiteral("ARCHIVE_TYPE_ID")
                                                             : QStringLiteral("ARCHIVE_RECORD_ID");
    // A key is the clock's second and the running number: keys of one second
    // stay apart by the number, which runs 0 … 999 and starts again. More
    // than a thousand rows in one second go on with suffixes the running
    // number never gives (a letter, then digits or letters), as many as the
    // key column holds, instead of taking a second that has not come yet.
    const QString prefix = KeyPrefix(m_target);
    const TColumnDef* keyColumn = TSchemaCatalogue::Column(target.TableName(), key);
    const int suffixWidth =
        std::max(3, (keyColumn && keyColumn->width > 0 ? keyColumn->width : 16) - int(prefix.size()) - 12);
    const TRead<QDateTime> latest = LatestStoredStamp(target);
    if (!latest) {
        report.Result = TQueryResult::Refused(latest.Failure().Message(), {}, TMessageKind::Error);
        return report;
    }
    const QDateTime stored = *latest;
    QDateTime second;
    int inSecond = 0;
    qint64 beyond = 0;
    int running = 0;
    const auto nextKey = [&]() {
        QDateTime now = ClockSecond();
        // A clock set back never brings a second this import has used again.
        if (second.isValid() && now < second)
            now = second;
        if (now == second && inSecond >= 1000 && beyond >= BeyondCapacity(suffixWidth)) {
            // Every key of this second is given: wait for the next one.
            for (int waited = 0; waited < 3000 && now == second; waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                now = std::max(ClockSecond(), second);
            }
            // Only a clock that stands still comes here.
            if (now == second)
                now = second.addSecs(1);
        }
        if (now != second) {
            second = now;
            inSecond = 0;
            beyond = 0;
        }
        const QString stamp = prefix + TAutoNumber::TimeStamp(now);
        QString suffix = inSecond < 1000 ? QString::number(running) : BeyondSuffix(beyond++, suffixWidth);
        ++inSecond;
        // Earlier imports of this second (or keys left ahead of the clock)
        // may hold the key.
        if (stored.isValid() && now <= stored) {
            while (KeyTaken(target, stamp + suffix) && beyond < BeyondCapacity(suffixWidth))
                suffix = BeyondSuffix(beyond++, suffixWidth);
        }
        return stamp + suffix;
    };
    int sinceCommit = 0;
    int pending = 0;
    int blanks = 0;
    qint64 sheetRow = reader.HeaderRow();
    // The journal is folded into the database once, after the import, not
    // every few thousand rows while it runs.
    const TDeferredCheckpoints deferred;
    std::optional<TTransaction> batch(std::in_place);
    if (!batch->IsActive()) {
        // A database that cannot be written (read-only, locked by another
        // program) refuses the whole import, not every row of it.
        report.Result = TQueryResult::Refused(SaveFailureMessage(LastStatementError(), kNotSaved), {},
                                              TMessageKind::Error);
        return report;
    }
    const qint64 firstRow = sheetRow;
    qint64 stoppedAt = 0;
    qint64 leftRows = 0;
    qint64 firstLeftRow = 0;
    {
        TRowPipe pipe(reader);
        QStringList cells;
        while (pipe.Next(cells)) {
            ++sheetRow;
            if (progress && (sheetRow % 64) == 0)
                progress(sheetRow - firstRow);
            if (IsBlank(cells)) {
                if (++blanks >= kBlankRowsEnd) {
                    stoppedAt = sheetRow;
                    break;
                }
                continue;
            }
            TQueryResult result = target.Insert();
            if (result) {
                target.SetValue(key, nextKey());
                target.SetValue(owner, m_owner);
                for (qsizetype i = 0; i < cells.size() && i < positions.size(); ++i)
                    target.SetValueAt(positions.at(i), cells.at(i));
                running = running == 999 ? 0 : running + 1;
                result = target.Save();
            }
            if (result) {
                ++pending;
            } else {
                target.Cancel();
                ++report.Failed;
                report.Lines += FailureLines(cells, sheetRow, result.Message);
            }
            if (++sinceCommit >= kCommitEvery) {
                if (!batch->Commit())
                    break;
                report.Imported += pending;
                pending = 0;
                batch.emplace();
                sinceCommit = 0;
                if (!batch->IsActive())
                    break;
            }
        }
        // The rule ends the import at the hundredth blank row; what stands
        // below it is counted, so that the user learns it was left out.
        if (stoppedAt > 0) {
            while (pipe.Next(cells)) {
                ++sheetRow;
                if (progress && (sheetRow % 64) == 0)
                    progress(sheetRow - firstRow);
                if (!IsBlank(cells)) {
                    if (leftRows++ == 0)
                        firstLeftRow = sheetRow;
                }
            }
        }
    }
    if (target.IsEditing())
        target.Cancel();
    if (batch->IsActive() && batch->Commit()) {
        report.Imported += pending;
    } else {
        // The rows of the batch that could not be committed are not there.
        report.Failed += pending;
        report.Result = TQueryResult::Refused(SaveFailureMessage(LastStatementError(), kNotSaved), {},
                                              TMessageKind::Error);
    }
    if (leftRows > 0) {
        report.Lines
            << QStringLiteral("Excel文件到第%1行已有%2个空行,导入到此结束").arg(stoppedAt).arg(kBlankRowsEnd);
        report.Lines
            << QStringLiteral("其后还有%1行资料没有导入,从第%2行开始").arg(leftRows).arg(firstLeftRow);
        report.Lines << QString(50, QLatin1Char('-'));
    }
    if (!reader.Error().isEmpty()) {
        report.Lines << QStringLiteral("Excel文件第%1行以后的资料读取过程发生错误: ").arg(sheetRow) +
                            reader.Error();
        report.Lines << QString(50, QLatin1Char('-'));
    }
    // Hand-made keys of this table go on after the imported ones.
    const QString series = TIssuedStamps::Series(target.TableName(), key, prefix);
    const QDateTime issued = TIssuedStamps::Last(series);
    if (second.isValid() && (!issued.isValid() || second > issued))
        TIssuedStamps::Remember(series, second);
    if (progress)
        progress(sheetRow - firstRow);
    return report;
}

bool TSheetImport::RemoveStagedRows(const QString& typeId) {
    return Execute(
        QStringLiteral("DELETE FROM QD_TARCHIVE_MASTER_TABLE WHERE SUBSTR(ARCHIVE_TYPE_ID, 1, 3) = ?"),
        {typeId.left(3)});
}

QString TSheetImport::TopTypeName(const QString& typeId) {
    return ReadText(QStringLiteral(
                        "SELECT ARCHIVE_TYPE_NAME FROM QD_ARCHIVE_TYPE_TABLE WHERE ARCHIVE_TYPE_ID = ?"),
                    {typeId.left(3)})
        .Value();
}
