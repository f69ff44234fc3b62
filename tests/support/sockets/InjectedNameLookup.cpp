/*
 * Replaces the system name lookup with a test table while the object lives. Each lookup runs on
 * the resolver's thread and updates shared counters under one mutex. It may wait for permits from
 * the test thread, then answers from the table. The test thread adds names, holds or releases
 * lookups, and waits for or reads those counters. Started, running and peak counts and thread
 * names let a test check how many lookups ran and where.
 */
#include "tests/support/sockets/InjectedNameLookup.h"

#include <netdb.h>

#include <algorithm>
#include <chrono>

#include "runtime/Shared/Debugging/QvDebug.h"

namespace sockets::jscheduler::test {

namespace {

constexpr auto kLongestWait = std::chrono::seconds(10);

} // namespace

// The port stays as the address has it; the lookup passes 0.
platform::net::AddrInfoEntry entryOf(const platform::net::SocketAddress& address)
{
    platform::net::AddrInfoEntry entry;
    entry.family = address.family();
    entry.addressLength = address.length();
    entry.address = address;
    return entry;
}

// The installed lookup captures this and forwards only the node name. Service and hints are
// ignored.
InjectedNameLookup::InjectedNameLookup()
    : _installed([this](const char* node, const char*, const platform::net::AddrInfoHints*,
                        std::vector<platform::net::AddrInfoEntry>& results) { return _lookup(node, results); })
{
}

InjectedNameLookup::~InjectedNameLookup()
{
    // Releasing here lets any lookup still waiting finish. _installed, declared last, is destroyed
    // first and restores the system lookup before the other state goes.
    releaseAll();
}

void InjectedNameLookup::addName(const std::string& name, const Ipv4List& ipv4, const Ipv6List& ipv6)
{
    std::lock_guard guard(_lock);
    // Adding a name again replaces its previous answer.
    _names[name] = Answer{ipv4, ipv6};
}

void InjectedNameLookup::holdLookups()
{
    std::lock_guard guard(_lock);
    _holding = true;
}

void InjectedNameLookup::release(int count)
{
    std::lock_guard guard(_lock);
    // Permits add up, so releasing before lookups start lets that many later lookups through.
    _permits += count;
    _changed.notify_all();
}

void InjectedNameLookup::releaseAll()
{
    std::lock_guard guard(_lock);
    _holding = false;
    _changed.notify_all();
}

bool InjectedNameLookup::waitForStarted(int count)
{
    std::unique_lock guard(_lock);
    return _changed.wait_for(guard, kLongestWait, [&] { return _started >= count; });
}

int InjectedNameLookup::started() const
{
    std::lock_guard guard(_lock);
    return _started;
}

int InjectedNameLookup::mostRunningAtOnce() const
{
    std::lock_guard guard(_lock);
    return _mostRunning;
}

std::vector<QvString> InjectedNameLookup::threadNames() const
{
    std::lock_guard guard(_lock);
    return _threadNames;
}

int InjectedNameLookup::_lookup(const char* node, std::vector<platform::net::AddrInfoEntry>& results)
{
    QvString threadName;
    QvDebug::getThreadLogName(threadName);
    std::unique_lock guard(_lock);
    ++_started;
    ++_running;
    _mostRunning = std::max(_mostRunning, _running);
    _threadNames.push_back(threadName);
    _changed.notify_all();
    // For example, after holdLookups and release(1), the first lookup takes the permit and the
    // second waits. Lookups are never counted down from _permits once holding has ended.
    const bool released = _changed.wait_for(guard, kLongestWait, [&] { return !_holding || _permits > 0; });
    if (_holding && _permits > 0) --_permits;
    --_running;
    // The running count drops before the timeout answer, so a timed-out lookup never stays counted
    // as running.
    if (!released) return EAI_AGAIN;

    // A null node is looked up as an empty name. IPv4 entries come before IPv6 entries, each in
    // the order given.
    const auto found = _names.find(node != nullptr ? node : "");
    if (found == _names.end()) return EAI_NONAME;
    for (Ipv4Address address : found->second.ipv4)
        results.push_back(entryOf(platform::net::SocketAddress::fromIpv4(address, 0)));
    for (const Ipv6Address& address : found->second.ipv6)
        results.push_back(entryOf(platform::net::SocketAddress::fromIpv6(address, 0)));
    return 0;
}

} // namespace sockets::jscheduler::test
