#pragma once
// One RPC call as the application makes it: service and procedure, a timeout
// in seconds, a priority class (0 to 2) and a delivery mode (0 to 2), the
// parameter buffer and an optional extra buffer. Immutable once made.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "comm/rpcapi/RpcBuffers.h"
#include "runtime/Shared/Strings/QvString.h"

class QvContainer;

namespace comm::rpcapi {

class RpcCallRequest
{
public:
    // The parameters are serialized into the parameter buffer (an empty buffer
    // when that fails: see make); the extra buffer is copied.
    RpcCallRequest(const QvString& service, const QvString& procedure, const QvContainer& params,
                   const QvMemBlock* extra, int32 timeout, int32 priorityClass, int32 deliveryMode);
    // Copies of both buffers; either may be null.
    RpcCallRequest(const QvString& service, const QvString& procedure, const QvMemBlock* params,
                   const QvMemBlock* extra, int32 timeout, int32 priorityClass, int32 deliveryMode);

    // The container form, with the serializer's failure answered.
    static QvResult make(const QvString& service, const QvString& procedure, const QvContainer& params,
                         const QvMemBlock* extra, int32 timeout, int32 priorityClass, int32 deliveryMode,
                         std::shared_ptr<RpcCallRequest>& out);

    const QvString& service() const { return _service; }
    const QvString& procedure() const { return _procedure; }
    int32 timeout() const { return _timeout; }
    int32 priorityClass() const { return _priorityClass; }
    int32 deliveryMode() const { return _deliveryMode; }
    // Either may be empty.
    const std::shared_ptr<QvMemStore>& params() const { return _params; }
    const std::shared_ptr<QvMemStore>& extra() const { return _extra; }
    // Both buffers together; a missing one counts 0.
    int64 size() const { return combinedSize(_params, _extra); }

private:
    QvString _service;
    QvString _procedure;
    int32 _timeout;
    int32 _priorityClass;
    int32 _deliveryMode;
    std::shared_ptr<QvMemStore> _params;
    std::shared_ptr<QvMemStore> _extra;
};

using RpcCallRequestPtr = std::shared_ptr<RpcCallRequest>;

} // namespace comm::rpcapi
