/*
 * Runs a loopback SOCKS 4 server for tests on one thread. _serve accepts connections one at a
 * time. _serveConnection reads the request with readRequest, records it and wakes waitForRequests
 * through _changed, then writes the reply pieces. requests and waitForRequests share _requests
 * with the serve thread through _lock. The reply pieces and the close flag are fixed at
 * construction.
 */
#include "tests/support/ScriptedSocks4Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/PeerStream.h"

namespace qvtest {
namespace {

constexpr std::chrono::seconds kSocksServerLifetime{120};
// VN, CD, the two port bytes and the four address bytes that precede the user id.
constexpr std::size_t kRequestHeadSize = 8;

// The request's bytes: its head and the user id with its zero byte, or what came
// before the stream ended.
std::string readRequest(PeerStream& stream)
{
    std::string request;
    char byte = 0;
    while (stream.readRawByte(byte)) {
        request += byte;
        // A zero byte within the head (in the port or address) does not end the read; only a later
        // one does, so the head followed by "bob" and its zero byte reads 12 bytes.
        if (request.size() > kRequestHeadSize && byte == 0) break;
    }
    return request;
}

} // namespace

ScriptedSocks4Server::ScriptedSocks4Server(std::vector<std::string> replyPieces, bool closeAfterReply,
                                           const std::string& address)
    : _replyPieces(std::move(replyPieces)), _closeAfterReply(closeAfterReply), _lifetime(kSocksServerLifetime)
{
    _listener = listenOn(address, 0, true);
    _port = boundPort(_listener);
    _thread = std::thread([this] { _serve(); });
}

ScriptedSocks4Server::~ScriptedSocks4Server()
{
    _lifetime.stop();
    if (_thread.joinable()) _thread.join();
    if (_listener >= 0) ::close(_listener);
}

std::vector<std::string> ScriptedSocks4Server::requests() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _requests;
}

bool ScriptedSocks4Server::waitForRequests(std::size_t count) const
{
    std::unique_lock<std::mutex> guard(_lock);
    // The predicate is checked before any wait, so requests already recorded count; the result is
    // false if 10 s pass without enough.
    return _changed.wait_for(guard, std::chrono::seconds(10), [&] { return _requests.size() >= count; });
}

std::string ScriptedSocks4Server::reply(std::uint8_t version, std::uint8_t command)
{
    // Bytes 2 to 7, the port and the address, stay zero.
    std::string bytes(8, '\0');
    bytes[0] = static_cast<char>(version);
    bytes[1] = static_cast<char>(command);
    return bytes;
}

void ScriptedSocks4Server::_serve()
{
    while (_lifetime.waitFor(_listener, POLLIN)) {
        const int connection = ::accept(_listener, nullptr, nullptr);
        if (connection >= 0) _serveConnection(connection);
    }
}

void ScriptedSocks4Server::_serveConnection(int connection)
{
    ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK);
    PeerStream stream(connection, _lifetime);
    const std::string request = readRequest(stream);
    {
        std::lock_guard<std::mutex> guard(_lock);
        _requests.push_back(request);
        // Notified under the lock. A request cut short is recorded too, so waitForRequests also
        // counts connections that were never answered.
        _changed.notify_all();
    }
    // A request that ended within its eight-byte head gets no reply.
    if (request.size() <= kRequestHeadSize) return;
    for (std::size_t piece = 0; piece < _replyPieces.size(); ++piece) {
        // The 5 ms pause comes between pieces, never before the first one.
        if (piece != 0 && !_lifetime.pause(std::chrono::milliseconds(5))) return;
        if (!stream.write(_replyPieces[piece])) return;
    }
    if (_closeAfterReply) return;
    // Held open until the client closes: the stage decides when it is done.
    char byte = 0;
    // Reads and discards until the client closes or a read fails; only then can the thread accept
    // the next connection.
    while (stream.readRawByte(byte)) {
    }
}

} // namespace qvtest
