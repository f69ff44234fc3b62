// RPC over the whole endpoint stack on loopback (TCP, the three pings, TLS,
// the version word, the join, the RPC transport), against the tests' gateway
// peer answering at once, side by side with plain OpenSSL TLS over loopback:
//
//   one call with 100 characters of parameters, one at a time  vs a 100-byte TLS echo
//   one call with 64 KiB of parameters, one at a time          vs 64 KiB sent and 100 bytes echoed
//   4 MiB in 64 KiB calls, 4 callers at once                   vs 4 MiB over one TLS stream
//   session set-up: a new neighbour, connect, one small call,  vs TCP connect, verified TLS handshake
//   disconnect                                                    and a 100-byte echo
//
// The calls' own latencies (median and 90th percentile) are printed after the
// first row: they show a call waiting out a scheduler's sleep. Before it, the
// CPU time and the thread switches of all the process's threads per small call
// are printed: unlike times on a loaded machine they hardly move between runs,
// so an extra thread hand-off or extra work on a call's path shows in them.
// The set-up row is followed by the medians of its phases (connect, first
// call, disconnect with dissociation) and each side's processor time per set-up.
//
// `--only cost [calls]` makes only the small calls whose cost is printed (for
// a profiler or strace), `--only cost-large [calls]` the same with 64-KiB calls,
// `--only cost-setup [set-ups]` likewise only set-ups with their processor time
// per set-up; `--only small`, `large`, `bulk` or `setup` runs that
// row alone, `--only calls` the small and the 64-KiB rows.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "RpcCompareSupport.h"
#include "SideBySide.h"
#include "bench/SelfSignedTls.h"

namespace {

using qvbench::check;
using Clock = std::chrono::steady_clock;

constexpr int kSmallCalls = 20;
constexpr size_t kSmallBytes = 100;
constexpr size_t kLargeBytes = 64 * 1024;
constexpr int kLargeCalls = 4;
constexpr size_t kBulkBytes = size_t{4} << 20;
constexpr int kBulkCallers = 4;
constexpr int kSetUps = 3;
constexpr int kCostCalls = 500;

double seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

// A TLS echo server on loopback: each accepted connection gets a thread that
// reads a 4-byte length and that many bytes, and answers with the first
// min(length, 100) bytes, until the client closes.
class TlsEchoServer
{
public:
    TlsEchoServer() : _context(qvbench::makeContext(_identity, true))
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        check(::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
        check(::listen(_listener, 16) == 0, "listen");
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _acceptor = std::thread([this] { _accept(); });
    }
    ~TlsEchoServer()
    {
        _stopping = true;
        ::shutdown(_listener, SHUT_RDWR);
        _acceptor.join();
        for (std::thread& each : _connections) each.join();
        ::close(_listener);
    }
    TlsEchoServer(const TlsEchoServer&) = delete;
    TlsEchoServer& operator=(const TlsEchoServer&) = delete;

    uint16_t port() const { return _port; }
    const qvbench::Identity& identity() const { return _identity; }

private:
    void _accept()
    {
        for (;;) {
            const int fd = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 || _stopping) {
                if (fd >= 0) ::close(fd);
                return;
            }
            _connections.emplace_back([this, fd] { _serve(fd); });
        }
    }

    void _serve(int fd)
    {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(_context.get()), SSL_free);
        SSL_set_fd(ssl.get(), fd);
        std::vector<char> buffer(kLargeBytes);
        if (SSL_accept(ssl.get()) == 1) {
            for (;;) {
                uint32_t size = 0;
                if (!readAll(ssl.get(), &size, sizeof size)) break;
                if (!readAll(ssl.get(), nullptr, size, &buffer)) break;
                const size_t answer = std::min<size_t>(size, kSmallBytes);
                if (SSL_write(ssl.get(), buffer.data(), static_cast<int>(answer)) != static_cast<int>(answer)) break;
            }
        }
        ::close(fd);
    }

    // Reads size bytes into `into`, or into the scratch buffer (each read
    // overwriting the last) when `into` is null.
    static bool readAll(SSL* ssl, void* into, size_t size, std::vector<char>* scratch = nullptr)
    {
        size_t done = 0;
        while (done < size) {
            char* target = into ? static_cast<char*>(into) + done : scratch->data();
            const size_t room = into ? size - done : std::min(size - done, scratch->size());
            const int got = SSL_read(ssl, target, static_cast<int>(room));
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

    qvbench::Identity _identity = qvbench::makeIdentity();
    std::shared_ptr<SSL_CTX> _context;
    int _listener = -1;
    uint16_t _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _acceptor;
    std::vector<std::thread> _connections;
};

// One verified TLS client connection to the echo server.
class TlsEchoClient
{
public:
    TlsEchoClient(const TlsEchoServer& server, const std::shared_ptr<SSL_CTX>& context)
        : _ssl(SSL_new(context.get()), SSL_free)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server.port());
        check(::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
        const int on = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        SSL_set_fd(_ssl.get(), _fd);
        SSL_set_tlsext_host_name(_ssl.get(), qvbench::kServerName);
        SSL_set1_host(_ssl.get(), qvbench::kServerName);
        check(SSL_connect(_ssl.get()) == 1, "TLS connect");
    }
    ~TlsEchoClient()
    {
        SSL_shutdown(_ssl.get());
        ::close(_fd);
    }
    TlsEchoClient(const TlsEchoClient&) = delete;
    TlsEchoClient& operator=(const TlsEchoClient&) = delete;

    // Sends size bytes (after their length) and reads the answer.
    void exchange(size_t size)
    {
        std::vector<char> message(sizeof(uint32_t) + size, 'e');
        const uint32_t length = static_cast<uint32_t>(size);
        std::memcpy(message.data(), &length, sizeof length);
        writeAll(message);
        char answer[kSmallBytes];
        size_t got = 0;
        const size_t expected = std::min(size, kSmallBytes);
        while (got < expected) {
            const int read = SSL_read(_ssl.get(), answer + got, static_cast<int>(expected - got));
            check(read > 0, "SSL_read");
            got += static_cast<size_t>(read);
        }
    }

    // One way: size bytes in chunks written back to back; the chunks' short
    // answers are read at the end.
    void stream(size_t size, size_t chunk)
    {
        std::vector<char> message(sizeof(uint32_t) + chunk, 's');
        const uint32_t length = static_cast<uint32_t>(chunk);
        std::memcpy(message.data(), &length, sizeof length);
        size_t chunks = 0;
        for (size_t sent = 0; sent < size; sent += chunk, ++chunks) writeAll(message);
        std::vector<char> answers(chunks * kSmallBytes);
        size_t got = 0;
        while (got < answers.size()) {
            const int read = SSL_read(_ssl.get(), answers.data() + got, static_cast<int>(answers.size() - got));
            check(read > 0, "SSL_read");
            got += static_cast<size_t>(read);
        }
    }

private:
    // The contexts allow partial writes.
    void writeAll(const std::vector<char>& message)
    {
        size_t done = 0;
        while (done < message.size()) {
            const int written = SSL_write(_ssl.get(), message.data() + done, static_cast<int>(message.size() - done));
            check(written > 0, "SSL_write");
            done += static_cast<size_t>(written);
        }
    }

    std::unique_ptr<SSL, decltype(&SSL_free)> _ssl;
    int _fd = -1;
};

// CPU time and voluntary context switches of the process's threads, summed.
struct ThreadUse
{
    double cpuSeconds = 0;
    long switches = 0;
};

ThreadUse threadUse()
{
    ThreadUse total;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream schedule(task.path() / "schedstat");
        double runNanoseconds = 0;
        if (schedule >> runNanoseconds) total.cpuSeconds += runNanoseconds / 1e9;
        std::ifstream status(task.path() / "status");
        constexpr std::string_view kSwitches = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(kSwitches)) total.switches += std::stol(line.substr(kSwitches.size()));
        }
    }
    return total;
}

// A thread that ends during the calls would take its counts with it: a few
// calls first start what a first call starts (the client's delivery stream).
void printCallCost(const char* what, int calls, const std::function<void()>& call)
{
    for (int each = 0; each < 5; ++each) call();
    const ThreadUse before = threadUse();
    const auto start = Clock::now();
    for (int each = 0; each < calls; ++each) call();
    const double elapsed = seconds(Clock::now() - start);
    const ThreadUse after = threadUse();
    std::printf("  %s: %.1f us CPU, %.1f us elapsed and %.2f thread switches per call over %d calls\n", what,
                (after.cpuSeconds - before.cpuSeconds) * 1e6 / calls, elapsed * 1e6 / calls,
                static_cast<double>(after.switches - before.switches) / calls, calls);
    std::fflush(stdout);
}

void printLatencies(const char* what, std::vector<double> latencies)
{
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    std::printf("  %s: median %.3f ms, 90th percentile %.3f ms over %zu calls\n", what,
                latencies[latencies.size() / 2] * 1e3, latencies[latencies.size() * 9 / 10] * 1e3, latencies.size());
    std::fflush(stdout);
}

// The processor time of the whole process, ended threads included (the
// peers' connection threads end with their set-up).
double processCpuSeconds()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The phases of each project set-up: the new neighbour with its client and
// the connect (which answers before the link is up), the first call (the
// pings, TLS, the version word and the join ride on it), and the disconnect
// with the dissociation. Their medians, printed after the set-up row, show
// which phase a regression is in; the processor time per set-up of each side
// (the in-process peers' included) moves less than times on a loaded machine.
class SetUpPhases
{
public:
    void timeOneSetUp(rpcbench::Environment& environment, const std::string& text)
    {
        const double cpuStart = processCpuSeconds();
        const auto start = Clock::now();
        auto endpoint = std::make_unique<rpcbench::Endpoint>(environment, 1);
        const auto connected = Clock::now();
        endpoint->call(0, text);
        const auto called = Clock::now();
        endpoint.reset();
        _connects.push_back(seconds(connected - start));
        _calls.push_back(seconds(called - connected));
        _teardowns.push_back(seconds(Clock::now() - called));
        _projectCpu += processCpuSeconds() - cpuStart;
    }

    void timePeerSetUp(const std::function<void()>& setUp)
    {
        const double cpuStart = processCpuSeconds();
        setUp();
        _peerCpu += processCpuSeconds() - cpuStart;
        ++_peerSetUps;
    }

    void print()
    {
        if (_connects.empty()) return;
        std::printf("  set-up phases (median ms): connect %.3f, first call %.3f, disconnect+dissociate %.3f"
                    " over %zu set-ups\n",
                    qvbench::median(_connects) * 1e3, qvbench::median(_calls) * 1e3,
                    qvbench::median(_teardowns) * 1e3, _connects.size());
        std::printf("  set-up CPU of all threads: %.3f ms per project set-up",
                    _projectCpu * 1e3 / static_cast<double>(_connects.size()));
        if (_peerSetUps > 0) std::printf(", %.3f ms per TCP+TLS+echo", _peerCpu * 1e3 / _peerSetUps);
        std::printf("\n");
        std::fflush(stdout);
    }

private:
    std::vector<double> _connects;
    std::vector<double> _calls;
    std::vector<double> _teardowns;
    double _projectCpu = 0;
    double _peerCpu = 0;
    int _peerSetUps = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string only = argc >= 3 && std::strcmp(argv[1], "--only") == 0 ? argv[2] : "";
    const auto runs = [&](std::string_view row) {
        return only.empty() || only == row || (only == "calls" && (row == "small" || row == "large"));
    };
    qvbench::warmHeap();
    rpcbench::Environment environment;
    TlsEchoServer echo;
    const auto clientContext = qvbench::makeContext(echo.identity(), false);
    const std::string small(kSmallBytes, 'q');
    const std::string large(kLargeBytes, 'Q');

    if (runs("cost") || runs("cost-large") || runs("small") || runs("large")) {
        rpcbench::Endpoint endpoint(environment, 1);
        TlsEchoClient tls(echo, clientContext);
        const auto costCalls = [&](int fallback) { return argc >= 4 ? std::max(1, std::atoi(argv[3])) : fallback; };
        if (runs("cost")) {
            const int calls = only == "cost" ? costCalls(kCostCalls) : kCostCalls;
            printCallCost("RPC call cost", calls, [&] { endpoint.call(0, small); });
        }
        if (only == "cost-large")
            printCallCost("RPC 64 KiB call cost", costCalls(kCostCalls / 5), [&] { endpoint.call(0, large); });
        if (runs("small")) {
            std::vector<double> latencies;
            const auto result = qvbench::compare(
                "RPC 100 characters, 20 calls one at a time",
                [&] {
                    for (int call = 0; call < kSmallCalls; ++call) {
                        const auto start = Clock::now();
                        endpoint.call(0, small);
                        latencies.push_back(seconds(Clock::now() - start));
                    }
                },
                [&] {
                    for (int call = 0; call < kSmallCalls; ++call) tls.exchange(kSmallBytes);
                });
            qvbench::printRow(result, "OpenSSL echo");
            printLatencies("RPC call", latencies);
        }
        if (runs("large")) {
            qvbench::printRow(qvbench::compare(
                                  "RPC 64 KiB, 4 calls one at a time",
                                  [&] {
                                      for (int call = 0; call < kLargeCalls; ++call) endpoint.call(0, large);
                                  },
                                  [&] {
                                      for (int call = 0; call < kLargeCalls; ++call) tls.exchange(kLargeBytes);
                                  },
                                  5),
                              "OpenSSL 64K");
        }
    }

    if (runs("bulk")) {
        rpcbench::Endpoint endpoint(environment, kBulkCallers);
        TlsEchoClient tls(echo, clientContext);
        qvbench::printRow(qvbench::compare(
                              "RPC bulk 4 MiB in 64 KiB calls, 4 callers",
                              [&] {
                                  std::vector<std::thread> callers;
                                  for (int caller = 0; caller < kBulkCallers; ++caller) {
                                      callers.emplace_back([&, caller] {
                                          const size_t calls = kBulkBytes / kLargeBytes / kBulkCallers;
                                          for (size_t call = 0; call < calls; ++call) endpoint.call(caller, large);
                                      });
                                  }
                                  for (std::thread& each : callers) each.join();
                              },
                              [&] { tls.stream(kBulkBytes, kLargeBytes); }, 5),
                          "OpenSSL stream");
    }

    if (only == "cost-setup") {
        const int setUps = argc >= 4 ? std::max(1, std::atoi(argv[3])) : kCostCalls;
        SetUpPhases phases;
        for (int round = 0; round < setUps; ++round) phases.timeOneSetUp(environment, small);
        phases.print();
    }

    if (runs("setup")) {
        SetUpPhases phases;
        qvbench::printRow(qvbench::compare(
                              "session set-up, 3 times",
                              [&] {
                                  for (int round = 0; round < kSetUps; ++round) phases.timeOneSetUp(environment, small);
                              },
                              [&] {
                                  for (int round = 0; round < kSetUps; ++round) {
                                      phases.timePeerSetUp([&] {
                                          TlsEchoClient tls(echo, clientContext);
                                          tls.exchange(kSmallBytes);
                                      });
                                  }
                              },
                              5),
                          "TCP+TLS+echo");
        phases.print();
    }
    return 0;
}
