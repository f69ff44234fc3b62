/*
 * Reads the response head one line at a time into a fixed buffer and gives each line to the head
 * parser. Depending on the parser's verdict it keeps reading, reports a parse failure, or
 * completes. On completion it sets the socket as the response body, hands the response to the
 * listener and then completes. A socket time-out just returns, so the stage runs again when more
 * bytes arrive.
 */
#include "sockets/JHttp/JHttpStageReadResponseHeaders.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jhttp {

void JHttpStageReadResponseHeaders::readAvailable()
{
    // Held for the loop: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    // The buffer holds no NUL outside the line just read, so the line's terminator is
    // the last NUL in what the line took, and any other NUL came from the peer.
    std::vector<char> buffer(kLineBufferSize, '\x01');
    while (!isFinished()) {
        uint32 consumed = 0;
        bool endOfStream = false;
        // One byte is held back so that the line's NUL terminator always fits inside the buffer.
        const QvResult read = socket->readLine(buffer.data(), kLineBufferSize - 1, consumed, endOfStream);
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            reportFailure(JHttpUtil::httpFailure(read, u"Failed to read HTTP response line from the socket"));
            return;
        }
        // Nothing was read and there was no error, so the stage waits for the next readiness call.
        if (consumed == 0) return;
        restartIdleTimeout();
        // Scans the bytes the line took plus one for its terminator, capped at the buffer size:
        // consumed 4095 gives 4096, not 4097.
        const std::size_t scanned = std::min<std::size_t>(consumed + 1, kLineBufferSize);
        const char* terminator = static_cast<const char*>(::memrchr(buffer.data(), 0, scanned));
        const std::string_view line(buffer.data(), static_cast<std::size_t>(terminator - buffer.data()));
        const JHttpResponseHeadParser::Step step =
            _parser.takeLine(line, consumed, read.getCode() == QvStatus::eTruncated);
        // Restores the filler over every scanned byte, so the last NUL of the next line is again
        // its own terminator.
        std::fill_n(buffer.begin(), scanned, '\x01');
        switch (step) {
        case JHttpResponseHeadParser::Step::eMore:
            break;
        case JHttpResponseHeadParser::Step::eComplete:
            // The socket becomes the body, so bytes already buffered past the empty line stay
            // available to the body stage.
            _parser.response().setBody(socket);
            if (responseListener() != nullptr) responseListener()->onResponse(_parser.response());
            reportComplete();
            return;
        case JHttpResponseHeadParser::Step::eBadStatusLine:
            reportFailure(QvResult::makeError(QvNetworkError::eHTTPError, u"Failed to parse HTTP response line",
                                              QV_LOCATION));
            return;
        case JHttpResponseHeadParser::Step::eBadHeaderLine:
            reportFailure(QvResult::makeError(QvNetworkError::eHTTPError, u"Failed to parse HTTP header line",
                                              QV_LOCATION));
            return;
        }
    }
}

} // namespace sockets::jhttp
