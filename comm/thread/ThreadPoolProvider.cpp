/*
 * Splits work between two pools. execute and createIteration go to the unbound pool, and
 * createThread and createLoopThread go to the bound one. Each answers 2019 when its pool is
 * missing and reports any success as 2000. init must run before start, which starts the unbound
 * pool before the bound one; stop and join act on both.
 */
#include "comm/thread/ThreadPoolProvider.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/QvThreadFactory.h"
#include "comm/thread/SuccessCode.h"
#include "comm/thread/UnboundThreadPool.h"

namespace comm::thread {

int32 ThreadPoolProvider::execute(std::shared_ptr<IRunnable> work)
{
    return _unbound ? successAs2000(_unbound->execute(std::move(work))) : 2019;
}

bool ThreadPoolProvider::isRunning()
{
    return _bound && _bound->isRunning();
}

bool ThreadPoolProvider::isStopped()
{
    return _bound && _bound->isStopped();
}

int32 ThreadPoolProvider::createIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IJoinable>& out)
{
    return _unbound ? successAs2000(_unbound->createIteration(std::move(iteration), out)) : 2019;
}

int32 ThreadPoolProvider::createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                                       std::shared_ptr<IJoinable>& out)
{
    return _bound ? successAs2000(_bound->createThread(std::move(work), std::move(context), out)) : 2019;
}

int32 ThreadPoolProvider::createLoopThread(std::shared_ptr<IRunnable> iteration,
                                           std::shared_ptr<IThreadContext> context, std::shared_ptr<IJoinable>& out)
{
    return _bound ? successAs2000(_bound->createLoopThread(std::move(iteration), std::move(context), out)) : 2019;
}

int32 ThreadPoolProvider::init(std::shared_ptr<IThreadFactory> factory, std::shared_ptr<IIterationExecutor> unbound)
{
    // An unbound executor passed in is kept as it is. Only when none is given is a pool made, and
    // a failure there returns 2004 before any factory or bound pool is built.
    _unbound = unbound ? std::move(unbound)
                       : collect::makeSharedNoThrow<UnboundThreadPool>(u"ThreadPoolProvider::Unbound");
    if (!_unbound)
        return 2004;
    if (!factory) {
        factory = collect::makeSharedNoThrow<QvThreadFactory>(u"ThreadPoolProvider::Bound");
        if (!factory)
            return 2004;
    }
    _bound = collect::makeSharedNoThrow<BoundThreadPool>(std::move(factory));
    return _bound ? 2000 : 2004;
}

int32 ThreadPoolProvider::start()
{
    if (!_bound || !_unbound)
        return 2021;
    // An unbound executor that already runs, for example one shared with other code, is not
    // started a second time.
    if (!_unbound->isRunning()) {
        const int32 started = _unbound->start();
        if (started > 2000)
            return started;
    }
    return successAs2000(_bound->start());
}

int32 ThreadPoolProvider::stop()
{
    if (_unbound)
        _unbound->stop();
    if (_bound)
        _bound->stop();
    return 2000;
}

int32 ThreadPoolProvider::join(int32 timeoutMs)
{
    // Both pools are joined even when the first fails. The unbound pool's failure wins; otherwise
    // the bound pool's code is reported, so unbound 2000 with bound 2030 gives 2030.
    int32 code = _unbound ? _unbound->join(timeoutMs) : 2000;
    const int32 bound = _bound ? _bound->join(timeoutMs) : 2000;
    if (code <= 2000)
        code = bound;
    return successAs2000(code);
}

} // namespace comm::thread
