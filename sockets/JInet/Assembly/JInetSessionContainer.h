#pragma once
// The process-wide container of library instances, keyed by session id. Creating, finding
// and removing instances are serialised by the container's section; the instances
// themselves take no lock.

#include <map>
#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"

namespace sockets::jinet {

class JInetInstance;

class JInetSessionContainer
{
public:
    JInetSessionContainer();
    ~JInetSessionContainer();
    JInetSessionContainer(const JInetSessionContainer&) = delete;
    JInetSessionContainer& operator=(const JInetSessionContainer&) = delete;

    // A new instance under the next generated id (-1, -2, ...): eNoError with the id,
    // eTooMany once the generated ids are used up.
    int32 createInstance(int32& sessionId);
    // The instance of the id, or an empty pointer.
    std::shared_ptr<JInetInstance> findInstance(int32 sessionId) const;
    // The instance of the id; an id of 0 or above gets a new instance when it has none,
    // a negative id must exist (else an empty pointer).
    std::shared_ptr<JInetInstance> findOrCreateInstance(int32 sessionId);
    // Removes the instance of the id, which is torn down when its last holder lets go;
    // an unknown id is ignored.
    void removeInstance(int32 sessionId);

private:
    mutable QvCriticalSection _section;
    std::map<int32, std::shared_ptr<JInetInstance>> _instances;
    int32 _nextSessionId = -1;
    bool _sessionIdsUsedUp = false;
};

} // namespace sockets::jinet
