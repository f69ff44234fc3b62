/*
 * Replays a fixed client run against a loopback world using plain sockets and OpenSSL. The run
 * sends a UDP ping, then two detection rounds of TLS pings and a refused HTTP CONNECT, then TLS
 * pings on the found ports, then two RPC calls, and ends with a probe that must be refused. A
 * Connection owns one TCP descriptor and, after startTls, an SSL object; write and readSome go
 * through TLS once it is set, so the same ping and frame code serves both the clear-text and the
 * TLS phases. In an RPC call the clear-text pings must come before startTls, which must come
 * before joinAndCall. Every failed step reports through require.
 */
#include "PlainStandardRunClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/GatewayRpcSession.h"
#include "tests/support/RpcWireCodec.h"

namespace standardrunbench {

namespace {

using rpcbench::require;
namespace wire = qvtest::rpcwire;

// inet_pton accepts only dotted IPv4 text; anything else fails require. The port is stored in
// network byte order.
sockaddr_in addressOf(const char* address, std::uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    require(::inet_pton(AF_INET, address, &socketAddress.sin_addr) == 1, "address");
    return socketAddress;
}

// Writes the low bytes of the value most significant first. For example, 14 in 2 bytes gives 0x00
// then 0x0E.
void appendNumber(std::string& to, std::uint64_t value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) to.push_back(static_cast<char>(value >> shift));
}

// The endpoint's join request: signature, then a frame counting itself with
// marker 2, version 14, method 1, neighbour id 0, flags 5 and the trailer 0.
std::string joinRequest()
{
    std::string body;
    appendNumber(body, 2, 1);
    appendNumber(body, 14, 2);
    appendNumber(body, 1, 1);
    appendNumber(body, 0, 4);
    appendNumber(body, 5, 1);
    appendNumber(body, 0, 2);
    std::string request(qvtest::kJoinSignature);
    // The body is 1+2+1+4+1+2 = 11 bytes, and the length field counts its own two bytes, so it
    // carries 13.
    appendNumber(request, body.size() + 2, 2);
    return request + body;
}

// The secure-communications test's parameters: 1999 capital letters and "!".
QvContainer secureCommunicationsParams()
{
    std::u16string text(2000, u'!');
    // Positions 0 to 1998 cycle A to Z (position 26 is 'A' again); the last position keeps '!'.
    for (std::size_t index = 0; index + 1 < text.size(); ++index) text[index] = static_cast<char16_t>(u'A' + index % 26);
    QvContainer params;
    params.setString(u"x", QvString(text.c_str()));
    return params;
}

}  // namespace

PlainStandardRunClient::Connection::Connection(const char* address, std::uint16_t port)
{
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    require(_fd >= 0, "socket");
    // Disables Nagle so that small pings and frames leave at once; the setsockopt result is not
    // checked.
    const int on = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const sockaddr_in target = addressOf(address, port);
    require(::connect(_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0, "connect");
}

// Closed as the run closes its connections: without a TLS close alert.
PlainStandardRunClient::Connection::~Connection()
{
    ::close(_fd);
}

void PlainStandardRunClient::Connection::write(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        // Loops because both SSL_write and send may take only part of the bytes. MSG_NOSIGNAL
        // turns a closed peer into an error instead of SIGPIPE.
        const long written = _tls ? SSL_write(_tls.get(), bytes + done, static_cast<int>(size - done))
                                  : ::send(_fd, bytes + done, size - done, MSG_NOSIGNAL);
        require(written > 0, "write");
        done += static_cast<std::size_t>(written);
    }
}

std::size_t PlainStandardRunClient::Connection::readSome(void* data, std::size_t size)
{
    // End of stream and errors both come back as 0, so callers cannot tell them apart; read treats
    // either as a failure.
    const long got = _tls ? SSL_read(_tls.get(), data, static_cast<int>(size)) : ::recv(_fd, data, size, 0);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void PlainStandardRunClient::Connection::read(void* data, std::size_t size)
{
    char* bytes = static_cast<char*>(data);
    for (std::size_t done = 0; done < size;) {
        const std::size_t got = readSome(bytes + done, size - done);
        require(got > 0, "read");
        done += got;
    }
}

void PlainStandardRunClient::Connection::pingsInTheClear(int count)
{
    for (int ping = 0; ping < count; ++ping) {
        write(qvtest::kGatewayPingRequest.data(), qvtest::kGatewayPingRequest.size());
        // Only the reply's length is read; its bytes are not checked.
        char reply[qvtest::kGatewayAcceptReply.size()];
        read(reply, sizeof reply);
    }
}

void PlainStandardRunClient::Connection::startTls(SSL_CTX* context)
{
    _tls.reset(SSL_new(context));
    SSL_set_fd(_tls.get(), _fd);
    // SNI and hostname checking both use the gateway name. With SSL_VERIFY_PEER set on the
    // context, the handshake fails unless the certificate chains to the test authority and matches
    // that name.
    SSL_set_tlsext_host_name(_tls.get(), crypto_test::kGatewayName);
    SSL_set1_host(_tls.get(), crypto_test::kGatewayName);
    require(SSL_connect(_tls.get()) == 1, "TLS handshake");
}

void PlainStandardRunClient::Connection::pingsOverTls(int count)
{
    // The same code as in clear text: once startTls has set _tls, write and read go through TLS.
    pingsInTheClear(count);
}

void PlainStandardRunClient::Connection::joinAndCall(const std::string& service, const std::string& procedure,
                                                     const QvContainer& params)
{
    const std::uint8_t version[2] = {0, 2};
    write(version, sizeof version);
    char answer[2];
    read(answer, sizeof answer);
    require(answer[0] == 'O' && answer[1] == 'K', "version word");
    const std::string join = joinRequest();
    write(join.data(), join.size());

    // The join answer, then the call's answer, come as frames; the join
    // answer is read by its own count.
    char signature[4];
    read(signature, sizeof signature);
    std::uint8_t length[2];
    read(length, sizeof length);
    // The two length bytes are big-endian and count themselves, so for 0x00 0x0D the remaining 11
    // bytes are read. The signature and contents are not checked.
    std::vector<char> frame(static_cast<std::size_t>(length[0] << 8 | length[1]) - 2);
    read(frame.data(), frame.size());

    QvContainer route;
    route.setInt32(u"messageId", 1);
    route.setInt32(u"timeout", 10);
    QvContainer header;
    header.setString(u"service", qvtest::qvString(service));
    header.setString(u"procedure", qvtest::qvString(procedure));
    header.setContainer(u"requestRoute", route);
    const std::vector<std::uint8_t> body = wire::bodyXmlText(params);
    header.setString(u"contentType", QvString(u"xml"));
    header.setInt32(u"xmlBodyLength", static_cast<int32>(body.size()));
    const wire::WireSettings settings = qvtest::GatewayRpcSession::endpointWire();
    const std::vector<std::uint8_t> frames = wire::writeChannelFrames(
        settings, qvtest::GatewayRpcSession::kProtocolId, 1, 4, wire::writeMessage(1, header, body), 0);
    write(frames.data(), frames.size());

    wire::FrameReader reader(settings);
    wire::Reassembler reassembler;
    std::vector<std::uint8_t> buffer(16384);
    for (;;) {
        // Reads until the reassembler yields one whole message, skipping bare acks. Its content is
        // not inspected, and end of stream before that fails require.
        const std::size_t got = readSome(buffer.data(), buffer.size());
        require(got > 0, "call answered");
        std::vector<wire::Frame> arrived;
        require(reader.feed(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got), arrived), "frames");
        for (const wire::Frame& each : arrived) {
            wire::ChannelPacket packet;
            bool bareAck = false;
            std::vector<std::uint8_t> whole;
            if (wire::readChannelPacket(settings, each, packet, bareAck) && !bareAck &&
                reassembler.add(packet, whole))
                return;
        }
    }
}

void PlainStandardRunClient::Connection::refusedHead(const std::string& head)
{
    write(head.data(), head.size());
    char buffer[256];
    // Drains until the server closes or an error; the reply is not parsed. It calls recv directly,
    // so it is used only before any TLS.
    while (::recv(_fd, buffer, sizeof buffer, 0) > 0) {
    }
}

PlainStandardRunClient::PlainStandardRunClient(const LoopbackWorld& world)
    : _world(world), _context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free)
{
    require(_context != nullptr, "TLS context");
    // Peer verification against the test authority alone; require fails if the context or the
    // certificate cannot be set up.
    SSL_CTX_set_verify(_context.get(), SSL_VERIFY_PEER, nullptr);
    require(X509_STORE_add_cert(SSL_CTX_get_cert_store(_context.get()),
                                crypto_test::TestAuthority::get().authority.x509()) == 1,
            "test CA trusted");
}

void PlainStandardRunClient::udpPing()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    require(fd >= 0, "UDP socket");
    const sockaddr_in target = addressOf(kUdpAddress, _world.responder().port());
    const std::string ping = qvtest::udpPing(getProductSettings().udpPingValue);
    // A connected UDP socket makes recv take only datagrams from the responder. The ping counts as
    // answered only if it was sent whole and the reply has the ping's length.
    bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0 &&
                    ::send(fd, ping.data(), ping.size(), 0) == static_cast<long>(ping.size());
    char pong[64];
    answered = answered && ::recv(fd, pong, sizeof pong, 0) == static_cast<long>(ping.size());
    ::close(fd);
    require(answered, "UDP ping answered");
}

void PlainStandardRunClient::tlsPings(std::uint16_t port)
{
    Connection connection(kGatewayAddress, port);
    connection.startTls(_context.get());
    connection.pingsOverTls(3);
}

void PlainStandardRunClient::connectThroughFront(std::uint16_t port)
{
    Connection connection(kGatewayAddress, port);
    // Asks the HTTP port to CONNECT to the gateway address on 443; whatever comes back is drained
    // and not checked.
    connection.refusedHead(std::string("CONNECT ") + kGatewayAddress + ":443 HTTP/1.1\r\nHost: " + kGatewayAddress +
                           ":443\r\nUser-Agent: plain\r\nProxy-Connection: Keep-Alive\r\n\r\n");
}

void PlainStandardRunClient::rpcCall(std::uint16_t port, const std::string& service, const std::string& procedure,
                                     const QvContainer& params)
{
    Connection connection(kGatewayAddress, port);
    connection.pingsInTheClear(3);
    connection.startTls(_context.get());
    connection.joinAndCall(service, procedure, params);
}

void PlainStandardRunClient::probe()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in target = addressOf(kProbeTarget, _world.gateways().front()->port());
    // Passes only when connect fails with ECONNREFUSED; a successful connect or any other error
    // fails require.
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 &&
                         errno == ECONNREFUSED;
    ::close(fd);
    require(refused, "probe target refuses");
}

void PlainStandardRunClient::run()
{
    // Needs at least three gateways: index 0 serves TLS and RPC, index 1 the CONNECT head, index 2
    // TLS only.
    const std::uint16_t https = _world.gateways()[0]->port();
    const std::uint16_t http = _world.gateways()[1]->port();
    const std::uint16_t other = _world.gateways()[2]->port();
    udpPing();
    // Detection: two rounds of the three ports, then the found methods again.
    for (int round = 0; round < 2; ++round) {
        tlsPings(https);
        tlsPings(other);
        connectThroughFront(http);
    }
    for (const std::uint16_t port : {https, https, other, other}) tlsPings(port);
    rpcCall(https, "REMOTELOGGING.1", "test", secureCommunicationsParams());
    rpcCall(https, "SrvrMgmt.1", "getWizardIPRanges", QvContainer());
    probe();
}

}  // namespace standardrunbench
