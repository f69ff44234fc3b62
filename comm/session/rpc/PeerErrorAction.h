#pragma once
// The end-of-connection action of a neighbour's transport: when the
// connection ends by an error or a shutdown, it tells the session's
// connection monitor (held weakly) that the connection was lost.

#include <memory>

#include "comm/schedule/task/AbstractAction.h"
#include "comm/session/rpc/IRpcConnectionMonitor.h"

namespace comm::session::rpc {

class PeerErrorAction final : public comm::schedule::task::AbstractAction
{
public:
    PeerErrorAction(std::weak_ptr<IRpcConnectionMonitor> monitor, int32 connectionId);

    // The monitor's disconnected event when the monitor still exists; 2000.
    int32 run() override;

private:
    std::weak_ptr<IRpcConnectionMonitor> _monitor;
    int32 _connectionId;
};

class PeerErrorFactory
{
public:
    explicit PeerErrorFactory(std::weak_ptr<IRpcConnectionMonitor> monitor) : _monitor(std::move(monitor)) {}

    // eNoMemory (2004) when it cannot be made.
    int32 create(int32 connectionId, std::shared_ptr<comm::schedule::task::ITaskAction>& out) const;

private:
    std::weak_ptr<IRpcConnectionMonitor> _monitor;
};

} // namespace comm::session::rpc
