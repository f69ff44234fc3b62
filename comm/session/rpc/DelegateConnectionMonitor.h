#pragma once
// The connection monitor an endpoint session hands its transports: it passes
// every event to its target (the neighbour manager, held weakly) until the
// session detaches it; without a target every event answers
// ePreconditionFailed (2021). A target's success is answered eNoError.

#include <memory>

#include "comm/session/rpc/IRpcConnectionMonitor.h"

namespace comm::session::rpc {

class DelegateConnectionMonitor final : public IRpcConnectionMonitor
{
public:
    explicit DelegateConnectionMonitor(std::weak_ptr<IRpcConnectionMonitor> target) : _target(std::move(target)) {}

    int32 connected(int32 connectionId, const ConnectProperties& request, const ConnectResponse& response) override
    {
        const auto target = _target.lock();
        return target ? success(target->connected(connectionId, request, response)) : QvError::ePreconditionFailed;
    }
    int32 changed(int32 connectionId, const ConnectProperties& request, const ConnectResponse& response) override
    {
        const auto target = _target.lock();
        return target ? success(target->changed(connectionId, request, response)) : QvError::ePreconditionFailed;
    }
    int32 disconnected(int32 connectionId) override
    {
        const auto target = _target.lock();
        return target ? success(target->disconnected(connectionId)) : QvError::ePreconditionFailed;
    }
    void detach() { _target.reset(); }

private:
    static int32 success(int32 code) { return qvFailed(code) ? code : QvError::eNoError; }

    std::weak_ptr<IRpcConnectionMonitor> _target;
};

} // namespace comm::session::rpc
