/*
 * Stands in for the platform's name lookup while an instance lives: the constructor installs a
 * callback through ScopedAddrInfoLookup, and each call reaches _answer. _answer logs the asked
 * name under the mutex, then reads the name table, which is never changed after construction and
 * so is read without the lock. A name resolves only when its text is four dotted numbers, always
 * to one IPv4 entry with port 0; anything else gives EAI_NONAME. asked copies the log under the
 * same lock, so it can be read while lookups run on other threads.
 */
#pragma once
// An injected resolver for platform tests: getAddrInfo answers the names of a
// fixed table with their IPv4 addresses and every other name with "not found",
// and records the names it was asked, in order.

#include <netdb.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/AddressInfo.h"

namespace qvtest {

class InjectedHostNames
{
public:
    // Resolves nothing.
    InjectedHostNames() : InjectedHostNames(std::map<std::string, std::string>{}) {}
    // When a name appears twice, std::map keeps its first address.
    InjectedHostNames(std::initializer_list<std::pair<const std::string, std::string>> names)
        : InjectedHostNames(std::map<std::string, std::string>(names))
    {
    }
    // names: host name to dotted IPv4 text.
    explicit InjectedHostNames(std::map<std::string, std::string> names)
        : _names(std::move(names)),
          _lookup([this](const char* node, const char*, const platform::net::AddrInfoHints*,
                         std::vector<platform::net::AddrInfoEntry>& results) { return _answer(node, results); })
    {
    }

    std::vector<std::string> asked() const
    {
        // A copy, so the caller's vector is not changed by later lookups.
        std::lock_guard guard(_lock);
        return _asked;
    }

private:
    int _answer(const char* node, std::vector<platform::net::AddrInfoEntry>& results)
    {
        // A null node is logged and looked up as the empty name.
        const std::string name = node == nullptr ? "" : node;
        {
            std::lock_guard guard(_lock);
            _asked.push_back(name);
        }
        const auto found = _names.find(name);
        if (found == _names.end()) return EAI_NONAME;
        unsigned bytes[4] = {};
        // Text that is not four dotted numbers resolves as not found.
        if (std::sscanf(found->second.c_str(), "%u.%u.%u.%u", &bytes[0], &bytes[1], &bytes[2], &bytes[3]) != 4) {
            return EAI_NONAME;
        }
        const std::uint8_t packed[4] = {static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                                        static_cast<std::uint8_t>(bytes[2]), static_cast<std::uint8_t>(bytes[3])};
        std::uint32_t ipv4 = 0;
        // The four bytes keep their text order in memory, so ipv4 holds the address in network
        // byte order whatever the host's byte order.
        std::memcpy(&ipv4, packed, sizeof ipv4);
        platform::net::AddrInfoEntry entry;
        entry.family = platform::net::kAfInet;
        entry.addressLength = 16;
        entry.address = platform::net::SocketAddress::fromIpv4(ipv4, 0);
        results.push_back(entry);
        return 0;
    }

    std::map<std::string, std::string> _names;
    mutable std::mutex _lock;
    std::vector<std::string> _asked;
    // Declared last, so it is built after and destroyed before the members its callback uses.
    platform::net::ScopedAddrInfoLookup _lookup;
};

}  // namespace qvtest
