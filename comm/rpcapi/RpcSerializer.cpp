#include "comm/rpcapi/RpcSerializer.h"

#include "comm/routing/rpc/QvxmlText.h"
#include "comm/rpcapi/RpcLimits.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace comm::rpcapi {

namespace {

// Failures name the serializer, whatever the source file is called.
constexpr const char* kLocation = "RpcAPI/RpcSerializer";

QvResult located(int32 code, int32 line, const char* function)
{
    return QvResult::errorReturned(code, kLocation, line, function);
}

} // namespace

QvResult RpcSerializer::serialize(const QvContainer& container, QvMemStore& out)
{
    // The text is written into out itself, which a failure leaves empty.
    int32 code = out.resize(0);
    if (code == QvError::eNoError) code = comm::routing::rpc::appendQvxmlText(container, out);
    if (code != QvError::eNoError) return located(code, __LINE__, __func__);
    return QvResult(QvError::eNoError);
}

QvResult RpcSerializer::deserialize(const QvMemBlock& buffer, QvContainer& out)
{
    if (buffer.getSize() > kHardSizeLimit) return located(QvError::eTooMany, __LINE__, __func__);
    const int32 code = comm::routing::rpc::loadQvxmlText(buffer.getData(), buffer.getSize(), out);
    if (code != QvError::eNoError) return located(code, __LINE__, __func__);
    return QvResult(QvError::eNoError);
}

} // namespace comm::rpcapi
