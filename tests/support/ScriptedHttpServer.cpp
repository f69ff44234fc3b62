/*
 * Runs a loopback HTTP server for tests on one thread. The constructor binds a listener and starts
 * _serve. _serve accepts connections one at a time, copies that connection's scripted reply under
 * _lock, and hands both to _serveConnection. _serveConnection does the optional TLS handshake,
 * reads one request through readRecordedHttpRequest, records it, then writes the reply bytes in
 * slices and any endless tail. setReplies and requests share _replies and _requests with the serve
 * thread through _lock. The static helpers only build reply bytes.
 */
#include "tests/support/ScriptedHttpServer.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/PeerStream.h"

namespace qvtest {

namespace {

// The span given to each server's PeerLifetime, through which the server does all its waiting.
constexpr std::chrono::seconds kServerLifetime{120};

} // namespace

std::string RecordedHttpRequest::header(const std::string& name) const
{
    // A linear scan in insertion order, so a repeated header yields its first value, and a missing
    // name cannot be told from a present but empty value.
    for (const auto& [headerName, value] : headers)
        if (::strcasecmp(headerName.c_str(), name.c_str()) == 0) return value;
    return std::string();
}

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedHttpReply> replies, const std::string& address,
                                       std::optional<GatewayTls> tls, std::uint16_t port)
    : _replies(std::move(replies)), _lifetime(kServerLifetime), _tlsContext(tls ? makeTlsContext(*tls) : nullptr)
{
    // Port 0 lets the system choose, and boundPort reads back the real port, so port() is valid
    // before any client connects.
    _listener = listenOn(address, port, true);
    _port = boundPort(_listener);
    // The thread starts last, so _serve sees the listener and the port already set.
    _thread = std::thread([this] { _serve(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // The lifetime is stopped before the join, because the serve thread does all its waiting
    // through _lifetime.
    _lifetime.stop();
    if (_thread.joinable()) _thread.join();
    // The listener is closed only after the join, so the thread never polls or accepts on a closed
    // descriptor.
    if (_listener >= 0) ::close(_listener);
}

void ScriptedHttpServer::setReplies(std::vector<ScriptedHttpReply> replies)
{
    std::lock_guard<std::mutex> guard(_lock);
    _replies = std::move(replies);
}

std::vector<RecordedHttpRequest> ScriptedHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _requests;
}

void ScriptedHttpServer::_serve()
{
    // Counts every accepted connection, including those whose request later fails, so each one
    // uses up one script entry.
    std::size_t served = 0;
    while (_lifetime.waitFor(_listener, POLLIN)) {
        const int connection = ::accept(_listener, nullptr, nullptr);
        // A failed accept goes back to waiting without using up a reply.
        if (connection < 0) continue;
        ScriptedHttpReply reply;
        {
            std::lock_guard<std::mutex> guard(_lock);
            // The index is clamped to the last entry: with three replies, connections 0, 1 and 2
            // get entries 0, 1 and 2, and connection 5 gets entry 2. With no replies the default,
            // empty reply is used. The copy is taken under the lock, so setReplies can replace the
            // script while a connection is being served.
            if (!_replies.empty()) reply = _replies[std::min(served, _replies.size() - 1)];
        }
        ++served;
        // Connections are served one after another on this thread; the next accept waits until
        // this call returns.
        _serveConnection(connection, reply);
    }
}

bool readRecordedHttpRequest(PeerStream& stream, RecordedHttpRequest& request)
{
    std::string received;
    std::size_t headEnd = std::string::npos;
    char buffer[4096];
    // Appends whatever one read gave and reports false when the read gave nothing, which every
    // caller treats as the end of the stream.
    auto receiveMore = [&]() {
        const std::size_t got = stream.read(buffer, sizeof(buffer));
        received.append(buffer, got);
        return got > 0;
    };
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos)
        if (!receiveMore()) return false;
    // head keeps the request line and each header line with its own CRLF but not the blank line,
    // so the header loop ends exactly at head.size().
    const std::string head = received.substr(0, headEnd + 2);
    std::size_t position = head.find("\r\n");
    request.line = head.substr(0, position);
    position += 2;
    while (position < head.size()) {
        const std::size_t end = head.find("\r\n", position);
        const std::string line = head.substr(position, end - position);
        const std::size_t colon = line.find(':');
        // A line without a colon keeps the whole line as its name and gets an empty value. Leading
        // spaces and tabs are stripped but trailing ones are kept, so "Host:  a " gives "a ".
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
        const std::size_t valueStart = value.find_first_not_of(" \t");
        value.erase(0, valueStart == std::string::npos ? value.size() : valueStart);
        request.headers.emplace_back(line.substr(0, colon), value);
        position = end + 2;
    }
    // Skips the four bytes of the blank line; bytes already read past the head start the body.
    const std::size_t bodyStart = headEnd + 4;
    const std::string length = request.header("Content-Length");
    if (!length.empty()) {
        // strtoul takes only the leading digits, so "12abc" wants 12 bytes and a non-numeric value
        // wants none.
        const std::size_t wanted = std::strtoul(length.c_str(), nullptr, 10);
        // Reads until at least wanted bytes follow the head; with Content-Length 5 and "hello
        // world" received, the body is "hello".
        while (received.size() - bodyStart < wanted)
            if (!receiveMore()) return false;
        request.body = received.substr(bodyStart, wanted);
    } else if (request.header("Transfer-Encoding") == "chunked") {
        // The raw chunked body up to and including its closing chunk.
        while (received.find("0\r\n\r\n", bodyStart) == std::string::npos)
            if (!receiveMore()) return false;
        request.body = received.substr(bodyStart);
    }
    // With neither header the body stays empty, whatever followed the head.
    return true;
}

void ScriptedHttpServer::_serveConnection(int connection, const ScriptedHttpReply& reply)
{
    ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK);
    // The socket is non-blocking, and the stream is given _lifetime to wait through, so a silent
    // client cannot hold the thread past a stop.
    PeerStream stream(connection, _lifetime);
    // A failed handshake drops the connection without recording a request, and its script entry is
    // still used up.
    if (_tlsContext && !stream.acceptTls(static_cast<SSL_CTX*>(_tlsContext.get()))) return;
    // readDelay is spent before any read; a pause that returns false ends the connection.
    if (reply.readDelay.count() > 0 && !_lifetime.pause(reply.readDelay)) return;
    RecordedHttpRequest request;
    if (!readRecordedHttpRequest(stream, request)) return;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Recorded before any reply byte is written, so a client that has seen the response will
        // find its request in requests().
        _requests.push_back(request);
    }
    // With sliceSize 0 the whole reply goes in one write and with no pause. Ten bytes with
    // sliceSize 4 go as writes of 4, 4 and 2, each followed by a 1 ms pause. An empty reply writes
    // nothing.
    const std::size_t slice = reply.sliceSize == 0 ? reply.bytes.size() : reply.sliceSize;
    for (std::size_t offset = 0; offset < reply.bytes.size(); offset += slice) {
        if (!stream.write(std::string_view(reply.bytes).substr(offset, slice))) return;
        if (reply.sliceSize != 0 && !_lifetime.pause(std::chrono::milliseconds(1))) return;
    }
    // Repeats the tail until a write fails; an empty tail skips the loop.
    while (!reply.endlessTail.empty() && stream.write(reply.endlessTail)) {
    }
    // The stream closes (close_notify first under TLS) as it goes.
}

// extraHeaders are inserted verbatim, so each must end in CRLF. For example, (404, "Not Found",
// "abc") gives "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc".
ScriptedHttpReply ScriptedHttpServer::withLength(int status, const std::string& reason, const std::string& body,
                                                 const std::string& extraHeaders)
{
    return {"HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body,
            0};
}

ScriptedHttpReply ScriptedHttpServer::chunked(const std::string& body, std::size_t chunkSize,
                                              const std::string& trailers)
{
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Sizes are unpadded lower-case hex, and only the first size line carries the extension: a
    // 26-byte body with chunkSize 10 gives size lines "a;name=value", "a" and "6".
    for (std::size_t offset = 0; offset < body.size(); offset += chunkSize) {
        const std::string piece = body.substr(offset, chunkSize);
        char size[32];
        std::snprintf(size, sizeof(size), "%zx", piece.size());
        bytes += size;
        if (offset == 0) bytes += ";name=value";
        bytes += "\r\n" + piece + "\r\n";
    }
    // An empty body gives only this last chunk; empty trailers end the reply with "0\r\n\r\n".
    bytes += "0\r\n" + trailers + "\r\n";
    return {bytes, 0};
}

ScriptedHttpReply ScriptedHttpServer::untilClose(const std::string& body)
{
    return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body, 0};
}

ScriptedHttpReply ScriptedHttpServer::redirect(int status, const std::string& location)
{
    // The reason phrase is "Found" whatever the status; Content-Length 0 frames the empty body.
    return {"HTTP/1.1 " + std::to_string(status) + " Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n", 0};
}

} // namespace qvtest
