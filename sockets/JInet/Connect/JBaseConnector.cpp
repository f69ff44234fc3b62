/*
 * Stores the target, cookie and server identity given to init; a later call replaces all three.
 */
#include "sockets/JInet/Connect/JBaseConnector.h"

namespace sockets::jinet {

void JBaseConnector::init(std::shared_ptr<JAddress> target, uint32 cookie, std::shared_ptr<QvMemBlock> serverId)
{
    _target = std::move(target);
    _cookie = cookie;
    _serverId = std::move(serverId);
}

} // namespace sockets::jinet
