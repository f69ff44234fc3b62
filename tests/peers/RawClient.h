#pragma once
// A plain blocking-style client for the peers' own tests: connects, writes
// bytes, reads lines or heads, optionally runs TLS 1.2 with the client suites
// of the project's TLS layer. Every wait is bounded (kRawClientTimeout);
// failures throw std::runtime_error, so a test fails instead of hanging.

#include <openssl/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/TestCertificates.h"

namespace qvtest {

inline constexpr std::chrono::seconds kRawClientTimeout{20};
// The same bound in milliseconds, for the peers' waitFor calls.
inline constexpr std::chrono::milliseconds kRawClientWait{kRawClientTimeout};

class RawClient {
public:
    RawClient(const std::string& address, std::uint16_t port);
    ~RawClient();

    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void send(std::string_view bytes);
    // Everything up to and including the first terminator.
    std::string readUntil(std::string_view terminator);
    std::string readExactly(std::size_t count);
    // Reads until the peer closes; returns what came before the end.
    std::string readToEnd();
    // The bytes already waiting, without waiting for more.
    std::size_t bytesWaiting();

    // TLS 1.2 with "AES128-SHA:AES256-SHA" only; the server certificate must
    // chain to trusted (when null, nothing is trusted) and name hostName.
    // False when the handshake fails.
    bool startTls(const TestCertificate* trusted, const std::string& hostName);
    std::string cipherName() const;

    // Sends the gateway ping and reads one accepting reply; false when the
    // reply was anything else.
    bool ping();

    // Sends the TLS close alert (the connection stays open).
    void sendCloseAlert();
    void close();

private:
    std::size_t readSome(char* buffer, std::size_t size);
    void waitFor(short events);

    int _descriptor = -1;
    std::shared_ptr<SSL_CTX> _context;
    std::shared_ptr<SSL> _ssl;
    std::string _buffered;
};

}  // namespace qvtest
