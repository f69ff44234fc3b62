/*
 * Runs a scripted proxy on its own thread. The constructor binds a listener on an ephemeral port
 * and starts _serve, which accepts one connection at a time and serves it to the end before
 * accepting again. _lock guards the recorded requests, the connection count and the reply cursor,
 * which the test thread reads while the proxy runs. _accepted wakes waitForConnections. _lifetime
 * bounds every wait, and stopping it makes the thread finish.
 */
#include "tests/support/ScriptedAuthProxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/PeerStream.h"

namespace qvtest {

namespace {

// Also the longest that waitForConnections waits.
constexpr std::chrono::seconds kProxyLifetime{120};

} // namespace

ScriptedAuthProxy::ScriptedAuthProxy(std::vector<ScriptedProxyReply> replies, const std::string& address)
    : _replies(std::move(replies)), _lifetime(kProxyLifetime)
{
    _listener = listenOn(address, 0, true);
    // Port 0 lets the system pick a free port, and boundPort reads back which one was chosen.
    _port = boundPort(_listener);
    // The thread starts last, once the listener and port are set.
    _thread = std::thread([this] { _serve(); });
}

ScriptedAuthProxy::~ScriptedAuthProxy()
{
    // Stopping the lifetime ends the waits in the proxy thread, so the join returns. The listener
    // is closed only after the thread can no longer use it.
    _lifetime.stop();
    if (_thread.joinable()) _thread.join();
    if (_listener >= 0) ::close(_listener);
}

std::vector<ProxyRequestRecord> ScriptedAuthProxy::requests() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _requests;
}

std::size_t ScriptedAuthProxy::connections() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _connections;
}

std::size_t ScriptedAuthProxy::waitForConnections(std::size_t count) const
{
    std::unique_lock<std::mutex> guard(_lock);
    // Returns the current count even when the wait times out, so callers compare it themselves.
    _accepted.wait_for(guard, kProxyLifetime, [&] { return _connections >= count; });
    return _connections;
}

void ScriptedAuthProxy::_serve()
{
    // Each pass waits for an incoming connection until the lifetime ends.
    while (_lifetime.waitFor(_listener, POLLIN)) {
        const int connection = ::accept(_listener, nullptr, nullptr);
        // A failed accept is skipped, and the loop goes back to waiting.
        if (connection < 0) continue;
        std::size_t index = 0;
        {
            std::lock_guard<std::mutex> guard(_lock);
            // The index is taken under the lock so that it matches the order in which connections
            // are counted.
            index = _connections++;
        }
        // Notified after the lock is released. Serving happens on this thread, so a second client
        // waits in the backlog until this connection ends.
        _accepted.notify_all();
        _serveConnection(connection, index);
    }
}

void ScriptedAuthProxy::_serveConnection(int connection, std::size_t index)
{
    ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK);
    PeerStream stream(connection, _lifetime);
    for (;;) {
        RecordedHttpRequest request;
        // A failed or closed read ends this connection without draining it.
        if (!readRecordedHttpRequest(stream, request)) return;
        ScriptedProxyReply reply;
        bool scripted = false;
        {
            std::lock_guard<std::mutex> guard(_lock);
            _requests.push_back({index, request});
            // Replies are consumed in one order across all connections, so a reconnecting client
            // gets the next reply, not the first.
            if (_nextReply < _replies.size()) {
                reply = _replies[_nextReply++];
                scripted = true;
            }
        }
        // With the script used up, the request is still recorded but gets no answer, and the
        // connection moves on to draining.
        if (!scripted) break;
        if (!stream.write(reply.bytes)) return;
        if (reply.close) break;
    }
    // Until the client closes its side (or the proxy's life ends).
    char ignored[256];
    // Reads and discards until read returns 0 or less, which is when the client closes or the
    // lifetime ends.
    while (stream.read(ignored, sizeof(ignored)) > 0) {
    }
}

ScriptedProxyReply ScriptedAuthProxy::challenge(const std::vector<std::string>& challenges, const std::string& body,
                                                const std::string& extraHeaders, bool close)
{
    std::string bytes = "HTTP/1.1 407 Proxy Authentication Required\r\n";
    for (const std::string& value : challenges) bytes += "Proxy-Authenticate: " + value + "\r\n";
    // Content-Length is taken from the body. The extra header lines come before the blank line
    // that ends the head.
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
    return {bytes, close};
}

ScriptedProxyReply ScriptedAuthProxy::reply(int status, const std::string& reason, const std::string& extraHeaders,
                                            const std::string& body)
{
    // No Content-Length is added here, so a body needs one in extraHeaders.
    return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extraHeaders + "\r\n" + body, false};
}

} // namespace qvtest
