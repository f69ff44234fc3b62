#pragma once
// Hears the head of an HTTP response (status line and headers) once it was read.

namespace sockets::jhttp {

class JHttpResponse;

class IHttpResponseListener
{
public:
    virtual ~IHttpResponseListener() = default;
    virtual void onResponse(JHttpResponse& response) = 0;
};

} // namespace sockets::jhttp
