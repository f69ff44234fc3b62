#pragma once
// The way back from WPAD requests to their executor. A request lives in its
// requester's scheduler and may outlast the executor; the executor detaches the
// link before it goes, and from then on the request reaches nobody. Calls
// through the link hold it shared, so detach waits for those in progress.

#include <functional>
#include <shared_mutex>

#include "sockets/JInet/Interface/IWpadUrlListener.h"

namespace sockets::jinet {

class JWpadExecutorLink
{
public:
    explicit JWpadExecutorLink(IWpadUrlListener& executor) : _executor(&executor) {}
    JWpadExecutorLink(const JWpadExecutorLink&) = delete;
    JWpadExecutorLink& operator=(const JWpadExecutorLink&) = delete;

    // Calls the function with the executor unless the link is detached: true
    // when it was called.
    bool reach(const std::function<void(IWpadUrlListener& executor)>& call);
    // Waits for the calls in progress, then cuts the link. Must not be called
    // from inside a call through the link.
    void detach();

private:
    std::shared_mutex _lock;
    IWpadUrlListener* _executor;   // guarded by _lock; null once detached
};

} // namespace sockets::jinet
