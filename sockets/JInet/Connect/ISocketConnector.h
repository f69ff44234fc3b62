#pragma once
// What a socket provider hands back for one asynchronous connect request: the way to
// withdraw it. After cancel the request's listener hears nothing more.

namespace sockets::jinet {

class ISocketConnector
{
public:
    virtual ~ISocketConnector() = default;
    // On the scheduler thread of the request.
    virtual void cancel() = 0;
};

} // namespace sockets::jinet
