#pragma once
// The authenticator of one challenged proxy or server for one scheme: it keeps what
// the challenge said and makes the sessions that answer it, each taking its
// credentials from the source it is given.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class IAuthSession;
class ICredentialsSource;

class IAuthFactory
{
public:
    virtual ~IAuthFactory() = default;
    // The HTTP status it answers: 407 for a proxy, 401 for a server.
    virtual int32 getStatus() const = 0;
    // The scheme name as it opens a challenge ("Basic").
    virtual QvString getScheme() const = 0;
    // Whether the challenge header value is of this scheme: the scheme name is a prefix
    // of it, compared without case over the name's length.
    virtual bool matches(const QvString& challenge) const = 0;
    // A new session initialised with the target and challenge; empty when the session
    // rejects the challenge.
    virtual std::shared_ptr<IAuthSession> createSession() = 0;

    virtual void setCredentialsSource(const std::shared_ptr<ICredentialsSource>& source) = 0;
    // The proxy or server it authenticates to (the second text of the fallback
    // credentials key) and the challenge header value that asked for credentials.
    virtual void setChallenge(const QvString& target, const QvString& challenge) = 0;
    virtual void setStatus(int32 status) = 0;
};

} // namespace sockets::jinet
