#pragma once
// The session core: the endpoint session's routing engine with its factory,
// its neighbour manager and its scheduler. The getters answer null before
// init has made them. Used on the session's thread.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::routing::rpc {
class IEngineFactory;
class IRpcEngine;
}
namespace comm::session::schedule {
class ISessionScheduler;
}

namespace comm::session::rpc {

class IEPSession;
class INeighborMgr;

class IEPSessionCore
{
public:
    virtual ~IEPSessionCore() = default;
    // The session, while it still exists.
    virtual std::shared_ptr<IEPSession> getSession() const = 0;
    virtual schedule::ISessionScheduler* getScheduler() const = 0;
    virtual comm::routing::rpc::IRpcEngine* getEngine() const = 0;
    virtual comm::routing::rpc::IEngineFactory* getEngineFactory() const = 0;
    virtual INeighborMgr* getNeighborMgr() const = 0;
    virtual int32 init() = 0;
    // The neighbour manager's quantum: its failure, else eNoError.
    virtual int32 runNeighbors() = 0;
};

} // namespace comm::session::rpc
