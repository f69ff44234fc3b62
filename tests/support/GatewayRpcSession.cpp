/*
 * Plays the gateway's RPC side of one connection on bytes handed in, with no socket. readBytes
 * splits the stream into frames, counts keep-alives and acknowledgements received, and reassembles
 * packets into whole request payloads held in _read. answerRead then passes each payload to
 * _onMessage, which parses the request, records it if asked, and either answers it through _answer
 * as the mode says or queues it in _due for poll. Acknowledgements owed build up in
 * _pendingAcknowledgements and go out with the next answer's frames or bare. poll sends delayed
 * answers once due and keep-alives after quiet, and nextPoll says when that is.
 */
#include "tests/support/GatewayRpcSession.h"

#include <algorithm>

#include "runtime/Shared/Container/CContainerValue.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/WideText.h"

namespace qvtest {

namespace {

// The rpcError classes this peer sends itself: kDelivered marks an answer that carries an XML
// body, and only it does.
constexpr std::int32_t kDelivered = 8000;
constexpr std::int32_t kPlaceholder = 8100;
constexpr std::int32_t kUnknownProcedure = 8102;

// The parameters in the XML part of a request, read into params; left empty
// when it has none or they do not load.
void readParams(const rpcwire::WireMessage& message, QvContainer& params)
{
    const QvContainer& header = message.header;
    const std::vector<std::uint8_t>& body = message.body;
    QvString contentType;
    header.getString(u"contentType", contentType);
    // A binary request has no XML part at all.
    if (contentType == u"binary")
        return;
    // Otherwise the whole body is XML, unless a composite header names a shorter XML length.
    std::int32_t xmlLength = static_cast<std::int32_t>(body.size());
    if (contentType == u"composite")
        header.getInt32(u"xmlBodyLength", xmlLength);
    // A zero, negative or too-long length leaves params empty rather than reading past the body.
    if (xmlLength <= 0 || static_cast<std::size_t>(xmlLength) > body.size())
        return;
    // The archive is loaded from the XML prefixed with its length as four big-endian bytes; for
    // example an xmlLength of 300 (0x12C) gives the prefix 00 00 01 2C.
    std::vector<std::uint8_t> counted(4 + static_cast<std::size_t>(xmlLength));
    for (std::size_t index = 0; index < 4; ++index)
        counted[index] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(xmlLength) >> (24 - 8 * index));
    std::copy(body.begin(), body.begin() + xmlLength, counted.begin() + 4);
    QvMemStore stored;
    stored.write(counted.data(), static_cast<uint32>(counted.size()), 0);
    QvMemReader reader(stored);
    QvXMLArchive archive(params.getAllocator());
    // A failed load may have filled part of params, so it is emptied to keep the rule that params
    // are whole or empty.
    if (archive.load(params, reader).failed())
        params.clear();
}

// The nested container of the header, read in place; null when there is none.
const QvContainer* nestedContainer(const QvContainer& header, const QvChar* name)
{
    // dynamic_cast yields null both for a null pointer and for a value that is not a container
    // value; the result points into header and lives only as long as it does.
    const auto* nested = dynamic_cast<const container::value::CContainerValue*>(header.findValue(name));
    return nested == nullptr ? nullptr : &nested->getValue();
}

bool isCall(const GatewayRpcRequest& request, std::string_view service, std::string_view procedure)
{
    return request.service == service && request.procedure == procedure;
}

}  // namespace

GatewayRpcParams::GatewayRpcParams() = default;

GatewayRpcParams::GatewayRpcParams(std::unique_ptr<rpcwire::WireMessage> message)
    : _source(std::make_shared<Source>())
{
    _source->message = std::move(message);
}

const QvContainer& GatewayRpcParams::operator*() const
{
    // A default-built instance shares one static empty container.
    if (!_source) {
        static const QvContainer kNone;
        return kNone;
    }
    Source& source = *_source;
    // call_once makes the first reader parse while others sharing this Source wait, so the parse
    // happens once across copies and threads.
    std::call_once(source.read, [&source] {
        // Emplaced before the check, so a Source without a message still yields an empty
        // container.
        source.params.emplace();
        if (source.message)
            readParams(*source.message, *source.params);
        // The raw message is released once parsed, so a kept record holds only the parsed params.
        source.message.reset();
    });
    return *source.params;
}

rpcwire::WireSettings GatewayRpcSession::endpointWire()
{
    return rpcwire::WireSettings{true, true, true, 4096};
}

GatewayRpcSession::GatewayRpcSession(GatewayRpcOptions options, bool answerMidCall, Clock::time_point now)
    : _options(std::move(options)), _answerMidCall(answerMidCall), _wire(endpointWire()), _reader(_wire),
      _lastSent(now)
{
}

bool GatewayRpcSession::receive(const std::vector<std::uint8_t>& bytes, Clock::time_point now, Output& out)
{
    // Both halves run even when the bytes fail: requests completed before the foreign bytes are
    // still answered, and answerRead then returns false.
    const bool read = readBytes(bytes, now, out);
    const bool answered = answerRead(now, out);
    return read && answered;
}

bool GatewayRpcSession::readBytes(const std::vector<std::uint8_t>& bytes, Clock::time_point now, Output& out)
{
    std::vector<rpcwire::Frame> frames;
    // Bytes that do not frame mark the stream foreign; frames already complete in earlier calls
    // stay in _read.
    if (!_reader.feed(bytes, frames)) {
        _foreignBytes = true;
        out.close = true;
        return false;
    }
    for (rpcwire::Frame& frame : frames) {
        // A frame of one 0xFF header byte and no payload is counted as a keep-alive and not read
        // as a channel packet.
        if (frame.headers.size() == 1 && frame.headers[0] == 0xFF && frame.payload.empty()) {
            ++_keepAlivesReceived;
            continue;
        }
        rpcwire::ChannelPacket packet;
        bool bareAck = false;
        // A packet that does not parse or has another protocol id also marks the stream foreign.
        if (!rpcwire::readChannelPacket(_wire, std::move(frame), packet, bareAck) || packet.protocolId != kProtocolId) {
            _foreignBytes = true;
            out.close = true;
            return false;
        }
        // Acknowledgements the sender grants are counted even when the packet is only an
        // acknowledgement.
        _acknowledgementsReceived += packet.acknowledgements;
        if (bareAck)
            continue;
        // Every data packet, each fragment included, owes one acknowledgement; the count saturates
        // at 0xFFFF instead of wrapping the 16-bit field.
        _pendingAcknowledgements = static_cast<std::uint16_t>(std::min(_pendingAcknowledgements + 1, 0xFFFF));
        ReadMessage message{packet.channelFirst, packet.channelSecond, {}};
        // The payload joins _read only when the reassembler reports it whole; it is tagged with
        // the channel of the packet that completed it.
        if (_reassembler.addTakingPayload(packet, message.payload))
            _read.push_back(std::move(message));
    }
    // A sender whose window is full sends the rest of the requests still
    // arriving only once it is acknowledged: that waits for no answer. (With
    // no request unfinished, the acknowledgement rides on the first answer.)
    if (!_read.empty() && _pendingAcknowledgements >= kSenderWindow && _reassembler.holdsFragments()) {
        // For example, with a window of 4: four data packets read, one request whole and another
        // still in fragments, so a bare acknowledgement of 4 goes out now and the count restarts
        // at 0.
        _send(rpcwire::writeBareAcknowledgement(_wire, kProtocolId, _pendingAcknowledgements), now, out);
        _pendingAcknowledgements = 0;
    }
    return true;
}

bool GatewayRpcSession::answerRead(Clock::time_point now, Output& out)
{
    std::vector<ReadMessage> read;
    // Swapping empties _read before any answer is worked out, so each message is handled once.
    read.swap(_read);
    for (const ReadMessage& message : read) {
        // A request that does not parse closes the connection, and the messages after it are
        // dropped.
        if (!_onMessage(message, now, out))
            return false;
        // A close asked by the mode (eCloseMidCall) leaves the rest unanswered; a close caused by
        // foreign bytes still lets the earlier requests be answered.
        if (out.close && !_foreignBytes)
            return true;
    }
    if (_foreignBytes)
        return false;
    // What no answer carried, such as packets of unanswered, delayed or still fragmented requests,
    // is acknowledged bare; _answer has already zeroed what it sent.
    if (_pendingAcknowledgements > 0)
        _send(rpcwire::writeBareAcknowledgement(_wire, kProtocolId, _pendingAcknowledgements), now, out);
    _pendingAcknowledgements = 0;
    return true;
}

bool GatewayRpcSession::_onMessage(const ReadMessage& read, Clock::time_point now, Output& out)
{
    auto message = std::make_unique<rpcwire::WireMessage>();
    QvString service;
    QvString procedure;
    const QvContainer* route = nullptr;
    // The payload must parse and name a service, a procedure and a requestRoute container; route
    // is assigned inside the condition only once the first three hold.
    if (!rpcwire::readMessage(read.payload, *message) || message->header.getString(u"service", service).failed() ||
        message->header.getString(u"procedure", procedure).failed() ||
        (route = nestedContainer(message->header, u"requestRoute")) == nullptr) {
        out.close = true;
        return false;
    }
    GatewayRpcRequest request;
    request.priority = message->priority;
    request.channelFirst = read.channelFirst;
    request.channelSecond = read.channelSecond;
    // A route without messageId or timeout leaves them 0.
    route->getInt32(u"messageId", request.messageId);
    route->getInt32(u"timeout", request.timeout);
    request.service = utf8(service);
    request.procedure = utf8(procedure);
    // insert().second is false for an id seen before; the set is filled only in placeholder mode,
    // so it stays empty in the others.
    const bool resent =
        _options.mode == GatewayRpcMode::ePlaceholderFirst && !_messageIdsSeen.insert(request.messageId).second;
    std::optional<std::size_t> recorded;
    if (_options.record) {
        // The message moves into the record for parsing on demand; when nothing is recorded it is
        // freed as this call returns.
        request.params = GatewayRpcParams(std::move(message));
        _requests.push_back(std::move(request));
        recorded = _requests.size() - 1;
    }
    // call refers to the record when there is one, so what is answered or queued is the same
    // request the record holds.
    const GatewayRpcRequest& call = recorded ? _requests[*recorded] : request;

    switch (_options.mode) {
    case GatewayRpcMode::eAnswer:
        _answer(call, recorded, kDelivered, now, out);
        break;
    case GatewayRpcMode::ePlaceholderFirst:
        // The first request of a message id gets the placeholder and any resend of that id the
        // delivered answer.
        _answer(call, recorded, resent ? kDelivered : kPlaceholder, now, out);
        break;
    case GatewayRpcMode::eErrorClass:
        _answer(call, recorded, _options.errorClass, now, out);
        break;
    case GatewayRpcMode::eNoAnswer:
        break;
    case GatewayRpcMode::eCloseMidCall:
        if (_answerMidCall) {
            _answer(call, recorded, kDelivered, now, out);
        } else {
            // Only the first connection, the one built with answerMidCall false, closes; later
            // sessions answer instead.
            _closedMidCall = true;
            out.close = true;
        }
        break;
    case GatewayRpcMode::eDelay:
        // The request is copied into the queue; unrecorded, its params are the empty default, so
        // the copy keeps no message.
        _due.push_back(DueAnswer{now + _options.delay, call, recorded});
        break;
    }
    return true;
}

void GatewayRpcSession::_answer(const GatewayRpcRequest& request, std::optional<std::size_t> recorded,
                                std::int32_t rpcError, Clock::time_point now, Output& out)
{
    // Only these two procedures have a delivered answer.
    const bool ranges = isCall(request, "SrvrMgmt.1", "getWizardIPRanges");
    const bool known = ranges || isCall(request, "REMOTELOGGING.1", "test");
    // Only a delivery becomes 8102 for an unknown procedure; placeholder and error classes go out
    // unchanged whatever the procedure.
    if (rpcError == kDelivered && !known)
        rpcError = kUnknownProcedure;
    if (recorded)
        _requests[*recorded].answeredWith = rpcError;

    // The reused containers are cleared so no field of the previous answer stays.
    _answerRoute.clear();
    _answerRoute.setInt32(u"messageId", request.messageId);
    _answerRoute.setInt32(u"currentHop", 0);
    _answerRoute.setInt32(u"timeout", request.timeout);
    _answerHeader.clear();
    _answerHeader.setContainer(u"responseRoute", _answerRoute);
    _answerHeader.setString(u"sourceAddress", qvString(request.service));
    _answerHeader.setResult(u"rpcError", QvResult(rpcError));
    _answerHeader.setResult(u"rpcResult", QvResult(2000));
    static const std::vector<std::uint8_t> kNoBody;
    // Only a delivered answer has a body; every other class goes out binary, with an empty body
    // and xmlBodyLength 0.
    const std::vector<std::uint8_t>& body = rpcError == kDelivered ? _deliveredBody(ranges) : kNoBody;
    _answerHeader.setString(u"contentType", QvString(rpcError == kDelivered ? u"xml" : u"binary"));
    _answerHeader.setInt32(u"xmlBodyLength", static_cast<std::int32_t>(body.size()));
    const std::vector<std::uint8_t> payload = rpcwire::writeMessage(request.priority, _answerHeader, body);
    // The acknowledgements still owed ride on this answer's frames, so the count is zeroed after
    // it.
    rpcwire::appendChannelFrames(_wire, kProtocolId, request.channelFirst, request.channelSecond, payload,
                                 _pendingAcknowledgements, out.bytes);
    _lastSent = now;
    _pendingAcknowledgements = 0;
}

const std::vector<std::uint8_t>& GatewayRpcSession::_deliveredBody(bool ranges)
{
    // Each of the two bodies is built once and then reused, so the ranges text is taken from the
    // options at its first delivered answer.
    std::optional<std::vector<std::uint8_t>>& body = ranges ? _rangesBody : _testBody;
    if (!body) {
        QvContainer params;
        if (ranges)
            params.setString(u"WizardIPRanges", qvString(_options.wizardIpRanges));
        QvContainer answer;
        answer.setResult(u"qvResult", QvResult(2000));
        answer.setContainer(u"params", params);
        body = rpcwire::bodyXmlText(answer);
    }
    return *body;
}

void GatewayRpcSession::_send(const std::vector<std::uint8_t>& frames, Clock::time_point now, Output& out)
{
    out.bytes.insert(out.bytes.end(), frames.begin(), frames.end());
    // Any send, bare acknowledgement or keep-alive, restarts the keep-alive period.
    _lastSent = now;
}

void GatewayRpcSession::poll(Clock::time_point now, Output& out)
{
    // stable_partition keeps the answers not yet due at the front in their order, so the due ones,
    // at or before now, are answered in the order they were queued.
    const auto due = std::stable_partition(_due.begin(), _due.end(), [&](const DueAnswer& answer) { return answer.at > now; });
    std::vector<DueAnswer> ready(due, _due.end());
    _due.erase(due, _due.end());
    for (const DueAnswer& answer : ready)
        _answer(answer.request, answer.recorded, kDelivered, now, out);
    // A keep-alive goes out only when this call appends nothing else and the period has passed
    // since the last send; bytes already in out also hold it back.
    if (out.bytes.empty() && now - _lastSent >= kKeepAlivePeriod)
        _send(rpcwire::writeKeepAlive(_wire), now, out);
}

GatewayRpcSession::Clock::time_point GatewayRpcSession::nextPoll() const
{
    // The earliest of the keep-alive time and every queued answer; it may already be past.
    Clock::time_point next = _lastSent + kKeepAlivePeriod;
    for (const DueAnswer& answer : _due)
        next = std::min(next, answer.at);
    return next;
}

}  // namespace qvtest
