/*
 * A scheduled action that reports a lost connection to the session's connection monitor, plus a
 * factory that makes one such action per connection id; the monitor is held weakly, so a pending
 * action never keeps it alive.
 */
#include "comm/session/rpc/PeerErrorAction.h"

#include <new>

namespace comm::session::rpc {

PeerErrorAction::PeerErrorAction(std::weak_ptr<IRpcConnectionMonitor> monitor, int32 connectionId)
    : AbstractAction(comm::schedule::task::kGenericAction), _monitor(std::move(monitor)), _connectionId(connectionId)
{
}

int32 PeerErrorAction::run()
{
    // Nothing happens when the monitor is gone; the result of disconnected is ignored, so run
    // always succeeds.
    if (const std::shared_ptr<IRpcConnectionMonitor> monitor = _monitor.lock()) monitor->disconnected(_connectionId);
    return QvError::eNoError;
}

int32 PeerErrorFactory::create(int32 connectionId, std::shared_ptr<comm::schedule::task::ITaskAction>& out) const
{
    try {
        out = std::make_shared<PeerErrorAction>(_monitor, connectionId);
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace comm::session::rpc
