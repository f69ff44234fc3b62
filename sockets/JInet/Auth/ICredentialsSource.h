#pragma once
// A source of proxy credentials that authentication sessions draw on: the persistent
// credentials store, or the logged-on user's own credentials.
//
// Every call names two keys: the key (credential family, realm of the challenge) and
// the fallback key (credential family, the proxy's target text). A fallback key whose
// family is empty matches nothing. The requester hears exactly one answer per
// getCredentials or acquireCredentials, unless it cancels first.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class IAcquireCredentialsListener;
struct JCredentialsKey;

class ICredentialsSource
{
public:
    virtual ~ICredentialsSource() = default;
    // Whether either key finds credentials now (always true for the user's own).
    virtual bool hasCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) = 0;
    // Looks the key up, else the fallback key, and answers the requester before
    // returning: onCredentials with what it holds, onSystemCredentials for the user's
    // own, else onCredentialsFailed with eNotFound (2008) "No credentials". Never prompts.
    virtual void getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                IAcquireCredentialsListener& requester) = 0;
    // As getCredentials when credentials are at hand (answered before returning);
    // otherwise asks the user, and the answer comes later on the scheduler's thread:
    // onCredentials, onAcquisitionAborted (the user cancelled), onCredentialsTimeout
    // (timeoutMs passed first) or onCredentialsFailed (eNotInitialized 2007 "User
    // credentials UI not installed" at once when there is no prompt, else the prompt's
    // failure). Called on the scheduler's thread; the requester stays alive until it is
    // answered or has called cancel.
    virtual void acquireCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                    jscheduler::IScheduler& scheduler, uint32 timeoutMs,
                                    IAcquireCredentialsListener& requester) = 0;
    // Withdraws the requester's pending acquisition for the key; it hears nothing more.
    // Called on the scheduler's thread that the acquisition named.
    virtual void cancel(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                        jscheduler::IScheduler& scheduler, IAcquireCredentialsListener& requester) = 0;
    // Forgets the credentials that the two keys find (they were refused).
    virtual void invalidate(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) = 0;
};

} // namespace sockets::jinet
