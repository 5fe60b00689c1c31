#pragma once

#include <functional>

#include "data/engine/BackgroundRead.h"
#include "data/statistics/Statistics.h"

// Works out one view of the statistics on a connection of its own, off the
// window's thread. A newer request or Cancel stops the one running, whose
// figures then never arrive.
class TStatisticsJob {
public:
    using TDone = std::function<void(const TStatisticsResult&)>;

    void Start(const TReadSource& source, const TStatisticsRequest& request, QObject* receiver, TDone done);
    void Cancel() { m_read.Cancel(); }
    bool IsRunning() const { return m_read.IsRunning(); }

    // The same on the calling thread.
    static TStatisticsResult Run(const TReadSource& source, const TStatisticsRequest& request);

private:
    TBackgroundRead m_read;
};
