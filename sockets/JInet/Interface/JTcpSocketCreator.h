#pragma once
// Makes the stream sockets of a library instance (see JSocketCreatorBase).

#include "sockets/JInet/Interface/JSocketCreatorBase.h"

namespace sockets::jinet {

class JTcpSocketCreator final : public JSocketCreatorBase
{
public:
    // reuseAddress: the sockets get SO_REUSEADDR.
    JTcpSocketCreator(bool reuseAddress, std::shared_ptr<IJInetIoMonitorSource> monitorSource);
};

} // namespace sockets::jinet
