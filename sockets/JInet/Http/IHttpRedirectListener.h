#pragma once
// Hears the redirects an HTTP redirect coordinator follows, and when it gives up.

#include "runtime/Shared/Code/QvTypes.h"

class QvString;

namespace sockets::jinet {

class IHttpRedirectListener
{
public:
    virtual ~IHttpRedirectListener() = default;
    virtual void onRedirect(const QvString& location, int32 statusCode) = 0;
    virtual void onRedirectLimit() = 0;
};

} // namespace sockets::jinet
