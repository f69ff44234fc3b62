#pragma once
// What the users of the socket library ask for connected sockets to a gateway. The
// provider creators (services 108, 110, 111) hand out this root; the gateway provider
// is an IFailOverSocketProvider, the single-server providers ISimpleSocketProvider.

namespace sockets::jinet {

class ISocketProvider
{
public:
    virtual ~ISocketProvider() = default;
};

} // namespace sockets::jinet
