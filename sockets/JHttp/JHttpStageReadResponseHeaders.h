#pragma once
// Reads the status line and the header lines of a response (JHttpResponseHeadParser
// builds the response and bounds the head), hands the response to the response
// listener and completes. The bytes after the empty line stay buffered in the socket
// for the body stage.
//
// Failures (code eHTTPError 4004): "Failed to read HTTP response line from the socket"
// (with the read's message), "Failed to parse HTTP response line", "Failed to parse
// HTTP header line" (also for a line over 4094 bytes, a line holding a NUL, and the
// line that takes the head past kMaxHeaderBlockBytes).

#include "sockets/JHttp/JHttpResponseHeadParser.h"
#include "sockets/JHttp/JHttpStageReadBase.h"

namespace sockets::jhttp {

class JHttpStageReadResponseHeaders final : public JHttpStageReadBase
{
public:
    static constexpr uint32 kLineBufferSize = 4096;

    // "HEAD" (any case) marks the response as one without body.
    void setRequestMethod(const QvString& method) { _parser.setRequestMethod(method); }
    const JHttpResponse& response() const { return _parser.response(); }

    static QvResult parseStatusLine(const QvString& line, JHttpResponse& response)
    {
        return JHttpResponseHeadParser::parseStatusLine(line, response);
    }

protected:
    void readAvailable() override;

private:
    JHttpResponseHeadParser _parser;
};

} // namespace sockets::jhttp
