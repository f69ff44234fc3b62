// A tunnel through an HTTP proxy, against libcurl: squid on 127.0.144.1,
// started by this program, opens "CONNECT gw.test:<port>" to a listener on
// 127.0.144.2, without authentication and with Basic credentials sent at once.
// The project connects with its connection stages (TCP connect, then the HTTP
// CONNECT stage) on a scheduler loop of its own, and the tunnel is ready when
// the plan reports success; libcurl does the same exchange with
// CURLOPT_HTTPPROXYTUNNEL and CURLOPT_CONNECT_ONLY. Each side closes every
// tunnel before it opens the next.

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "SideBySide.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Auth/JBasicAuthenticator.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JHttpProxyConnectorStageOrlo.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProxyPeers.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/sockets/TestCredentialsSource.h"

namespace {

using namespace sockets;
using jscheduler::IScheduler;
using jscheduler::test::ipv4Of;

constexpr const char* kProxyAddress = "127.0.144.1";
constexpr const char* kTargetAddress = "127.0.144.2";
constexpr int kTunnelsPerRound = 100;
// Squid's own work sets most of a tunnel's time and its rounds are short: the
// median of more rounds keeps one busy moment of the machine out of the row.
constexpr int kRounds = 15;

// The tunnels' far end: accepts every connection and keeps the last few open,
// so that squid's side of a tunnel ends only when its client closes.
class TunnelTarget
{
public:
    TunnelTarget() : _listener(qvtest::listenOn(kTargetAddress, 0, true)), _port(qvtest::boundPort(_listener))
    {
        _thread = std::thread([this] { _acceptUntilStopped(); });
    }
    ~TunnelTarget()
    {
        _stopped = true;
        _thread.join();
        for (const int connection : _open) ::close(connection);
        ::close(_listener);
    }
    TunnelTarget(const TunnelTarget&) = delete;
    TunnelTarget& operator=(const TunnelTarget&) = delete;

    uint16 port() const { return _port; }

private:
    void _acceptUntilStopped()
    {
        while (!_stopped) {
            pollfd readable{_listener, POLLIN, 0};
            if (::poll(&readable, 1, 50) <= 0) continue;
            const int connection = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            _open.push_back(connection);
            if (_open.size() > 16) {
                ::close(_open.front());
                _open.pop_front();
            }
        }
    }

    int _listener;
    uint16 _port;
    std::atomic<bool> _stopped{false};
    std::deque<int> _open;
    std::thread _thread;
};

// The project: one plan (connect to squid, then CONNECT) per tunnel on a
// scheduler loop that the calling thread turns until the plan ends, as
// curl_easy_perform turns its own loop on the caller's thread; the director's
// listener closes the tunnel as soon as it is up.
class ProjectTunnels final : public jscheduler::IStageDirectorListener
{
public:
    ProjectTunnels(uint16 proxyPort, uint16 targetPort, bool basic)
        : _proxyPort(proxyPort), _targetPort(targetPort), _basic(basic)
    {
    }
    ~ProjectTunnels() override
    {
        // The plan of the last tunnel goes before the loop it ran on.
        _director.reset();
        _manager.reset();
    }
    ProjectTunnels(const ProjectTunnels&) = delete;
    ProjectTunnels& operator=(const ProjectTunnels&) = delete;

    bool open()
    {
        _outcome.reset();
        _start();
        while (!_outcome.has_value()) _scheduler.runOnce(kLoopTimeoutMs);
        return *_outcome;
    }

    void onSuccess() override { _finish(true); }
    void onFailed(const QvResult&) override { _finish(false); }
    void onCancelled() override { _finish(false); }
    void onTimeout() override { _finish(false); }

private:
    static constexpr uint32 kLoopTimeoutMs = 2;

    // The plan of the tunnel before goes here.
    void _start()
    {
        _manager = std::make_shared<jinet::JSocketConnectManager>(std::make_shared<jinet::JTcpSocketCreator>(false, nullptr));
        _director = std::make_unique<jscheduler::JStageDirector>();
        _director->setListener(this);
        auto connect = std::make_shared<jinet::JDirectConnectorStage>(false, false, true);
        connect->setTarget(std::make_shared<jinet::JAddress>(nullptr, QvString(), ipv4Of(127, 0, 144, 1),
                                                             jscheduler::Ipv6Address{}),
                           _proxyPort);
        auto tunnel = std::make_shared<jinet::JHttpProxyConnectorStageOrlo>();
        tunnel->setTarget(std::make_shared<jinet::JAddress>(nullptr, QvString(u"gw.test"), ipv4Of(127, 0, 144, 2),
                                                            jscheduler::Ipv6Address{}),
                          _targetPort);
        tunnel->setAddressOptions(true, false);
        if (_basic) tunnel->setAuthenticator(_basicAuthenticator());
        const std::shared_ptr<jinet::JConnectorStageBase> stages[] = {connect, tunnel};
        for (const auto& stage : stages) {
            stage->setConnectManager(_manager);
            _director->addStage(stage);
        }
        _director->start(_scheduler, 30000);
    }

    // From the director, on the loop.
    void _finish(bool opened)
    {
        _manager->close();
        _outcome = opened;
    }

    std::shared_ptr<jinet::JBasicAuthenticator> _basicAuthenticator() const
    {
        auto source = std::make_shared<jinet::test::TestCredentialsSource>();
        source->add({u"Basic", u"qvtest"}, u"alice", u"secret");
        auto authenticator = std::make_shared<jinet::JBasicAuthenticator>();
        authenticator->setChallenge(u"HTTP 127.0.144.1", u"Basic realm=\"qvtest\"");
        authenticator->setCredentialsSource(source);
        authenticator->setStatus(407);
        return authenticator;
    }

    const uint16 _proxyPort;
    const uint16 _targetPort;
    const bool _basic;
    jscheduler::JScheduler _scheduler;
    std::shared_ptr<jinet::JSocketConnectManager> _manager;
    std::unique_ptr<jscheduler::JStageDirector> _director;
    std::optional<bool> _outcome;
};

// The peer: one easy handle per tunnel, as a program opening one tunnel would.
bool curlTunnel(const std::string& proxy, const std::string& url, bool basic)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    if (basic) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, "alice:secret");
    }
    const bool opened = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    return opened;
}

void compareTunnels(const char* work, uint16 proxyPort, uint16 targetPort, bool basic)
{
    ProjectTunnels project(proxyPort, targetPort, basic);
    const std::string proxy = std::string("http://") + kProxyAddress + ":" + std::to_string(proxyPort);
    const std::string url = "http://gw.test:" + std::to_string(targetPort) + "/";
    if (!project.open() || !curlTunnel(proxy, url, basic)) {
        std::fprintf(stderr, "%s: a tunnel did not open\n", work);
        return;
    }
    int failures = 0;
    qvbench::printRow(qvbench::compare(
                          work,
                          [&] {
                              for (int tunnel = 0; tunnel < kTunnelsPerRound; ++tunnel) failures += !project.open();
                          },
                          [&] {
                              for (int tunnel = 0; tunnel < kTunnelsPerRound; ++tunnel) {
                                  failures += !curlTunnel(proxy, url, basic);
                              }
                          },
                          kRounds),
                      "libcurl");
    if (failures != 0) std::fprintf(stderr, "%s: %d tunnels did not open\n", work, failures);
}

} // namespace

int main()
{
    qvbench::warmHeap();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    try {
        TunnelTarget target;
        qvtest::SquidOptions options;
        options.address = kProxyAddress;
        options.hosts = {{"gw.test", kTargetAddress}};
        qvtest::SquidPeer open(options);
        open.start();
        compareTunnels("CONNECT through squid, no authentication", open.port(), target.port(), false);
        open.stop();

        options.authSchemes = {qvtest::SquidAuthScheme::eBasic};
        options.users = {{"alice", "secret"}};
        qvtest::SquidPeer basic(options);
        basic.start();
        compareTunnels("CONNECT through squid, Basic", basic.port(), target.port(), true);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "CONNECT comparison: %s\n", failure.what());
    }
    curl_global_cleanup();
    return 0;
}
