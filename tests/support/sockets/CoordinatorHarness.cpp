/*
 * Supplies what the connect coordinator tests share. A recorder turns every listener and tracker
 * callback into a string. A scheduler is turned by hand under a fake clock. A configuration trusts
 * the test PKI. Helpers name the numbered gateways and start their TLS peers. Peer number n uses
 * the name gw<n>.test and the address 127.0.0.<n + 1>, so the peers that startGatewaysOnOnePort
 * starts match the addresses that gatewayAddresses builds. The peers share one port because a
 * connection record carries one target port for every address.
 */
#include "tests/support/sockets/CoordinatorHarness.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::test {

void CoordinatorOutcomeRecorder::connected(const std::shared_ptr<jscheduler::JSocket>& connectedSocket, int32 index)
{
    // Each connection replaces the kept socket, so after several connections only the last one
    // remains.
    calls.push_back("connected:" + std::to_string(index));
    socket = connectedSocket;
}

void CoordinatorOutcomeRecorder::connectionFailed(int32 code, int32 index)
{
    calls.push_back("connectionFailed:" + std::to_string(code) + ":" + std::to_string(index));
}

void CoordinatorOutcomeRecorder::connectedAt(int32 index)
{
    calls.push_back("connectedAt:" + std::to_string(index));
}

void CoordinatorOutcomeRecorder::connectFailed()
{
    calls.push_back("connectFailed");
}

// Only the listener's calls count as an outcome. A tracker report such as "connectedAt:1" alone
// does not end a wait on this.
bool CoordinatorOutcomeRecorder::hasOutcome() const
{
    return std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("connected:") || call.starts_with("connectionFailed:");
    });
}

std::vector<std::string> calls(std::initializer_list<const char*> items)
{
    return std::vector<std::string>(items.begin(), items.end());
}

// runOnce(0) turns the scheduler without blocking. The condition is checked after every turn and
// before the deadline, so work done in the last turn still counts. The 1 ms sleep stops the loop
// from spinning while real-time peers answer.
bool ClockedScheduler::turnUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        scheduler.runOnce(0);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// For example, advance(250) moves the clock by 100, 100 and then 50 ms, with a turn after each
// step. advance(0) neither moves the clock nor turns the scheduler.
void ClockedScheduler::advance(uint32 ms)
{
    constexpr uint32 kStepMs = 100;
    while (ms > 0) {
        const uint32 step = std::min(ms, kStepMs);
        clock->advance(step);
        _elapsedMs += step;
        ms -= step;
        scheduler.runOnce(0);
    }
}

std::shared_ptr<JInetConfig> coordinatorConfig()
{
    auto config = std::make_shared<JInetConfig>();
    config->setProductConfig(std::make_shared<JInetProductConfig>(0, 0, QvString(u"Software\\Test"), QvString(),
                                                                  QvString(), false, true));
    config->setSslConnectorFactory(
        std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    return config;
}

namespace {

// gatewayName(2) gives "gw2.test".
std::string gatewayName(std::size_t number)
{
    return "gw" + std::to_string(number) + ".test";
}

const qvtest::GatewayTls& numberedGatewaysTls()
{
    // The certificate is built once per program, on first use. It is one leaf whose common name is
    // gw1.test and whose DNS names are gw1.test to gw3.test, issued by the intermediate nearest
    // the server. A fourth gateway would not match it.
    static const qvtest::GatewayTls tls = [] {
        const qvtest::GatewayTlsPki& pki = qvtest::GatewayTlsPki::get();
        std::vector<std::string> names;
        for (std::size_t number = 1; number <= 3; ++number) names.push_back(gatewayName(number));
        qvtest::TestCertificate server = qvtest::makeCertificate(qvtest::CertificateRequest()
                                                                     .commonName(names.front())
                                                                     .dnsNames(names)
                                                                     .key(qvtest::TestKey::rsa())
                                                                     .extendedKeyUsage({"serverAuth"}),
                                                                 &pki.intermediates.front());
        return qvtest::GatewayTls{server, pki.intermediates};
    }();
    return tls;
}

std::string gatewayIpv4Text(std::size_t number)
{
    return "127.0.0." + std::to_string(number + 1);
}

} // namespace

// An empty reply list returns no peers at once. If any peer fails to start, the vector built so
// far is destroyed, which frees the port, and a new attempt starts from a fresh port. After 20
// failed attempts the last error is rethrown.
std::vector<std::unique_ptr<qvtest::GatewayPeer>> startGatewaysOnOnePort(
    const std::vector<qvtest::GatewayReply>& replies)
{
    // The port is free on the first address; another program may hold it on the
    // others, so a few ports are tried.
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        std::vector<std::unique_ptr<qvtest::GatewayPeer>> peers;
        try {
            for (std::size_t position = 0; position < replies.size(); ++position) {
                qvtest::GatewayPeerOptions options;
                options.address = gatewayIpv4Text(position + 1);
                // The first peer asks for port 0 so the system picks a free one. Every later peer
                // binds that same port on its own address.
                options.port = peers.empty() ? 0 : peers.front()->port();
                options.reply = replies[position];
                options.tls = numberedGatewaysTls();
                peers.push_back(std::make_unique<qvtest::GatewayPeer>(options));
            }
            return peers;
        } catch (const std::runtime_error&) {
            if (attempt == kAttempts) throw;
        }
    }
}

// Builds addresses with a null first argument and fixed IPv4 addresses, so no name lookup is
// needed. A count of 0 gives an empty list.
std::vector<std::shared_ptr<JAddress>> gatewayAddresses(uint32 count)
{
    std::vector<std::shared_ptr<JAddress>> addresses;
    for (uint32 number = 1; number <= count; ++number) {
        addresses.push_back(std::make_shared<JAddress>(
            nullptr, qvtest::qvString(gatewayName(number)),
            jscheduler::test::ipv4Of(127, 0, 0, static_cast<uint8>(number + 1)), jscheduler::Ipv6Address{}));
    }
    return addresses;
}

} // namespace sockets::jinet::test
