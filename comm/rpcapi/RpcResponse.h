#pragma once
// The answer to one RPC call: the transport status (8000 when the peer
// answered, another code of the RPC range 8000-8999, or a failure), the
// called procedure's own result, the parameter buffer and an optional extra
// buffer. Immutable once made.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "comm/rpcapi/RpcBuffers.h"

class QvContainer;

namespace comm::rpcapi {

class RpcResponse
{
public:
    // Transport status 8000; the parameters serialized, the extra buffer copied.
    RpcResponse(const QvContainer& params, const QvMemBlock* extra, const QvResult& callResult);
    // An error response: transport status = error, call result 2000, no buffers.
    explicit RpcResponse(const QvResult& error);
    // Transport status 8000 and copies of the buffers (either may be null).
    RpcResponse(const QvMemBlock* params, const QvMemBlock* extra, const QvResult& callResult);

    const QvResult& transportStatus() const { return _transportStatus; }
    const QvResult& callResult() const { return _callResult; }
    const std::shared_ptr<QvMemStore>& params() const { return _params; }
    const std::shared_ptr<QvMemStore>& extra() const { return _extra; }
    // Both buffers together; a missing one counts 0.
    int64 size() const { return combinedSize(_params, _extra); }

    // Deserializes the parameter buffer: eBadFormat (2017) without one, else the
    // serializer's answer.
    QvResult getParams(QvContainer& out) const;

private:
    QvResult _transportStatus;
    QvResult _callResult;
    std::shared_ptr<QvMemStore> _params;
    std::shared_ptr<QvMemStore> _extra;
};

using RpcResponsePtr = std::shared_ptr<RpcResponse>;

} // namespace comm::rpcapi
