/*
 * Gives tests a TCP client that can switch the same socket to TLS 1.2 in place. Every read goes
 * through readSome, which uses SSL_read while a session exists and recv otherwise, and waitFor
 * caps each wait at kRawClientTimeout. Bytes read past what a caller asked for stay in _buffered,
 * so readUntil, readExactly and readToEnd serve them first on the next call. startTls needs the
 * socket the constructor connected; after it succeeds, send and the reads go through the session
 * until close drops it. Connect, timeout, send and early-close failures become std::runtime_error.
 */
#include "tests/peers/RawClient.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"

namespace qvtest {

RawClient::RawClient(const std::string& address, std::uint16_t port)
{
    // A write after the server closed must fail, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    const LoopbackEndpoint endpoint(address, port);
    _descriptor = socket(endpoint.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_descriptor < 0 || connect(_descriptor, endpoint.get(), endpoint.length) != 0) {
        // errno is saved first because close() calls ::close, which may overwrite it before the
        // message is built.
        const int error = errno;
        // Releases a socket that was created but could not connect; when socket itself failed,
        // close does nothing.
        close();
        throw std::runtime_error("cannot connect to " + address + " port " + std::to_string(port) + ": " +
                                 std::strerror(error));
    }
}

RawClient::~RawClient()
{
    close();
}

void RawClient::close()
{
    // The session is dropped before the descriptor it was bound to with SSL_set_fd is closed.
    _ssl.reset();
    if (_descriptor >= 0) {
        ::close(_descriptor);
        // Resetting to -1 lets the destructor call close again after an explicit close without
        // touching a reused descriptor number.
        _descriptor = -1;
    }
}

void RawClient::waitFor(short events)
{
    pollfd watched{_descriptor, events, 0};
    // poll takes milliseconds, so the 20 s bound becomes 20000.
    const int timeout = static_cast<int>(std::chrono::milliseconds(kRawClientTimeout).count());
    int ready = 0;
    do {
        ready = poll(&watched, 1, timeout);
    } while (ready < 0 && errno == EINTR);
    // Zero means the timeout ran out and a negative value is any other poll error; both throw. A
    // hang-up counts as ready, and the read that follows then sees the end.
    if (ready <= 0) {
        throw std::runtime_error("the peer did not answer in time");
    }
}

void RawClient::send(std::string_view bytes)
{
    // send may take fewer bytes than it was given; the loop drops the written prefix and sends the
    // rest.
    while (!bytes.empty()) {
        ssize_t written = 0;
        if (_ssl) {
            written = SSL_write(_ssl.get(), bytes.data(), static_cast<int>(bytes.size()));
        } else {
            written = ::send(_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        // Zero and negative results both throw, so a closed peer cannot keep the loop spinning.
        if (written <= 0) {
            throw std::runtime_error("send failed");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::size_t RawClient::readSome(char* buffer, std::size_t size)
{
    // Bytes already decrypted inside the session never show on the socket, so polling for them
    // could wait out the full timeout; they are read directly.
    if (_ssl && SSL_pending(_ssl.get()) > 0) {
        return static_cast<std::size_t>(SSL_read(_ssl.get(), buffer, static_cast<int>(size)));
    }
    waitFor(POLLIN);
    if (_ssl) {
        const int result = SSL_read(_ssl.get(), buffer, static_cast<int>(size));
        // Clears what a failed or closing SSL_read left queued, so later OpenSSL calls on this
        // thread do not see it.
        ERR_clear_error();
        return result > 0 ? static_cast<std::size_t>(result) : 0;
    }
    const ssize_t result = recv(_descriptor, buffer, size, 0);
    return result > 0 ? static_cast<std::size_t>(result) : 0;
}

std::string RawClient::readUntil(std::string_view terminator)
{
    char buffer[4096];
    for (;;) {
        // The buffer is searched before each read, so a terminator left there by an earlier call
        // is found without waiting. Example: with "HTTP/1.1 200\r\n\r\nbody" buffered and
        // "\r\n\r\n" as terminator, found is 12, the 16-byte head is returned and "body" stays
        // buffered.
        const auto found = _buffered.find(terminator);
        if (found != std::string::npos) {
            std::string result = _buffered.substr(0, found + terminator.size());
            _buffered.erase(0, found + terminator.size());
            return result;
        }
        const std::size_t received = readSome(buffer, sizeof buffer);
        if (received == 0) {
            throw std::runtime_error("the peer closed the connection after \"" + _buffered + "\"");
        }
        _buffered.append(buffer, received);
    }
}

std::string RawClient::readExactly(std::size_t count)
{
    char buffer[4096];
    // Reads until at least count bytes are held; bytes beyond count stay buffered for the next
    // call.
    while (_buffered.size() < count) {
        const std::size_t received = readSome(buffer, sizeof buffer);
        if (received == 0) {
            throw std::runtime_error("the peer closed the connection after \"" + _buffered + "\"");
        }
        _buffered.append(buffer, received);
    }
    std::string result = _buffered.substr(0, count);
    _buffered.erase(0, count);
    return result;
}

std::string RawClient::readToEnd()
{
    char buffer[4096];
    for (;;) {
        const std::size_t received = readSome(buffer, sizeof buffer);
        if (received == 0) {
            // The end of the stream returns everything gathered, including leftovers from earlier
            // reads, and leaves the buffer empty.
            return std::exchange(_buffered, {});
        }
        _buffered.append(buffer, received);
    }
}

std::size_t RawClient::bytesWaiting()
{
    int waiting = 0;
    ioctl(_descriptor, FIONREAD, &waiting);
    // Adds the three places unread bytes can be: this object's buffer, the kernel's receive queue
    // and the session's decrypted bytes.
    return _buffered.size() + static_cast<std::size_t>(waiting) + (_ssl ? SSL_pending(_ssl.get()) : 0);
}

bool RawClient::startTls(const TestCertificate* trusted, const std::string& hostName)
{
    // Each call builds a new context, replacing the one from any earlier call.
    _context.reset(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    SSL_CTX_set_min_proto_version(_context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(_context.get(), TLS1_2_VERSION);
    SSL_CTX_set_cipher_list(_context.get(), "AES128-SHA:AES256-SHA");
    if (trusted != nullptr) {
        // With no certificate added the store stays empty, so SSL_VERIFY_PEER makes the handshake
        // fail.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(_context.get()), trusted->x509());
    }
    SSL_CTX_set_verify(_context.get(), SSL_VERIFY_PEER, nullptr);
    _ssl.reset(SSL_new(_context.get()), SSL_free);
    SSL_set_fd(_ssl.get(), _descriptor);
    SSL_set_tlsext_host_name(_ssl.get(), hostName.c_str());
    // SSL_set_tlsext_host_name only sends the name; SSL_set1_host makes verification also check
    // that the certificate names it.
    SSL_set1_host(_ssl.get(), hostName.c_str());
    // A blocking handshake, bounded by the receive timeout of the socket.
    const timeval timeout{static_cast<time_t>(kRawClientTimeout.count()), 0};
    setsockopt(_descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const bool established = SSL_connect(_ssl.get()) == 1;
    ERR_clear_error();
    if (!established) {
        // On failure the session is dropped, so later sends and reads go unencrypted over the same
        // socket.
        _ssl.reset();
    }
    return established;
}

std::string RawClient::cipherName() const
{
    return _ssl ? SSL_get_cipher_name(_ssl.get()) : "";
}

void RawClient::sendCloseAlert()
{
    // The session is kept after the alert, so reads still decrypt what the peer sends afterwards.
    if (_ssl) SSL_shutdown(_ssl.get());
}

bool RawClient::ping()
{
    send(kGatewayPingRequest);
    // The whole head, terminator included, must equal the accepting reply.
    return readUntil("\r\n\r\n") == kGatewayAcceptReply;
}

}  // namespace qvtest
