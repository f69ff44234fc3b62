// Detection over N HTTP proxy candidates: the project's detect processor (the
// same object the connection wizard runs, on a scheduler loop that waits 10 ms
// per turn, as the wizard's does) against a plain client, 9 tunnels at a time
// on one thread, as the processor runs at most 9 detectors at once on its one
// scheduler thread.
//
// The target is the gateway's name with its IPv4 address, as the wizard's
// detection run gets it when the gateway's address is known: the processor
// then makes two detectors per proxy, one that asks the proxy for the name and
// one that asks for the address (a target without an address gets only the
// first, which halves the work). The plain client opens one tunnel per proxy,
// as a client that only needs a way through does; the last row's plain client
// opens the same two tunnels per proxy as the processor, which shows the cost
// per tunnel apart from the number of tunnels.
//
// Per tunnel both sides: TCP connect to the candidate's proxy, CONNECT
// gw.test:443 or 127.0.143.1:443, TLS 1.2 handshake with AES128-SHA/AES256-SHA
// verifying the gateway's chain up to a test root and its name, close (a proxy
// detector sends no gateway ping: the verification of a found candidate
// does). The gateway is the tests' gateway peer (TLS, three intermediates, a
// root made at start-up); every candidate is a light CONNECT
// proxy of this program on its own loopback address (127.0.143.10 and up),
// which tunnels every request to the gateway. The project trusts the test root
// in its TLS context and finds it in the machine's certificate store (a
// temporary folder), as a gateway with a public certificate is trusted.
//
// Rows for 1, 4, 16 and 64 candidates, and 64 against the plain client's two
// tunnels per proxy; `--only N` runs the rows of N candidates (for profiling).
// Every thread and folder of the program ends with it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "SideBySide.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Detect/IDetectProcessorListener.h"
#include "sockets/JInet/Detect/JDetectProcessor.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JProxyDef.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JSchedulerDriver.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/sockets/GatewayTlsPki.h"

namespace {

using namespace sockets::jinet;
using sockets::jscheduler::IScheduler;
using sockets::jscheduler::ISchedulerTask;
using sockets::jscheduler::JSchedulerDriver;

constexpr unsigned kAtOnce = JDetectProcessor::kParallelLimit;
constexpr const char* kProxyAddressPrefix = "127.0.143.";
constexpr int kFirstProxyByte = 10;
constexpr const char* kGatewayAddress = "127.0.143.1";
constexpr const char* kTunnelByName = "gw.test:443";
constexpr const char* kTunnelByAddress = "127.0.143.1:443";
constexpr uint32 kLoopTimeoutMs = 10;  // the wizard's scheduler loop
constexpr std::string_view kConnectEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
constexpr std::size_t kHeadLimit = 16 * 1024;

void require(bool condition, const std::string& what)
{
    if (!condition) {
        ERR_print_errors_fp(stderr);
        throw std::runtime_error(what);
    }
}

sockaddr_in socketAddress(const std::string& address, uint16_t port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(port);
    require(::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) == 1, "address " + address);
    return socketAddress;
}

// A file descriptor closed with its owner.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : _fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        reset(std::exchange(other._fd, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    void reset(int fd = -1)
    {
        if (_fd >= 0) ::close(_fd);
        _fd = fd;
    }
    int get() const { return _fd; }

private:
    int _fd = -1;
};

// Light CONNECT proxies, one listener per loopback address, that tunnel every
// request to the gateway: one thread accepts on all of them, one thread per
// connection reads the head, connects, answers 200 and relays both ways. The
// destructor ends and joins every thread.
class ConnectTunnels
{
public:
    ConnectTunnels(int count, sockaddr_in gateway) : _gateway(gateway), _stop(::eventfd(0, EFD_CLOEXEC))
    {
        require(_stop.get() >= 0, "eventfd");
        for (int index = 0; index < count; ++index) {
            const std::string address = kProxyAddressPrefix + std::to_string(kFirstProxyByte + index);
            Descriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
            sockaddr_in bound = socketAddress(address, 0);
            require(::bind(listener.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0, "bind " + address);
            require(::listen(listener.get(), 64) == 0, "listen");
            socklen_t length = sizeof bound;
            ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length);
            _endpoints.push_back({address, ntohs(bound.sin_port)});
            _listeners.push_back(std::move(listener));
        }
        _acceptThread = std::thread([this] { _acceptLoop(); });
    }

    ~ConnectTunnels()
    {
        const uint64_t one = 1;
        (void)!::write(_stop.get(), &one, sizeof one);
        _acceptThread.join();
        for (Relay& relay : _relays) relay.thread.join();
    }

    struct Endpoint
    {
        std::string address;
        uint16_t port;
    };
    const std::vector<Endpoint>& endpoints() const { return _endpoints; }

private:
    struct Relay
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void _acceptLoop()
    {
        std::vector<pollfd> watched{{_stop.get(), POLLIN, 0}};
        for (const Descriptor& listener : _listeners) watched.push_back({listener.get(), POLLIN, 0});
        while (::poll(watched.data(), watched.size(), -1) >= 0 && !(watched[0].revents & POLLIN)) {
            for (std::size_t index = 1; index < watched.size(); ++index) {
                if (!(watched[index].revents & POLLIN)) continue;
                const int client = ::accept4(watched[index].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                _reapFinished();
                auto done = std::make_shared<std::atomic<bool>>(false);
                _relays.push_back({std::thread([this, client, done] {
                                       _serve(Descriptor(client));
                                       *done = true;
                                   }),
                                   done});
            }
        }
    }

    void _reapFinished()
    {
        for (auto relay = _relays.begin(); relay != _relays.end();) {
            if (!*relay->done) {
                ++relay;
                continue;
            }
            relay->thread.join();
            relay = _relays.erase(relay);
        }
    }

    // Waits for the descriptor's events or the stop; false on the stop.
    bool _wait(int fd, short events) const
    {
        pollfd watched[2] = {{_stop.get(), POLLIN, 0}, {fd, events, 0}};
        return ::poll(watched, 2, -1) > 0 && !(watched[0].revents & POLLIN);
    }

    void _serve(Descriptor client)
    {
        std::string head;
        char buffer[16 * 1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (head.size() > kHeadLimit || !_wait(client.get(), POLLIN)) return;
            const ssize_t got = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (got <= 0) return;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        Descriptor gateway(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (::connect(gateway.get(), reinterpret_cast<const sockaddr*>(&_gateway), sizeof _gateway) != 0) return;
        const int on = 1;
        ::setsockopt(gateway.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::send(client.get(), kConnectEstablished.data(), kConnectEstablished.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(kConnectEstablished.size())) {
            return;
        }
        // Bytes after the head go to the gateway first.
        const std::size_t headEnd = head.find("\r\n\r\n") + 4;
        if (head.size() > headEnd &&
            ::send(gateway.get(), head.data() + headEnd, head.size() - headEnd, MSG_NOSIGNAL) < 0) {
            return;
        }
        pollfd watched[3] = {{_stop.get(), POLLIN, 0}, {client.get(), POLLIN, 0}, {gateway.get(), POLLIN, 0}};
        while (::poll(watched, 3, -1) > 0 && !(watched[0].revents & POLLIN)) {
            for (int side = 1; side <= 2; ++side) {
                if (!(watched[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t got = ::recv(watched[side].fd, buffer, sizeof buffer, 0);
                if (got <= 0) return;
                const int other = watched[side == 1 ? 2 : 1].fd;
                if (::send(other, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) return;
            }
        }
    }

    sockaddr_in _gateway;
    Descriptor _stop;
    std::vector<Descriptor> _listeners;
    std::vector<Endpoint> _endpoints;
    std::list<Relay> _relays;  // the accept thread's
    std::thread _acceptThread;
};

// A temporary folder, removed with its contents at the end.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-detect-compare-XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        _path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// The wizard's trust: the machine's store holds the test root, the user's is empty.
class TestRootInStores
{
public:
    TestRootInStores()
    {
        qvtest::installInCaFolder(_machine.path(), qvtest::GatewayTlsPki::get().root);
        ::setenv("QV_CERT_STORE_MACHINE", _machine.path().c_str(), 1);
        ::setenv("QV_CERT_STORE_USER", _user.path().c_str(), 1);
    }
    ~TestRootInStores()
    {
        ::unsetenv("QV_CERT_STORE_MACHINE");
        ::unsetenv("QV_CERT_STORE_USER");
    }

private:
    TemporaryFolder _machine;
    TemporaryFolder _user;
};

// ---------------------------------------------------------------- project side

// The gateway's address as the wizard hands it to detection beside its name.
sockets::jscheduler::Ipv4Address gatewayIpv4()
{
    sockets::jscheduler::Ipv4Address address = 0;
    require(sockets::jscheduler::JDnsUtil::ipFromString(QvString(u"127.0.143.1"), address).succeeded(),
            "gateway address");
    return address;
}

class LoopJob final : public ISchedulerTask
{
public:
    explicit LoopJob(std::function<void(IScheduler&)> body) : _body(std::move(body)) {}
    void run(IScheduler& scheduler) override
    {
        _body(scheduler);
        done.set_value();
    }
    std::promise<void> done;

private:
    std::function<void(IScheduler&)> _body;
};

// Counts the submitted candidates and waits for the end of detection.
class FoundCandidates final : public ISpecCollector, public IDetectProcessorListener
{
public:
    void submitSpec(std::shared_ptr<JConnectionSpec>, std::shared_ptr<JSpecExtra>) override
    {
        std::lock_guard guard(_lock);
        ++_found;
    }
    void detectionFinished() override
    {
        std::lock_guard guard(_lock);
        _finished = true;
        _changed.notify_all();
    }
    int waitForFinish()
    {
        std::unique_lock guard(_lock);
        require(_changed.wait_for(guard, std::chrono::seconds(60), [&] { return _finished; }), "detection hangs");
        return _found;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _found = 0;
    bool _finished = false;
};

// The wizard's detection set-up over the candidates, on a 10 ms scheduler loop.
class ProjectDetection
{
public:
    ProjectDetection() : _driver(u"DetectCompare", kLoopTimeoutMs)
    {
        require(_driver.start().succeeded(), "scheduler driver");
        _config = std::make_shared<JInetConfig>();
        _config->setProductConfig(std::make_shared<JInetProductConfig>(0, 0, QvString(u"Software\\Test"), QvString(),
                                                                       QvString(), false, false));
        _config->setSslConnectorFactory(
            std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
        _config->setAddressResolver(_resolver);
    }
    ~ProjectDetection()
    {
        _driver.stop();
        _driver.join();
    }

    // Detects over the proxies; answers the number of candidates found.
    int detect(const std::vector<ConnectTunnels::Endpoint>& proxies)
    {
        FoundCandidates found;
        std::unique_ptr<JDetectProcessor> processor;
        _runOnLoop([&](IScheduler& scheduler) {
            processor = std::make_unique<JDetectProcessor>();
            processor->setConfig(_config);
            processor->setCandidateGenerator(&_protocol);
            processor->setSpecCollector(&found);
            processor->setListener(&found);
            processor->setTarget(std::make_shared<JAddress>(_resolver, QvString(u"gw.test"), gatewayIpv4(),
                                                            sockets::jscheduler::Ipv6Address{}),
                                 nullptr);
            processor->setPorts({443});
            processor->setNoDirect(true);
            processor->setWaitForAll(true);
            processor->start(scheduler, 60000);
            for (const ConnectTunnels::Endpoint& endpoint : proxies) {
                JProxyDef proxy;
                proxy.type = eProxyHttp;
                const sockaddr_in address = socketAddress(endpoint.address, endpoint.port);
                proxy.ipv4 = address.sin_addr.s_addr;
                proxy.port = endpoint.port;
                processor->proxyAdded(proxy, FidelityScore(100), JDetectorsHistory(JDetectorsHistory::kUser, 0));
            }
            processor->proxyDiscoveryFinished();
        });
        // The processor goes on the loop, also when detection does not finish.
        int count = 0;
        try {
            count = found.waitForFinish();
        } catch (...) {
            _runOnLoop([&](IScheduler&) { processor.reset(); });
            throw;
        }
        _runOnLoop([&](IScheduler&) { processor.reset(); });
        return count;
    }

private:
    void _runOnLoop(std::function<void(IScheduler&)> body)
    {
        auto job = std::make_shared<LoopJob>(std::move(body));
        std::future<void> done = job->done.get_future();
        require(_driver.injectTask(job, false).succeeded(), "inject");
        done.get();
    }

    JSchedulerDriver _driver;
    std::shared_ptr<JAddressResolver> _resolver = std::make_shared<JAddressResolver>();
    JInetProtocolOrlo _protocol{false};
    std::shared_ptr<JInetConfig> _config;
};

// ------------------------------------------------------------------ plain side

using SslContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// The client context: TLS 1.2, the project's two suites and group, the test root trusted.
SslContext plainClientContext()
{
    SslContext context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    require(context != nullptr, "SSL_CTX_new");
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(context.get(), TLS1_2_VERSION);
    require(SSL_CTX_set_cipher_list(context.get(), "AES128-SHA:AES256-SHA") == 1, "ciphers");
    require(SSL_CTX_set1_groups_list(context.get(), "P-256") == 1, "groups");
    const std::string rootPem = qvtest::GatewayTlsPki::get().root.pem();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(rootPem.data(), static_cast<int>(rootPem.size())),
                                                  &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> root(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     &X509_free);
    require(root && X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), root.get()) == 1, "trust root");
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    return context;
}

// One candidate of the plain client, a non-blocking step machine.
class PlainCandidate
{
public:
    PlainCandidate(SSL_CTX* context, const ConnectTunnels::Endpoint& proxy, const std::string& tunnelTo)
        : _ssl(SSL_new(context), &SSL_free)
    {
        require(_ssl != nullptr, "SSL_new");
        SSL_set1_host(_ssl.get(), "gw.test");
        _socket.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        const int on = 1;
        ::setsockopt(_socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const sockaddr_in address = socketAddress(proxy.address, proxy.port);
        const int connected = ::connect(_socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
        require(connected == 0 || errno == EINPROGRESS, "connect");
        SSL_set_fd(_ssl.get(), _socket.get());
        _output = "CONNECT " + tunnelTo + " HTTP/1.1\r\nHost: " + tunnelTo +
                  "\r\nProxy-Connection: Keep-Alive\r\nUser-Agent: Mozilla/4.0 (compatible)\r\n\r\n";
    }
    ~PlainCandidate()
    {
        if (_step == eDone) SSL_shutdown(_ssl.get());
    }

    bool finished() const { return _step == eDone || _step == eFailed; }
    bool succeeded() const { return _step == eDone; }
    int descriptor() const { return _socket.get(); }
    short events() const { return _wantsWrite ? POLLOUT : POLLIN; }

    // Moves on as far as the socket allows.
    void advance()
    {
        for (;;) {
            switch (_step) {
            case eSendConnect:
                if (!_send()) return;
                _step = eReadConnectReply;
                break;
            case eReadConnectReply:
                if (!_receiveHead()) return;
                if (_input.rfind("HTTP/1.1 200", 0) != 0) return _fail();
                _step = eHandshake;
                break;
            case eHandshake: {
                const int shaken = SSL_connect(_ssl.get());
                if (shaken != 1) return _waitForTls(shaken);
                if (SSL_get_verify_result(_ssl.get()) != X509_V_OK) return _fail();
                _step = eDone;
                return;
            }
            case eDone:
            case eFailed:
                return;
            }
        }
    }

private:
    enum Step { eSendConnect, eReadConnectReply, eHandshake, eDone, eFailed };

    void _fail() { _step = eFailed; }

    void _waitForTls(int answer)
    {
        const int error = SSL_get_error(_ssl.get(), answer);
        if (error == SSL_ERROR_WANT_READ) {
            _wantsWrite = false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            _wantsWrite = true;
        } else {
            ERR_clear_error();
            _fail();
        }
    }

    bool _send()
    {
        _wantsWrite = true;
        const ssize_t sent = ::send(_socket.get(), _output.data(), _output.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN) _fail();
            return false;
        }
        _output.erase(0, static_cast<std::size_t>(sent));
        return _output.empty();
    }

    // Reads up to the end of the reply head, never past it (TLS follows).
    bool _receiveHead()
    {
        _wantsWrite = false;
        char byte = 0;
        while (_input.size() < kHeadLimit) {
            const ssize_t got = ::recv(_socket.get(), &byte, 1, 0);
            if (got == 0) {
                _fail();
                return false;
            }
            if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) _fail();
                return false;
            }
            _input.push_back(byte);
            if (_input.size() >= 4 && _input.compare(_input.size() - 4, 4, "\r\n\r\n") == 0) return true;
        }
        _fail();
        return false;
    }

    std::unique_ptr<SSL, decltype(&SSL_free)> _ssl;
    Descriptor _socket;
    Step _step = eSendConnect;
    bool _wantsWrite = true;
    std::string _output;
    std::string _input;
};

// Opens a tunnel to each of the authorities through every proxy, 9 at a
// time on this thread; answers how many succeeded.
int plainDetect(SSL_CTX* context, const std::vector<ConnectTunnels::Endpoint>& proxies,
                const std::vector<std::string>& tunnelsTo)
{
    const std::size_t total = proxies.size() * tunnelsTo.size();
    std::size_t next = 0;
    int succeeded = 0;
    std::vector<std::unique_ptr<PlainCandidate>> running;
    std::vector<pollfd> watched;
    while (next < total || !running.empty()) {
        while (running.size() < kAtOnce && next < total) {
            running.push_back(std::make_unique<PlainCandidate>(context, proxies[next / tunnelsTo.size()],
                                                               tunnelsTo[next % tunnelsTo.size()]));
            ++next;
        }
        watched.clear();
        for (const auto& candidate : running) watched.push_back({candidate->descriptor(), candidate->events(), 0});
        require(::poll(watched.data(), watched.size(), 30000) > 0, "plain client hangs");
        for (std::size_t index = 0; index < running.size(); ++index) {
            if (watched[index].revents != 0) running[index]->advance();
        }
        for (auto candidate = running.begin(); candidate != running.end();) {
            if (!(*candidate)->finished()) {
                ++candidate;
                continue;
            }
            succeeded += (*candidate)->succeeded() ? 1 : 0;
            candidate = running.erase(candidate);
        }
    }
    return succeeded;
}

// The plain client's tunnels per proxy: one, or the two the processor opens.
enum class PlainTunnels { kOne, kSameAsProject };

void runRow(int count, PlainTunnels plainTunnels, ProjectDetection& project, SSL_CTX* plainContext)
{
    qvtest::GatewayPeerOptions options;
    options.address = kGatewayAddress;
    options.tls = qvtest::GatewayTlsPki::get().trustedGateway();
    options.lifetime = std::chrono::minutes(10);
    qvtest::GatewayPeer gateway(options);
    ConnectTunnels tunnels(count, socketAddress(kGatewayAddress, gateway.port()));
    std::vector<std::string> tunnelsTo = {kTunnelByName};
    if (plainTunnels == PlainTunnels::kSameAsProject) tunnelsTo.push_back(kTunnelByAddress);

    // Every proxy is a candidate by name and one by address.
    const auto projectRound = [&] {
        require(project.detect(tunnels.endpoints()) == 2 * count, "the project found fewer candidates");
    };
    const auto plainRound = [&] {
        require(plainDetect(plainContext, tunnels.endpoints(), tunnelsTo) == count * static_cast<int>(tunnelsTo.size()),
                "the plain client found fewer candidates");
    };
    std::string work = "detection, " + std::to_string(count) + " proxy candidate" + (count == 1 ? "" : "s");
    if (plainTunnels == PlainTunnels::kSameAsProject) work += ", both tunnels";
    qvbench::printRow(qvbench::compare(work, projectRound, plainRound, count >= 16 ? 9 : 15),
                      plainTunnels == PlainTunnels::kOne ? "9-at-a-time" : "9-at-a-time x2");
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> rows = {1, 4, 16, 64};
    if (argc == 3 && std::strcmp(argv[1], "--only") == 0) rows = {std::atoi(argv[2])};
    try {
        qvbench::warmHeap();
        TestRootInStores trust;
        const SslContext plainContext = plainClientContext();
        ProjectDetection project;
        std::printf("%-44s %15s  %-14s %15s  %8s\n", "work", "project", "peer", "peer time", "ratio");
        for (const int count : rows) runRow(count, PlainTunnels::kOne, project, plainContext.get());
        if (std::find(rows.begin(), rows.end(), 64) != rows.end()) {
            runRow(64, PlainTunnels::kSameAsProject, project, plainContext.get());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qv_compare_Detection: %s\n", failure.what());
        return 1;
    }
    return 0;
}
