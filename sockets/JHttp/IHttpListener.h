#pragma once
// Hears the one outcome of an HTTP coordinator: the response head was read and
// accepted, the exchange failed (with what was received), or the budget ran out.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jhttp {

class JHttpResponse;

class IHttpListener
{
public:
    virtual ~IHttpListener() = default;
    virtual void onComplete(JHttpResponse& response) = 0;
    virtual void onFailed(const QvResult& result, JHttpResponse& response) = 0;
    virtual void onTimedOut() = 0;
};

} // namespace sockets::jhttp
