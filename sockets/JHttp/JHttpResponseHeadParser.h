#pragma once
// Builds a response from the lines of its head as they arrive: the status line, then
// header lines, continuation lines ("\r\n" and the line with its leading white space)
// joined to the header before them in place, up to the empty line. The whole head,
// line ends included, is held to kMaxHeaderBlockBytes; a line holding a NUL, a line
// the reader had to cut, and the line that crosses the bound are refused.

#include <string>
#include <string_view>
#include <vector>

#include "sockets/JHttp/JHttpResponse.h"

namespace sockets::jhttp {

class JHttpResponseHeadParser
{
public:
    enum class Step
    {
        eMore,           // the next line, please
        eComplete,       // the empty line ended the head
        eBadStatusLine,  // the first line is no status line
        eBadHeaderLine,  // a later line is no header line, or the head is too long
    };

    // "HEAD" (any case) marks the response as one without body.
    void setRequestMethod(const QvString& method) { _response.setRequestMethod(method); }
    // The response with every header taken so far.
    JHttpResponse& response()
    {
        _publishHeaders();
        return _response;
    }
    const JHttpResponse& response() const
    {
        _publishHeaders();
        return _response;
    }

    // line: its bytes without the line end; wireBytes: what it took of the stream, the
    // line end included; cut: the line went on past what was kept of it. Lines after
    // an end (complete or refused) are refused.
    Step takeLine(std::string_view line, uint32 wireBytes, bool cut);

    // The status-line parser: version, code (decimal), reason after the single space
    // that follows the code. eBadFormat (2017) when a token is missing or the code is
    // not a number.
    static QvResult parseStatusLine(const QvString& line, JHttpResponse& response);

private:
    // eEnd (2014) at the empty line; eBadFormat for a line that is not a header.
    QvResult _takeHeaderLine(std::string_view line);
    void _flushPendingHeader();
    // Converts the staged headers into the response's list in one go, so that
    // no header text is copied as the list grows.
    void _publishHeaders() const;

    // A whole header not yet in _response: its name's and value's places in
    // _stagedBytes.
    struct StagedHeader
    {
        uint32 nameStart;
        uint32 nameLength;
        uint32 valueStart;
        uint32 valueLength;
    };

    // Mutable: the const accessor publishes the staged headers too.
    mutable JHttpResponse _response;
    mutable std::vector<StagedHeader> _stagedHeaders;
    // The bytes of the staged headers, one after the other (at most the head).
    mutable std::string _stagedBytes;
    bool _statusRead = false;
    bool _ended = false;
    uint32 _headBytes = 0;
    std::string _pendingName;
    // The value's bytes, continuation lines appended in place.
    std::string _pendingValue;
    bool _hasPending = false;
};

} // namespace sockets::jhttp
