/*
 * Feeds head lines through takeLine, which counts each line's wire bytes against
 * kMaxHeaderBlockBytes, parses the first as the status line and hands the rest to _takeHeaderLine.
 * A header waits as pending name and value until the next non-continuation line or the empty line
 * flushes it into _stagedBytes, with its offsets in _stagedHeaders. Only response() turns the
 * staged bytes into QvString pairs, in one batch. Once _ended is set, by completion or refusal,
 * every later line is refused.
 */
#include "sockets/JHttp/JHttpResponseHeadParser.h"

#include "sockets/JHttp/JHttpHeaderList.h"

namespace sockets::jhttp {

namespace {

bool isHeadBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The bytes as UTF-8 text; they hold no NUL (takeLine refuses such lines).
void assignText(QvString& text, std::string_view bytes)
{
    // An empty view leaves text as it was; textOf and _publishHeaders pass fresh strings, so those
    // stay empty.
    if (bytes.empty()) return;
    const auto size = static_cast<uint32>(bytes.size());
    // Text never has more units than bytes: with that room made first, the
    // conversion takes one pass instead of counting the units before it.
    QvChar* const units = text.getWritableBuffer(size + 1);
    // Capacity above size means the requested room was given; otherwise the widening pass is
    // skipped and assignUTF8 does the whole conversion.
    if (text.getCapacity() > size) {
        // Header bytes are nearly always ASCII, which is its own UTF-16 unit for
        // unit: widened in one pass that also notes any byte that is not.
        uint8 allBits = 0;
        for (uint32 index = 0; index < size; ++index) {
            const auto byte = static_cast<uint8>(bytes[index]);
            units[index] = byte;
            allBits |= byte;
        }
        // OR-ing every byte leaves bit 7 clear only when all bytes are ASCII: "text/html" passes,
        // while a byte 0xC3 sends the text to assignUTF8, which replaces the widened units.
        if (allBits < 0x80) {
            units[size] = 0;
            text.setLength(static_cast<int32>(size));
            return;
        }
    }
    text.assignUTF8(bytes.data(), static_cast<int32>(size));
}

QvString textOf(std::string_view bytes)
{
    QvString text;
    assignText(text, bytes);
    return text;
}

// Only spaces and tabs are stripped, from both ends, e.g. " \tHost " gives "Host".
std::string_view trimmedOfBlanks(std::string_view bytes)
{
    while (!bytes.empty() && isHeadBlank(bytes.front())) bytes.remove_prefix(1);
    while (!bytes.empty() && isHeadBlank(bytes.back())) bytes.remove_suffix(1);
    return bytes;
}

// The token starting at position after any run of spaces; position moves past it.
QvString nextStatusToken(const QvString& line, int32& position)
{
    const int32 length = static_cast<int32>(line.getLength());
    while (position < length && line[position] == u' ') ++position;
    const int32 start = position;
    while (position < length && line[position] != u' ') ++position;
    return line.substr(start, position - start);
}

} // namespace

QvResult JHttpResponseHeadParser::parseStatusLine(const QvString& line, JHttpResponse& response)
{
    int32 position = 0;
    const QvString version = nextStatusToken(line, position);
    const QvString codeText = nextStatusToken(line, position);
    if (version.getLength() == 0 || codeText.getLength() == 0)
        return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    // Every unit must be a digit, so "20x" or "+200" is refused before toInt32 is tried.
    for (uint32 i = 0; i < codeText.getLength(); ++i) {
        const QvChar c = codeText[static_cast<int32>(i)];
        if (c < u'0' || c > u'9') return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    }
    int32 code = 0;
    QvResult parsed = codeText.toInt32(code);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    // The reason follows the single space after the code.
    const QvString reason = position < static_cast<int32>(line.getLength()) ? line.substr(position + 1) : QvString();
    response.setStatusLine(code, version, reason);
    return QvResult(QvError::eNoError);
}

JHttpResponseHeadParser::Step JHttpResponseHeadParser::takeLine(std::string_view line, uint32 wireBytes, bool cut)
{
    // The refusal kind depends on whether the status line was already taken.
    const Step refused = _statusRead ? Step::eBadHeaderLine : Step::eBadStatusLine;
    if (_ended) return refused;
    // Counted before the line is used: a peer sending without end stops here.
    _headBytes = wireBytes > kMaxHeaderBlockBytes - _headBytes ? kMaxHeaderBlockBytes + 1 : _headBytes + wireBytes;
    if (cut || _headBytes > kMaxHeaderBlockBytes || line.find('\0') != std::string_view::npos) {
        _ended = true;
        return refused;
    }
    if (!_statusRead) {
        _statusRead = true;
        if (parseStatusLine(textOf(line), _response).failed()) {
            _ended = true;
            return Step::eBadStatusLine;
        }
        return Step::eMore;
    }
    const QvResult taken = _takeHeaderLine(line);
    // eEnd is tested first and maps to eComplete, ahead of the failure test.
    if (taken.getCode() == QvError::eEnd) {
        _ended = true;
        return Step::eComplete;
    }
    if (taken.failed()) {
        _ended = true;
        return Step::eBadHeaderLine;
    }
    return Step::eMore;
}

void JHttpResponseHeadParser::_flushPendingHeader()
{
    if (_hasPending) {
        // Name and value bytes go back to back, so "Host: a" staged after 10 bytes records the
        // name at 10, length 4, and the value at 14, length 1.
        const auto nameStart = static_cast<uint32>(_stagedBytes.size());
        _stagedBytes.append(_pendingName).append(_pendingValue);
        _stagedHeaders.push_back({nameStart, static_cast<uint32>(_pendingName.size()),
                                  nameStart + static_cast<uint32>(_pendingName.size()),
                                  static_cast<uint32>(_pendingValue.size())});
    }
    // Clearing runs even when nothing was pending, so a flush always leaves no pending header.
    _hasPending = false;
    _pendingName.clear();
    _pendingValue.clear();
}

void JHttpResponseHeadParser::_publishHeaders() const
{
    if (_stagedHeaders.empty()) return;
    JHttpHeaderList& headers = _response.headers();
    // Reserving once for the batch keeps the list from growing header by header.
    headers.reserve(headers.size() + _stagedHeaders.size());
    const std::string_view bytes = _stagedBytes;
    for (const StagedHeader& staged : _stagedHeaders) {
        auto& header = headers.emplace_back();
        assignText(header.first, bytes.substr(staged.nameStart, staged.nameLength));
        assignText(header.second, bytes.substr(staged.valueStart, staged.valueLength));
    }
    // Clearing after publishing keeps a later response() call from adding the same headers twice.
    _stagedHeaders.clear();
    _stagedBytes.clear();
}

QvResult JHttpResponseHeadParser::_takeHeaderLine(std::string_view line)
{
    if (line.empty()) {
        // The last pending header is staged before eEnd, so it reaches the response too.
        _flushPendingHeader();
        return QvResult(QvError::eEnd);
    }
    if (isHeadBlank(line[0])) {
        // A continuation with no header before it, as right after the status line, is refused.
        if (!_hasPending) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
        // Line end and leading blanks are kept, e.g. "X: a" then " b" gives the value "a\r\n b".
        _pendingValue.append("\r\n").append(line);
        return QvResult(QvError::eNoError);
    }
    // Flushing first stages the previous header, so headers reach the response in the order
    // received.
    _flushPendingHeader();
    const std::size_t colon = line.find(':');
    // Without a colon, colon is npos and the whole line becomes the name with an empty value; a
    // line starting with ":" has an empty name and is refused.
    const std::string_view name = trimmedOfBlanks(line.substr(0, colon));
    if (name.empty()) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    std::string_view value;
    if (colon != std::string_view::npos) {
        // Blanks after the colon are skipped, but blanks at the value's end are kept.
        const std::size_t start = line.find_first_not_of(" \t", colon + 1);
        if (start != std::string_view::npos) value = line.substr(start);
    }
    _pendingName.assign(name);
    _pendingValue.assign(value);
    _hasPending = true;
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jhttp
