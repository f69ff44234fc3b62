#pragma once
// A source of proxy credentials that authentication factories draw on: the persistent
// credentials store, or the logged-on user's own credentials.

namespace sockets::jinet {

class ICredentialsSource
{
public:
    virtual ~ICredentialsSource() = default;
    // Whether this source can give credentials at all.
    virtual bool canGiveCredentials() = 0;
};

} // namespace sockets::jinet
