#pragma once
// An RPC endpoint's wire, read and written without the platform's stack code:
// frames (prelude, header bytes, payload), the protocol byte, the flow-control
// fields, the channel id, the fragmentation flags, and the RPC message payload
// (priority, counted qvxml header text, body). Keep-alives are implicit (no
// marker on data frames). Tests use it as an independent peer of a transport
// stack; the gateway peer speaks through it. Readers refuse frames and
// messages above kMaxWireBytes, so a stream that is not this wire cannot make
// them keep without bound.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Container/QvContainer.h"

namespace qvtest::rpcwire {

inline constexpr std::size_t kMaxWireBytes = 1024 * 1024;

struct WireSettings
{
    bool wideFrames = false;
    // The data field carries the payload length instead of 1.
    bool deprecatedFlowControl = false;
    bool fragmentation = true;
    uint32 maxFragment = 2048;
};

// One frame as it came off the wire.
struct Frame
{
    std::vector<uint8> headers;
    std::vector<uint8> payload;
};

// A data frame of a channel, its headers taken apart.
struct ChannelPacket
{
    uint8 protocolId = 0;
    uint16 dataField = 0;
    uint16 acknowledgements = 0;
    int32 channelFirst = 0;
    int32 channelSecond = 0;
    uint8 fragmentFlags = 0;
    std::vector<uint8> payload;
};

struct WireMessage
{
    uint8 priority = 0;
    QvContainer header;
    std::vector<uint8> body;
};

// Cuts a byte stream into frames; bytes of an unfinished frame are kept.
class FrameReader
{
public:
    explicit FrameReader(const WireSettings& settings) : _settings(settings) {}
    // false for a malformed prelude or a frame above kMaxWireBytes.
    bool feed(const std::vector<uint8>& bytes, std::vector<Frame>& out);

private:
    // Takes the whole frames at the start of data; the bytes they held, or
    // nothing for a malformed stream.
    std::optional<size_t> _takeFrames(const uint8* data, size_t size, std::vector<Frame>& out) const;

    WireSettings _settings;
    std::vector<uint8> _pending;
};

// Takes a frame's headers apart: false for a keep-alive (first byte 0xFF) or a
// frame whose headers do not hold the fields. A bare acknowledgement has data
// field 0 and no channel.
bool readChannelPacket(const WireSettings& settings, const Frame& frame, ChannelPacket& out, bool& bareAck);
// The same, taking the frame's payload over instead of copying it.
bool readChannelPacket(const WireSettings& settings, Frame&& frame, ChannelPacket& out, bool& bareAck);

// Joins the fragments of each channel; a whole packet is handed out. Fragments
// that add up to more than kMaxWireBytes are dropped and counted. The pieces
// are kept as they came and joined once, when the last one arrives.
class Reassembler
{
public:
    bool add(const ChannelPacket& packet, std::vector<uint8>& whole);
    // The same, taking the packet's payload over instead of copying it (the
    // packet keeps its other fields).
    bool addTakingPayload(ChannelPacket& packet, std::vector<uint8>& whole);
    int overflows() const { return _overflows; }
    // Whether some channel's packet still waits for pieces.
    bool holdsFragments() const { return !_partial.empty(); }

private:
    struct Partial
    {
        std::vector<std::vector<uint8>> pieces;
        size_t bytes = 0;
    };
    std::map<std::pair<int32, int32>, Partial> _partial;
    int _overflows = 0;
};

// The RPC payload: false when it is not priority, counted text and body.
bool readMessage(const std::vector<uint8>& payload, WireMessage& out);
// The RPC payload of a message: priority, the header as counted framed qvxml
// text, the body.
std::vector<uint8> writeMessage(uint8 priority, const QvContainer& header, const std::vector<uint8>& body);

// The XML part of a body as it travels: the container's framed qvxml document
// text without its count.
std::vector<uint8> bodyXmlText(const QvContainer& container);

// The frames of one channel payload (cut into fragments as the settings say).
std::vector<uint8> writeChannelFrames(const WireSettings& settings, uint8 protocolId, int32 channelFirst,
                                      int32 channelSecond, const std::vector<uint8>& payload,
                                      uint16 acknowledgements);
// The same, appended to wire.
void appendChannelFrames(const WireSettings& settings, uint8 protocolId, int32 channelFirst, int32 channelSecond,
                         std::span<const uint8> payload, uint16 acknowledgements, std::vector<uint8>& wire);

// A keep-alive frame: the marker 0xFF as its only header byte.
std::vector<uint8> writeKeepAlive(const WireSettings& settings);
// A bare acknowledgement of count data packets (data field 0) under the protocol byte.
std::vector<uint8> writeBareAcknowledgement(const WireSettings& settings, uint8 protocolId, uint16 count);

} // namespace qvtest::rpcwire
