/*
 * Runs TStatistics::Compute for one request, either through the background read with the result
 * handed to `done` or at once on the calling thread. In both, a connection that cannot be opened
 * leaves a result that is not ok, carrying the message below.
 */
#include "data/statistics/StatisticsJob.h"

#include <memory>

namespace {

const QString NotOpened = QStringLiteral("不能连接数据库，统计数据没有读出");

}  // namespace

void TStatisticsJob::Start(const TReadSource& source, const TStatisticsRequest& request, QObject* receiver,
                           TDone done) {
    // Shared, so the worker lambda's write and the completion lambda's read reach the same object:
    // a result held by value in each lambda would leave `done` with an empty one.
    auto result = std::make_shared<TStatisticsResult>();
    const TSqlType type = source.Edition();
    m_read.Start(
        source,
        [result, request, type](QSqlDatabase& db, const std::function<bool()>& cancelled) {
            *result = TStatistics::Compute(db, type, request, cancelled);
        },
        receiver,
        [result, done = std::move(done)](bool opened) {
            if (!opened) {
                result->message = NotOpened;
            }
            done(*result);
        });
}

TStatisticsResult TStatisticsJob::Run(const TReadSource& source, const TStatisticsRequest& request) {
    TStatisticsResult result;
    const TSqlType type = source.Edition();
    const bool opened = TBackgroundRead::Run(source, [&](QSqlDatabase& db, const std::function<bool()>&) {
        result = TStatistics::Compute(db, type, request);
    });
    if (!opened) {
        result.message = NotOpened;
    }
    return result;
}
