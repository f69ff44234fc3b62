/*
 * Maps session ids to shared JInetInstance objects under one critical section. Generated ids count
 * down from _nextSessionId, while hosts use ids of 0 or above through findOrCreateInstance.
 * Lookups hand out shared pointers, so an instance outlives its removal for as long as a caller
 * still holds it.
 */
#include "sockets/JInet/Assembly/JInetSessionContainer.h"

#include <limits>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Assembly/JInetInstance.h"

namespace sockets::jinet {

JInetSessionContainer::JInetSessionContainer() = default;

JInetSessionContainer::~JInetSessionContainer() = default;

int32 JInetSessionContainer::createInstance(int32& sessionId)
{
    // The instance is made before the lock, so its construction does not run inside the section.
    // When ids are used up, the new instance is simply dropped.
    auto instance = std::make_shared<JInetInstance>();
    QvCriticalSectionLock lock(_section);
    if (_sessionIdsUsedUp) {
        return QvError::eTooMany;
    }
    sessionId = _nextSessionId;
    // The lowest id is handed out once; counting on past it would wrap into the ids
    // that hosts choose themselves.
    if (_nextSessionId == std::numeric_limits<int32>::min()) {
        _sessionIdsUsedUp = true;
    } else {
        --_nextSessionId;
    }
    _instances[sessionId] = std::move(instance);
    return QvError::eNoError;
}

std::shared_ptr<JInetInstance> JInetSessionContainer::findInstance(int32 sessionId) const
{
    QvCriticalSectionLock lock(_section);
    const auto found = _instances.find(sessionId);
    return found != _instances.end() ? found->second : nullptr;
}

std::shared_ptr<JInetInstance> JInetSessionContainer::findOrCreateInstance(int32 sessionId)
{
    QvCriticalSectionLock lock(_section);
    const auto found = _instances.find(sessionId);
    if (found != _instances.end()) {
        return found->second;
    }
    // Negative ids come only from createInstance, so an unknown negative id is not created here.
    // For example, 5 with no entry gets a new instance, while -3 with no entry answers empty.
    if (sessionId < 0) {
        return nullptr;
    }
    auto instance = std::make_shared<JInetInstance>();
    _instances.emplace(sessionId, instance);
    return instance;
}

void JInetSessionContainer::removeInstance(int32 sessionId)
{
    std::shared_ptr<JInetInstance> removed;
    {
        QvCriticalSectionLock lock(_section);
        const auto found = _instances.find(sessionId);
        if (found == _instances.end()) {
            return;
        }
        removed = std::move(found->second);
        _instances.erase(found);
    }
    // Torn down (when nobody else holds it) outside the section: teardown stops threads.
    removed.reset();
}

} // namespace sockets::jinet
