// TLS bulk transfer: 64 MB over loopback TCP with AES128-SHA (TLS 1.2) on both
// ends, through the project's secure stream (CConn over CBareConn: protect
// into a byte store, send; receive into a byte store, process into a byte
// store) against plain OpenSSL SSL_write/SSL_read on the sockets. Each side has its own pair of
// connected sockets, handshaken once before the rounds; a round is the whole
// transfer, sender and receiver on two threads; the project runs it once with
// its stores emptied after each call and once with a new store for every call.
//
// Started without GLIBC_TUNABLES, the program measures with a warm heap and
// then runs itself again with
// GLIBC_TUNABLES=glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=131072
// (a heap that hands memory back early, as a young process's does).

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SideBySide.h"
#include "bench/SelfSignedTls.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/LinkSec/Stream/CConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConn.h"

namespace {

using linksec::IConnection;
using linksec::stream::CConn;
using linksec::stream::openssl::CBareConn;

using qvbench::check;
using qvbench::ContextOwner;
using qvbench::ExactNameChecker;
using qvbench::Identity;
using qvbench::kServerName;
using qvbench::makeContext;
using qvbench::makeIdentity;

// 64 MiB in all, sent as 1024 chunks of 64 KiB (64 << 20 divided by 65536), so the sender's loop
// ends exactly at kTransferBytes.
constexpr size_t kTransferBytes = size_t{64} << 20;
// Size of each plaintext chunk the sender protects or writes, and of the receive buffer on both
// sides.
constexpr size_t kChunkBytes = 64 * 1024;

// A connected pair of loopback TCP sockets.
struct SocketPair {
    int client = -1;
    int server = -1;
    SocketPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // sin_port is still 0 from the zero initialisation, so bind takes any free loopback port;
        // getsockname below writes the chosen port back into address for the connect.
        check(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
        check(::listen(listener, 1) == 0, "listen");
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The kernel completes a loopback connect against a listening socket before accept is
        // called, so one thread can connect first and then accept.
        check(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
        server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        check(server >= 0, "accept");
        ::close(listener);
        // TCP_NODELAY on both ends makes short writes, such as handshake records and the tails of
        // chunks, go out at once instead of being held back by Nagle's algorithm.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Closes both descriptors; copying is deleted below, so no two pairs ever close the same
    // descriptors.
    ~SocketPair()
    {
        ::close(client);
        ::close(server);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
};

// send may take fewer bytes than asked, so the loop advances past what went out until all is sent;
// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and any return of 0 or
// less goes to check.
void sendAll(int fd, const uint8* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        check(sent > 0, "send");
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
}

// The project's side: each step of the secure stream works on byte stores;
// the stores are the caller's and live across calls, emptied after each use.
class ProjectTransfer
{
public:
    // freshStores: every call writes into a new store instead of one emptied
    // after each use, so every call grows its store from nothing.
    ProjectTransfer(const std::shared_ptr<ContextOwner>& serverOwner, const std::shared_ptr<ContextOwner>& clientOwner,
                    bool freshStores)
        : _freshStores(freshStores)
    {
        // Both ends are given the same five-byte id, the length of "bench" without its terminator.
        const QvMemBlock serverId(reinterpret_cast<const uint8*>("bench"), 5);
        auto server = std::make_shared<CBareConn>();
        // The server end gets no name checker, while the client end below gets an
        // ExactNameChecker; each end takes a new SSL from its own context owner.
        check(server->init(serverOwner.get(), serverOwner, serverId, IConnection::eRoleServer, nullptr,
                           serverOwner->newSsl())
                  .succeeded(),
              "server init");
        auto client = std::make_shared<CBareConn>();
        check(client->init(clientOwner.get(), clientOwner, serverId, IConnection::eRoleClient,
                           std::make_shared<ExactNameChecker>(), clientOwner->newSsl())
                  .succeeded(),
              "client init");
        // Each CConn wraps one CBareConn; the handshake runs here in the constructor, so the
        // rounds time only the transfer.
        check(_server.init(server).succeeded() && _client.init(client).succeeded(), "stream init");
        _handshake();
    }

    void transfer()
    {
        // The sender runs on its own thread and the receiver on this one, because the 64 MiB
        // cannot sit in the socket buffers and a single thread would block in send with nothing
        // reading.
        std::thread sender([this] { _send(); });
        _receive();
        sender.join();
    }

private:
    // Both sides step in turns over the sockets until neither is incomplete.
    void _handshake()
    {
        bool clientDone = false;
        bool serverDone = false;
        // Each round lets each side read what the other sent and answer; a side stops being
        // stepped once its step succeeds, and after 20 rounds without both done the handshake
        // throws.
        for (int step = 0; step < 20; ++step) {
            if (!clientDone) clientDone = _handshakeStep(_client, _sockets.client).succeeded();
            if (!serverDone) serverDone = _handshakeStep(_server, _sockets.server).succeeded();
            if (clientDone && serverDone) return;
        }
        throw std::runtime_error("handshake did not finish");
    }

    QvResult _handshakeStep(CConn& connection, int fd)
    {
        QvMemStore received;
        uint8 buffer[16384];
        // MSG_DONTWAIT keeps the step from blocking: with nothing arrived, got is not positive and
        // the step runs on an empty reader.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) received.write(buffer, static_cast<uint32>(got), 0);
        QvMemReader reader(received);
        QvMemStore toSend;
        QvMemWriter writer(toSend);
        const QvResult result = connection.handshake(reader, writer);
        // Whatever the step wrote is sent even when the result is eIncomplete, since that is how
        // the handshake records reach the other side.
        if (toSend.getSize() > 0) sendAll(fd, toSend.getData(), toSend.getSize());
        // eIncomplete only means the step wants more input; any other failure prints its code and
        // message, then throws.
        if (result.failed() && result.getCode() != QvError::eIncomplete) {
            char message[1024] = {};
            uint32 length = 0;
            QvString(result.getMessage()).toUTF8(message, sizeof message, &length, true);
            std::fprintf(stderr, "handshake failed: %d %s\n", static_cast<int>(result.getCode()), message);
            throw std::runtime_error("handshake");
        }
        return result;
    }

    void _send()
    {
        // One chunk of 'p' bytes is built once and protected again on every iteration.
        QvMemStore plaintext;
        plaintext.resize(kChunkBytes);
        std::memset(plaintext.getData(), 'p', kChunkBytes);
        QvMemStore kept;
        for (size_t sent = 0; sent < kTransferBytes; sent += kChunkBytes) {
            QvMemStore fresh;
            // With kept, the same store is emptied by resize(0) and written again on the next
            // call; with fresh, a new store is made each iteration and destroyed at its end, which
            // is the difference the two rows measure.
            QvMemStore& ciphertext = _freshStores ? fresh : kept;
            QvMemReader reader(plaintext);
            QvMemWriter writer(ciphertext);
            // protect encrypts the whole chunk into ciphertext, which is then sent as it stands.
            check(qvSucceeded(_client.protect(reader, writer)), "protect");
            sendAll(_sockets.client, ciphertext.getData(), ciphertext.getSize());
            ciphertext.resize(0);
        }
    }

    void _receive()
    {
        QvMemStore ciphertext;
        // Sized once to a chunk and used as a raw receive buffer; the reader below sees only the
        // got bytes of each recv.
        ciphertext.resize(kChunkBytes);
        QvMemStore kept;
        size_t received = 0;
        while (received < kTransferBytes) {
            QvMemStore fresh;
            QvMemStore& plaintext = _freshStores ? fresh : kept;
            // A blocking recv returns whatever has arrived, up to one chunk, with no regard to
            // where TLS records begin or end.
            const ssize_t got = ::recv(_sockets.server, ciphertext.getData(), kChunkBytes, 0);
            check(got > 0, "recv");
            QvMemReader reader(ciphertext, 0, static_cast<uint32>(got));
            QvMemWriter writer(plaintext);
            check(qvSucceeded(_server.process(reader, writer)), "process");
            // received counts the plaintext that process writes, not the ciphertext read, so the
            // loop ends once 64 MiB of plaintext has come out.
            received += plaintext.getSize();
            plaintext.resize(0);
        }
    }

    bool _freshStores = false;
    // Declared before the two streams, so the sockets are made first and closed only after both
    // streams are destroyed.
    SocketPair _sockets;
    CConn _server;
    CConn _client;
};

class OpensslTransfer
{
public:
    // SSL_accept blocks until the client answers, so the server side of the handshake runs on a
    // thread while SSL_connect runs here.
    OpensslTransfer(const std::shared_ptr<SSL_CTX>& serverContext, const std::shared_ptr<SSL_CTX>& clientContext)
        : _server(SSL_new(serverContext.get()), SSL_free), _client(SSL_new(clientContext.get()), SSL_free)
    {
        SSL_set_fd(_server.get(), _sockets.server);
        SSL_set_fd(_client.get(), _sockets.client);
        // The client sends kServerName as its SNI host name.
        SSL_set_tlsext_host_name(_client.get(), kServerName);
        std::thread server([this] { check(SSL_accept(_server.get()) == 1, "accept"); });
        check(SSL_connect(_client.get()) == 1, "connect");
        server.join();
    }

    void transfer()
    {
        std::thread sender([this] {
            std::vector<uint8> plaintext(kChunkBytes, 'p');
            for (size_t sent = 0; sent < kTransferBytes; sent += kChunkBytes) {
                size_t done = 0;
                // The loop handles an SSL_write that returns fewer bytes than asked; a return of 0
                // or less goes to check.
                while (done < kChunkBytes) {
                    const int written = SSL_write(_client.get(), plaintext.data() + done,
                                                  static_cast<int>(kChunkBytes - done));
                    check(written > 0, "SSL_write");
                    done += static_cast<size_t>(written);
                }
            }
        });
        std::vector<uint8> buffer(kChunkBytes);
        size_t received = 0;
        while (received < kTransferBytes) {
            // SSL_read may return fewer bytes than the buffer holds, so received adds up each
            // return until 64 MiB is read.
            const int got = SSL_read(_server.get(), buffer.data(), static_cast<int>(buffer.size()));
            check(got > 0, "SSL_read");
            received += static_cast<size_t>(got);
        }
        sender.join();
    }

private:
    SocketPair _sockets;
    // SSL_free is the deleter; declared after _sockets, both SSL objects are freed before the
    // sockets are closed.
    std::unique_ptr<SSL, decltype(&SSL_free)> _server;
    std::unique_ptr<SSL, decltype(&SSL_free)> _client;
};

// The same program with glibc's heap limits at small start values.
int runWithSmallHeapLimits()
{
    // Static char arrays, because posix_spawn takes non-const char pointers and string literals
    // are const.
    static char tunables[] = "GLIBC_TUNABLES=glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=131072";
    static char self[] = "/proc/self/exe";
    char* arguments[] = {self, nullptr};
    std::vector<char*> environment;
    // The child gets this process's environment with the tunables appended.
    for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
    environment.push_back(tunables);
    environment.push_back(nullptr);
    pid_t child = 0;
    // /proc/self/exe names this program's own binary on Linux; a failed spawn returns 1.
    if (posix_spawn(&child, self, nullptr, nullptr, arguments, environment.data()) != 0) return 1;
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's exit status, or 1 when it did not exit normally, for example when killed by a
    // signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main()
{
    // GLIBC_TUNABLES being set marks the spawned run, which skips warmHeap so the small limits
    // stay in effect.
    const bool smallHeapLimits = std::getenv("GLIBC_TUNABLES") != nullptr;
    if (!smallHeapLimits) qvbench::warmHeap();

    const Identity identity = makeIdentity();
    const auto serverContext = makeContext(identity, true);
    const auto clientContext = makeContext(identity, false);
    // Each pass builds new contexts owners, sockets and handshakes for both sides: the kept-stores
    // row first, then the new-stores row.
    for (const bool freshStores : {false, true}) {
        ProjectTransfer project(std::make_shared<ContextOwner>(serverContext),
                                std::make_shared<ContextOwner>(clientContext), freshStores);
        OpensslTransfer peer(serverContext, clientContext);
        const std::string work = std::string("TLS 64 MB AES128-SHA, ") + (freshStores ? "new" : "kept") +
                                 " stores, " + (smallHeapLimits ? "small heap limits" : "warm heap");
        qvbench::printRow(qvbench::compare(work, [&] { project.transfer(); }, [&] { peer.transfer(); }, 9),
                          "OpenSSL");
    }
    // The spawned run returns 0 and never spawns again; the first run returns the spawned run's
    // status.
    return smallHeapLimits ? 0 : runWithSmallHeapLimits();
}
