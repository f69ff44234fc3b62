#pragma once
// The connection listener that the RPC tests register with a neighbour: it
// keeps the test's status part alive and passes every report on to it. The
// neighbour holds its listeners weakly, so the test keeps the adapter.

#include <memory>
#include <utility>

#include "wizard/lib/Rpc/IRpcConnectionListener.h"

namespace comm::wiz {

class RpcConnectionListenerAdapter final : public IRpcConnectionListener
{
public:
    explicit RpcConnectionListenerAdapter(std::shared_ptr<IRpcConnectionListener> target) : _target(std::move(target))
    {
    }

    void connectionStatusChanged(int32 neighbourId, int32 status, int32 result) override
    {
        if (_target) _target->connectionStatusChanged(neighbourId, status, result);
    }

private:
    const std::shared_ptr<IRpcConnectionListener> _target;
};

} // namespace comm::wiz
