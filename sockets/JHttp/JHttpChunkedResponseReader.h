#pragma once
// Decodes a chunked response body from the connection's socket. A call decodes what
// the socket has into the caller's buffer and keeps its place in the framing, so the
// body can arrive over any number of readable events: eTimeout (2024) means "no more
// data for now, call again". Lines (size lines, chunk ends, trailers) hold at most
// 255 bytes; the rest of a longer line is skipped, up to kMaxHeaderBlockBytes a line.
// The trailers take at most kMaxHeaderBlockBytes of the stream. Size lines and chunk
// ends that the socket already holds whole are parsed where they lie, without a copy.

#include <memory>
#include <string>
#include <string_view>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JHttp/JHttpHeaderList.h"

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jhttp {

class JHttpChunkedResponseReader
{
public:
    static constexpr uint32 kLineBufferSize = 256;

    explicit JHttpChunkedResponseReader(std::shared_ptr<jscheduler::JSocket> socket)
        : _socket(std::move(socket))
    {
    }

    // Decodes up to capacity body bytes; count = bytes delivered (also on failure),
    // done = the last chunk and the trailers were read. eBadProtocol (2025) "Chunk
    // size missing" / "Unexpected data following chunk"; eBadFormat (2017)
    // "Unexpected continuation header" / "Invalid trailer header" / "Trailers too
    // long" / "Line too long"; socket failures
    // (eTimeout, eEnd, ...) with context.
    QvResult read(uint8* buffer, uint32 capacity, uint32& count, bool& done);

    // The trailer headers, complete once done was reported.
    const JHttpHeaderList& trailers() const { return _trailers; }

private:
    enum class State
    {
        SizeLine,
        ChunkData,
        ChunkEnd,
        Trailers,
        Done,
    };

    // One whole line without terminators, cut to 255 bytes (the rest of a longer
    // line is dropped, over as many calls as it takes).
    QvResult _readLine(std::string& line);
    // The framing line (a size line or a chunk end) that _readLine would hand out
    // next, taken in place when the socket already holds it whole with its line
    // feed; false (nothing taken) when it does not, and _readLine must read it.
    bool _takeHeldLine(std::string_view& line);
    // _takeHeldLine, else _readLine into the spare line; false with the failure of
    // _readLine.
    bool _nextFramingLine(std::string_view& line, std::string& spare, QvResult& failure);
    // The common size line of one to eight hex digits; false (nothing taken) for
    // any other, which _takeSizeLine answers.
    bool _takeShortSizeLine(std::string_view line);
    // A size line without digits, or with more than eight.
    QvResult _takeSizeLine(std::string_view line);
    void _startChunk(uint32 size);
    QvResult _takeTrailerLine(const std::string& line);
    void _flushPendingTrailer();

    std::shared_ptr<jscheduler::JSocket> _socket;
    State _state = State::SizeLine;
    uint32 _bytesLeft = 0;
    bool _skippingLineRest = false;
    std::string _cutLine;
    JHttpHeaderList _trailers;
    QvString _pendingName;
    // The value's bytes, continuation lines appended in place.
    std::string _pendingValue;
    // What the trailer lines took, line ends included; at most kMaxHeaderBlockBytes.
    uint32 _trailerBytes = 0;
    // What the line being read took so far; at most kMaxHeaderBlockBytes.
    uint32 _lineBytes = 0;
};

} // namespace sockets::jhttp
