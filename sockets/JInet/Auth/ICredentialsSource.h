#pragma once
// A source of proxy credentials that authentication factories draw on: the persistent
// credentials store, or the logged-on user's own credentials.

namespace sockets::jinet {

class IAcquireCredentialsListener;
struct JCredentialsKey;

class ICredentialsSource
{
public:
    virtual ~ICredentialsSource() = default;
    // Whether this source can give credentials at all.
    virtual bool canGiveCredentials() = 0;
    // Looks the key up, else the fallback key (an empty family matches nothing), and
    // answers the requester before returning: onCredentials with what it holds,
    // onSystemCredentials for the user's own, else onCredentialsFailed with eNotFound
    // (2008). Never prompts.
    virtual void getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                IAcquireCredentialsListener& requester) = 0;
};

} // namespace sockets::jinet
