#pragma once
// The process-wide source of application threads. Each application thread
// borrows a thread of the provider's logical thread pool (minimum 0, maximum 1,
// threshold 1: all share one pool thread while any runs), and its nodes appear
// at the path prefix followed by its name in the pool thread's trees. The pool
// threads report their statistics into the provider's collection every second.

#include <memory>

#include "comm/app/thread/ApplicationThread.h"
#include "comm/app/thread/PooledLogicalThreadFactory.h"
#include "comm/schedule/thread/LogicalThreadPool.h"

namespace comm::app::thread {

class PooledThreadingProvider final : public comm::thread::IJoinable
{
public:
    PooledThreadingProvider(std::shared_ptr<PooledLogicalThreadFactory> factory,
                            std::shared_ptr<ThreadingStatsCollection> collection, const QvString& pathPrefix);
    ~PooledThreadingProvider() override;
    PooledThreadingProvider(const PooledThreadingProvider&) = delete;
    PooledThreadingProvider& operator=(const PooledThreadingProvider&) = delete;

    // The pool's answers, successes as 2000; 2021 without a pool (stop: 2000).
    int32 start() override;
    int32 stop() override;
    int32 join(int32 timeoutMs) override;
    int32 refresh(int32 joinTimeoutMs);
    int32 configure(uint32 minimum, uint32 maximum, uint32 threshold);

    // An unstarted application thread borrowing from the pool, at the prefix
    // followed by the name: 2021 without a pool; the pool's refusal; 2004.
    int32 createThread(const QvString& name, std::shared_ptr<ApplicationThread>& out);
    // An unstarted application thread over a new logical thread with these
    // services and no path: 2021 without a factory; the factory's failure; 2004.
    int32 createThread(const QvString& name, std::shared_ptr<comm::thread::service::IThreadServices> services,
                       std::shared_ptr<ApplicationThread>& out);
    // Asks the io service of every running pool thread to reload its certificates.
    int32 reloadIoCertificates();
    // Refreshes the pool, then the retired total plus every thread's last report:
    // 2021 without a collection; else 2000.
    int32 getStats(stats::StatsAggregate<AggregateThreadingStats>& out);

    const std::shared_ptr<schedule::thread::LogicalThreadPool>& pool() const { return _pool; }

private:
    std::shared_ptr<schedule::thread::LogicalThreadPool> _pool;
    std::shared_ptr<PooledLogicalThreadFactory> _factory;
    std::shared_ptr<ThreadingStatsCollection> _collection;
    const QvString _pathPrefix;
};

} // namespace comm::app::thread
