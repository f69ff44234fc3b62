#pragma once
// How an authentication session answers its exchange: the header value to send with
// the next request, or the end of the attempt. Called on the exchange's scheduler
// thread, possibly before the call that asked for it returns.

#include "runtime/Shared/Code/QvResult.h"

class QvString;

namespace sockets::jinet {

class IAuthListener
{
public:
    virtual ~IAuthListener() = default;
    virtual void onAuthFailed(const QvResult& result) = 0;
    // The attempt cannot go on (the user cancelled, or the credentials do not suit
    // the scheme).
    virtual void onAuthAborted() = 0;
    // The value of the authorization header of the next request; empty: send it
    // without one.
    virtual void onAuthorization(const QvString& value) = 0;
    virtual void onAuthTimedOut() = 0;
};

} // namespace sockets::jinet
