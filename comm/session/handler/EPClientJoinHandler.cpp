/*
 * Joins a gateway by sending one serialized connect request and reading back its answer, then
 * passes packets straight through. open builds the request packet, pull hands it down once, push
 * appends incoming bytes to the accumulator and tries to parse them, and _handleConnect reports
 * the answer to the monitor and marks the handler done. _handled and _done together let the
 * monitor hear at most one outcome, whether it comes from an answer, a close or abandon. Bytes
 * past the answer are kept in _remaining and pushed up right after the monitor accepts.
 */
#include "comm/session/handler/EPClientJoinHandler.h"

#include "comm/logging/Log.h"
#include "comm/transport/rpc/JoinSignature.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::session::handler {

namespace cs = comm::stack;

EPClientJoinHandler::EPClientJoinHandler(int32 connectionId, rpc::ConnectProperties request,
                                         std::weak_ptr<rpc::IRpcConnectionMonitor> monitor, bool signature,
                                         bool framed)
    : AbstractProtocolHandler(u"EPClientJoinHandler", kTimeoutSeconds),
      _connectionId(connectionId),
      _request(std::move(request)),
      _monitor(std::move(monitor)),
      _signature(signature),
      _framed(framed)
{
}

int32 EPClientJoinHandler::open(const std::shared_ptr<comm::io::stack::IComponentIoStack>& ioStack)
{
    // The base open runs first; if it fails, the method returns before any request is built.
    int32 code = AbstractProtocolHandler::open(ioStack);
    if (qvFailed(code)) return code;
    std::shared_ptr<QvMemStore> store;
    code = cs::makeStore(kRequestCapacity, store);
    if (!qvFailed(code)) {
        QvMemWriter writer(store);
        // The signature goes into the same store ahead of the request, so the peer reads it first.
        if (_signature) code = comm::transport::rpc::writeJoinSignature(writer);
        if (!qvFailed(code)) code = _request.serialize(writer);
    }
    if (!qvFailed(code)) code = cs::makePacket(store, _requestPacket);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"open: failed to serialize connect request for session %I64d",
                           _request.sessionId);
        return code;
    }
    return QvError::eNoError;
}

int32 EPClientJoinHandler::close(int32 code)
{
    AbstractProtocolHandler::close();
    // A close before any answer still gives the monitor an outcome: the close's failure code, or
    // eUnexpected when the close code itself is a success.
    if (!_handled && !_done) {
        rpc::ConnectResponse failed(_request);
        failed.resultCode = qvFailed(code) ? code : QvError::eUnexpected;
        _handleConnect(failed);
    }
    // Once the monitor is dropped, nothing later can reach the session through this handler.
    _monitor.reset();
    return QvError::eNoError;
}

void EPClientJoinHandler::handleInbound(const cs::IStackEvent& event)
{
    if (event.type() == cs::kDetachEvent) {
        // A detach ends the join with its status instead of going to the base handler.
        close(static_cast<const cs::DetachEvent&>(event).status());
        return;
    }
    AbstractProtocolHandler::handleInbound(event);
}

int32 EPClientJoinHandler::pull(cs::PacketList& packets)
{
    if (_requestPacket) {
        packets.push_back(std::move(_requestPacket));
        // After the request goes out once, later pulls return nothing until the handler is done.
        _requestPacket.reset();
        return QvError::eNoError;
    }
    return _done ? _pullTarget(packets) : QvError::eNoError;
}

int32 EPClientJoinHandler::push(cs::PacketList& packets)
{
    if (_done) return _pushTarget(packets);
    const int32 code = _push(packets);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"push: failed to push one or more packets");
        _forwardError(code);
    }
    return code;
}

int32 EPClientJoinHandler::_accumulate(const cs::PacketList& packets)
{
    // The writer starts at the current size, so each call appends to the bytes earlier pushes
    // left.
    QvMemWriter writer(_accumulator, _accumulator.getSize());
    for (const cs::PacketPtr& packet : packets) {
        // Null and empty packets are skipped.
        if (!packet || packet->payloadSize() == 0) continue;
        const int32 code = writer.writeBytes(packet->payload()->getData(), packet->payloadSize());
        if (qvFailed(code)) return code;
    }
    return QvError::eNoError;
}

int32 EPClientJoinHandler::_push(cs::PacketList& packets)
{
    // Once the monitor has been told, bytes that arrive before done are dropped.
    if (_handled) return QvError::eNoError;
    int32 code = _accumulate(packets);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_push: failed to accumulate connect response");
        return code;
    }
    // If nothing has been accumulated, there is nothing to parse.
    if (_accumulator.getSize() == 0) return QvError::eNoError;

    rpc::ConnectResponse response(_request);
    code = _parseResponse(response);
    if (code == QvStatus::eInProgress) {
        // An incomplete answer waits for more bytes up to kMaxAnswerBytes (65539); for example,
        // 70000 bytes that are still incomplete fail with eTooMany.
        if (_accumulator.getSize() <= kMaxAnswerBytes) return QvError::eNoError;
        code = QvError::eTooMany;
    }
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_push: failed to parse the connect response");
        return code;
    }
    // Only a complete, parsed answer cancels the timeout; parse failures return before this point.
    _timeout.cancel();
    code = _handleConnect(response);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"_push: failed to complete connection attempt");
    return code;
}

int32 EPClientJoinHandler::parseAnswer(QvMemBlock& bytes, bool signature, bool framed,
                                       rpc::ConnectResponse& response, uint32& consumed,
                                       const logging::ILogPrefix& tag)
{
    // Stays zero unless a full answer is read, so on eInProgress or failure the caller sees no
    // bytes consumed.
    consumed = 0;
    QvMemReader reader(bytes);
    if (signature) {
        const int32 matched = comm::transport::rpc::checkJoinSignature(reader);
        if (matched == QvStatus::eInProgress) return matched;
        if (matched != QvStatus::eYes) {
            logging::log(3, tag, u"_parseResponse: the join signature doesn't match");
            return QvError::eBadProtocol;
        }
    }
    if (framed) {
        uint16 length = 0;
        // The length needs two bytes; with one or none available, the frame header itself is still
        // incomplete.
        if (reader.getAvailable() <= 1) return QvStatus::eInProgress;
        reader.readUInt16(&length, false);
        // The whole frame body must be present before the answer is parsed.
        if (reader.getAvailable() < length) return QvStatus::eInProgress;
    }
    const int32 code = response.parse(reader);
    if (code == QvStatus::eInProgress) return code;
    if (qvFailed(code)) {
        logging::logResult(code, 3, tag, u"_parseResponse: error deserializing %sframed response",
                           framed ? u"" : u"un");
        return code;
    }
    // The reader's position covers the signature, the length field and the answer, so consumed
    // counts every byte the answer used.
    consumed = reader.getPosition();
    return QvError::eNoError;
}

int32 EPClientJoinHandler::_parseResponse(rpc::ConnectResponse& response)
{
    uint32 consumed = 0;
    const int32 code = parseAnswer(_accumulator, _signature, _framed, response, consumed, _tag);
    // eInProgress and failures pass straight back; only a full answer goes on.
    if (code != QvError::eNoError) return code;
    // Example: 120 accumulated bytes with 100 consumed leave 20, which are copied into a new store
    // and appended to _remaining as one packet.
    const uint32 left = _accumulator.getSize() - consumed;
    if (left == 0) return QvError::eNoError;
    std::shared_ptr<QvMemStore> rest;
    int32 saved = cs::makeStore(left, rest);
    if (!qvFailed(saved)) saved = rest->write(_accumulator.getData() + consumed, left, 0).getCode();
    if (!qvFailed(saved)) saved = cs::appendPacket(_remaining, rest);
    // A failure to keep the leftover bytes is only logged; the answer itself still counts as
    // parsed.
    if (qvFailed(saved)) logging::logResult(saved, 3, _tag, u"_parseResponse: error saving remaining data");
    return QvError::eNoError;
}

int32 EPClientJoinHandler::_handleConnect(const rpc::ConnectResponse& response)
{
    // Whichever comes first, answer or close, wins; later calls return without touching the
    // monitor.
    if (_handled || _done) return QvError::eNoError;
    // Set before the monitor call, so a failing or re-entrant path cannot report twice.
    _handled = true;
    const std::shared_ptr<rpc::IRpcConnectionMonitor> monitor = _monitor.lock();
    if (!monitor) {
        // If the monitor is already gone, the handler stays handled but not done, and the call
        // returns eNotFound.
        logging::log(3, _tag, u"_handleConnect: session %I64d not found", _request.sessionId);
        return QvError::eNotFound;
    }
    int32 code = monitor->connected(_connectionId, _request, response);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_handleConnect: error responding to peer %d in session %I64d",
                           _connectionId, _request.sessionId);
        return code;
    }
    // Leftover bytes go up only after the monitor has accepted the answer; a monitor failure
    // returns first and leaves them unpushed.
    if (!_remaining.empty()) {
        cs::PacketList remaining;
        // The swap empties _remaining before the push.
        remaining.swap(_remaining);
        code = _pushTarget(remaining);
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"_handleConnect: error pushing remaining data up the stack");
            return code;
        }
    }
    // Done switches push and pull to pass-through, and the accumulator is emptied because no more
    // answer bytes are read.
    markDone();
    _accumulator.resize(0);
    // The device looks for what the stack above has to send now.
    cs::notifyOutbound(_id);
    return QvError::eNoError;
}

} // namespace comm::session::handler
