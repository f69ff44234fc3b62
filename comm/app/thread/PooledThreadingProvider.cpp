/*
 * Wraps a LogicalThreadPool built over the pooled factory and hands out ApplicationThreads over
 * its threads. Without a pool, calls answer 2021 (stop answers 2000), and the pool's answers pass
 * through successAs2000. Pool threads' statistics reach _collection through the factory's
 * reporters, and getStats reads them after a refresh.
 */
#include "comm/app/thread/PooledThreadingProvider.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/logging/SimpleTag.h"
#include "comm/thread/SuccessCode.h"
#include "comm/thread/service/ICertificateReloader.h"
#include "comm/thread/service/ThreadServices.h"

namespace comm::app::thread {

using comm::thread::successAs2000;

namespace {

const logging::SimpleTag& providerTag()
{
    // A function-local static, made on first use and shared by every log call.
    static const logging::SimpleTag tag(u"PooledThreadingProvider::");
    return tag;
}

} // namespace

PooledThreadingProvider::PooledThreadingProvider(std::shared_ptr<PooledLogicalThreadFactory> factory,
                                                 std::shared_ptr<ThreadingStatsCollection> collection,
                                                 const QvString& pathPrefix)
    : _pool(collect::makeSharedNoThrow<schedule::thread::LogicalThreadPool>(factory)),
      _factory(std::move(factory)),
      _collection(std::move(collection)),
      _pathPrefix(pathPrefix)
{
    // If the pool allocation failed, _pool stays null and each call below takes its no-pool
    // answer.
    if (_pool)
        _pool->configure(0, 1, 1);
}

PooledThreadingProvider::~PooledThreadingProvider()
{
    if (_pool) {
        // Stops, then joins with a -1 timeout, before the pool is released.
        _pool->stop();
        _pool->join(-1);
    }
}

int32 PooledThreadingProvider::start()
{
    return _pool ? successAs2000(_pool->start()) : 2021;
}

int32 PooledThreadingProvider::stop()
{
    return _pool ? successAs2000(_pool->stop()) : 2000;
}

int32 PooledThreadingProvider::join(int32 timeoutMs)
{
    return _pool ? successAs2000(_pool->join(timeoutMs)) : 2021;
}

int32 PooledThreadingProvider::refresh(int32 joinTimeoutMs)
{
    return _pool ? successAs2000(_pool->refresh(joinTimeoutMs)) : 2021;
}

int32 PooledThreadingProvider::configure(uint32 minimum, uint32 maximum, uint32 threshold)
{
    return _pool ? successAs2000(_pool->configure(minimum, maximum, threshold)) : 2021;
}

int32 PooledThreadingProvider::createThread(const QvString& name, std::shared_ptr<ApplicationThread>& out)
{
    if (!_pool)
        return 2021;
    std::shared_ptr<schedule::thread::ILogicalThread> pooled;
    const int32 created = _pool->createThread(name, pooled);
    if (created > 2000)
        return created;
    // Example: prefix "/threads/" and name "conn" give the path "/threads/conn".
    QvString path(_pathPrefix);
    path += name;
    out = collect::makeSharedNoThrow<ApplicationThread>(std::move(pooled), path);
    return out ? 2000 : 2004;
}

int32 PooledThreadingProvider::createThread(const QvString& name,
                                            std::shared_ptr<comm::thread::service::IThreadServices> services,
                                            std::shared_ptr<ApplicationThread>& out)
{
    if (!_factory)
        return 2021;
    std::shared_ptr<schedule::thread::ILogicalThread> logical;
    // This bypasses the pool: the factory's form with services makes the logical thread, and the
    // empty path means attach creates no nodes.
    const int32 created = _factory->createThread(name, std::move(services), logical);
    if (created > 2000)
        return created;
    out = collect::makeSharedNoThrow<ApplicationThread>(std::move(logical), QvString());
    return out ? 2000 : 2004;
}

int32 PooledThreadingProvider::reloadIoCertificates()
{
    if (!_pool)
        return 2021;
    // A failure inside the lambda is logged for that thread and does not end the visit; the code
    // returned is visitThreads' own.
    return _pool->visitThreads([](const std::shared_ptr<schedule::thread::ILogicalThread>& thread) {
        if (!thread->services())
            return;
        std::shared_ptr<comm::thread::service::ICertificateReloader> io;
        int32 code = comm::thread::service::getService(comm::thread::service::kIoService, nullptr, io);
        if (code <= 2000)
            code = io->reloadCertificates();
        if (code > 2000) {
            logging::logResult(code, 2, providerTag(),
                               u"reloadIoCertificates: failed to reload certificated for thread %s",
                               thread->name().getText());
        }
    });
}

int32 PooledThreadingProvider::getStats(stats::StatsAggregate<AggregateThreadingStats>& out)
{
    if (!_collection)
        return 2021;
    // refresh's answer is ignored and the aggregate is read either way, so with a collection
    // getStats always answers 2000.
    refresh(0);
    _collection->aggregate(out);
    return 2000;
}

} // namespace comm::app::thread
