#pragma once
// What the session scheduling needs of a session: its id and its quantum of
// work (not io), and a registry that finds sessions by id. The session layer
// implements both.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::session::schedule {

class IQuantumSession
{
public:
    virtual ~IQuantumSession() = default;
    virtual int64 sessionId() const = 0;
    virtual void runQuantum() = 0;
};

class ISessionRegistry
{
public:
    virtual ~ISessionRegistry() = default;
    // The living session of the id, or empty.
    virtual std::shared_ptr<IQuantumSession> findSession(int64 sessionId) const = 0;
};

} // namespace comm::session::schedule
