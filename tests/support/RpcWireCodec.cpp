/*
 * Reads and writes the RPC wire as plain byte vectors. FrameReader cuts a stream into Frames, and
 * readChannelPacket splits a frame's headers into a ChannelPacket. Reassembler joins fragmented
 * payloads per channel id, and readMessage splits a joined payload into priority, qvxml header and
 * body. The write functions build the same layers in reverse, from writeMessage through
 * appendChannelFrames to appendFrame. Multi-byte fields are big-endian on both sides, and
 * WireSettings decides the prelude width, fragmentation and the data field.
 */
#include "tests/support/RpcWireCodec.h"

#include <algorithm>
#include <array>
#include <span>

#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace qvtest::rpcwire {

namespace {

// The single header byte of a keep-alive frame, in place of a protocol byte.
constexpr uint8 kKeepAliveMarker = 0xFF;
// Set on every piece of a payload cut into more than one frame.
constexpr uint8 kFragmentBit = 0x01;
// Set together with kFragmentBit on the final piece only.
constexpr uint8 kLastBit = 0x02;
// The data field and the acknowledgement count, two bytes each.
constexpr size_t kFlowFieldsSize = 4;
constexpr size_t kChannelIdSize = 8;
// Protocol byte, flow-control fields, channel id, fragmentation byte.
constexpr size_t kChannelHeadersSize = 1 + kFlowFieldsSize + kChannelIdSize + 1;

// Reads count bytes, most significant first. For example, {0x01, 0x02} gives 0x0102 = 258. count
// must be at most 4.
uint32 bigEndian(const uint8* bytes, size_t count)
{
    uint32 value = 0;
    for (size_t index = 0; index < count; ++index) value = (value << 8) | bytes[index];
    return value;
}

// Writes the low count bytes of value, most significant first. For example, 258 with count 2 gives
// {0x01, 0x02}.
void appendBigEndian(std::vector<uint8>& out, uint32 value, size_t count)
{
    for (size_t index = count; index > 0; --index) out.push_back(static_cast<uint8>(value >> (8 * (index - 1))));
}

// The length bytes plus the header-size byte: 2 + 1 for narrow frames, 4 + 1 for wide ones.
size_t preludeSize(const WireSettings& settings)
{
    return settings.wideFrames ? 5 : 3;
}

// One frame around its headers and payload.
void appendFrame(const WireSettings& settings, std::span<const uint8> headers, std::span<const uint8> payload,
                 std::vector<uint8>& wire)
{
    const size_t prelude = preludeSize(settings);
    // The length counts the whole frame, prelude included. For example, a narrow frame with 14
    // header bytes and 100 payload bytes gets 3 + 14 + 100 = 117 in two bytes, 0x00 0x75.
    appendBigEndian(wire, static_cast<uint32>(prelude + headers.size() + payload.size()), prelude - 1);
    wire.push_back(static_cast<uint8>(headers.size()));
    wire.insert(wire.end(), headers.begin(), headers.end());
    wire.insert(wire.end(), payload.begin(), payload.end());
}

} // namespace

bool FrameReader::feed(const std::vector<uint8>& bytes, std::vector<Frame>& out)
{
    // Bytes that start on a frame boundary are cut where they are; only an
    // unfinished frame's bytes are kept, and joined with what follows.
    if (_pending.empty()) {
        const std::optional<size_t> taken = _takeFrames(bytes.data(), bytes.size(), out);
        if (!taken) return false;
        // Only the bytes after the last whole frame are kept. On failure _pending stays as it was.
        _pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(*taken), bytes.end());
        return true;
    }
    _pending.insert(_pending.end(), bytes.begin(), bytes.end());
    const std::optional<size_t> taken = _takeFrames(_pending.data(), _pending.size(), out);
    if (!taken) return false;
    // The consumed frames are removed from the front, and an unfinished frame's bytes stay for the
    // next feed.
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(*taken));
    return true;
}

std::optional<size_t> FrameReader::_takeFrames(const uint8* data, size_t size, std::vector<Frame>& out) const
{
    const size_t prelude = preludeSize(_settings);
    size_t offset = 0;
    // Stops when fewer bytes are left than a prelude needs, since the length cannot be read yet.
    while (size - offset >= prelude) {
        const uint32 frameSize = bigEndian(data + offset, prelude - 1);
        const uint8 headerSize = data[offset + prelude - 1];
        // A length shorter than its own prelude and headers is refused. This also rules out a zero
        // length, which would never advance offset.
        if (frameSize < prelude + headerSize || frameSize > kMaxWireBytes) return std::nullopt;
        // An unfinished frame ends the scan, and its bytes are counted as not taken.
        if (size - offset < frameSize) break;
        const uint8* start = data + offset + prelude;
        Frame frame;
        frame.headers.assign(start, start + headerSize);
        frame.payload.assign(start + headerSize, data + offset + frameSize);
        out.push_back(std::move(frame));
        offset += frameSize;
    }
    return offset;
}

namespace {

// The headers of a channel packet; the payload is left to the caller.
bool readChannelHeaders(const WireSettings& settings, const Frame& frame, ChannelPacket& out, bool& bareAck)
{
    const std::vector<uint8>& headers = frame.headers;
    bareAck = false;
    // A keep-alive is refused before any field is read, so out keeps its earlier values.
    if (headers.empty() || headers[0] == kKeepAliveMarker) return false;
    // At least the protocol byte and the two flow fields must be present, including for a bare
    // acknowledgement.
    if (headers.size() < 1 + kFlowFieldsSize) return false;
    out.protocolId = headers[0];
    out.dataField = static_cast<uint16>(bigEndian(&headers[1], 2));
    out.acknowledgements = static_cast<uint16>(bigEndian(&headers[3], 2));
    // Data field 0 marks a bare acknowledgement, whatever headers follow, and the channel fields
    // are not read.
    if (out.dataField == 0) {
        bareAck = true;
        return true;
    }
    const size_t channelAt = 1 + kFlowFieldsSize;
    // Data frames must match exactly: 1 + 4 + 8 + 1 = 14 bytes with fragmentation, or 13 without.
    const size_t needed = channelAt + kChannelIdSize + (settings.fragmentation ? 1 : 0);
    if (headers.size() != needed) return false;
    out.channelFirst = static_cast<int32>(bigEndian(&headers[channelAt], 4));
    out.channelSecond = static_cast<int32>(bigEndian(&headers[channelAt + 4], 4));
    out.fragmentFlags = settings.fragmentation ? headers[channelAt + kChannelIdSize] : 0;
    return true;
}

} // namespace

bool readChannelPacket(const WireSettings& settings, const Frame& frame, ChannelPacket& out, bool& bareAck)
{
    if (!readChannelHeaders(settings, frame, out, bareAck)) return false;
    if (!bareAck) out.payload = frame.payload;
    return true;
}

bool readChannelPacket(const WireSettings& settings, Frame&& frame, ChannelPacket& out, bool& bareAck)
{
    if (!readChannelHeaders(settings, frame, out, bareAck)) return false;
    if (!bareAck) out.payload = std::move(frame.payload);
    return true;
}

bool Reassembler::add(const ChannelPacket& packet, std::vector<uint8>& whole)
{
    // The copy lets the shared path move the payload while the caller's packet stays whole.
    ChannelPacket copy = packet;
    return addTakingPayload(copy, whole);
}

bool Reassembler::addTakingPayload(ChannelPacket& packet, std::vector<uint8>& whole)
{
    // A packet without the fragment bit is whole by itself, and any pieces waiting on its channel
    // are left alone.
    if ((packet.fragmentFlags & kFragmentBit) == 0) {
        whole = std::move(packet.payload);
        return true;
    }
    const std::pair<int32, int32> channel{packet.channelFirst, packet.channelSecond};
    // operator[] makes an empty entry for the first piece of a channel.
    Partial& partial = _partial[channel];
    // On overflow the pieces gathered so far are dropped together with this one. Later pieces of
    // that channel start a new entry.
    if (partial.bytes + packet.payload.size() > kMaxWireBytes) {
        ++_overflows;
        _partial.erase(channel);
        return false;
    }
    partial.bytes += packet.payload.size();
    partial.pieces.push_back(std::move(packet.payload));
    // Pieces before the last are kept, and the call answers false.
    if ((packet.fragmentFlags & kLastBit) == 0) return false;
    whole.clear();
    whole.reserve(partial.bytes);
    for (const std::vector<uint8>& piece : partial.pieces) whole.insert(whole.end(), piece.begin(), piece.end());
    _partial.erase(channel);
    return true;
}

bool readMessage(const std::vector<uint8>& payload, WireMessage& out)
{
    // The payload starts with one priority byte and a four-byte count, so fewer than 5 bytes
    // cannot be a message.
    if (payload.size() < 5) return false;
    out.priority = payload[0];
    const uint32 count = bigEndian(&payload[1], 4);
    // The subtraction cannot wrap because size is at least 5 here. The count must fit in what
    // follows.
    if (payload.size() - 5 < count) return false;
    QvMemStore stored;
    // The count bytes are copied along with the text, since the archive loads the counted document
    // from the start of the store.
    stored.write(payload.data() + 1, 4 + count, 0);
    QvMemReader reader(stored);
    QvXMLArchive archive(out.header.getAllocator());
    // Any result code other than 2000 counts as failure.
    if (archive.load(out.header, reader).getCode() != 2000) return false;
    // The body is whatever follows the counted text, and may be empty.
    out.body.assign(payload.begin() + 5 + count, payload.end());
    return true;
}

std::vector<uint8> writeMessage(uint8 priority, const QvContainer& header, const std::vector<uint8>& body)
{
    QvMemStore stored;
    QvMemWriter writer(stored);
    QvXMLArchive archive(nullptr);
    archive.setFrameDocument(true);
    // The framed document is written as the count followed by the text, which readMessage reads
    // back from offset 1.
    archive.save(header, writer);
    std::vector<uint8> payload{priority};
    payload.insert(payload.end(), stored.getData(), stored.getData() + stored.getSize());
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
}

std::vector<uint8> bodyXmlText(const QvContainer& container)
{
    QvMemStore stored;
    QvMemWriter writer(stored);
    QvXMLArchive archive(nullptr);
    archive.setFrameDocument(true);
    archive.save(container, writer);
    const uint8* data = stored.getData();
    // The first 4 bytes are the count, so they are dropped. A store of 4 bytes or fewer gives an
    // empty body.
    return stored.getSize() <= 4 ? std::vector<uint8>() : std::vector<uint8>(data + 4, data + stored.getSize());
}

std::vector<uint8> writeChannelFrames(const WireSettings& settings, uint8 protocolId, int32 channelFirst,
                                      int32 channelSecond, const std::vector<uint8>& payload,
                                      uint16 acknowledgements)
{
    std::vector<uint8> wire;
    appendChannelFrames(settings, protocolId, channelFirst, channelSecond, payload, acknowledgements, wire);
    return wire;
}

void appendChannelFrames(const WireSettings& settings, uint8 protocolId, int32 channelFirst, int32 channelSecond,
                         std::span<const uint8> payload, uint16 acknowledgements, std::vector<uint8>& wire)
{
    // Cuts only with fragmentation on and a payload above maxFragment. Otherwise a single piece
    // carries everything.
    const size_t pieceSize =
        settings.fragmentation && payload.size() > settings.maxFragment ? settings.maxFragment : payload.size();
    // An empty payload still sends one frame with an empty piece, and this also avoids dividing by
    // a piece size of 0. For example, 5000 bytes with maxFragment 2048 give 3 pieces: 2048, 2048
    // and 904.
    const size_t pieces = payload.empty() ? 1 : (payload.size() + pieceSize - 1) / pieceSize;
    for (size_t index = 0; index < pieces; ++index) {
        const std::span<const uint8> piece =
            payload.subspan(index * pieceSize, std::min(pieceSize, payload.size() - index * pieceSize));
        std::array<uint8, kChannelHeadersSize> headers{};
        size_t used = 0;
        const auto put = [&](uint32 value, size_t count) {
            for (size_t at = count; at > 0; --at) headers[used++] = static_cast<uint8>(value >> (8 * (at - 1)));
        };
        put(protocolId, 1);
        // With deprecatedFlowControl the data field is the piece length, and otherwise 1.
        put(settings.deprecatedFlowControl ? static_cast<uint16>(piece.size()) : 1, 2);
        // Acknowledgements ride on the first frame only, and later pieces carry 0.
        put(index == 0 ? acknowledgements : 0, 2);
        put(static_cast<uint32>(channelFirst), 4);
        put(static_cast<uint32>(channelSecond), 4);
        // A single piece gets flags 0. With more pieces the flags are 0x01, except on the last,
        // which gets 0x03.
        if (settings.fragmentation) put(pieces > 1 ? kFragmentBit | (index + 1 == pieces ? kLastBit : 0) : 0, 1);
        appendFrame(settings, std::span<const uint8>(headers.data(), used), piece, wire);
    }
}

std::vector<uint8> writeKeepAlive(const WireSettings& settings)
{
    const uint8 marker = kKeepAliveMarker;
    std::vector<uint8> wire;
    // The frame is the prelude and the marker with no payload, so its length is prelude + 1.
    appendFrame(settings, std::span<const uint8>(&marker, 1), {}, wire);
    return wire;
}

std::vector<uint8> writeBareAcknowledgement(const WireSettings& settings, uint8 protocolId, uint16 count)
{
    // The protocol byte and a data field of 0, followed by the two-byte count: 5 header bytes, the
    // minimum that readChannelHeaders accepts.
    std::vector<uint8> headers{protocolId, 0, 0};
    appendBigEndian(headers, count, 2);
    std::vector<uint8> wire;
    appendFrame(settings, headers, {}, wire);
    return wire;
}

} // namespace qvtest::rpcwire
