/*
 * Wraps a logical thread and keeps its configuration and statistics nodes at its path from start
 * until the thread finishes. start starts the logical thread, then runs attach inside a
 * ServicesScope of the thread's services. stop and join pass through to the logical thread and,
 * once it has finished, run detach inside the attached services' scope. _services marks the
 * attached state: attach refuses while it is set and detach clears it.
 */
#include "comm/app/thread/ApplicationThread.h"

#include "comm/collect/NodePath.h"
#include "comm/config/ConfigTree.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/stats/StatsTree.h"
#include "comm/thread/SuccessCode.h"
#include "comm/thread/service/NodeHolderService.h"

namespace comm::app::thread {

using schedule::thread::ServicesScope;

ApplicationThread::ApplicationThread(std::shared_ptr<schedule::thread::ILogicalThread> logicalThread,
                                     const QvString& path)
    : _logicalThread(std::move(logicalThread)), _path(path)
{
}

int32 ApplicationThread::start()
{
    if (!_logicalThread)
        return 2021;
    const int32 started = _logicalThread->start();
    if (started > 2000)
        return started;
    // attach reads the roots from the services installed on the calling thread, so the scope must
    // be bound before it runs; the scope ends when start returns.
    const ServicesScope scope(_logicalThread->services());
    if (!scope.bound())
        return 2007;
    return attach();
}

int32 ApplicationThread::stop()
{
    if (!_logicalThread)
        return 2021;
    const int32 stopped = _logicalThread->stop();
    if (stopped > 2000)
        return stopped;
    // A stop that has not finished the thread yet returns 2000 and keeps the nodes; a later join
    // that sees the thread finished removes them.
    return _detachWhenFinished();
}

int32 ApplicationThread::join(int32 timeoutMs)
{
    if (!_logicalThread)
        return 2021;
    const int32 joined = _logicalThread->join(timeoutMs);
    if (joined > 2000)
        return joined;
    return _detachWhenFinished();
}

int32 ApplicationThread::_detachWhenFinished()
{
    // If the thread is not finished or was never attached there is nothing to remove. The scope
    // uses the attached services, not whatever the logical thread reports now.
    if (!isFinished() || !_services)
        return 2000;
    const ServicesScope scope(_services);
    return scope.bound() ? detach() : 2007;
}

bool ApplicationThread::isRunning()
{
    return _logicalThread && _logicalThread->isRunning();
}

bool ApplicationThread::isFinished()
{
    return !_logicalThread || _logicalThread->isFinished();
}

const QvString& ApplicationThread::name() const
{
    // _noName keeps the returned reference valid when there is no logical thread.
    return _logicalThread ? _logicalThread->name() : _noName;
}

std::shared_ptr<comm::thread::service::IThreadServices> ApplicationThread::services()
{
    // While attached, this returns the services captured by attach, which are the same object
    // detach will clear.
    if (_services)
        return _services;
    return _logicalThread ? _logicalThread->services() : nullptr;
}

std::shared_ptr<comm::thread::IThreadContext> ApplicationThread::boundContext()
{
    return _logicalThread ? _logicalThread->boundContext() : nullptr;
}

int32 ApplicationThread::bind(std::shared_ptr<comm::thread::IThreadContext> context)
{
    return _logicalThread ? _logicalThread->bind(std::move(context)) : 2021;
}

void ApplicationThread::notify()
{
    if (_logicalThread)
        _logicalThread->notify();
}

int32 ApplicationThread::attach()
{
    if (!_logicalThread || _services)
        return 2021;
    std::shared_ptr<comm::thread::service::IThreadServices> services = _logicalThread->services();
    if (!services)
        return 2002;
    // The services are stored before the path check, so a thread with an empty path still counts
    // as attached and a second attach returns 2021.
    _services = std::move(services);
    if (_path.getLength() == 0)
        return 2000;
    std::shared_ptr<config::IConfigNode> configRoot;
    std::shared_ptr<stats::IStatsNode> statsRoot;
    // Each step runs only while the earlier ones succeeded. A failure here still leaves _services
    // set, so detach runs when the thread finishes.
    int32 code = comm::thread::service::getConfigRoot(configRoot);
    if (code <= 2000)
        code = comm::thread::service::getStatsRoot(statsRoot);
    if (code <= 2000)
        code = collect::findOrCreatePath<config::IConfigNode, config::NilConfig>(*configRoot, _path, &_configNode)
                   .getCode();
    if (code <= 2000)
        code = collect::findOrCreatePath<stats::IStatsNode, stats::NilStats>(*statsRoot, _path, &_statsNode)
                   .getCode();
    return comm::thread::successAs2000(code);
}

int32 ApplicationThread::detach()
{
    if (_services && _path.getLength() != 0) {
        std::shared_ptr<config::IConfigNode> configRoot;
        std::shared_ptr<stats::IStatsNode> statsRoot;
        if (comm::thread::service::getConfigRoot(configRoot) <= 2000)
            collect::removePath(*configRoot, _path);
        if (comm::thread::service::getStatsRoot(statsRoot) <= 2000)
            collect::removePath(*statsRoot, _path);
    }
    _configNode = nullptr;
    _statsNode = nullptr;
    _services.reset();
    return 2000;
}

} // namespace comm::app::thread
