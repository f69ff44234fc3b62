#pragma once
// Makes the datagram sockets of a library instance: no socket options besides the
// non-blocking I/O time-out (see JSocketCreatorBase).

#include "sockets/JInet/Interface/JSocketCreatorBase.h"

namespace sockets::jinet {

class JUdpSocketCreator final : public JSocketCreatorBase
{
public:
    explicit JUdpSocketCreator(std::shared_ptr<IJInetIoMonitorSource> monitorSource);
};

} // namespace sockets::jinet
