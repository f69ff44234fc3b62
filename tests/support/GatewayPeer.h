#pragma once
// A gateway of the meeting service on loopback, for tests of the connection
// engine: it answers the gateway ping over TCP or TLS 1.2, optionally behind a
// CONNECT front (a transparent proxy on the gateway host), in one of several
// reply modes, and records what it saw.
//
//   qvtest::GatewayPeer gateway;                        // 127.0.0.1, a free port
//   connect to gateway.address():gateway.port(), write kGatewayPingRequest,
//   read "ORLO response=0 HTTP/1.0\r\n\r\n"; gateway.connections()[0].pingsAnswered == 1
//
// Protocol. The client writes the 39-byte request kGatewayPingRequest (no
// terminating zero); the peer answers each complete request and keeps the
// connection, so three pings run on one connection. A request that arrives in
// pieces is answered once, when complete. Bytes that cannot begin a request
// make the peer close the connection. The peer never closes a connection in
// the normal mode: the client does.
//
// Join mode (options.join set): instead of pings, the peer reads one binary
// join request (see GatewayJoin.h), records it and answers as the mode says.
// After the answer it reads and counts the bytes that follow until the client
// closes. A request it cannot read (a frame longer than what arrives before
// the client closes, a field past its frame) ends the connection.
//
// Threads and lifetime. The constructor binds and listens before it returns
// (connecting is possible at once) and serves every connection on its own
// thread. The destructor stops the peer: it closes every connection and joins
// every thread. The peer also stops by itself after options.lifetime; every
// wait of its threads is bounded by that. Observations are read under a lock
// at any time; a ping is recorded before its reply is written, so a client
// that has read a reply finds it counted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/GatewayJoin.h"
#include "tests/support/GatewayRpcSession.h"
#include "tests/support/PeerLifetime.h"
#include "tests/support/TestCertificates.h"

namespace qvtest {

// The ping request and the accepting reply, exactly as on the wire.
inline constexpr std::string_view kGatewayPingRequest = "ORLO request=ping&orlo=100 HTTP/1.0\r\n\r\n";
inline constexpr std::string_view kGatewayAcceptReply = "ORLO response=0 HTTP/1.0\r\n\r\n";

// How the peer answers each complete ping request.
enum class GatewayReply {
    eAccept,                // "ORLO response=0 HTTP/1.0" and an empty line, in one write
    eReject,                // "ORLO response=1 HTTP/1.0" and an empty line
    eEmptyResponse,         // "ORLO response= HTTP/1.0" and an empty line
    eTwoTokens,             // "ORLO response=0" and an empty line (malformed)
    eTabsAndTrailingText,   // "ORLO\tresponse=0\t\tHTTP/1.0 trailing text" and an empty line
    eSplitWrites,           // the accepting reply line, a pause (splitPause), then the empty line
    eCloseAfterReplyLine,   // the accepting reply line, then the peer closes the connection
    eHang,                  // no reply at all; the connection stays open until the client closes it
};

// The bytes written for one reply in a mode; a reply of two writes is two
// elements (eSplitWrites), no reply none (eHang).
std::vector<std::string> gatewayReplyWrites(GatewayReply reply);

struct GatewayTls {
    // The server certificate with its key; the suites of the client's TLS
    // layer (AES128-SHA, AES256-SHA) need an RSA key (TestKey::rsa()).
    TestCertificate certificate;
    // Intermediates sent after the certificate, nearest first; may be empty.
    std::vector<TestCertificate> chain;
    // Set: the stream-version exchange of the platform's TLS links runs right
    // after the handshake. The peer reads the client's 2-byte version word and
    // answers "OK" (1 or 2) or "BA" (0, then it closes); a word above 2 is
    // taken as the first bytes of the gateway stream.
    bool streamVersionExchange = false;
    // Before its TLS handshake the peer answers this many pings in the clear,
    // as the socket library's connect stage sends them (three) when the caller
    // runs TLS itself; they are counted with the other pings. A connection that
    // starts with a TLS handshake record skips them.
    int plainPingsFirst = 0;
};

struct GatewayPeerOptions {
    // A numeric address of 127.0.0.0/8 or "::1"; port 0 picks a free port.
    // Ports below 1024 need root (see canBindPrivilegedPorts()).
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;

    GatewayReply reply = GatewayReply::eAccept;
    // Waited before every reply (0: none).
    std::chrono::milliseconds replyDelay{0};
    // The gap between the two writes of eSplitWrites.
    std::chrono::milliseconds splitPause{50};

    // Set: TLS 1.2 only, on the gateway stream (after the CONNECT front).
    std::optional<GatewayTls> tls;

    // Set: the CONNECT front of a transparent proxy on the gateway host. The
    // peer first reads one HTTP request head (at most 16 KiB) and records it.
    // With 200 it answers "HTTP/1.1 200 Connection established" and an empty
    // line, then acts as the gateway on the same connection. With any other
    // status (400, 404...) it answers "HTTP/1.1 <status> <reason>",
    // "Content-Length: 0" and an empty line, and closes.
    std::optional<int> connectFront;

    // Set: the join mode in place of the ping.
    std::optional<GatewayJoin> join;
    // Set with the join mode: after a join answered with 2000 the connection
    // speaks the endpoint's RPC transport (GatewayRpcSession.h).
    std::optional<GatewayRpcOptions> rpc;

    // The peer stops by itself this long after it started.
    std::chrono::milliseconds lifetime = std::chrono::seconds(120);
};

struct ConnectRequestRecord {
    std::string requestLine;                                   // "CONNECT gw.test:443 HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // names and values as received, trimmed
};

// What the peer saw on one accepted connection.
struct GatewayConnectionRecord {
    // The first bytes of the gateway stream (after the CONNECT front and the
    // TLS handshake), at most kFirstBytesKept.
    static constexpr std::size_t kFirstBytesKept = 256;
    std::string firstBytes;
    std::optional<ConnectRequestRecord> connectRequest;
    bool tlsEstablished = false;  // the TLS handshake completed
    int pingsReceived = 0;        // complete ping requests
    int pingsAnswered = 0;        // replies written (or started, in eCloseAfterReplyLine)
    bool closed = false;          // the connection is over (either side closed it)
    bool closeAlertReceived = false;  // the client sent a TLS close alert before the connection ended
    // Join mode: the request read, whether it was answered, and the bytes
    // that arrived after the request.
    std::optional<GatewayJoinRequest> joinRequest;
    bool joinAnswered = false;
    std::size_t bytesAfterJoin = 0;
    // RPC after the join: every request parsed (none when the RPC options
    // keep no record), and the keep-alives received.
    std::vector<GatewayRpcRequest> rpcRequests;
    int rpcKeepAlivesReceived = 0;
};

class GatewayPeer {
public:
    // Binds, listens and starts serving. Throws std::runtime_error when the
    // address cannot be bound or the TLS identity is refused.
    explicit GatewayPeer(GatewayPeerOptions options = {});
    ~GatewayPeer();

    GatewayPeer(const GatewayPeer&) = delete;
    GatewayPeer& operator=(const GatewayPeer&) = delete;

    const std::string& address() const { return _options.address; }
    // The bound port (the chosen one when options.port was 0).
    std::uint16_t port() const { return _port; }

    // Every accepted connection so far, in order of acceptance.
    std::vector<GatewayConnectionRecord> connections() const;
    // Waits (bounded by timeout) until condition holds on the records; true
    // when it does. For facts a client cannot see by itself, such as a
    // connection accepted or a request received while the peer hangs.
    bool waitFor(const std::function<bool(const std::vector<GatewayConnectionRecord>&)>& condition,
                 std::chrono::milliseconds timeout) const;
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;

    // Join mode: how connections accepted from now on are answered.
    void setJoin(GatewayJoin join);

    // Stops serving now; what the destructor does first. Idempotent.
    void stop();

private:
    class Connection;

    void acceptLoop();
    std::size_t addRecord();
    std::optional<GatewayJoin> joinOptions() const;
    void updateRecord(std::size_t index, const std::function<void(GatewayConnectionRecord&)>& change);

    GatewayPeerOptions _options;
    std::shared_ptr<void> _tlsContext;  // SSL_CTX, when options.tls is set
    PeerLifetime _lifetime;             // the accept thread's
    PeerLifetime _connectionsLifetime;  // the connection threads', ended by the accept thread
    int _listener = -1;
    std::uint16_t _port = 0;

    mutable std::mutex _lock;
    mutable std::condition_variable _changed;
    std::vector<GatewayConnectionRecord> _records;
    std::vector<std::thread> _connectionThreads;
    std::thread _acceptThread;
    // A connection of the close-mid-call mode was closed: later ones answer.
    std::atomic<bool> _rpcClosedMidCall{false};
};

}  // namespace qvtest
