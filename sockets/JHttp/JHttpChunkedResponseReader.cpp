/*
 * Decodes a chunked HTTP body in steps that resume across calls. read walks a state machine: a
 * size line, then the chunk data, then the line ending the chunk, and after a zero size the
 * trailer lines up to a blank line. Framing lines are taken in place from bytes the socket already
 * holds, or else read through _readLine, which keeps a cut line and its skipped rest in member
 * state between calls. Trailer lines are folded into a pending name and value, which are flushed
 * into the trailer list on the next header or on the closing blank line.
 */
#include "sockets/JHttp/JHttpChunkedResponseReader.h"

#include <algorithm>
#include <cstring>

#include "sockets/JScheduler/JSocket.h"

namespace sockets::jhttp {

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a byte that isHexDigit accepted; setting bit 0x20 lowers an uppercase letter, so 'C' and
// 'c' both give 12.
uint32 hexValue(char c)
{
    if (c <= '9') return static_cast<uint32>(c - '0');
    return static_cast<uint32>((c | 0x20) - 'a' + 10);
}

// Only space and tab, the bytes that begin a continuation line in the trailers.
bool isLineBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QvResult JHttpChunkedResponseReader::_readLine(std::string& line)
{
    char buffer[kLineBufferSize];
    // Loops while the socket reports a cut line, returning only on failure or once a line end was
    // read.
    for (;;) {
        uint32 taken = 0;
        bool endOfStream = false;
        QvResult result = _socket->readLine(buffer, kLineBufferSize, taken, endOfStream);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        // A line skipped without end would keep the reader busy for as long as the peer
        // sends.
        _lineBytes = _skippingLineRest ? _lineBytes + taken : taken;
        if (_lineBytes > kMaxHeaderBlockBytes)
            return QvResult::makeError(QvError::eBadFormat, u"Line too long", QV_LOCATION);
        if (_state == State::Trailers) {
            // Counted as read, skipped rests too: endless trailers end here.
            _trailerBytes += taken;
            if (_trailerBytes > kMaxHeaderBlockBytes)
                return QvResult::makeError(QvError::eBadFormat, u"Trailers too long", QV_LOCATION);
        }
        // eTruncated marks a line that did not fit; its rest comes on later turns of this loop.
        const bool cut = result.getCode() == QvStatus::eTruncated;
        // Only the first piece of a line is kept; assign copies up to the first NUL in buffer, and
        // pieces of a skipped rest are dropped.
        if (!_skippingLineRest) _cutLine.assign(buffer);
        // The line is handed out only once its end was read, so that what follows it
        // (chunk data) is never taken for the rest of the line.
        _skippingLineRest = cut;
        if (!cut) {
            // swap hands the kept line out, and clear leaves _cutLine empty for the next line
            // whatever line held before.
            line.swap(_cutLine);
            _cutLine.clear();
            return QvResult(QvError::eNoError);
        }
    }
}

bool JHttpChunkedResponseReader::_takeHeldLine(std::string_view& line)
{
    // While a rest is skipped, the held bytes lie in the middle of a long line, not at a framing
    // line.
    if (_skippingLineRest) return false;
    const std::span<const uint8> held = _socket->heldBytes();
    const char* const begin = reinterpret_cast<const char*>(held.data());
    // A line feed at index kLineBufferSize - 1 or before leaves at most 255 bytes
    // before it: a line readLine would hand out whole, not cut. Framing lines are
    // short, so a plain scan beats memchr here.
    const std::size_t limit = std::min<std::size_t>(held.size(), kLineBufferSize);
    std::size_t feed = 0;
    std::size_t firstNul = limit;
    // Looks for the line feed and notes the first NUL, which ends the line early, as it does in
    // the copied path.
    for (; feed < limit && begin[feed] != '\n'; ++feed) {
        if (begin[feed] == '\0' && firstNul == limit) firstNul = feed;
    }
    // No line feed within the limit: either the line is not all held yet or it would be cut, so
    // _readLine must take it.
    if (feed == limit) return false;
    std::size_t length = feed;
    // A CR before the feed is dropped; a line ending in a bare LF is taken too.
    if (length > 0 && begin[length - 1] == '\r') --length;
    // As the copied line, it ends at a NUL. The bytes stay put until the next read.
    line = std::string_view(begin, std::min(length, firstNul));
    // Consumes the line and its feed; for a held "1a\r\n", feed is 3, the line is "1a" and 4 bytes
    // are skipped.
    _socket->skipHeld(static_cast<uint32>(feed + 1));
    return true;
}

bool JHttpChunkedResponseReader::_nextFramingLine(std::string_view& line, std::string& spare, QvResult& failure)
{
    if (_takeHeldLine(line)) return true;
    // On this path line views spare, so spare must outlive every use of line.
    failure = _readLine(spare);
    line = spare;
    return failure.succeeded();
}

void JHttpChunkedResponseReader::_startChunk(uint32 size)
{
    _bytesLeft = size;
    // A zero size is the last chunk: the trailers follow, and any name or value left pending is
    // dropped.
    if (size > 0) {
        _state = State::ChunkData;
    } else {
        _state = State::Trailers;
        _pendingName.clear();
        _pendingValue.clear();
    }
}

bool JHttpChunkedResponseReader::_takeShortSizeLine(std::string_view line)
{
    uint32 size = 0;
    std::size_t digits = 0;
    // Stops at the first byte that is not hex, so a chunk extension is ignored: "1A;x=y" gives
    // size 26.
    for (; digits < line.size() && isHexDigit(line[digits]); ++digits) {
        // Eight hex digits always fit.
        if (digits == 8) return false;
        size = size * 16 + hexValue(line[digits]);
    }
    // No leading digit: _takeSizeLine reports the missing size.
    if (digits == 0) return false;
    _startChunk(size);
    return true;
}

QvResult JHttpChunkedResponseReader::_takeSizeLine(std::string_view line)
{
    const std::size_t digits = static_cast<std::size_t>(
        std::find_if_not(line.begin(), line.end(), isHexDigit) - line.begin());
    if (digits == 0)
        return QvResult::makeError(QvError::eBadProtocol, u"Chunk size missing", QV_LOCATION);
    uint32 size = 0;
    // Only the run of digits is parsed; a failure from toUInt32 is passed up.
    QvResult parsed = QvString(std::string(line.substr(0, digits)).c_str()).toUInt32(size, 16);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    _startChunk(size);
    return QvResult(QvError::eNoError);
}

void JHttpChunkedResponseReader::_flushPendingTrailer()
{
    // An empty name means nothing is pending, so a second call adds no header.
    if (_pendingName.getLength() != 0) _trailers.emplace_back(_pendingName, QvString(_pendingValue.c_str()));
    _pendingName.clear();
    _pendingValue.clear();
}

QvResult JHttpChunkedResponseReader::_takeTrailerLine(const std::string& line)
{
    // The blank line ends the trailers; the last pending header is stored first.
    if (line.empty()) {
        _flushPendingTrailer();
        _state = State::Done;
        return QvResult(QvError::eNoError);
    }
    // A line starting with space or tab extends the pending value, joined with CRLF as it was
    // read.
    if (isLineBlank(line[0])) {
        if (_pendingName.getLength() == 0)
            return QvResult::makeError(QvError::eBadFormat, u"Unexpected continuation header", QV_LOCATION);
        _pendingValue.append("\r\n").append(line);
        return QvResult(QvError::eNoError);
    }
    // A new header line completes the previous one before it is parsed.
    _flushPendingTrailer();
    const std::size_t colon = line.find(':');
    // Without a colon the whole line becomes the name and the value stays empty; "X-A : 1" gives
    // name "X-A" and value "1".
    std::string name = line.substr(0, colon);
    while (!name.empty() && isLineBlank(name.back())) name.pop_back();
    // A line such as ":v" has no name and is refused.
    if (name.empty())
        return QvResult::makeError(QvError::eBadFormat, u"Invalid trailer header", QV_LOCATION);
    std::string value;
    if (colon != std::string::npos) {
        const std::size_t start = line.find_first_not_of(" \t", colon + 1);
        if (start != std::string::npos) value = line.substr(start);
    }
    _pendingName = QvString(name.c_str());
    _pendingValue = value;
    return QvResult(QvError::eNoError);
}

QvResult JHttpChunkedResponseReader::read(uint8* buffer, uint32 capacity, uint32& count, bool& done)
{
    // Both outputs are set first, so an early return still reports what was delivered.
    count = 0;
    done = false;
    std::string line;
    std::string_view framingLine;
    QvResult failure;
    // Each pass goes as far as the data allows; the loop ends when the buffer is full or the body
    // is done.
    while (count < capacity && _state != State::Done) {
        if (_state == State::SizeLine) {
            if (!_nextFramingLine(framingLine, line, failure)) return QvResult::errorReturned(failure, QV_LOCATION);
            // The fast parse runs first; only the lines it refuses go to the checked parse.
            if (!_takeShortSizeLine(framingLine)) {
                QvResult result = _takeSizeLine(framingLine);
                if (result.failed()) return result;
            }
        }
        if (_state == State::ChunkData) {
            while (_bytesLeft > 0 && count < capacity) {
                const uint32 wanted = std::min(_bytesLeft, capacity - count);
                // Body bytes the socket already holds from an earlier line read are drained first.
                uint32 got = _socket->readHeld(buffer + count, wanted);
                if (got == 0) {
                    // Buffered: the chunks behind this one come with the same receive.
                    QvResult result = _socket->readBuffered(buffer + count, wanted, got);
                    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
                }
                _bytesLeft -= got;
                count += got;
                // Nothing arrived: the bytes decoded so far stay in count, and the caller calls
                // again on a later readable event.
                if (got == 0) return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
            }
            // Buffer full in the middle of a chunk: the state stays ChunkData for the next call.
            if (_bytesLeft > 0) break;
            _state = State::ChunkEnd;
        }
        if (_state == State::ChunkEnd) {
            if (!_nextFramingLine(framingLine, line, failure)) return QvResult::errorReturned(failure, QV_LOCATION);
            _state = State::SizeLine;
            // The line after the data must be empty: "5\r\nhello\r\n" leaves an empty line here.
            if (!framingLine.empty())
                return QvResult::makeError(QvError::eBadProtocol, u"Unexpected data following chunk",
                                           QV_LOCATION);
        }
        while (_state == State::Trailers) {
            // Trailers are read only through _readLine, so the line and trailer size limits apply
            // to them.
            QvResult result = _readLine(line);
            if (result.failed()) {
                // A time-out after some body bytes were delivered counts as success, so the caller
                // gets those bytes; the trailers resume on the next call.
                if (result.getCode() == QvError::eTimeout && count > 0) return QvResult(QvError::eNoError);
                return QvResult::errorReturned(result, QV_LOCATION);
            }
            result = _takeTrailerLine(line);
            if (result.failed()) return result;
        }
    }
    done = _state == State::Done;
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jhttp
