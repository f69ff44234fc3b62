/*
 * Makes custom CDA runners through the process's service factory, handing it the base class's
 * configuration and auth provider together with the preferFakeSsl choice.
 */
#include "sockets/JInet/Assembly/JOrloCdaRunnerCreator.h"

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/ICustomCdaRunner.h"

namespace sockets::jinet {

JOrloCdaRunnerCreator::JOrloCdaRunnerCreator(bool preferFakeSsl)
    : _preferFakeSsl(preferFakeSsl)
{
}

int32 JOrloCdaRunnerCreator::getServiceId() const
{
    return JInetServiceId::eCustomCdaRunnerCreator;
}

int32 JOrloCdaRunnerCreator::create(std::shared_ptr<ICustomCdaRunner>& runner)
{
    // Cleared first so that no runner from an earlier call survives.
    runner.reset();
    const QvResult result =
        JInetServiceFactory::get()->createCustomCdaRunner(_getConfig(), _preferFakeSsl, _getAuthProvider(), runner);
    if (result.failed()) {
        // A failing factory may still have set the runner, so it is dropped here; a failure
        // therefore always comes with an empty pointer.
        runner.reset();
    }
    return result.getCode();
}

} // namespace sockets::jinet
