#pragma once
// Fills in the standard headers of a request just before it is sent.

namespace sockets::jhttp {

class JHttpRequest;

class IHttpPolicy
{
public:
    virtual ~IHttpPolicy() = default;
    virtual void apply(JHttpRequest& request) = 0;
};

} // namespace sockets::jhttp
