/*
 * Builds the immutable call objects. Both constructors funnel into the buffer-pointer form, which
 * copies what it is given. The container forms then replace the parameter buffer with freshly
 * serialized text. make is the form that reports a serializer failure rather than keeping an empty
 * buffer.
 */
#include "comm/rpcapi/RpcCallRequest.h"

#include "comm/rpcapi/RpcSerializer.h"
#include "runtime/Shared/Container/QvContainer.h"

namespace comm::rpcapi {

// Passing nullptr selects the pointer constructor, since nullptr cannot bind to a container
// reference; the null parameter buffer it leaves is replaced just below.
RpcCallRequest::RpcCallRequest(const QvString& service, const QvString& procedure, const QvContainer& params,
                               const QvMemBlock* extra, int32 timeout, int32 priorityClass, int32 deliveryMode)
    : RpcCallRequest(service, procedure, nullptr, extra, timeout, priorityClass, deliveryMode)
{
    _params = std::make_shared<QvMemStore>();
    RpcSerializer::serialize(params, *_params);
}

RpcCallRequest::RpcCallRequest(const QvString& service, const QvString& procedure, const QvMemBlock* params,
                               const QvMemBlock* extra, int32 timeout, int32 priorityClass, int32 deliveryMode)
    : _service(service),
      _procedure(procedure),
      _timeout(timeout),
      _priorityClass(priorityClass),
      _deliveryMode(deliveryMode),
      _params(copyBuffer(params)),
      _extra(copyBuffer(extra))
{
}

QvResult RpcCallRequest::make(const QvString& service, const QvString& procedure, const QvContainer& params,
                              const QvMemBlock* extra, int32 timeout, int32 priorityClass, int32 deliveryMode,
                              std::shared_ptr<RpcCallRequest>& out)
{
    // out is cleared first, so on failure the caller never keeps an earlier request.
    out.reset();
    auto buffer = std::make_shared<QvMemStore>();
    const QvResult serialized = RpcSerializer::serialize(params, *buffer);
    if (serialized.failed()) return serialized;
    out = std::make_shared<RpcCallRequest>(service, procedure, nullptr, extra, timeout, priorityClass, deliveryMode);
    // The serialized text becomes the parameter buffer as it is, not copied.
    out->_params = std::move(buffer);
    return QvResult(QvError::eNoError);
}

} // namespace comm::rpcapi
