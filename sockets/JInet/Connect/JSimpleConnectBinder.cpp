/*
 * Builds the connect request of one gateway address. The public constructor makes a
 * JSimpleConnectCoordinator on the given tick clock and hands it to the base. It keeps a reference
 * to that coordinator so the socket creator and the address can be passed to it later.
 */
#include "sockets/JInet/Connect/JSimpleConnectBinder.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JSimpleConnectCoordinator.h"

namespace sockets::jinet {

JSimpleConnectBinder::JSimpleConnectBinder(std::shared_ptr<jscheduler::IJSocketCreator> socketCreator,
                                           std::shared_ptr<QvTickClock> tickClock)
    : JSimpleConnectBinder(std::make_shared<JSimpleConnectCoordinator>(tickClock), tickClock)
{
    _coordinator.setSocketCreator(std::move(socketCreator));
}

JSimpleConnectBinder::JSimpleConnectBinder(std::shared_ptr<JSimpleConnectCoordinator> coordinator,
                                           std::shared_ptr<QvTickClock> tickClock)
    : JConnectBinderBase(std::move(tickClock), coordinator), _coordinator(*coordinator)
{
}

void JSimpleConnectBinder::setAddress(std::shared_ptr<JAddress> address)
{
    // A null address leaves the server identity alone and only clears the coordinator's address.
    if (address) setServerIdOf(*address);
    _coordinator.setAddress(std::move(address));
}

} // namespace sockets::jinet
