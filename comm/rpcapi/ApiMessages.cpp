/*
 * Converts between the RPC API's call objects and routing messages. For outgoing replies,
 * makeApiReply wraps the parameters and call result in a container that RpcReply::fromParams turns
 * into qvxml text, while makeFullReply passes the API buffers through as they are. For received
 * messages, makeApiRequest and makeApiResponse use splitBody to cut the body into XML and binary
 * blocks. unwrapApiResponse reverses makeApiReply's wrapping by taking the call result back out of
 * "qvResult".
 */
#include "comm/rpcapi/ApiMessages.h"

#include <new>

#include "comm/routing/rpc/RpcContentType.h"
#include "comm/rpcapi/RpcLimits.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemBlock.h"

namespace comm::routing::rpc {

using comm::rpcapi::RpcCallRequest;
using comm::rpcapi::RpcResponse;

namespace {

constexpr const QvChar* kResultKey = u"qvResult";
constexpr const QvChar* kParamsKey = u"params";

// A null buffer and an empty buffer both count as no buffer.
bool hasBytes(const std::shared_ptr<QvMemStore>& buffer) { return buffer && buffer->getSize() > 0; }

// The XML part and the binary part of a received message's body, each null when
// its content type has none. eBadParameter for an unknown content type.
int32 splitBody(const RpcMessage& message, std::unique_ptr<QvMemBlock>& xml, std::unique_ptr<QvMemBlock>& binary)
{
    const QvMemStore& body = message.body();
    const int32 type = message.header().getContentType();
    if (type != kXmlContent && type != kBinaryContent && type != kCompositeContent) return QvError::eBadParameter;
    const auto declared = static_cast<uint32>(message.header().getXmlBodyLength());
    // Unlike getXmlContent, an overlong declared length is clamped instead of refused. Example: a
    // 30-byte composite body that declares 50 gives 30 XML bytes and an empty binary block.
    const uint32 xmlLength = type == kBinaryContent ? 0 : std::min<uint32>(body.getSize(), declared);
    if (type != kBinaryContent) xml = std::make_unique<QvMemBlock>(body.getData(), xmlLength);
    // The binary block starts right after the XML block; in a binary message that is offset 0, the
    // whole body.
    if (type != kXmlContent)
        binary = std::make_unique<QvMemBlock>(body.getData() + xmlLength, body.getSize() - xmlLength);
    return QvError::eNoError;
}

} // namespace

int32 makeApiReply(const RpcRequest& request, const RpcResponse& response, RpcMessagePtr& out)
{
    // out is emptied first, so any failure below leaves it empty.
    out.reset();
    try {
        QvContainer params;
        // Parameters that cannot be read become an empty container, so the reply is still built.
        if (response.getParams(params).failed()) params.clear();
        const QvMemStore* extra = hasBytes(response.extra()) ? response.extra().get() : nullptr;
        // With an extra buffer and no parameters, the reply has no XML part, and the call result
        // travels only as rpcResult.
        if (extra != nullptr && params.getMemberCount() == 0) {
            out = std::make_shared<RpcReply>(request, nullptr, extra, response.callResult());
            return QvError::eNoError;
        }
        QvContainer wrapped;
        wrapped.setResult(kResultKey, response.callResult());
        wrapped.setContainer(kParamsKey, params);
        std::shared_ptr<RpcReply> reply;
        const int32 code = RpcReply::fromParams(request, &wrapped, extra, response.callResult(), reply);
        // fromParams sets reply only on success, so on failure out stays empty.
        out = reply;
        return code;
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
}

int32 makeFullReply(const RpcRequest& request, const RpcResponse& response, RpcMessagePtr& out)
{
    try {
        // The parameter buffer goes in as the XML part with no wrapping. A null buffer gives a
        // reply without an XML part.
        out = std::make_shared<RpcReply>(request, response.params().get(),
                                         hasBytes(response.extra()) ? response.extra().get() : nullptr,
                                         response.callResult());
        return QvError::eNoError;
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
}

int32 unwrapApiResponse(comm::rpcapi::RpcResponsePtr& holder)
{
    if (!holder) return QvError::eNoError;
    QvContainer params;
    // A response without parameters, or with parameters that cannot be read, has nothing to undo
    // and is left as it is.
    if (holder->getParams(params).failed() || params.getMemberCount() == 0) return QvError::eNoError;
    QvResult callResult;
    // Parameters that lack a readable "qvResult" result member are also left untouched.
    if (params.getResult(kResultKey, callResult).failed()) return QvError::eNoError;
    try {
        // The holder now points to a new response built over the same buffers; the old object is
        // no longer referenced through it.
        holder = std::make_shared<RpcResponse>(holder->params().get(), holder->extra().get(), callResult);
        return QvError::eNoError;
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
}

int32 makeApiRequest(const RpcMessage& message, comm::rpcapi::RpcCallRequestPtr& out)
{
    out.reset();
    // This type check is what makes the static_cast below sound.
    if (message.getType() != kRequestMessage) return QvError::eVerifyFailed;
    std::unique_ptr<QvMemBlock> xml;
    std::unique_ptr<QvMemBlock> binary;
    const int32 split = splitBody(message, xml, binary);
    if (split != QvError::eNoError) return split;
    const auto& header = static_cast<const RpcRequest&>(message).kindHeader();
    try {
        out = std::make_shared<RpcCallRequest>(header.service, header.procedure, xml.get(), binary.get(),
                                               header.getTimeout(), 0, 0);
        return QvError::eNoError;
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
}

int32 makeApiResponse(const RpcMessage& message, comm::rpcapi::RpcResponsePtr& out)
{
    out.reset();
    if (message.getType() != kReplyMessage) return QvError::eVerifyFailed;
    const auto& header = static_cast<const RpcReply&>(message).kindHeader();
    try {
        // When rpcError is not of the answered class, the response carries only that error; the
        // body and rpcResult are ignored.
        if (comm::rpcapi::rpcStatusClass(header.rpcError.getCode()) != comm::rpcapi::kCallAnswered) {
            out = std::make_shared<RpcResponse>(header.rpcError);
            return QvError::eNoError;
        }
        std::unique_ptr<QvMemBlock> xml;
        std::unique_ptr<QvMemBlock> binary;
        const int32 split = splitBody(message, xml, binary);
        if (split != QvError::eNoError) return split;
        out = std::make_shared<RpcResponse>(xml.get(), binary.get(), header.rpcResult);
        // Replies at the default priority 3 are taken in the full form and never unwrapped.
        if (message.getPriority() <= 2) return unwrapApiResponse(out);
        return QvError::eNoError;
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
}

} // namespace comm::routing::rpc
