/*
 * Creates the one JInet assembler of the factory once the configuration and statistics are
 * complete. When the factory was given no scheduler adapter, it makes one over a new JScheduler.
 * release drops that adapter before the base release.
 */
#include "comm/io/jinet/JInetIoFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/jinet/JInetIoAssembler.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JScheduler/JScheduler.h"

namespace comm::io::jinet {

JInetIoFactory::JInetIoFactory(IoConfigs config, stats::IoStats stats,
                               std::shared_ptr<socket::JSchedulerAdapter> scheduler, int32 sessionId,
                               SocketProviderSource providerSource)
    : AbstractIoFactory(std::move(config), std::move(stats)), _scheduler(std::move(scheduler)),
      _sessionId(sessionId), _providerSource(std::move(providerSource))
{
}

int32 JInetIoFactory::createAssembler()
{
    // Refusing when an assembler already exists keeps a second one from being registered.
    if (assembler() || !config().isComplete() || !stats().isComplete())
        return QvError::ePreconditionFailed;
    const int32 system = config().network->system;
    if (system != kDefaultSystem && system != kJInetSystem)
        return QvError::eVerifyFailed;
    // An adapter passed to the constructor is kept and shared; one is made here only when none was
    // given.
    if (!_scheduler)
    {
        auto scheduler = collect::makeSharedNoThrow<sockets::jscheduler::JScheduler>();
        // Neither step throws; if the scheduler cannot be made, _scheduler stays null and the
        // check below returns eNoMemory.
        if (scheduler)
            _scheduler = collect::makeSharedNoThrow<socket::JSchedulerAdapter>(std::move(scheduler));
        if (!_scheduler)
            return QvError::eNoMemory;
    }
    // The assembler shares the factory's scheduler adapter and gets the factory's statistics,
    // session id and provider source.
    auto assembler =
        collect::makeSharedNoThrow<JInetIoAssembler>(stats(), _scheduler, _sessionId, _providerSource);
    if (!assembler)
        return QvError::eNoMemory;
    return registerAssembler(std::move(assembler));
}

int32 JInetIoFactory::release()
{
    _scheduler.reset();
    // The base release's result is what the caller sees.
    return AbstractIoFactory::release();
}

} // namespace comm::io::jinet
