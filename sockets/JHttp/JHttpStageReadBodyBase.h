#pragma once
// The common part of the body stages: on the response head it decides the framing
// (none for an answer to HEAD; chunked only for "Transfer-Encoding: chunked" exactly;
// else "Content-Length"; else no body for 204, 205 and 304; else until close). A body
// of known length 0 completes at start without touching the socket.

#include <memory>

#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttpStageReadBase.h"

namespace sockets::jhttp {

class IHttpChunkedResponseListener;
class JHttpChunkedResponseReader;

class JHttpStageReadBodyBase : public JHttpStageReadBase, public IHttpResponseListener
{
public:
    // Not owned; may be null.
    void setTrailerListener(IHttpChunkedResponseListener* listener) { _trailerListener = listener; }

    // Decides the framing, then passes the response on to this stage's listener.
    void onResponse(JHttpResponse& response) override;
    void start(jscheduler::IScheduler& scheduler) override;

    bool isLengthKnown() const { return _lengthKnown; }
    bool isChunked() const { return _chunked; }
    int32 getContentLength() const { return _contentLength; }

protected:
    void onSocketReady() override;
    // A failure found while deciding the framing, reported at start (eNoError: none).
    void setFramingFailure(const QvResult& failure) { _framingFailure = failure; }

    bool _lengthKnown = false;
    bool _chunked = false;
    int32 _contentLength = 0;
    uint64 _bytesRead = 0;
    std::shared_ptr<JHttpChunkedResponseReader> _chunkedReader;
    IHttpChunkedResponseListener* _trailerListener = nullptr;

private:
    QvResult _framingFailure{QvError::eNoError};
};

} // namespace sockets::jhttp
