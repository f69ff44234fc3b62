#pragma once
// The persistent store of proxy credentials as the library instance drives it. The
// store is also a credentials source for the authentication factories.

#include <memory>

#include "sockets/JInet/Auth/ICredentialsSource.h"

namespace sockets::jinet {

class ICredentialsUI;
class JInetConfig;

class IUserCredentialsStore : public ICredentialsSource
{
public:
    // Keeps the prompt through which the store asks the user.
    virtual void setCredentialsUI(const std::shared_ptr<ICredentialsUI>& ui) = 0;
    // Keeps the configuration (not owned), whose storage access opens the stored entry.
    virtual void setConfig(JInetConfig* config) = 0;
    // Replaces what the store holds by the stored credentials; a missing or unreadable
    // entry leaves the store empty or holding what could be read.
    virtual void load() = 0;
    // Reads them again and completes every pending request that they now answer.
    virtual void reload() = 0;
    // Stops the store for good: no prompt starts any more, a prompt that is showing is
    // asked to close (waited for a bounded time) and the prompt pool stops. Pending
    // requests end by their time-outs or cancels.
    virtual void shutdown() = 0;
};

} // namespace sockets::jinet
