#pragma once
// One proxy-authentication exchange of one scheme; it takes its credentials from the
// source it is given.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvString;

namespace sockets::jinet {

class ICredentialsSource;

class IAuthFactory
{
public:
    virtual ~IAuthFactory() = default;
    virtual void setCredentialsSource(const std::shared_ptr<ICredentialsSource>& source) = 0;
    // The proxy or server it authenticates to (the second text of the fallback
    // credentials key) and the challenge header value that asked for credentials.
    virtual void setChallenge(const QvString& target, const QvString& challenge) = 0;
    // The HTTP status it answers: 407 for a proxy, 401 for a server.
    virtual void setStatus(int32 status) = 0;
};

} // namespace sockets::jinet
