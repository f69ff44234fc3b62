/*
 * Configures the base for datagram sockets, never with SO_REUSEADDR.
 */
#include "sockets/JInet/Interface/JUdpSocketCreator.h"

#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"

namespace sockets::jinet {

JUdpSocketCreator::JUdpSocketCreator(std::shared_ptr<IJInetIoMonitorSource> monitorSource)
    : JSocketCreatorBase(false, false, std::move(monitorSource))
{
}

} // namespace sockets::jinet
