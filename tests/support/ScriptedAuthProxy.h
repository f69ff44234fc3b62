#pragma once
// A scripted HTTP proxy on a loopback address for the 407 exchanges that real proxies
// cannot be made to produce on demand. It serves one connection at a time and reads
// request heads one after another on it (keep-alive); each request gets the next
// scripted reply. A reply marked closing ends the connection: the proxy waits until
// the client closes its side (so a reconnecting client is seen), then closes. When
// the script is used up the connection is left open until the client closes it.
//
//   qvtest::ScriptedAuthProxy proxy({qvtest::ScriptedAuthProxy::challenge({"Basic realm=\"r\""}),
//                                    qvtest::ScriptedAuthProxy::reply(200, "Connection established")});
//   connect to 127.0.0.1:proxy.port() ...; proxy.requests()[1].request.header("Proxy-Authorization")
//
// Every wait is bounded by a PeerLifetime; the destructor stops and joins.

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerLifetime.h"
#include "tests/support/ScriptedHttpServer.h"

namespace qvtest {

struct ScriptedProxyReply
{
    std::string bytes;
    // After writing: wait for the client to close, then close.
    bool close = false;
};

struct ProxyRequestRecord
{
    std::size_t connection = 0;  // 0-based, in order of acceptance
    RecordedHttpRequest request;
};

class ScriptedAuthProxy
{
public:
    explicit ScriptedAuthProxy(std::vector<ScriptedProxyReply> replies, const std::string& address = "127.0.0.1");
    ~ScriptedAuthProxy();
    ScriptedAuthProxy(const ScriptedAuthProxy&) = delete;
    ScriptedAuthProxy& operator=(const ScriptedAuthProxy&) = delete;

    std::uint16_t port() const { return _port; }
    std::vector<ProxyRequestRecord> requests() const;
    std::size_t connections() const;
    // The number of connections once at least `count` were accepted (or the proxy's
    // lifetime ended): a client may close before the proxy got round to accepting.
    std::size_t waitForConnections(std::size_t count) const;

    // "HTTP/1.1 407 Proxy Authentication Required" with one "Proxy-Authenticate" per
    // challenge, "Content-Length" of the body, the extra header lines ("Name: value\r\n")
    // and the body.
    static ScriptedProxyReply challenge(const std::vector<std::string>& challenges, const std::string& body = "",
                                        const std::string& extraHeaders = "", bool close = false);
    // "HTTP/1.1 <status> <reason>", the extra header lines, then the body; "Content-Length"
    // is the extra headers' business.
    static ScriptedProxyReply reply(int status, const std::string& reason, const std::string& extraHeaders = "",
                                    const std::string& body = "");

private:
    void _serve();
    void _serveConnection(int connection, std::size_t index);

    std::vector<ScriptedProxyReply> _replies;
    PeerLifetime _lifetime;
    int _listener = -1;
    std::uint16_t _port = 0;
    mutable std::mutex _lock;
    std::size_t _nextReply = 0;
    std::size_t _connections = 0;
    mutable std::condition_variable _accepted;
    std::vector<ProxyRequestRecord> _requests;
    std::thread _thread;
};

} // namespace qvtest
