/*
 * Runs the built qv_gateway_peer program as a child process and drives it from outside. Each test
 * reads the port the program prints as its first output line, then talks to it over TCP with
 * RawClient or over UDP with a bare socket. Where a test waits for the end, the program must exit
 * with status 0, either on SIGTERM or by itself once its lifetime runs out. Arguments it cannot
 * use must instead make it exit with status 2.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/peers/RawClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyProcess.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/UdpPingResponder.h"

namespace qvtest {
namespace {


// The program is built next to this test program.
std::string peerProgram()
{
    // /proc/self/exe names the running test binary, so the program is looked for in that binary's
    // own directory. This relies on the Linux proc file system.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qv_gateway_peer").string();
}

std::vector<std::string> peerArguments(std::vector<std::string> options)
{
    options.insert(options.begin(), peerProgram());
    return options;
}

// The program must print its port as a line within kRawClientWait. No line throws, and a line that
// is not a number makes std::stoi throw as well.
std::uint16_t boundPortOf(ChildProcess& peer)
{
    const std::optional<std::string> line = peer.readOutputLine(kRawClientWait);
    if (!line) {
        throw std::runtime_error("the peer program printed no port");
    }
    return static_cast<std::uint16_t>(std::stoi(*line));
}

// Requires status 0 through a normal exit rather than death by a signal. After SIGTERM this shows
// the program handled the signal itself.
void expectCleanExit(ChildProcess& peer)
{
    ASSERT_TRUE(peer.waitForExit(kRawClientWait));
    ASSERT_TRUE(peer.exitStatus());
    EXPECT_TRUE(WIFEXITED(*peer.exitStatus()));
    EXPECT_EQ(WEXITSTATUS(*peer.exitStatus()), 0);
}

TEST(GatewayPeerProgramTest, PrintsItsPortAnswersPingsAndExitsOnSigterm)
{
    // Port 0 leaves the choice to the system, which is why the real port is read from the
    // program's output.
    ChildProcess peer(peerArguments({"--address", "127.0.0.19", "--port", "0", "--reply", "reject"}));
    const std::uint16_t port = boundPortOf(peer);
    RawClient client("127.0.0.19", port);
    for (int i = 0; i < 3; ++i) {
        client.send(kGatewayPingRequest);
        // With --reply reject, each of the three pings on the one connection is answered with
        // response=1.
        EXPECT_EQ(client.readUntil("\r\n\r\n"), "ORLO response=1 HTTP/1.0\r\n\r\n");
    }
    peer.signal(SIGTERM);
    expectCleanExit(peer);
}

TEST(GatewayPeerProgramTest, ServesTlsBehindAConnectFrontFromPemFiles)
{
    TestCertificate root = makeCertificate(CertificateRequest().commonName("Program Test Root").certificateAuthority());
    TestCertificate server = makeCertificate(CertificateRequest().dnsNames({"gw.test"}).key(TestKey::rsa()), &root);
    TemporaryFolder folder;
    writeTextFile(folder.path() / "server.pem", server.pem());
    writeTextFile(folder.path() / "server.key", server.key().pem());

    ChildProcess peer(peerArguments({"--tls-certificate", (folder.path() / "server.pem").string(), "--tls-key",
                                     (folder.path() / "server.key").string(), "--connect-front", "200"}));
    // No --address was given, so the client reaches the program on 127.0.0.1.
    RawClient client("127.0.0.1", boundPortOf(peer));
    client.send("CONNECT gw.test:443 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.readUntil("\r\n\r\n"), "HTTP/1.1 200 Connection established\r\n\r\n");
    ASSERT_TRUE(client.startTls(&root, "gw.test"));
    EXPECT_TRUE(client.ping());
}

TEST(GatewayPeerProgramTest, AnswersUdpPingsWithTheGivenValueAndEndsAfterItsLifetime)
{
    const UdpPingValue value = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xa, 0xbc};
    // The hex text spells the same twelve bytes as value, in mixed case, and the reply must equal
    // udpPong(value).
    ChildProcess peer(peerArguments({"--udp", "--ping-value", "000102030405060708090aBC", "--lifetime", "1"}));
    const std::uint16_t port = boundPortOf(peer);
    // The responder is tested in-process; here only that the program wires it.
    const LoopbackEndpoint endpoint("127.0.0.1", port);
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(udp, endpoint.get(), endpoint.length), 0);
    const std::string ping = udpPing(value);
    send(udp, ping.data(), ping.size(), 0);
    // A receive timeout keeps recv from blocking forever if no pong comes. A failed or empty
    // receive yields an empty string, so the comparison then fails.
    const timeval timeout{static_cast<time_t>(kRawClientTimeout.count()), 0};
    setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char answer[32];
    const ssize_t received = recv(udp, answer, sizeof answer, 0);
    close(udp);
    EXPECT_EQ(std::string(answer, received > 0 ? static_cast<std::size_t>(received) : 0), udpPong(value));
    // Nothing stops the program here; it must end cleanly by itself once --lifetime 1 runs out.
    expectCleanExit(peer);
}

TEST(GatewayPeerProgramTest, RefusesBadArgumentsWithExitCode2)
{
    // Each case alone must be refused: an unknown reply word, a port out of range or not a number,
    // a zero lifetime, --udp with no ping value or a short one, certificate files that do not
    // exist, an option missing its value and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"--reply", "sometimes"},
        {"--port", "65536"},
        {"--port", "80x"},
        {"--lifetime", "0"},
        {"--udp"},
        {"--udp", "--ping-value", "0102"},
        {"--tls-certificate", "/nonexistent.pem"},
        {"--tls-certificate", "/nonexistent.pem", "--tls-key", "/nonexistent.key"},
        {"--address"},
        {"--colour", "blue"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
        // Output goes to /dev/null, so whatever the program prints on refusal is dropped.
        ChildProcess peer(peerArguments(arguments), {.output = "/dev/null", .environment = {}});
        ASSERT_TRUE(peer.waitForExit(kRawClientWait));
        EXPECT_EQ(WEXITSTATUS(*peer.exitStatus()), 2);
    }
}

}  // namespace
}  // namespace qvtest
