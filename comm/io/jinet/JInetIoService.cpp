#include "comm/io/jinet/JInetIoService.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::jinet {

JInetIoService::JInetIoService(IoConfigs config, stats::IoStats stats,
                               std::shared_ptr<socket::JSchedulerAdapter> scheduler, int32 sessionId,
                               SocketProviderSource providerSource)
    : _jinetFactory(std::make_shared<JInetIoFactory>(std::move(config), std::move(stats), std::move(scheduler),
                                                     sessionId, std::move(providerSource)))
{
    setFactory(_jinetFactory);
}

int32 JInetIoService::start()
{
    if (!_jinetFactory)
        return QvError::ePreconditionFailed;
    const int32 code = _jinetFactory->createAssembler();
    if (qvFailed(code))
        return code;
    return IoService::start();
}

int32 JInetIoService::stop()
{
    int32 code = IoService::stop();
    if (_jinetFactory)
    {
        const int32 released = _jinetFactory->release();
        if (!qvFailed(code))
            code = released;
        _jinetFactory.reset();
    }
    return code;
}

} // namespace comm::io::jinet
