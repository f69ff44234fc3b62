/*
 * Parses one wire-form message in order: the priority byte, then the header text through the
 * archive, then a check of which header keys are present, then the rest of the reader's window as
 * the body. The body is handed to a fresh RpcRequest or RpcReply through assign. Each step returns
 * at its first failure and leaves out untouched.
 */
#include "comm/routing/rpc/RpcMessageParser.h"

#include "comm/routing/rpc/ContainerMembers.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemReader.h"

namespace comm::routing::rpc {

namespace {

constexpr uint8 kLowestPriority = 1;
constexpr uint8 kHighestPriority = 3;

} // namespace

int32 classifyHeader(const QvContainer& header)
{
    const bool requestKeys = hasMember(header, u"service") && hasMember(header, u"procedure") &&
                             hasMember(header, u"requestRoute");
    const bool replyKeys = hasMember(header, u"responseRoute") && hasMember(header, u"rpcError");
    // A header that has both key sets, or neither, is ambiguous and yields 0.
    if (requestKeys && !replyKeys) return kRequestMessage;
    if (replyKeys && !requestKeys) return kReplyMessage;
    return 0;
}

int32 parse(QvMemReader& reader, RpcMessagePtr& out)
{
    uint8 priority = 0;
    int32 code = reader.readByte(&priority);
    if (code != QvError::eNoError) return code;
    if (priority < kLowestPriority || priority > kHighestPriority) return QvError::eBadProtocol;

    QvContainer header;
    QvXMLArchive archive(header.getAllocator());
    code = archive.load(header, reader).getCode();
    if (code != QvError::eNoError) return code;

    const int32 type = classifyHeader(header);
    if (type == 0) return QvError::eVerifyFailed;

    // The body takes every byte left in the window. The reader is then skipped to its end, so
    // nothing remains for a later read.
    QvMemStore body(reader.getAvailable());
    if (reader.getAvailable() > 0) {
        code = body.write(reader.getCurrentPointer(), reader.getAvailable(), 0).getCode();
        if (code != QvError::eNoError) return code;
        reader.skip(reader.getAvailable());
    }

    RpcMessagePtr message;
    if (type == kRequestMessage) {
        message = std::make_shared<RpcRequest>();
    } else {
        message = std::make_shared<RpcReply>();
    }
    message->setPriority(priority);
    // assign reads the route and other header fields; for an XML message it also sets
    // xmlBodyLength from the body.
    code = message->assign(header, body);
    if (code != QvError::eNoError) return code;
    out = std::move(message);
    return QvError::eNoError;
}

} // namespace comm::routing::rpc
