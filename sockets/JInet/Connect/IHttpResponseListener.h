#pragma once
// Hears the HTTP answers that the CONNECT stages of a plan receive (the status and
// the header fields), for example to keep a proxy's authentication challenges.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

class IHttpResponseListener
{
public:
    virtual ~IHttpResponseListener() = default;
    virtual void onHttpResponse(int32 status, const JSpecExtra::HeaderFields& headers) = 0;
};

} // namespace sockets::jinet
