#pragma once
// A scripted SOCKS 4 server on a loopback address, for the replies a real SOCKS
// server cannot be made to give. Every accepted connection reads one request (the
// 8-byte head and the user id up to its zero byte, or whatever came before the
// client closed), records it, then writes the scripted reply in its pieces (a short
// pause between them) and keeps the connection until the client closes it, or closes
// it at once when told to. It never connects anywhere.
//
//   qvtest::ScriptedSocks4Server socks({qvtest::ScriptedSocks4Server::reply(0, 90)});
//   connect to 127.0.0.1:socks.port(), write a request; read 8 bytes
//
// Every wait is bounded by a PeerLifetime; the destructor stops and joins.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerLifetime.h"

namespace qvtest {

class ScriptedSocks4Server
{
public:
    // Listens on address (127.0.0.x) and a free port. An empty reply sends nothing.
    explicit ScriptedSocks4Server(std::vector<std::string> replyPieces, bool closeAfterReply = false,
                                  const std::string& address = "127.0.0.1");
    ~ScriptedSocks4Server();
    ScriptedSocks4Server(const ScriptedSocks4Server&) = delete;
    ScriptedSocks4Server& operator=(const ScriptedSocks4Server&) = delete;

    std::uint16_t port() const { return _port; }
    // The request bytes of every connection that has ended or was answered, in order.
    std::vector<std::string> requests() const;
    // Waits (10 s at most) until count connections were recorded.
    bool waitForRequests(std::size_t count) const;

    // An 8-byte reply: VN, CD and six zero bytes.
    static std::string reply(std::uint8_t version, std::uint8_t command);

private:
    void _serve();
    void _serveConnection(int connection);

    const std::vector<std::string> _replyPieces;
    const bool _closeAfterReply;
    PeerLifetime _lifetime;
    int _listener = -1;
    std::uint16_t _port = 0;
    mutable std::mutex _lock;
    mutable std::condition_variable _changed;
    std::vector<std::string> _requests;
    std::thread _thread;
};

} // namespace qvtest
