#include "tests/support/GatewayPeer.h"

#include <openssl/err.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/PeerStream.h"

namespace qvtest {

namespace {

constexpr std::size_t kMaxRequestHead = 16 * 1024;
// Connections end when the accept thread ends them; this is only the bound
// should it not.
constexpr std::chrono::seconds kConnectionsGrace{10};

// A write to a connection the client has closed must fail with EPIPE, not end
// the test program: OpenSSL writes to the socket with write(), which raises
// SIGPIPE. Blocked in the peer's own threads only.
void blockBrokenPipeSignal()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 200: return "Connection established";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status " + std::to_string(status);
    }
}

std::string trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// "Request line\r\nName: value\r\n...\r\n\r\n" into its parts.
ConnectRequestRecord parseRequestHead(const std::string& head)
{
    ConnectRequestRecord record;
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        if (end == std::string::npos) {
            end = head.size();
        }
        const std::string_view line(head.data() + start, end - start);
        start = end + 2;
        if (first) {
            record.requestLine = std::string(line);
            first = false;
        } else if (!line.empty()) {
            const auto colon = line.find(':');
            record.headers.emplace_back(trimmed(line.substr(0, colon)),
                                        colon == std::string_view::npos ? std::string() : trimmed(line.substr(colon + 1)));
        }
    }
    return record;
}

}  // namespace

// Brings a connection's record of RPC requests up to the session's list
// without copying it whole on every read (a long connection would make that
// quadratic): new requests are appended, and the answers of requests that
// were still unanswered when recorded are brought over. A request is answered
// at most once.
class RpcRecordUpdate {
public:
    void apply(const std::vector<GatewayRpcRequest>& requests, std::vector<GatewayRpcRequest>& record)
    {
        for (std::size_t index = _firstUnanswered; index < record.size() && index < requests.size(); ++index) {
            record[index].answeredWith = requests[index].answeredWith;
        }
        record.insert(record.end(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(record.size(), requests.size())),
                      requests.end());
        while (_firstUnanswered < record.size() && record[_firstUnanswered].answeredWith != 0) {
            ++_firstUnanswered;
        }
    }

private:
    std::size_t _firstUnanswered = 0;
};

std::vector<std::string> gatewayReplyWrites(GatewayReply reply)
{
    const std::string accepted(kGatewayAcceptReply);
    switch (reply) {
    case GatewayReply::eAccept: return {accepted};
    case GatewayReply::eReject: return {"ORLO response=1 HTTP/1.0\r\n\r\n"};
    case GatewayReply::eEmptyResponse: return {"ORLO response= HTTP/1.0\r\n\r\n"};
    case GatewayReply::eTwoTokens: return {"ORLO response=0\r\n\r\n"};
    case GatewayReply::eTabsAndTrailingText: return {"ORLO\tresponse=0\t\tHTTP/1.0 trailing text\r\n\r\n"};
    case GatewayReply::eSplitWrites: return {"ORLO response=0 HTTP/1.0\r\n", "\r\n"};
    case GatewayReply::eCloseAfterReplyLine: return {"ORLO response=0 HTTP/1.0\r\n"};
    case GatewayReply::eHang: return {};
    }
    return {};
}

// Serves one accepted connection on its own thread, from the CONNECT front
// through TLS to the pings, recording as it goes.
class GatewayPeer::Connection {
public:
    Connection(GatewayPeer& peer, int descriptor, std::size_t index)
        : _peer(peer), _stream(descriptor, peer._connectionsLifetime), _index(index)
    {
    }

    void serve()
    {
        blockBrokenPipeSignal();
        std::string pending;
        if (passConnectFront() && answerPlainPings() && startTls() && exchangeStreamVersion(pending)) {
            if (const std::optional<GatewayJoin> join = _peer.joinOptions(); join && !startsWithPing(pending)) {
                answerJoin(*join, std::move(pending));
            } else {
                answerPings(std::move(pending));
            }
        }
        const bool alerted = _stream.closeNotifyReceived();
        _stream.close();
        _peer.updateRecord(_index, [alerted](GatewayConnectionRecord& record) {
            record.closeAlertReceived = alerted;
            record.closed = true;
        });
    }

private:
    bool passConnectFront()
    {
        if (!_peer._options.connectFront) {
            return true;
        }
        std::string head;
        char byte = 0;
        while (head.size() < kMaxRequestHead && !head.ends_with("\r\n\r\n")) {
            if (!_stream.readRawByte(byte)) {
                return false;
            }
            head.push_back(byte);
        }
        if (!head.ends_with("\r\n\r\n")) {
            return false;
        }
        _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) {
            record.connectRequest = parseRequestHead(head.substr(0, head.size() - 4));
        });
        const int status = *_peer._options.connectFront;
        const std::string statusLine = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
        if (status == 200) {
            return _stream.write(statusLine + "\r\n");
        }
        _stream.write(statusLine + "Content-Length: 0\r\n\r\n");
        return false;
    }

    // The pings answered before TLS, when asked for. False when the
    // connection is to end.
    bool answerPlainPings()
    {
        const int count = _peer._options.tls ? _peer._options.tls->plainPingsFirst : 0;
        // A client whose own TLS starts at once sends a handshake record first.
        constexpr char kTlsHandshakeRecord = 0x16;
        char first = 0;
        if (count > 0 && !_stream.peekRawByte(first)) {
            return false;
        }
        if (first == kTlsHandshakeRecord) {
            return true;
        }
        for (int ping = 0; ping < count; ++ping) {
            // Never more than the request's own bytes: the TLS handshake may follow them.
            std::string request(kGatewayPingRequest.size(), '\0');
            for (std::size_t got = 0; got < request.size();) {
                const std::size_t received = _stream.readRaw(request.data() + got, request.size() - got);
                if (received == 0) {
                    return false;
                }
                got += received;
            }
            if (request != kGatewayPingRequest || !answerOne(gatewayReplyWrites(_peer._options.reply))) {
                return false;
            }
        }
        return true;
    }

    bool startTls()
    {
        if (!_peer._tlsContext) {
            return true;
        }
        if (!_stream.acceptTls(static_cast<SSL_CTX*>(_peer._tlsContext.get()))) {
            return false;
        }
        _peer.updateRecord(_index, [](GatewayConnectionRecord& record) { record.tlsEstablished = true; });
        return true;
    }

    // The version word, answered; bytes that are not one stay in pending as
    // the start of the gateway stream. False when the connection is to end.
    bool exchangeStreamVersion(std::string& pending)
    {
        if (!_peer._options.tls || !_peer._options.tls->streamVersionExchange) {
            return true;
        }
        char word[2];
        std::size_t got = 0;
        while (got < sizeof word) {
            const std::size_t received = _stream.read(word + got, sizeof word - got);
            if (received == 0) {
                return false;
            }
            got += received;
        }
        const int version = static_cast<unsigned char>(word[0]) << 8 | static_cast<unsigned char>(word[1]);
        if (version > 2) {
            pending.assign(word, sizeof word);
            recordFirstBytes(word, sizeof word);
            return true;
        }
        return _stream.write(version == 0 ? "BA" : "OK") && version != 0;
    }

    void recordFirstBytes(const char* bytes, std::size_t count)
    {
        _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) {
            const std::size_t room = GatewayConnectionRecord::kFirstBytesKept - record.firstBytes.size();
            record.firstBytes.append(bytes, std::min(room, count));
        });
    }

    void answerPings(std::string pending)
    {
        const std::vector<std::string> writes = gatewayReplyWrites(_peer._options.reply);
        char buffer[4096];
        for (bool first = true;; first = false) {
            // Bytes left from the version exchange are looked at before reading.
            if (!first || pending.empty()) {
                const std::size_t received = _stream.read(buffer, sizeof buffer);
                if (received == 0) {
                    return;
                }
                recordFirstBytes(buffer, received);
                pending.append(buffer, received);
            }
            for (;;) {
                const std::size_t compared = std::min(pending.size(), kGatewayPingRequest.size());
                if (pending.compare(0, compared, kGatewayPingRequest, 0, compared) != 0) {
                    return;
                }
                if (pending.size() < kGatewayPingRequest.size()) {
                    break;
                }
                pending.erase(0, kGatewayPingRequest.size());
                if (!answerOne(writes)) {
                    return;
                }
            }
        }
    }

    // Whether the client opens with a ping (a detection's test of the
    // connection) rather than a join; reads the bytes it needs into `pending`.
    bool startsWithPing(std::string& pending)
    {
        constexpr std::size_t kPingHead = 5; // "ORLO "
        return fill(pending, kPingHead) && pending.compare(0, kPingHead, kGatewayPingRequest, 0, kPingHead) == 0;
    }

    // Reads until `pending` holds at least `count` bytes; false when the client closed first.
    bool fill(std::string& pending, std::size_t count)
    {
        char buffer[4096];
        while (pending.size() < count) {
            const std::size_t received = _stream.read(buffer, sizeof buffer);
            if (received == 0) {
                return false;
            }
            pending.append(buffer, received);
        }
        return true;
    }

    void countUntilClosed(std::size_t already)
    {
        _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) { record.bytesAfterJoin += already; });
        char buffer[4096];
        for (;;) {
            const std::size_t received = _stream.read(buffer, sizeof buffer);
            if (received == 0) {
                return;
            }
            _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) { record.bytesAfterJoin += received; });
        }
    }

    // Bytes left from the version exchange begin the request.
    void answerJoin(const GatewayJoin& join, std::string pending)
    {
        if (!fill(pending, kJoinSignature.size())) {
            return;
        }
        const bool signature = pending.compare(0, kJoinSignature.size(), kJoinSignature) == 0;
        if (signature) {
            pending.erase(0, kJoinSignature.size());
        }
        if (!fill(pending, 2)) {
            return;
        }
        const std::size_t length = (static_cast<std::uint8_t>(pending[0]) << 8) | static_cast<std::uint8_t>(pending[1]);
        if (!fill(pending, length)) {
            return;
        }
        const std::optional<GatewayJoinRequest> request =
            parseGatewayJoinRequest(std::string_view(pending).substr(0, length), signature);
        if (!request) {
            return;
        }
        pending.erase(0, length);
        _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) { record.joinRequest = request; });
        switch (join.mode) {
        case GatewayJoinMode::eCloseAfterRequest: return;
        case GatewayJoinMode::eNoAnswer: countUntilClosed(pending.size()); return;
        case GatewayJoinMode::eDelayAnswer:
            if (!_peer._connectionsLifetime.pause(join.delay)) {
                return;
            }
            break;
        default: break;
        }
        if (!_stream.write(gatewayJoinAnswer(*request, join))) {
            return;
        }
        _peer.updateRecord(_index, [](GatewayConnectionRecord& record) { record.joinAnswered = true; });
        if (join.mode == GatewayJoinMode::eCloseAfterAnswer) {
            return;
        }
        if (const std::optional<GatewayRpcOptions> rpc = _peer._options.rpc; rpc && join.resultCode == 2000) {
            serveRpc(*rpc, std::move(pending));
        } else {
            countUntilClosed(pending.size());
        }
    }

    // The RPC transport after the join, until either side closes. Reads wait
    // at most until the session has something to send on its own. Each turn
    // takes every byte that has already arrived (at most kLargestTurn), so
    // that one acknowledgement answers all the packets of a burst, as a
    // gateway reading whole records does, rather than one per small read.
    void serveRpc(const GatewayRpcOptions& options, std::string pending)
    {
        using Clock = GatewayRpcSession::Clock;
        constexpr std::chrono::milliseconds kLongestWait{100};
        constexpr std::size_t kLargestTurn = 256 * 1024;
        GatewayRpcSession session(options, _peer._rpcClosedMidCall.load(), Clock::now());
        std::vector<std::uint8_t> received(pending.begin(), pending.end());
        RpcRecordUpdate recordUpdate;
        int keepAlivesRecorded = 0;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            GatewayRpcSession::Output out;
            if (!received.empty()) {
                const bool read = session.readBytes(received, Clock::now(), out);
                received.clear();
                // An acknowledgement that a full window waits for leaves before the answers are worked out.
                if (read && !out.bytes.empty()) {
                    if (!writeBytes(out.bytes)) {
                        return;
                    }
                    out.bytes.clear();
                }
                session.answerRead(Clock::now(), out);
            }
            session.poll(Clock::now(), out);
            // Recorded before the answer goes out: a client that has its answer
            // finds the request in the record. Without a record of requests the
            // record changes only with a keep-alive.
            if (options.record || session.keepAlivesReceived() != keepAlivesRecorded) {
                keepAlivesRecorded = session.keepAlivesReceived();
                _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) {
                    recordUpdate.apply(session.requests(), record.rpcRequests);
                    record.rpcKeepAlivesReceived = keepAlivesRecorded;
                });
            }
            const bool written = out.bytes.empty() || writeBytes(out.bytes);
            if (session.closedMidCall()) {
                _peer._rpcClosedMidCall = true;
            }
            if (!written || out.close) {
                return;
            }
            const auto wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(session.nextPoll() - Clock::now()),
                                         std::chrono::milliseconds(0), kLongestWait);
            if (!_stream.readable(wait)) {
                if (_peer._connectionsLifetime.over()) {
                    return;
                }
                continue;
            }
            do {
                const std::size_t count = _stream.read(buffer.data(), buffer.size());
                if (count == 0) {
                    return;
                }
                received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
            } while (received.size() < kLargestTurn && _stream.readable(std::chrono::milliseconds(0)));
        }
    }

    bool writeBytes(const std::vector<std::uint8_t>& bytes)
    {
        return _stream.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // False when the connection is to end.
    bool answerOne(const std::vector<std::string>& writes)
    {
        const GatewayPeerOptions& options = _peer._options;
        _peer.updateRecord(_index, [&](GatewayConnectionRecord& record) {
            ++record.pingsReceived;
            if (!writes.empty()) {
                ++record.pingsAnswered;
            }
        });
        if (writes.empty()) {
            return true;
        }
        if (options.replyDelay.count() > 0 && !_peer._connectionsLifetime.pause(options.replyDelay)) {
            return false;
        }
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (i > 0 && !_peer._connectionsLifetime.pause(options.splitPause)) {
                return false;
            }
            if (!_stream.write(writes[i])) {
                return false;
            }
        }
        return options.reply != GatewayReply::eCloseAfterReplyLine;
    }

    GatewayPeer& _peer;
    PeerStream _stream;
    std::size_t _index;
};

GatewayPeer::GatewayPeer(GatewayPeerOptions options)
    : _options(std::move(options)),
      _tlsContext(_options.tls ? makeTlsContext(*_options.tls) : nullptr),
      _lifetime(_options.lifetime),
      _connectionsLifetime(_options.lifetime + kConnectionsGrace)
{
    _listener = listenOn(_options.address, _options.port, true);
    _port = boundPort(_listener);
    _acceptThread = std::thread([this] { acceptLoop(); });
}

GatewayPeer::~GatewayPeer()
{
    stop();
}

void GatewayPeer::stop()
{
    _lifetime.stop();
    if (_acceptThread.joinable()) {
        _acceptThread.join();
    }
    _connectionsLifetime.stop();
    // The accept thread has ended: no thread is added any more.
    for (std::thread& thread : _connectionThreads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    if (_listener >= 0) {
        close(_listener);
        _listener = -1;
    }
}

void GatewayPeer::acceptLoop()
{
    blockBrokenPipeSignal();
    while (_lifetime.waitFor(_listener, POLLIN)) {
        const int descriptor = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (descriptor < 0) {
            continue;  // EAGAIN, or a connection reset before it was accepted
        }
        // Each reply goes out when written, as a gateway's does: without this a
        // reply written after a short one waits for the client's delayed ACK.
        const int noDelay = 1;
        setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        const std::size_t index = addRecord();
        auto connection = std::make_shared<Connection>(*this, descriptor, index);
        std::lock_guard<std::mutex> guard(_lock);
        _connectionThreads.emplace_back([connection] { connection->serve(); });
    }
    // The peer's life is over: new connections are refused from now on, and
    // only then do the open ones end.
    shutdown(_listener, SHUT_RDWR);
    _connectionsLifetime.stop();
}

void GatewayPeer::setJoin(GatewayJoin join)
{
    std::lock_guard<std::mutex> guard(_lock);
    _options.join = std::move(join);
}

std::optional<GatewayJoin> GatewayPeer::joinOptions() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _options.join;
}

std::size_t GatewayPeer::addRecord()
{
    std::lock_guard<std::mutex> guard(_lock);
    _records.emplace_back();
    _changed.notify_all();
    return _records.size() - 1;
}

void GatewayPeer::updateRecord(std::size_t index, const std::function<void(GatewayConnectionRecord&)>& change)
{
    std::lock_guard<std::mutex> guard(_lock);
    change(_records[index]);
    _changed.notify_all();
}

std::vector<GatewayConnectionRecord> GatewayPeer::connections() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _records;
}

bool GatewayPeer::waitFor(const std::function<bool(const std::vector<GatewayConnectionRecord>&)>& condition,
                          std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> guard(_lock);
    return _changed.wait_for(guard, timeout, [&] { return condition(_records); });
}

bool GatewayPeer::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const
{
    return waitFor([count](const std::vector<GatewayConnectionRecord>& records) { return records.size() >= count; },
                   timeout);
}

}  // namespace qvtest
