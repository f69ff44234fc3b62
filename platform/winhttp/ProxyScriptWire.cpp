/*
 * Encodes and decodes the caller–worker messages. Encoders append little-endian numbers and
 * length-prefixed texts to a body, and encodeFrame wraps it in a length and kind byte. Decoders
 * walk a body with BodyCursor, needing every field in order and nothing left over. FrameReader is
 * fed at most wanted() bytes at a time, switching between collecting the length header and the
 * payload, checks the length before any payload arrives and the kind once it is complete, and any
 * broken rule sets _broken for good.
 */
#include "platform/winhttp/ProxyScriptWire.h"

namespace platform::winhttp::wire {

namespace {

void putNumber(std::string& out, std::uint64_t value, std::size_t bytes)
{
    // Lowest byte first: 0x0102 in 4 bytes is 02 01 00 00.
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void putText(std::string& out, std::string_view text)
{
    putNumber(out, text.size(), 4);
    out.append(text);
}

// Reads the fields of a body front to back; any read past the end fails the
// whole decode.
class BodyCursor
{
public:
    explicit BodyCursor(std::string_view body) : _rest(body) {}

    bool number(std::uint64_t& value, std::size_t bytes)
    {
        // Too few bytes fails without consuming any, and a failure ends the whole decode anyway.
        if (_rest.size() < bytes) return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{static_cast<unsigned char>(_rest[i])} << (8 * i);
        _rest.remove_prefix(bytes);
        return true;
    }

    bool text(std::string& value)
    {
        std::uint64_t length = 0;
        // The length is checked against what remains, so a length of 1000 with 10 bytes left fails
        // instead of reading past the end.
        if (!number(length, 4) || length > _rest.size()) return false;
        value.assign(_rest.substr(0, length));
        _rest.remove_prefix(length);
        return true;
    }

    bool atEnd() const { return _rest.empty(); }

private:
    std::string_view _rest;
};

bool knownKind(unsigned char kind)
{
    // Relies on the kinds being the contiguous values kReady through kResult.
    return kind >= static_cast<unsigned char>(MessageKind::kReady) &&
           kind <= static_cast<unsigned char>(MessageKind::kResult);
}

}  // namespace

std::string encodeFrame(MessageKind kind, std::string_view body)
{
    std::string frame;
    frame.reserve(kFrameLengthBytes + 1 + body.size());
    // The length counts the kind byte too: a 3-byte body is framed with length 4.
    putNumber(frame, body.size() + 1, kFrameLengthBytes);
    frame.push_back(static_cast<char>(kind));
    frame.append(body);
    return frame;
}

std::string encodeEvaluate(const EvaluateRequest& request)
{
    std::string body;
    putNumber(body, request.memoryBytes, 8);
    putNumber(body, request.runTimeMs, 4);
    putText(body, request.script);
    putText(body, request.url);
    putText(body, request.host);
    return encodeFrame(MessageKind::kEvaluate, body);
}

std::string encodeResult(const EvaluationResult& result)
{
    std::string body;
    putNumber(body, result.error, 4);
    putText(body, result.text);
    return encodeFrame(MessageKind::kResult, body);
}

std::string encodeLookupAnswer(const LookupAnswer& answer)
{
    std::string body;
    // One flag byte, 0 or 1; decodeLookupAnswer refuses any other value.
    body.push_back(answer.found ? 1 : 0);
    putText(body, answer.address);
    return encodeFrame(MessageKind::kLookupAnswer, body);
}

std::optional<EvaluateRequest> decodeEvaluate(std::string_view body)
{
    BodyCursor cursor(body);
    EvaluateRequest request;
    std::uint64_t runTimeMs = 0;
    // atEnd makes trailing bytes a failure, so a body must hold exactly these five fields.
    if (!cursor.number(request.memoryBytes, 8) || !cursor.number(runTimeMs, 4) || !cursor.text(request.script) ||
        !cursor.text(request.url) || !cursor.text(request.host) || !cursor.atEnd()) {
        return std::nullopt;
    }
    request.runTimeMs = static_cast<std::uint32_t>(runTimeMs);
    return request;
}

std::optional<EvaluationResult> decodeResult(std::string_view body)
{
    BodyCursor cursor(body);
    EvaluationResult result;
    std::uint64_t error = 0;
    if (!cursor.number(error, 4) || !cursor.text(result.text) || !cursor.atEnd()) return std::nullopt;
    result.error = static_cast<std::uint32_t>(error);
    return result;
}

std::optional<LookupAnswer> decodeLookupAnswer(std::string_view body)
{
    BodyCursor cursor(body);
    LookupAnswer answer;
    std::uint64_t found = 0;
    if (!cursor.number(found, 1) || found > 1 || !cursor.text(answer.address) || !cursor.atEnd()) return std::nullopt;
    answer.found = found == 1;
    return answer;
}

std::size_t FrameReader::wanted() const
{
    // Before the header is complete this is the header bytes still missing (2 after 2 of 4); in
    // the payload it is the payload bytes still missing.
    if (_broken) return 0;
    return _inPayload ? _payloadLength - _payload.size() : kFrameLengthBytes - _header.size();
}

FrameReader::State FrameReader::take(std::string_view bytes, Frame& frame)
{
    // Taking more than wanted() would mix two frames, so it breaks the stream, and a broken reader
    // refuses everything after.
    if (_broken || bytes.size() > wanted()) {
        _broken = true;
        return State::kBroken;
    }
    if (!_inPayload) {
        _header.append(bytes);
        if (_header.size() < kFrameLengthBytes) return State::kNeedMore;
        std::size_t length = 0;
        for (std::size_t i = 0; i < kFrameLengthBytes; ++i) {
            length |= std::size_t{static_cast<unsigned char>(_header[i])} << (8 * i);
        }
        _header.clear();
        // Length 0 cannot hold the kind byte, and the bound is checked before any payload is
        // collected, so a huge length never grows a buffer.
        if (length == 0 || length > _maxFrameBytes) {
            _broken = true;
            return State::kBroken;
        }
        _payloadLength = length;
        _inPayload = true;
        // The header alone completes no frame; the payload bytes come in the next calls.
        return State::kNeedMore;
    }
    _payload.append(bytes);
    if (_payload.size() < _payloadLength) return State::kNeedMore;
    const auto kind = static_cast<unsigned char>(_payload[0]);
    // The kind is checked only once the whole payload is in.
    if (!knownKind(kind)) {
        _broken = true;
        return State::kBroken;
    }
    frame.kind = static_cast<MessageKind>(kind);
    frame.body.assign(_payload, 1, std::string::npos);
    // Clearing the payload and leaving payload mode makes the next take start on a fresh header.
    _payload.clear();
    _inPayload = false;
    return State::kFrame;
}

}  // namespace platform::winhttp::wire
