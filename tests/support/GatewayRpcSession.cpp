#include "tests/support/GatewayRpcSession.h"

#include <algorithm>

#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/WideText.h"

namespace qvtest {

namespace {

constexpr std::int32_t kDelivered = 8000;
constexpr std::int32_t kPlaceholder = 8100;
constexpr std::int32_t kUnknownProcedure = 8102;

// The parameters in the XML part of a request; empty when it has none or they do not load.
QvContainer paramsOf(const QvContainer& header, const std::vector<std::uint8_t>& body)
{
    QvContainer params;
    QvString contentType;
    header.getString(u"contentType", contentType);
    if (contentType == u"binary")
        return params;
    std::int32_t xmlLength = static_cast<std::int32_t>(body.size());
    if (contentType == u"composite")
        header.getInt32(u"xmlBodyLength", xmlLength);
    if (xmlLength <= 0 || static_cast<std::size_t>(xmlLength) > body.size())
        return params;
    std::vector<std::uint8_t> counted(4 + static_cast<std::size_t>(xmlLength));
    for (std::size_t index = 0; index < 4; ++index)
        counted[index] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(xmlLength) >> (24 - 8 * index));
    std::copy(body.begin(), body.begin() + xmlLength, counted.begin() + 4);
    QvMemStore stored;
    stored.write(counted.data(), static_cast<uint32>(counted.size()), 0);
    QvMemReader reader(stored);
    QvXMLArchive archive(params.getAllocator());
    if (archive.load(params, reader).failed())
        params.clear();
    return params;
}

bool isCall(const GatewayRpcRequest& request, std::string_view service, std::string_view procedure)
{
    return request.service == service && request.procedure == procedure;
}

}  // namespace

GatewayRpcParams::GatewayRpcParams() : GatewayRpcParams(QvContainer(), {}) {}

GatewayRpcParams::GatewayRpcParams(const QvContainer& header, std::vector<std::uint8_t> body)
    : _source(std::make_shared<Source>())
{
    _source->header = header;
    _source->body = std::move(body);
}

const QvContainer& GatewayRpcParams::operator*() const
{
    Source& source = *_source;
    std::call_once(source.read, [&source] {
        source.params = paramsOf(source.header, source.body);
        source.body = {};
    });
    return source.params;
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
    const bool read = readBytes(bytes, now, out);
    const bool answered = answerRead(now, out);
    return read && answered;
}

bool GatewayRpcSession::readBytes(const std::vector<std::uint8_t>& bytes, Clock::time_point now, Output& out)
{
    std::vector<rpcwire::Frame> frames;
    if (!_reader.feed(bytes, frames)) {
        _foreignBytes = true;
        out.close = true;
        return false;
    }
    for (rpcwire::Frame& frame : frames) {
        if (frame.headers.size() == 1 && frame.headers[0] == 0xFF && frame.payload.empty()) {
            ++_keepAlivesReceived;
            continue;
        }
        rpcwire::ChannelPacket packet;
        bool bareAck = false;
        if (!rpcwire::readChannelPacket(_wire, std::move(frame), packet, bareAck) || packet.protocolId != kProtocolId) {
            _foreignBytes = true;
            out.close = true;
            return false;
        }
        _acknowledgementsReceived += packet.acknowledgements;
        if (bareAck)
            continue;
        _pendingAcknowledgements = static_cast<std::uint16_t>(std::min(_pendingAcknowledgements + 1, 0xFFFF));
        ReadMessage message{packet.channelFirst, packet.channelSecond, {}};
        if (_reassembler.addTakingPayload(packet, message.payload))
            _read.push_back(std::move(message));
    }
    // A sender whose window is full sends the rest of the requests still
    // arriving only once it is acknowledged: that waits for no answer. (With
    // no request unfinished, the acknowledgement rides on the first answer.)
    if (!_read.empty() && _pendingAcknowledgements >= kSenderWindow && _reassembler.holdsFragments()) {
        _send(rpcwire::writeBareAcknowledgement(_wire, kProtocolId, _pendingAcknowledgements), now, out);
        _pendingAcknowledgements = 0;
    }
    return true;
}

bool GatewayRpcSession::answerRead(Clock::time_point now, Output& out)
{
    std::vector<ReadMessage> read;
    read.swap(_read);
    for (const ReadMessage& message : read) {
        if (!_onMessage(message, now, out))
            return false;
        if (out.close && !_foreignBytes)
            return true;
    }
    if (_foreignBytes)
        return false;
    if (_pendingAcknowledgements > 0)
        _send(rpcwire::writeBareAcknowledgement(_wire, kProtocolId, _pendingAcknowledgements), now, out);
    _pendingAcknowledgements = 0;
    return true;
}

bool GatewayRpcSession::_onMessage(const ReadMessage& read, Clock::time_point now, Output& out)
{
    rpcwire::WireMessage message;
    QvString service;
    QvString procedure;
    QvContainer route;
    if (!rpcwire::readMessage(read.payload, message) || message.header.getString(u"service", service).failed() ||
        message.header.getString(u"procedure", procedure).failed() ||
        message.header.getContainer(u"requestRoute", route).failed()) {
        out.close = true;
        return false;
    }
    GatewayRpcRequest request;
    request.priority = message.priority;
    request.channelFirst = read.channelFirst;
    request.channelSecond = read.channelSecond;
    route.getInt32(u"messageId", request.messageId);
    route.getInt32(u"timeout", request.timeout);
    request.service = utf8(service);
    request.procedure = utf8(procedure);
    request.params = GatewayRpcParams(message.header, std::move(message.body));
    const bool resent = std::any_of(_requests.begin(), _requests.end(), [&](const GatewayRpcRequest& earlier) {
        return earlier.messageId == request.messageId;
    });
    _requests.push_back(std::move(request));
    const std::size_t index = _requests.size() - 1;

    switch (_options.mode) {
    case GatewayRpcMode::eAnswer:
        _answer(index, kDelivered, now, out);
        break;
    case GatewayRpcMode::ePlaceholderFirst:
        _answer(index, resent ? kDelivered : kPlaceholder, now, out);
        break;
    case GatewayRpcMode::eErrorClass:
        _answer(index, _options.errorClass, now, out);
        break;
    case GatewayRpcMode::eNoAnswer:
        break;
    case GatewayRpcMode::eCloseMidCall:
        if (_answerMidCall) {
            _answer(index, kDelivered, now, out);
        } else {
            _closedMidCall = true;
            out.close = true;
        }
        break;
    case GatewayRpcMode::eDelay:
        _due.push_back(DueAnswer{now + _options.delay, index});
        break;
    }
    return true;
}

void GatewayRpcSession::_answer(std::size_t index, std::int32_t rpcError, Clock::time_point now, Output& out)
{
    GatewayRpcRequest& request = _requests[index];
    const bool known = isCall(request, "REMOTELOGGING.1", "test") || isCall(request, "SrvrMgmt.1", "getWizardIPRanges");
    if (rpcError == kDelivered && !known)
        rpcError = kUnknownProcedure;
    request.answeredWith = rpcError;

    QvContainer header;
    QvContainer route;
    route.setInt32(u"messageId", request.messageId);
    route.setInt32(u"currentHop", 0);
    route.setInt32(u"timeout", request.timeout);
    header.setContainer(u"responseRoute", route);
    header.setString(u"sourceAddress", qvString(request.service));
    header.setResult(u"rpcError", QvResult(rpcError));
    header.setResult(u"rpcResult", QvResult(2000));
    std::vector<std::uint8_t> body;
    if (rpcError == kDelivered) {
        QvContainer params;
        if (request.procedure == "getWizardIPRanges")
            params.setString(u"WizardIPRanges", qvString(_options.wizardIpRanges));
        QvContainer answer;
        answer.setResult(u"qvResult", QvResult(2000));
        answer.setContainer(u"params", params);
        body = rpcwire::bodyXmlText(answer);
        header.setString(u"contentType", QvString(u"xml"));
        header.setInt32(u"xmlBodyLength", static_cast<std::int32_t>(body.size()));
    } else {
        header.setString(u"contentType", QvString(u"binary"));
        header.setInt32(u"xmlBodyLength", 0);
    }
    const std::vector<std::uint8_t> payload = rpcwire::writeMessage(request.priority, header, body);
    _send(rpcwire::writeChannelFrames(_wire, kProtocolId, request.channelFirst, request.channelSecond, payload,
                                      _pendingAcknowledgements),
          now, out);
    _pendingAcknowledgements = 0;
}

void GatewayRpcSession::_send(const std::vector<std::uint8_t>& frames, Clock::time_point now, Output& out)
{
    out.bytes.insert(out.bytes.end(), frames.begin(), frames.end());
    _lastSent = now;
}

void GatewayRpcSession::poll(Clock::time_point now, Output& out)
{
    const auto due = std::stable_partition(_due.begin(), _due.end(), [&](const DueAnswer& answer) { return answer.at > now; });
    std::vector<DueAnswer> ready(due, _due.end());
    _due.erase(due, _due.end());
    for (const DueAnswer& answer : ready)
        _answer(answer.request, kDelivered, now, out);
    if (out.bytes.empty() && now - _lastSent >= kKeepAlivePeriod)
        _send(rpcwire::writeKeepAlive(_wire), now, out);
}

GatewayRpcSession::Clock::time_point GatewayRpcSession::nextPoll() const
{
    Clock::time_point next = _lastSent + kKeepAlivePeriod;
    for (const DueAnswer& answer : _due)
        next = std::min(next, answer.at);
    return next;
}

}  // namespace qvtest
