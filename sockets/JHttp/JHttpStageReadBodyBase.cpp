/*
 * Decides the body framing when the response head arrives and passes the response on to this
 * stage's listener. start then takes one of three paths: it reports a stored framing failure, it
 * completes a body of known length 0 at once, or it hands over to the socket-reading base.
 * onSocketReady builds the chunked decoder only when chunking was chosen.
 */
#include "sockets/JHttp/JHttpStageReadBodyBase.h"

#include "sockets/JHttp/JHttpChunkedResponseReader.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JHttp/JHttpResponse.h"

namespace sockets::jhttp {

void JHttpStageReadBodyBase::onResponse(JHttpResponse& response)
{
    // All framing state is reset first, so a reused stage carries nothing over from its last
    // response; a derived class sets its framing failure only after calling this.
    _lengthKnown = false;
    _chunked = false;
    _contentLength = 0;
    _bytesRead = 0;
    _framingFailure = QvResult(QvError::eNoError);
    if (response.isHeadRequest()) {
        _lengthKnown = true;
    } else {
        JHttpHeaderInterpreter headers(response.headers());
        QvString encoding;
        // Only the exact value "chunked" selects chunking; an absent header or any other value
        // falls through to Content-Length.
        _chunked = headers.get(u"Transfer-Encoding", encoding) && encoding == u"chunked";
        if (!_chunked) {
            int32 length = 0;
            if (headers.getContentLength(length).getCode() == QvError::eNoError) {
                _lengthKnown = true;
                _contentLength = length;
            } else {
                const int32 status = response.getStatusCode();
                // Without a usable length, these statuses carry no body, so length 0 counts as
                // known; any other status leaves the length unknown, which means the body is read
                // until the peer closes.
                _lengthKnown = status == 204 || status == 205 || status == 304;
            }
        }
    }
    if (responseListener() != nullptr) responseListener()->onResponse(response);
}

void JHttpStageReadBodyBase::start(jscheduler::IScheduler& scheduler)
{
    if (_framingFailure.failed()) {
        reportProgress();
        reportFailure(_framingFailure);
        return;
    }
    // A HEAD answer and a 204, 205 or 304 without a length also end here, because _contentLength
    // stays 0 for them.
    if (_lengthKnown && _contentLength == 0) {
        reportProgress();
        reportComplete();
        return;
    }
    JHttpStageReadBase::start(scheduler);
}

void JHttpStageReadBodyBase::onSocketReady()
{
    if (_chunked) _chunkedReader = std::make_shared<JHttpChunkedResponseReader>(getSocket());
    JHttpStageReadBase::onSocketReady();
}

} // namespace sockets::jhttp
