#pragma once
// Helpers of the tests that watch links in a network namespace made by the test: the
// machine's link sources of the namespace where veth "lan" links count as network
// cards (their "peer" ends are what they are: virtual), two such cards, and a wait
// for what another thread does.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/LinkInterfaces.h"
#include "sockets/JInet/Sniff/JLinkChangeDetector.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::link_test {

using namespace std::chrono_literals;

inline constexpr auto kWaitLimit = 20s; // only a fault waits this long

template <typename Condition>
bool waitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The machine's sources in the namespace's sysfs, except that "lan" links are cards.
inline JLinkSources namespaceSources()
{
    JLinkSources sources = JLinkSources::machine();
    sources.classify = [machine = sources.classify](const platform::net::LinkInterface& link) {
        platform::net::LinkKind kind = machine(link);
        if (link.name.starts_with("lan")) kind.hasDevice = true;
        return kind;
    };
    return sources;
}

inline bool isRunning(const char* name)
{
    std::vector<platform::net::LinkInterface> links;
    platform::net::listLinkInterfaces(links);
    for (const auto& link : links) {
        if (link.name == name) return link.isRunning;
    }
    return false;
}

// Two cards, lan0 up with the default route via 10.1.0.2, lan1 down; true once lan0
// runs (a monitor started before would see it come up).
inline bool makeTwoCards(qvtest::NamespaceReport& report)
{
    using qvtest::runIp;
    return runIp({"link", "add", "lan0", "type", "veth", "peer", "name", "peer0"}, report) &&
           runIp({"link", "add", "lan1", "type", "veth", "peer", "name", "peer1"}, report) &&
           runIp({"link", "set", "peer0", "up"}, report) && runIp({"link", "set", "peer1", "up"}, report) &&
           runIp({"addr", "add", "10.1.0.1/24", "dev", "lan0"}, report) &&
           runIp({"addr", "add", "10.2.0.1/24", "dev", "lan1"}, report) &&
           runIp({"link", "set", "lan0", "up"}, report) &&
           runIp({"route", "add", "default", "via", "10.1.0.2"}, report) &&
           waitUntil([] { return isRunning("lan0"); });
}

// The log lines that begin with one of the texts, captured from construction on.
class NewLogLines
{
public:
    explicit NewLogLines(std::vector<std::u16string> starts) : _starts(std::move(starts)) {}

    // Those logged since the last call, joined with " | ".
    std::string next()
    {
        std::string joined;
        const std::vector<qvtest::LoggedRecord> records = _capture.snapshot();
        for (; _seen < records.size(); ++_seen) {
            const std::u16string& message = records[_seen].message;
            const bool wanted = std::ranges::any_of(_starts, [&](const auto& start) { return message.starts_with(start); });
            if (wanted) joined += (joined.empty() ? "" : " | ") + qvtest::utf8(message.c_str());
        }
        return joined;
    }
    // Level-1 records, whether wanted or not.
    std::size_t count(const std::u16string& message) const { return _capture.count(1, message); }
    std::size_t countStartingWith(const std::u16string& start) const { return _capture.countStartingWith(1, start); }

private:
    const std::vector<std::u16string> _starts;
    qvtest::LogCapture _capture;
    std::size_t _seen = 0;
};

} // namespace sockets::jinet::link_test
