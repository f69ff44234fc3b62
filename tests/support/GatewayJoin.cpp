/*
 * Reads a gateway join request as big-endian fields and builds the answer frame. FrameReader moves
 * a bounds-checked cursor, and appendNumber writes fixed-width big-endian numbers.
 */
#include "tests/support/GatewayJoin.h"

namespace qvtest {

namespace {

class FrameReader {
public:
    explicit FrameReader(std::string_view bytes) : _bytes(bytes) {}

    // Reads size bytes, most significant first, so 01 02 gives 258. If fewer bytes remain, it
    // returns false and the cursor does not move.
    bool number(std::size_t size, std::uint64_t& out)
    {
        if (_bytes.size() - _position < size) {
            return false;
        }
        out = 0;
        for (std::size_t index = 0; index < size; ++index) {
            out = (out << 8) | static_cast<std::uint8_t>(_bytes[_position++]);
        }
        return true;
    }
    bool text(std::size_t size, std::string& out)
    {
        if (_bytes.size() - _position < size) {
            return false;
        }
        out.assign(_bytes.substr(_position, size));
        _position += size;
        return true;
    }
    std::optional<std::uint8_t> peek() const
    {
        return _position < _bytes.size() ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(_bytes[_position]))
                                         : std::nullopt;
    }

private:
    std::string_view _bytes;
    std::size_t _position = 0;
};

void appendNumber(std::string& out, std::uint64_t value, std::size_t size)
{
    for (std::size_t index = size; index > 0; --index) {
        out.push_back(static_cast<char>((value >> (8 * (index - 1))) & 0xFF));
    }
}

}  // namespace

std::optional<GatewayJoinRequest> parseGatewayJoinRequest(std::string_view frame, bool signature)
{
    GatewayJoinRequest request;
    // The signature flag is only recorded; reading starts at the frame's first byte.
    request.signature = signature;
    FrameReader reader(frame);
    std::uint64_t value = 0;
    if (!reader.number(2, value)) {
        return std::nullopt;
    }
    request.length = static_cast<std::uint16_t>(value);
    // A next byte of 2 is consumed as an optional marker; any other value is read as the version.
    if (reader.peek() == std::optional<std::uint8_t>(2)) {
        reader.number(1, value);
        request.marker = 2;
    }
    if (!reader.number(2, value)) return std::nullopt;
    request.version = static_cast<std::uint16_t>(value);
    if (!reader.number(1, value)) return std::nullopt;
    request.method = static_cast<std::uint8_t>(value);
    if (!reader.number(4, value)) return std::nullopt;
    request.neighborId = static_cast<std::uint32_t>(value);
    if (!reader.number(1, value)) return std::nullopt;
    request.flags = static_cast<std::uint8_t>(value);
    // Only method 2 carries a ticket name with a four-byte length and a ticket with a two-byte
    // length; each length must fit in the remaining bytes.
    if (request.method == 2) {
        if (!reader.number(4, value) || !reader.text(value, request.ticketName)) return std::nullopt;
        if (!reader.number(2, value) || !reader.text(value, request.ticket)) return std::nullopt;
    }
    if (!reader.number(2, value)) return std::nullopt;
    request.trailer = static_cast<std::uint16_t>(value);
    return request;
}

std::string gatewayJoinAnswer(const GatewayJoinRequest& request, const GatewayJoin& join)
{
    std::string body;
    // With method 2 and an empty ticket name, the body is 1+2+1+4+4+2 = 14 bytes.
    appendNumber(body, 2, 1);
    appendNumber(body, 14, 2);
    appendNumber(body, request.method, 1);
    appendNumber(body, join.resultCode, 4);
    appendNumber(body, join.ticketName.size(), 4);
    body += join.ticketName;
    if (request.method == 1) {
        appendNumber(body, join.ticket.size(), 2);
        body += join.ticket;
    }
    appendNumber(body, 0, 2);
    std::string answer(request.signature ? kJoinSignature : std::string_view());
    // The length counts itself, so a 14-byte body gives 16. It comes after the signature when the
    // request had one.
    appendNumber(answer, body.size() + 2, 2);
    return answer + body;
}

}  // namespace qvtest
