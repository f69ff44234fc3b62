#pragma once
// The byte stream of one accepted connection of a loopback test peer, plain or TLS
// (server side), over a non-blocking socket, and the TLS server context of a peer.
// Every wait is bounded by the peer's lifetime; a failure, the end of the stream and
// the end of the peer's life all read as "no more bytes".

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "tests/support/GatewayPeer.h"
#include "tests/support/PeerLifetime.h"

namespace qvtest {

class PeerStream {
public:
    PeerStream(int descriptor, const PeerLifetime& lifetime) : _descriptor(descriptor), _lifetime(lifetime) {}
    ~PeerStream() { close(); }

    void close()
    {
        if (_ssl != nullptr) {
            // close_notify, as a TLS server closes; not waited for.
            if (SSL_is_init_finished(_ssl)) {
                SSL_shutdown(_ssl);
            }
            ERR_clear_error();
            SSL_free(_ssl);
            _ssl = nullptr;
        }
        if (_descriptor >= 0) {
            ::close(_descriptor);
            _descriptor = -1;
        }
    }

    // The client's TLS close alert has arrived.
    bool closeNotifyReceived() const
    {
        return _ssl != nullptr && (SSL_get_shutdown(_ssl) & SSL_RECEIVED_SHUTDOWN) != 0;
    }

    PeerStream(const PeerStream&) = delete;
    PeerStream& operator=(const PeerStream&) = delete;

    bool acceptTls(SSL_CTX* context)
    {
        _ssl = SSL_new(context);
        if (_ssl == nullptr || SSL_set_fd(_ssl, _descriptor) != 1) {
            return false;
        }
        for (;;) {
            const int result = SSL_accept(_ssl);
            if (result == 1) {
                return true;
            }
            if (!waitForTls(result)) {
                return false;
            }
        }
    }

    // One raw byte, before any TLS: the CONNECT front reads its head byte by
    // byte so that nothing of the stream after it is consumed.
    bool readRawByte(char& byte) { return readPlain(&byte, 1) == 1; }

    // The next raw byte without taking it, before any TLS.
    bool peekRawByte(char& byte) { return readPlain(&byte, 1, MSG_PEEK) == 1; }

    // At most size raw bytes, before any TLS: 0 when the client closed. What
    // follows them on the stream stays unread.
    std::size_t readRaw(char* buffer, std::size_t size) { return readPlain(buffer, size); }

    std::size_t read(char* buffer, std::size_t size)
    {
        if (_ssl == nullptr) {
            return readPlain(buffer, size);
        }
        for (;;) {
            const int result = SSL_read(_ssl, buffer, static_cast<int>(size));
            if (result > 0) {
                return static_cast<std::size_t>(result);
            }
            if (!waitForTls(result)) {
                return 0;
            }
        }
    }

    // Whether bytes can be read within timeout (false also when the peer's life ended).
    bool readable(std::chrono::milliseconds timeout)
    {
        if (_ssl != nullptr && SSL_pending(_ssl) > 0) {
            return true;
        }
        return _lifetime.waitFor(_descriptor, POLLIN, timeout);
    }

    bool write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            std::size_t written = 0;
            if (_ssl != nullptr) {
                const int result = SSL_write(_ssl, bytes.data(), static_cast<int>(bytes.size()));
                if (result <= 0) {
                    if (!waitForTls(result)) {
                        return false;
                    }
                    continue;
                }
                written = static_cast<std::size_t>(result);
            } else {
                const ssize_t result = send(_descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (result < 0) {
                    if (errno == EINTR || (errno == EAGAIN && _lifetime.waitFor(_descriptor, POLLOUT))) {
                        continue;
                    }
                    return false;
                }
                written = static_cast<std::size_t>(result);
            }
            bytes.remove_prefix(written);
        }
        return true;
    }

private:
    std::size_t readPlain(char* buffer, std::size_t size, int flags = 0)
    {
        for (;;) {
            const ssize_t result = recv(_descriptor, buffer, size, flags);
            if (result >= 0) {
                return static_cast<std::size_t>(result);
            }
            if (errno == EINTR || (errno == EAGAIN && _lifetime.waitFor(_descriptor, POLLIN))) {
                continue;
            }
            return 0;
        }
    }

    // After an SSL call that did not complete: waits for what it needs; false
    // when it failed for good or the peer's life ended.
    bool waitForTls(int result)
    {
        switch (SSL_get_error(_ssl, result)) {
        case SSL_ERROR_WANT_READ: return _lifetime.waitFor(_descriptor, POLLIN);
        case SSL_ERROR_WANT_WRITE: return _lifetime.waitFor(_descriptor, POLLOUT);
        default: ERR_clear_error(); return false;
        }
    }

    int _descriptor;
    const PeerLifetime& _lifetime;
    SSL* _ssl = nullptr;
};

// A TLS 1.2 server context with the identity (RSA suites, as the client offers).
inline std::shared_ptr<void> makeTlsContext(const GatewayTls& tls)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        throw std::runtime_error("SSL_CTX_new failed for the gateway peer");
    }
    std::shared_ptr<void> owner(context, [](void* p) { SSL_CTX_free(static_cast<SSL_CTX*>(p)); });
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    // The client's TLS layer offers only RSA key exchange suites.
    const char* suites = "AES128-SHA:AES256-SHA:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384";
    bool accepted = SSL_CTX_set_cipher_list(context, suites) == 1 &&
                    SSL_CTX_use_certificate(context, tls.certificate.x509()) == 1 &&
                    SSL_CTX_use_PrivateKey(context, tls.certificate.key().get()) == 1 &&
                    SSL_CTX_check_private_key(context) == 1;
    for (const TestCertificate& intermediate : tls.chain) {
        accepted = accepted && SSL_CTX_add1_chain_cert(context, intermediate.x509()) == 1;
    }
    if (!accepted) {
        ERR_clear_error();
        throw std::runtime_error("the gateway peer's TLS identity was refused");
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return owner;
}

}  // namespace qvtest
