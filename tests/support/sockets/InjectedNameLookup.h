#pragma once
// A name lookup in place of the system resolver while it lives, so name resolution
// never reaches DNS: names the test adds answer their addresses (in the order given),
// any other name answers EAI_NONAME. With holdLookups, each lookup waits (on the
// resolver's thread) until the test releases it; a lookup not released within 10 s
// answers EAI_AGAIN, so a faulty test fails instead of hanging. Declare it before the
// resolver that uses it (the resolver's threads must end first), and release held
// lookups before the resolver is destroyed.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/AddressInfo.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler::test {

// The lookup entry of an address, as the system resolver gives it.
platform::net::AddrInfoEntry entryOf(const platform::net::SocketAddress& address);

class InjectedNameLookup
{
public:
    InjectedNameLookup();
    ~InjectedNameLookup();
    InjectedNameLookup(const InjectedNameLookup&) = delete;
    InjectedNameLookup& operator=(const InjectedNameLookup&) = delete;

    void addName(const std::string& name, const Ipv4List& ipv4, const Ipv6List& ipv6);

    // From now on every lookup waits for a release.
    void holdLookups();
    // Lets `count` waiting (or coming) lookups answer.
    void release(int count);
    // Lets every lookup answer, now and later.
    void releaseAll();

    // Whether `count` lookups have started (waits up to 10 s).
    bool waitForStarted(int count);
    int started() const;
    // The most lookups that ran at the same time.
    int mostRunningAtOnce() const;
    // The log names of the threads the lookups ran on, in start order.
    std::vector<QvString> threadNames() const;

private:
    struct Answer
    {
        Ipv4List ipv4;
        Ipv6List ipv6;
    };

    int _lookup(const char* node, std::vector<platform::net::AddrInfoEntry>& results);

    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::map<std::string, Answer> _names;
    bool _holding = false;
    int _permits = 0;
    int _started = 0;
    int _running = 0;
    int _mostRunning = 0;
    std::vector<QvString> _threadNames;
    // Last: it is restored first, before the state above goes.
    platform::net::ScopedAddrInfoLookup _installed;
};

} // namespace sockets::jscheduler::test
