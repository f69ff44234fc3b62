/*
 * Builds responses: answered ones carry transport status 8000 and copied or serialized buffers,
 * error ones carry only the failure, and getParams reads the parameter buffer back through the
 * serializer.
 */
#include "comm/rpcapi/RpcResponse.h"

#include "comm/rpcapi/RpcLimits.h"
#include "comm/rpcapi/RpcSerializer.h"
#include "runtime/Shared/Container/QvContainer.h"

namespace comm::rpcapi {

RpcResponse::RpcResponse(const QvContainer& params, const QvMemBlock* extra, const QvResult& callResult)
    : RpcResponse(nullptr, extra, callResult)
{
    _params = std::make_shared<QvMemStore>();
    RpcSerializer::serialize(params, *_params);
}

RpcResponse::RpcResponse(const QvResult& error)
    : _transportStatus(error), _callResult(QvError::eNoError)
{
}

RpcResponse::RpcResponse(const QvMemBlock* params, const QvMemBlock* extra, const QvResult& callResult)
    : _transportStatus(kCallAnswered), _callResult(callResult), _params(copyBuffer(params)), _extra(copyBuffer(extra))
{
}

QvResult RpcResponse::getParams(QvContainer& out) const
{
    // A missing buffer fails with the serializer's own location, so it reads like a failure of
    // deserialize itself.
    if (!_params) return QvResult::errorReturned(QvError::eBadFormat, "RpcAPI/RpcSerializer", __LINE__, __func__);
    return RpcSerializer::deserialize(*_params, out);
}

} // namespace comm::rpcapi
