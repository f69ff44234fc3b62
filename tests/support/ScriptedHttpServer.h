#pragma once
// A scripted HTTP/1.1 server on a loopback address for the HTTP client's tests. Each
// accepted connection reads one request (head, then a "Content-Length" or chunked
// body), records it, and answers with the next scripted reply (the last one repeats):
// raw bytes, written at once or in slices down to single bytes (then a tail repeated
// without end, when scripted), then the connection is closed. Helpers build the usual replies. Every wait is bounded by a PeerLifetime;
// the destructor stops and joins.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <optional>

#include "tests/support/GatewayPeer.h"
#include "tests/support/PeerLifetime.h"

namespace qvtest {

struct ScriptedHttpReply
{
    ScriptedHttpReply(std::string replyBytes = {}, std::size_t replySliceSize = 0, std::string replyEndlessTail = {})
        : bytes(std::move(replyBytes)), sliceSize(replySliceSize), endlessTail(std::move(replyEndlessTail))
    {
    }

    std::string bytes;
    // Bytes per write; 0 writes everything at once.
    std::size_t sliceSize = 0;
    // Written again and again after bytes, for a peer that sends without end, until
    // the client closes or the server stops.
    std::string endlessTail;
    // How long the server waits after accepting before it reads the request.
    std::chrono::milliseconds readDelay{0};
};

struct RecordedHttpRequest
{
    std::string line;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (compared without case); empty when none.
    std::string header(const std::string& name) const;
};

class PeerStream;

// Reads one request (head, then a "Content-Length" or chunked body) from the stream;
// false when the stream ends first.
bool readRecordedHttpRequest(PeerStream& stream, RecordedHttpRequest& request);

class ScriptedHttpServer
{
public:
    // Listens on address (127.0.0.x or ::1) and the port (0: a free one); with a TLS
    // identity every connection is TLS 1.2 first.
    explicit ScriptedHttpServer(std::vector<ScriptedHttpReply> replies, const std::string& address = "127.0.0.1",
                                std::optional<GatewayTls> tls = std::nullopt, std::uint16_t port = 0);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::uint16_t port() const { return _port; }
    // Replaces the script (for replies that name the server's own port).
    void setReplies(std::vector<ScriptedHttpReply> replies);
    std::vector<RecordedHttpRequest> requests() const;

    // A reply with "Content-Length".
    static ScriptedHttpReply withLength(int status, const std::string& reason, const std::string& body,
                                        const std::string& extraHeaders = "");
    // A chunked reply: the body cut into chunks of chunkSize, the first size line with an
    // extension, then the trailers ("Name: value\r\n" lines).
    static ScriptedHttpReply chunked(const std::string& body, std::size_t chunkSize, const std::string& trailers);
    // A 200 reply without framing: the body runs until the connection closes.
    static ScriptedHttpReply untilClose(const std::string& body);
    // A redirect with "Location".
    static ScriptedHttpReply redirect(int status, const std::string& location);

private:
    void _serve();
    void _serveConnection(int connection, const ScriptedHttpReply& reply);

    std::vector<ScriptedHttpReply> _replies;
    PeerLifetime _lifetime;
    std::shared_ptr<void> _tlsContext;
    int _listener = -1;
    std::uint16_t _port = 0;
    mutable std::mutex _lock;
    std::vector<RecordedHttpRequest> _requests;
    std::thread _thread;
};

} // namespace qvtest
