#pragma once
// The messages between a proxy script caller and its sandbox worker process,
// and their framing on the stream between them.
//
// A frame is a 4-byte little-endian length, then that many bytes: one kind
// byte and the message body. Texts in a body are a 4-byte little-endian length
// and the bytes. Each side reads what the other may have written wrongly (the
// worker runs scripts from the network; a broken caller is no better), so a
// reader keeps at most one frame of at most the bound it is given, and every
// decoder checks each length against what is left: a frame that breaks a rule
// is refused, never guessed at.
//
// The exchange: the worker says kReady once started; the caller sends
// kEvaluate; the worker may ask kResolve (a host name) or kMyAddress any number
// of times, each answered by one kLookupAnswer, and ends with kResult.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::winhttp::wire {

enum class MessageKind : std::uint8_t {
    kReady = 1,
    kEvaluate = 2,
    kResolve = 3,
    kMyAddress = 4,
    kLookupAnswer = 5,
    kResult = 6,
};

inline constexpr std::size_t kFrameLengthBytes = 4;
// A frame of the evaluation or its result: a script is capped by its memory
// limit, which the caller keeps far below this.
inline constexpr std::size_t kMaxFrameBytes = 64u * 1024u * 1024u;
// A name lookup, its answer or a result of no size: a host name is at most 255 bytes.
inline constexpr std::size_t kMaxLookupFrameBytes = 1024;
// The longest host name a lookup carries; a longer one resolves to nothing.
inline constexpr std::size_t kMaxHostNameBytes = 255;

struct Frame
{
    MessageKind kind = MessageKind::kReady;
    std::string body;
};

struct EvaluateRequest
{
    std::uint64_t memoryBytes = 0;
    std::uint32_t runTimeMs = 0;
    std::string script;
    std::string url;
    std::string host;
};

// error 0: text is the script's answer; else text is the failure.
struct EvaluationResult
{
    std::uint32_t error = 0;
    std::string text;
};

// Whether the name was found, and its IPv4 address as text.
struct LookupAnswer
{
    bool found = false;
    std::string address;
};

std::string encodeFrame(MessageKind kind, std::string_view body);
std::string encodeEvaluate(const EvaluateRequest& request);
std::string encodeResult(const EvaluationResult& result);
std::string encodeLookupAnswer(const LookupAnswer& answer);

// Each answers nullopt for a body that breaks its layout (a length past the
// end, bytes left over, an unknown flag).
std::optional<EvaluateRequest> decodeEvaluate(std::string_view body);
std::optional<EvaluationResult> decodeResult(std::string_view body);
std::optional<LookupAnswer> decodeLookupAnswer(std::string_view body);

// Cuts a byte stream into frames. It asks for exactly the bytes that complete
// the current header or body (wanted()), so it never holds more than one frame;
// a frame longer than the bound in force, of length 0, or of an unknown kind
// makes the stream broken for good.
class FrameReader
{
public:
    enum class State { kNeedMore, kFrame, kBroken };

    explicit FrameReader(std::size_t maxFrameBytes) : _maxFrameBytes(maxFrameBytes) {}

    // The bound for the frames that start from now on.
    void setMaxFrameBytes(std::size_t maxFrameBytes) { _maxFrameBytes = maxFrameBytes; }

    // How many bytes the reader takes next (at least 1 unless broken).
    std::size_t wanted() const;

    // Takes up to wanted() bytes (more is a caller's fault and breaks the
    // stream); kFrame when they complete a frame, which then is in frame.
    State take(std::string_view bytes, Frame& frame);

    bool broken() const { return _broken; }

private:
    std::size_t _maxFrameBytes;
    std::string _header;
    std::string _payload;
    std::size_t _payloadLength = 0;
    bool _inPayload = false;
    bool _broken = false;
};

}  // namespace platform::winhttp::wire
