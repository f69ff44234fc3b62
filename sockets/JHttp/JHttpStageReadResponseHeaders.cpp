#include "sockets/JHttp/JHttpStageReadResponseHeaders.h"

#include <vector>

#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttpUtil.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jhttp {

namespace {

bool isHeadBlank(QvChar c)
{
    return c == u' ' || c == u'\t';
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

QvResult JHttpStageReadResponseHeaders::parseStatusLine(const QvString& line, JHttpResponse& response)
{
    int32 position = 0;
    const QvString version = nextStatusToken(line, position);
    const QvString codeText = nextStatusToken(line, position);
    if (version.getLength() == 0 || codeText.getLength() == 0)
        return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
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

void JHttpStageReadResponseHeaders::_flushPendingHeader()
{
    if (_hasPending) _response.addHeader(_pendingName, _pendingValue);
    _hasPending = false;
    _pendingName.clear();
    _pendingValue.clear();
}

QvResult JHttpStageReadResponseHeaders::_parseHeaderLine(const QvString& line)
{
    if (line.getLength() == 0) {
        _flushPendingHeader();
        return QvResult(QvError::eEnd);
    }
    if (isHeadBlank(line[0])) {
        if (!_hasPending) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
        _pendingValue += QvString(u"\r\n") + line;
        return QvResult(QvError::eNoError);
    }
    _flushPendingHeader();
    const int32 colon = line.find(u":");
    QvString name = colon >= 0 ? line.left(colon) : line;
    name.trim(u" \t");
    if (name.getLength() == 0) return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    QvString value;
    if (colon >= 0) {
        const int32 start = line.findFirstNotOf(u" \t", colon + 1);
        if (start >= 0) value = line.substr(start);
    }
    _pendingName = name;
    _pendingValue = value;
    _hasPending = true;
    return QvResult(QvError::eNoError);
}

void JHttpStageReadResponseHeaders::readAvailable()
{
    // Held for the loop: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    const std::shared_ptr<jscheduler::JSocket> socket = getSocket();
    std::vector<char> buffer(kLineBufferSize);
    while (!isFinished()) {
        uint32 consumed = 0;
        bool endOfStream = false;
        QvResult read = socket->readLine(buffer.data(), kLineBufferSize - 1, consumed, endOfStream);
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            reportFailure(JHttpUtil::httpFailure(read, u"Failed to read HTTP response line from the socket"));
            return;
        }
        if (consumed == 0) return;
        restartIdleTimeout();
        const bool cut = read.getCode() == QvStatus::eTruncated;
        const QvString line(buffer.data());
        if (_state == 0) {
            if (cut || parseStatusLine(line, _response).failed()) {
                reportFailure(QvResult::makeError(QvNetworkError::eHTTPError, u"Failed to parse HTTP response line",
                                                  QV_LOCATION));
                return;
            }
            _state = 1;
            continue;
        }
        const QvResult parsed = cut ? QvResult(QvError::eBadFormat) : _parseHeaderLine(line);
        if (parsed.getCode() == QvError::eEnd) {
            _state = 2;
            _response.setBody(socket);
            if (responseListener() != nullptr) responseListener()->onResponse(_response);
            reportComplete();
            return;
        }
        if (parsed.failed()) {
            reportFailure(QvResult::makeError(QvNetworkError::eHTTPError, u"Failed to parse HTTP header line",
                                              QV_LOCATION));
            return;
        }
    }
}

} // namespace sockets::jhttp
