/*
 * Builds, writes and reloads the routing layer's RPC messages. Requests and replies fill their
 * body through _composeBody, which puts the XML part first and the binary part after it and
 * records the content type and the split point (xmlBodyLength) in the header. getXmlContent and
 * getBinaryContent cut the body back apart at that point. serialize writes the priority byte, then
 * the framed header text, then the body. assign is the receiving side, used once the priority and
 * header have been read. A reply takes its route, priority and source address from the request it
 * answers.
 */
#include "comm/routing/rpc/RpcMessage.h"

#include "comm/routing/rpc/QvxmlText.h"
#include "comm/time/PlatformTime.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::routing::rpc {

RpcMessage::RpcMessage() : _timestamp(comm::time::nowSeconds()) {}

void RpcMessage::touch()
{
    _timestamp = comm::time::nowSeconds();
}

int32 RpcMessage::getBinaryContent(QvMemBlock& out) const
{
    // A composite message passes this check as well as the XML one; only a pure XML message has no
    // binary part.
    if (header().getContentType() == kXmlContent) return QvError::eBadFormat;
    const uint32 xmlLength = static_cast<uint32>(header().getXmlBodyLength());
    // xmlBodyLength comes from the header, so on a received message it may claim more than the
    // body holds. For example, a claim of 50 over a 30-byte body gives eEnd rather than a read
    // past the body.
    if (_body.getSize() < xmlLength) return QvError::eEnd;
    // Example: an 80-byte body with xmlBodyLength 50 gives out the last 30 bytes.
    return out.setData(_body.getData() + xmlLength, _body.getSize() - xmlLength).getCode();
}

int32 RpcMessage::getXmlContent(QvContainer& out) const
{
    if (header().getContentType() == kBinaryContent) return QvError::eBadFormat;
    const uint32 xmlLength = static_cast<uint32>(header().getXmlBodyLength());
    if (_body.getSize() < xmlLength) return QvError::eEnd;
    return loadQvxmlText(_body.getData(), xmlLength, out);
}

int32 RpcMessage::serialize(QvMemWriter& writer) const
{
    QvContainer headerContainer;
    // If the header cannot be written into the container, nothing at all reaches the writer, not
    // even the priority byte.
    int32 code = header().write(headerContainer);
    if (code == QvError::eNoError) code = writer.writeByte(_priority);
    if (code != QvError::eNoError) return code;
    // The header is framed so that its text is preceded by its byte count. The reader depends on
    // that count to know where the header ends and the body begins.
    QvXMLArchive archive(nullptr);
    archive.setFrameDocument(true);
    code = archive.save(headerContainer, writer);
    // An empty body adds no bytes, and the parser then builds a message with an empty body.
    if (code == QvError::eNoError && _body.getSize() > 0) code = writer.writeBytes(_body.getData(), _body.getSize());
    return code;
}

int32 RpcMessage::assign(const QvContainer& headerContainer, const QvMemStore& body)
{
    const int32 code = header().read(headerContainer);
    if (code != QvError::eNoError) return code;
    _body = body;
    // For an XML message the whole body is XML, so the split point is taken from the body itself
    // and the received value is overridden. A composite message keeps the received xmlBodyLength.
    if (header().getContentType() == kXmlContent) {
        header().content().xmlBodyLength = static_cast<int32>(_body.getSize());
    }
    return QvError::eNoError;
}

void RpcMessage::_composeBody(const QvMemBlock* xmlPart, const QvMemBlock* binaryPart)
{
    RpcContentInfo& content = header().content();
    // The content type depends only on which parts are non-null. An empty but non-null XML part
    // still counts as present.
    content.contentType = contentTypeFor(xmlPart != nullptr, binaryPart != nullptr);
    // With no XML part the split point is 0, so any binary part starts at the first body byte.
    content.xmlBodyLength = xmlPart != nullptr ? static_cast<int32>(xmlPart->getSize()) : 0;
    // The previous body is dropped first. The XML part is then written at offset 0, and the binary
    // part is appended at the body's new end. Example: 40 XML bytes and 10 binary bytes give a
    // 50-byte body with xmlBodyLength 40.
    _body.resize(0);
    if (xmlPart != nullptr && xmlPart->getSize() > 0) _body.write(xmlPart->getData(), xmlPart->getSize(), 0);
    if (binaryPart != nullptr && binaryPart->getSize() > 0) {
        _body.write(binaryPart->getData(), binaryPart->getSize(), _body.getSize());
    }
}

RpcRequest::RpcRequest(int32 messageId, const QvString& service, const QvString& procedure, int32 timeout,
                       const QvMemBlock* xmlPart, const QvMemBlock* binaryPart)
{
    _header.route().messageId = messageId;
    _header.route().timeout = timeout;
    _header.service = service;
    _header.procedure = procedure;
    _composeBody(xmlPart, binaryPart);
}

RpcReply::RpcReply(const RpcRequest& request, const QvMemBlock* xmlPart, const QvMemBlock* binaryPart,
                   const QvResult& callResult)
{
    // _answer runs first, so the route, source address and priority come from the request before
    // the reply's own fields are set.
    _answer(request);
    _header.rpcError = QvResult(RpcReplyHeader::kDelivered);
    _header.rpcResult = callResult;
    _composeBody(xmlPart, binaryPart);
}

RpcReply::RpcReply(const RpcRequest& request, const QvResult& error)
{
    _answer(request);
    _header.rpcError = error;
    _header.rpcResult = QvResult(QvError::eNoError);
    // Both parts are null, so the body is emptied and xmlBodyLength is 0.
    _composeBody(nullptr, nullptr);
}

int32 RpcReply::fromParams(const RpcRequest& request, const QvContainer* params, const QvMemBlock* binaryPart,
                           const QvResult& callResult, std::shared_ptr<RpcReply>& out)
{
    // The local store can go out of scope safely because _composeBody writes its bytes into the
    // reply's own body.
    QvMemStore xmlPart;
    if (params != nullptr) {
        const int32 code = appendQvxmlText(*params, xmlPart);
        if (code != QvError::eNoError) return code;
    }
    // When params is null, no XML part is given, even though xmlPart exists.
    out = std::make_shared<RpcReply>(request, params != nullptr ? &xmlPart : nullptr, binaryPart, callResult);
    return QvError::eNoError;
}

void RpcReply::_answer(const RpcRequest& request)
{
    // The whole route is copied, including the message id and hops, so the reply carries the id of
    // the request it answers.
    _header.route() = request.header().route();
    _header.setSourceAddress(request.kindHeader().service);
    setPriority(request.getPriority());
}

} // namespace comm::routing::rpc
