#pragma once
// Hears the outcome of a download: the response with the whole body, the failure
// (with what was received), or the end of the budget.

#include "runtime/Shared/Code/QvResult.h"

class QvMemStore;

namespace sockets::jhttp {

class JHttpResponse;

class IHttpDataListener
{
public:
    virtual ~IHttpDataListener() = default;
    virtual void onData(JHttpResponse& response, QvMemStore& body) = 0;
    virtual void onDataFailed(const QvResult& result, JHttpResponse& response) = 0;
    virtual void onDataTimedOut() = 0;
};

} // namespace sockets::jhttp
