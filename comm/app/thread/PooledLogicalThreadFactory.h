#pragma once
// Makes the threads of the pooled threading provider's pool: each gets
// application services of its own, is bound to a SchedulerBinding of its name
// at the highest priority number (a dedicated OS thread) and, when there is a
// statistics collection, reports its scheduler statistics there every second.

#include <memory>

#include "comm/app/thread/AggregateThreadingStats.h"
#include "comm/app/thread/LogicalThreadFactory.h"
#include "comm/stats/SafeMonotonicStatsCollection.h"

namespace comm::app::thread {

using ThreadingStatsCollection = stats::SafeMonotonicStatsCollection<AggregateThreadingStats>;

class PooledLogicalThreadFactory final : public LogicalThreadFactory
{
public:
    static constexpr int32 kPoolThreadPriority = 6;
    static constexpr int64 kReportPeriodMs = 1000;

    explicit PooledLogicalThreadFactory(std::shared_ptr<ThreadingStatsCollection> collection = nullptr)
        : _collection(std::move(collection))
    {
    }

    using LogicalThreadFactory::createThread;
    // The failures of building the trees and services, of the bind, and of
    // posting the reporter.
    int32 createThread(const QvString& name, std::shared_ptr<schedule::thread::ILogicalThread>& out) override;

private:
    std::shared_ptr<ThreadingStatsCollection> _collection;
};

} // namespace comm::app::thread
