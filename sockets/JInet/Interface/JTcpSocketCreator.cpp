/*
 * Configures the base for stream sockets, passing reuseAddress and the monitor source straight
 * through.
 */
#include "sockets/JInet/Interface/JTcpSocketCreator.h"

#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"

namespace sockets::jinet {

JTcpSocketCreator::JTcpSocketCreator(bool reuseAddress, std::shared_ptr<IJInetIoMonitorSource> monitorSource)
    : JSocketCreatorBase(true, reuseAddress, std::move(monitorSource))
{
}

} // namespace sockets::jinet
