#pragma once
// An HTTP request: method, target (written into the request line exactly as stored),
// version, headers and an optional body reader. createReader turns it into the byte
// stream that goes on the wire and changes it on the way (framing headers, GET to POST).

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JHttp/JHttpHeaderList.h"
#include "sockets/JScheduler/Readers/IAsyncSourceReader.h"

namespace sockets::jhttp {

class JHttpRequest
{
public:
    static constexpr uint32 kHeadBlockSize = 4096;

    void setMethod(const QvString& method) { _method = method; }
    void setTarget(const QvString& target) { _target = target; }
    void setVersion(const QvString& version) { _version = version; }
    const QvString& method() const { return _method; }
    const QvString& target() const { return _target; }
    const QvString& version() const { return _version; }
    JHttpHeaderList& headers() { return _headers; }
    const JHttpHeaderList& headers() const { return _headers; }
    void setBody(std::shared_ptr<jscheduler::IAsyncSourceReader> body) { _body = std::move(body); }
    std::shared_ptr<jscheduler::IAsyncSourceReader> getBody() const { return _body; }

    // Frames the body ("Content-Length", or "Transfer-Encoding: chunked" through a
    // chunked encoder when the body reader answers eNotFound for its size; a GET with
    // a body becomes POST; POST, PUT and PATCH without body get "Content-Length: 0"),
    // then serves the head in 4096-byte blocks followed by the body. A size failure
    // other than eNotFound, a write failure and eNoMemory (2004) are answered.
    QvResult createReader(std::shared_ptr<jscheduler::IAsyncSourceReader>& reader);

private:
    QvResult _frameBody(bool& chunked);
    QvResult _writeHead(QvMemStore& store);

    QvString _method;
    QvString _target;
    QvString _version;
    JHttpHeaderList _headers;
    std::shared_ptr<jscheduler::IAsyncSourceReader> _body;
};

} // namespace sockets::jhttp
