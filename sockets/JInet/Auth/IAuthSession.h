#pragma once
// One authentication attempt of one scheme against one challenged proxy or server:
// it takes credentials from its source and answers the challenges of the exchange
// through its IAuthListener. Lives on the exchange's scheduler thread.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jhttp {
class JHttpRequest;
}

namespace sockets::jinet {

class IAuthListener;

class IAuthSession
{
public:
    virtual ~IAuthSession() = default;
    // Keeps the target (the second text of the fallback credentials key) and reads the
    // first challenge. eBadProtocol (2025) "<scheme> auth not supported" when the
    // challenge is not of this scheme; else parseChallenge's answer.
    virtual QvResult init(const QvString& target, const QvString& challenge) = 0;
    // Not owned; it must outlive the session's calls.
    virtual void setListener(IAuthListener* listener) = 0;
    // Asks the credentials source at once; the answer reaches the listener. The request
    // (not owned) is the one being authenticated.
    virtual void start(jscheduler::IScheduler& scheduler, uint32 budgetMs, jhttp::JHttpRequest& request) = 0;
    // A further challenge of the same exchange.
    virtual void handleChallenge(const QvString& challenge) = 0;
    // Withdraws the request to the credentials source; the listener hears nothing more.
    virtual void cancel() = 0;
    virtual QvResult parseChallenge(const QvString& challenge) = 0;
    // The scheme name as it opens a challenge ("Basic").
    virtual QvString getScheme() const = 0;
    // The credential family the scheme's credentials are stored under ("Basic", "NTLM").
    virtual QvString getCredentialScheme() const = 0;
    virtual QvString getRealm() const = 0;
};

} // namespace sockets::jinet
