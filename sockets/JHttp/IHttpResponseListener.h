#pragma once
// Hears the head of an HTTP response (status line and headers) once it was read; the
// CONNECT stages also pass every final answer of their exchange on through it, so that
// the connect director can keep a proxy's challenges.

namespace sockets::jhttp {

class JHttpResponse;

class IHttpResponseListener
{
public:
    virtual ~IHttpResponseListener() = default;
    virtual void onResponse(JHttpResponse& response) = 0;
};

} // namespace sockets::jhttp
