/*
 * Guards the executor pointer with a reader-writer lock: reach holds it shared around each call,
 * and detach takes it exclusively to null it.
 */
#include "sockets/JInet/Interface/JWpadExecutorLink.h"

#include <mutex>

namespace sockets::jinet {

bool JWpadExecutorLink::reach(const std::function<void(IWpadUrlListener& executor)>& call)
{
    std::shared_lock guard(_lock);
    if (_executor == nullptr) return false;
    call(*_executor);
    return true;
}

void JWpadExecutorLink::detach()
{
    std::unique_lock guard(_lock);
    _executor = nullptr;
}

} // namespace sockets::jinet
