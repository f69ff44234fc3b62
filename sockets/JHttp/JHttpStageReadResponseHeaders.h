#pragma once
// Reads the status line and the header lines of a response, joins continuation lines
// ("\r\n" and the line with its leading white space), hands the response to the
// response listener and completes. The bytes after the empty line stay buffered in
// the socket for the body stage.
//
// Failures (code eHTTPError 4004): "Failed to read HTTP response line from the socket"
// (with the read's message), "Failed to parse HTTP response line", "Failed to parse
// HTTP header line" (also for a line over 4094 bytes).

#include <string>

#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JHttp/JHttpStageReadBase.h"

namespace sockets::jhttp {

class JHttpStageReadResponseHeaders final : public JHttpStageReadBase
{
public:
    static constexpr uint32 kLineBufferSize = 4096;

    // "HEAD" (any case) marks the response as one without body.
    void setRequestMethod(const QvString& method) { _response.setRequestMethod(method); }
    const JHttpResponse& response() const { return _response; }

    // The status-line parser: version, code (decimal), reason after the single space
    // that follows the code. eBadFormat (2017) when a token is missing or the code is
    // not a number.
    static QvResult parseStatusLine(const QvString& line, JHttpResponse& response);

protected:
    void readAvailable() override;

private:
    // eEnd (2014) at the empty line; eBadFormat for a line that is not a header.
    QvResult _parseHeaderLine(const QvString& line);
    void _flushPendingHeader();

    JHttpResponse _response;
    int32 _state = 0;
    QvString _pendingName;
    QvString _pendingValue;
    bool _hasPending = false;
};

} // namespace sockets::jhttp
