/*
 * Reports the test UDP runner creator id. Makes runners by passing the configuration set on the
 * base to the global service factory.
 */
#include "sockets/JInet/Assembly/JTestUdpRunnerCreator.h"

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/ITestUdpRunner.h"

namespace sockets::jinet {

int32 JTestUdpRunnerCreator::getServiceId() const
{
    return JInetServiceId::eTestUdpRunnerCreator;
}

int32 JTestUdpRunnerCreator::create(std::shared_ptr<ITestUdpRunner>& runner)
{
    // Reset before and after the call, so the pointer is empty whenever the returned code is a
    // failure.
    runner.reset();
    const QvResult result = JInetServiceFactory::get()->createTestUdpRunner(_getConfig(), runner);
    if (result.failed()) {
        runner.reset();
    }
    return result.getCode();
}

} // namespace sockets::jinet
