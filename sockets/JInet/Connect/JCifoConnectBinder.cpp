/*
 * Connects a JCifoConnectCoordinator to the binder base; the private constructor shares ownership
 * with the base and keeps a reference for its own setters.
 */
#include "sockets/JInet/Connect/JCifoConnectBinder.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JCifoConnectCoordinator.h"

namespace sockets::jinet {

JCifoConnectBinder::JCifoConnectBinder(std::shared_ptr<QvTickClock> tickClock)
    : JCifoConnectBinder(std::make_shared<JCifoConnectCoordinator>(tickClock), tickClock)
{
}

JCifoConnectBinder::JCifoConnectBinder(std::shared_ptr<JCifoConnectCoordinator> coordinator,
                                       std::shared_ptr<QvTickClock> tickClock)
    : JConnectBinderBase(std::move(tickClock), coordinator), _coordinator(*coordinator)
{
}

void JCifoConnectBinder::setTracker(std::weak_ptr<IConnectAdvisoryListener> tracker)
{
    _coordinator.setTracker(std::move(tracker));
}

void JCifoConnectBinder::setAddresses(std::vector<std::shared_ptr<JAddress>> addresses, uint32 baseIndex)
{
    // An empty list or a null first entry keeps the server identity set earlier.
    if (!addresses.empty() && addresses.front()) setServerIdOf(*addresses.front());
    _coordinator.setAddresses(std::move(addresses), baseIndex);
}

} // namespace sockets::jinet
