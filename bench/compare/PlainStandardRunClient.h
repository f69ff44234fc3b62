// The network exchanges of one standard run against the loopback world, made
// back to back by a plain client: blocking sockets and OpenSSL on one thread.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "StandardRunPeers.h"

namespace standardrunbench {

class PlainStandardRunClient
{
public:
    explicit PlainStandardRunClient(const LoopbackWorld& world);

    // Every exchange of one run, in the run's order.
    void run();

private:
    using Tls = std::unique_ptr<SSL, decltype(&SSL_free)>;

    // A gateway connection in its stages.
    class Connection
    {
    public:
        Connection(const char* address, std::uint16_t port);
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        void pingsInTheClear(int count);
        void startTls(SSL_CTX* context);
        void pingsOverTls(int count);
        // The version word, the join, then one call answered on its channel.
        void joinAndCall(const std::string& service, const std::string& procedure, const QvContainer& params);
        // Writes a request head that is not a gateway stream and reads until the peer closes.
        void refusedHead(const std::string& head);

    private:
        void write(const void* data, std::size_t size);
        void read(void* data, std::size_t size);
        std::size_t readSome(void* data, std::size_t size);

        int _fd = -1;
        Tls _tls{nullptr, SSL_free};
    };

    void udpPing();
    // A direct connection and its pings over TLS.
    void tlsPings(std::uint16_t port);
    // A connection through a CONNECT front that the port does not have.
    void connectThroughFront(std::uint16_t port);
    // The socket library's plain pings, then TLS and one call.
    void rpcCall(std::uint16_t port, const std::string& service, const std::string& procedure,
                 const QvContainer& params);
    // A connection to the probe target, refused.
    void probe();

    const LoopbackWorld& _world;
    std::shared_ptr<SSL_CTX> _context;
};

}  // namespace standardrunbench
