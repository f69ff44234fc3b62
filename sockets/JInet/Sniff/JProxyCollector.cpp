/*
 * Keeps one entry per distinct proxy in a map ordered by JProxyDef. add folds each report into an
 * equal or matching entry, or makes a new one, then tells the listener that entry's totals.
 * saveToRegistry reads the map in key order into three ";"-joined lists, and forEachByRank walks
 * it by score.
 */
#include "sockets/JInet/Sniff/JProxyCollector.h"

#include <algorithm>
#include <vector>

#include "runtime/Registry/QvRegEntry.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/IProxyListener.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kProxyValue = u"Proxy";
constexpr const QvChar* kProxyNotesValue = u"ProxyNotes";
constexpr const QvChar* kSocksValue = u"SOCKS";

void appendItem(QvString& list, const QvString& item)
{
    // The separator goes only between items: "a" then "b" gives "a;b", never a leading ";".
    if (list.getLength() != 0) list += u";";
    list += item;
}

} // namespace

void JProxyCollector::add(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history)
{
    const auto exact = _entries.find(proxy);
    if (exact != _entries.end()) {
        // Both totals grow with each report; the listener hears the totals, not the single report.
        exact->second.score += score;
        exact->second.history |= history;
        _notify(proxy, exact->second);
        return;
    }

    // A linear scan in key order; the first key that matches without being equal wins, even when
    // later keys match too.
    for (auto stored = _entries.begin(); stored != _entries.end(); ++stored) {
        if (!stored->first.matches(proxy)) continue;
        // The key is copied and completed before the erase, since map keys cannot change in place
        // and the erase invalidates stored.
        JProxyDef mergedKey = stored->first;
        mergedKey.completeFrom(proxy);
        const Entry merged{stored->second.score + score, stored->second.history | history};
        _entries.erase(stored);
        // The completed key may equal another entry's key: the reports add up there.
        auto [slot, inserted] = _entries.try_emplace(mergedKey, merged);
        if (!inserted) {
            slot->second.score += merged.score;
            slot->second.history |= merged.history;
        }
        _notify(mergedKey, slot->second);
        return;
    }

    // Neither equal nor matching: the proxy itself becomes the key, with only this report's
    // values.
    const auto added = _entries.emplace(proxy, Entry{score, history}).first;
    _notify(proxy, added->second);
}

void JProxyCollector::saveToRegistry()
{
    QvString httpList;
    QvString httpNotes;
    QvString socksList;
    for (const auto& [proxy, entry] : _entries) {
        if (proxy.type == eProxyHttp) {
            const QvString item = proxy.toString();
            appendItem(httpList, item);
            // The note repeats the item and adds the history's bits as a signed decimal number.
            appendItem(httpNotes, item + u"," + QvString(static_cast<int32>(entry.history.getAll())));
        } else {
            // Every type other than HTTP lands in the SOCKS list.
            appendItem(socksList, proxy.toString());
        }
    }

    // The lists are built first; without a configuration nothing is written.
    if (!_config) return;
    const std::shared_ptr<QvRegEntry> connectionInfo = _config->getStorageAccess().openConnectionInfo();
    if (!connectionInfo) return;
    if (httpList.getLength() != 0) connectionInfo->setString(kProxyValue, httpList);
    if (httpNotes.getLength() != 0) connectionInfo->setString(kProxyNotesValue, httpNotes);
    if (socksList.getLength() != 0) connectionInfo->setString(kSocksValue, socksList);
}

JDetectorsHistory JProxyCollector::getCombinedHistory() const
{
    JDetectorsHistory combined;
    for (const auto& [proxy, entry] : _entries)
        combined |= entry.history;
    return combined;
}

void JProxyCollector::forEachByRank(const RankCallback& callback) const
{
    std::vector<const EntryMap::value_type*> ranked;
    ranked.reserve(_entries.size());
    for (const auto& item : _entries)
        ranked.push_back(&item);
    // stable_sort keeps the map's key order among equal scores.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto* left, const auto* right) { return left->second.score > right->second.score; });
    // Checked after the sort but before any call, so an empty callback throws with no entry
    // visited.
    if (!callback) throw std::bad_function_call();
    for (const auto* item : ranked)
        callback(item->first, item->second.score, item->second.history);
}

void JProxyCollector::_notify(const JProxyDef& proxy, const Entry& entry) const
{
    if (const std::shared_ptr<IProxyListener> listener = _listener.lock())
        listener->proxyAdded(proxy, entry.score, entry.history);
}

} // namespace sockets::jinet
