#pragma once
// The proxies of one owner's discoveries: it merges repeated reports of a proxy
// (the higher score, the hits added, the sources ORed), tells its listener the
// merged values after every report, ranks the set and stores it under the
// product's "ConnectionInfo" key, where the stored-list sniffer reads it back:
//
//   "Proxy"      HTTP proxies as "host:port" items joined by ";"
//   "ProxyNotes" the same items as "host:port,bits" (bits: decimal, both history words ORed)
//   "SOCKS"      SOCKS proxies as "host:port" items joined by ";"
//
// Entries stay for the collector's life. Used on the scheduler thread of the
// discovery runs.

#include <functional>
#include <map>
#include <memory>

#include "sockets/JInet/Sniff/IProxyCollector.h"

namespace sockets::jinet {

class IProxyListener;
class JInetConfig;

class JProxyCollector final : public IProxyCollector
{
public:
    struct Entry
    {
        FidelityScore score;
        JDetectorsHistory history;
    };
    // Ordered by JProxyDef: all HTTP entries before all SOCKS entries.
    using EntryMap = std::map<JProxyDef, Entry>;
    using RankCallback = std::function<void(const JProxyDef&, const FidelityScore&, const JDetectorsHistory&)>;

    JProxyCollector() = default;
    JProxyCollector(const JProxyCollector&) = delete;
    JProxyCollector& operator=(const JProxyCollector&) = delete;

    // Used only to open the "ConnectionInfo" key.
    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    // Not owned; none: nobody is told.
    void setListener(std::weak_ptr<IProxyListener> listener) { _listener = std::move(listener); }

    // An equal key takes the report in; else the first entry whose key matches
    // the proxy (JProxyDef::matches) is replaced by the merged one, its key
    // completed from the proxy; else the proxy is a new entry.
    void add(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history) override;

    // Writes the three values; a list that is empty is not written (an earlier
    // value stays). Failures to write are ignored, as is a key that cannot open.
    void saveToRegistry();
    // Every entry's history ORed together.
    JDetectorsHistory getCombinedHistory() const;
    // Calls back once per entry, highest score plus hits first; equal sums keep
    // the key order. An empty callback throws std::bad_function_call.
    void forEachByRank(const RankCallback& callback) const;

    const EntryMap& getEntries() const { return _entries; }

private:
    void _notify(const JProxyDef& proxy, const Entry& entry) const;

    EntryMap _entries;
    std::shared_ptr<JInetConfig> _config;
    std::weak_ptr<IProxyListener> _listener;
};

} // namespace sockets::jinet
