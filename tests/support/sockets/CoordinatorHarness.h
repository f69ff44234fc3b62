#pragma once
// Helpers of the connect coordinator tests: the coordinator runs on a scheduler that
// the test thread turns, under a clock that only the test moves, against TLS gateway
// peers on 127.0.0.2, 127.0.0.3... that share one port (a connection record names one
// target port for every address), with certificates for gw1.test, gw2.test...

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sockets/JInet/Connect/IConnectAdvisoryListener.h"
#include "sockets/JInet/Connect/ISocketConnectionListener.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet {
class JAddress;
class JInetConfig;
} // namespace sockets::jinet

namespace sockets::jinet::test {

// What a coordinator reports, in order: "connectedAt:<index>" and "connectFailed"
// (as its tracker), "connected:<index>" and "connectionFailed:<code>:<index>" (as its
// listener); the connected socket.
class CoordinatorOutcomeRecorder final : public ISocketConnectionListener, public IConnectAdvisoryListener
{
public:
    void connected(const std::shared_ptr<jscheduler::JSocket>& connectedSocket, int32 index) override;
    void connectionFailed(int32 code, int32 index) override;
    void connectedAt(int32 index) override;
    void connectFailed() override;

    // True once the listener heard an outcome.
    bool hasOutcome() const;

    std::vector<std::string> calls;
    std::shared_ptr<jscheduler::JSocket> socket;
};

// A scheduler on the test thread under a clock that moves only when told.
class ClockedScheduler
{
public:
    // Turns the scheduler without moving the clock until the condition holds; false
    // after 10 s (the peers answer in real time).
    bool turnUntil(const std::function<bool()>& condition);
    // Moves the clock in steps of at most 100 ms, turning once after each, so that every
    // periodic tick runs at its own time.
    void advance(uint32 ms);
    // Milliseconds the clock moved since construction.
    uint32 elapsedMs() const { return _elapsedMs; }

    std::shared_ptr<jscheduler::test::FakeSchedulerClock> clock =
        std::make_shared<jscheduler::test::FakeSchedulerClock>();
    jscheduler::JScheduler scheduler{clock};

private:
    uint32 _elapsedMs = 0;
};

// A configuration whose TLS connector trusts the test root and that uses TLS for
// direct connections on any port.
std::shared_ptr<JInetConfig> coordinatorConfig();

// Gateway peers with TLS for gw<n>.test on 127.0.0.<n + 1>, one per reply, all on one
// free port.
std::vector<std::unique_ptr<qvtest::GatewayPeer>> startGatewaysOnOnePort(
    const std::vector<qvtest::GatewayReply>& replies);

// The recorded calls a test expects, in order.
std::vector<std::string> calls(std::initializer_list<const char*> items);

// gw<n>.test at 127.0.0.<n + 1> for n = 1..count, without a resolver.
std::vector<std::shared_ptr<JAddress>> gatewayAddresses(uint32 count);

} // namespace sockets::jinet::test
