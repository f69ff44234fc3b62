#pragma once
// A parsed HTTP response: status line, headers in the order received (continuation
// lines joined) and the reader its body comes from. Copies share the body reader.

#include <memory>
#include <utility>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JHttp/JHttpHeaderList.h"

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jhttp {

class JHttpResponse
{
public:
    void setStatusLine(int32 statusCode, const QvString& version, const QvString& reason);
    void addHeader(QvString name, QvString value) { _headers.emplace_back(std::move(name), std::move(value)); }
    // A "HEAD" request (any case) has an answer without body.
    void setRequestMethod(const QvString& method);
    bool isHeadRequest() const { return _headRequest; }
    void setBody(std::shared_ptr<jscheduler::JSocket> body) { _body = std::move(body); }
    std::shared_ptr<jscheduler::JSocket> getBody() const { return _body; }

    int32 getStatusCode() const { return _statusCode; }
    const QvString& getVersion() const { return _version; }
    const QvString& getReason() const { return _reason; }
    JHttpHeaderList& headers() { return _headers; }
    const JHttpHeaderList& headers() const { return _headers; }

private:
    int32 _statusCode = 0;
    QvString _version;
    QvString _reason;
    JHttpHeaderList _headers;
    std::shared_ptr<jscheduler::JSocket> _body;
    bool _headRequest = false;
};

} // namespace sockets::jhttp
