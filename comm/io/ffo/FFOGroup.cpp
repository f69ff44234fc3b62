/*
 * Keeps, for one isps list, the attached servers and monitors, the active server, and one address
 * record per key element. Each record holds its connection, its pending and refused flags and its
 * reconnect delay. Methods that change this state do so under _lock and push their outside effects
 * into a deferred list: listener calls, registry calls, connection closes and reconnect requests.
 * runAll executes that list after the lock is released. established and failed report connection
 * attempts; each report either accepts the connection, revokes the server or schedules a reconnect
 * with a growing delay.
 */
#include "comm/io/ffo/FFOGroup.h"

#include <algorithm>
#include <utility>

#include "comm/io/ffo/FFOServer.h"
#include "comm/logging/Log.h"

namespace comm::io::ffo {

namespace {


// Steps run in the order they were pushed. Callers run them only after the lock scope has closed,
// so a step may call back into the group.
void runAll(std::vector<std::function<void()>>& deferred)
{
    for (auto& step : deferred) step();
}

} // namespace

// Example: {a, b, c} gives "a, b, c". An empty list gives an empty string.
QvString joinedText(const std::vector<QvString>& list)
{
    std::u16string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text += u", ";
        text += list[i].getText();
    }
    return QvString(text.c_str());
}

double FFORoundTrips::sumOf(int32 channel) const
{
    // A negative or past-the-end channel reads as 0.
    return channel >= 0 && static_cast<size_t>(channel) < sums.size() ? sums[channel] : 0;
}

double FFORoundTrips::pairSumOf(int32 first, int32 second) const
{
    // Rows may differ in length: each row's own size bounds the second index, and any out-of-range
    // index reads 0.
    if (first < 0 || second < 0 || static_cast<size_t>(first) >= pairSums.size()) return 0;
    const auto& row = pairSums[first];
    return static_cast<size_t>(second) < row.size() ? row[second] : 0;
}

// The registry is held weakly, so every use locks it and skips the step when it is gone.
FFOGroup::FFOGroup(std::vector<QvString> key, std::weak_ptr<CFFOMain> registry)
    : _key(std::move(key)), _keyText(joinedText(_key)), _registry(std::move(registry))
{
}

int32 FFOGroup::addObserver(const std::shared_ptr<IFFOGroupObserver>& observer)
{
    std::lock_guard<std::mutex> guard(_lock);
    // Observers are compared by pointer identity. A duplicate is refused with eBadParameter
    // instead of being added twice.
    if (std::find(_observers.begin(), _observers.end(), observer) != _observers.end()) return QvError::eBadParameter;
    _observers.push_back(observer);
    return QvError::eNoError;
}

int32 FFOGroup::removeObserver(const std::shared_ptr<IFFOGroupObserver>& observer)
{
    std::lock_guard<std::mutex> guard(_lock);
    const auto found = std::find(_observers.begin(), _observers.end(), observer);
    if (found == _observers.end()) return QvError::eNotFound;
    _observers.erase(found);
    return QvError::eNoError;
}

int32 FFOGroup::getState() const
{
    std::lock_guard<std::mutex> guard(_lock);
    // Returns 2 while a server is active and 1 otherwise.
    return _active != nullptr ? 2 : 1;
}

int32 FFOGroup::setSetting(uint32 value)
{
    if (value == 0) return QvError::eBadParameter;
    std::lock_guard<std::mutex> guard(_lock);
    // Zero was refused above. Larger values are stored capped at kMaxSetting, not refused.
    _setting = std::min(value, kMaxSetting);
    return QvError::eNoError;
}

uint32 FFOGroup::getSetting() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _setting;
}

FFORoundTrips FFOGroup::roundTrips() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _roundTrips;
}

void FFOGroup::setRoundTrips(FFORoundTrips roundTrips)
{
    std::lock_guard<std::mutex> guard(_lock);
    _roundTrips = std::move(roundTrips);
}

std::shared_ptr<FFOServer> FFOGroup::activeServer() const
{
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& entry : _servers) {
        // Entries are matched by raw pointer id. If the stored weak pointer has expired, the
        // result is empty even while an id is active.
        if (entry.id == _active) return entry.server.lock();
    }
    return nullptr;
}

bool FFOGroup::isFailed() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _failed;
}

bool FFOGroup::addressState(const QvString& key, AddressState& out) const
{
    std::lock_guard<std::mutex> guard(_lock);
    for (const auto& record : _addresses) {
        if (!(record.key == key)) continue;
        out = {record.address, record.connection != nullptr, record.pending, record.refused, record.delaySeconds};
        return true;
    }
    return false;
}

int32 FFOGroup::allAddressesIdle() const
{
    std::lock_guard<std::mutex> guard(_lock);
    // With no address records, the group counts as idle (eYes).
    const bool busy = std::any_of(_addresses.begin(), _addresses.end(),
                                  [](const AddressRecord& record) { return record.connection || record.pending; });
    return busy ? QvStatus::eNo : QvStatus::eYes;
}

bool FFOGroup::hasMembers() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return !_empty();
}

// The returned pointer points into _servers and is only valid until _servers next changes.
FFOGroup::ServerEntry* FFOGroup::_entryOf(const FFOServer* server)
{
    for (auto& entry : _servers) {
        if (entry.id == server) return &entry;
    }
    return nullptr;
}

FFOGroup::AddressRecord* FFOGroup::_recordOf(const QvString& key)
{
    for (auto& record : _addresses) {
        if (record.key == key) return &record;
    }
    return nullptr;
}

std::shared_ptr<CFFOMain> FFOGroup::_registryHolding()
{
    auto registry = _registry.lock();
    // A registry is returned only while it still lists this group, so reports reaching a dropped
    // group are ignored.
    if (registry && registry->hasGroup(shared_from_this())) return registry;
    return nullptr;
}

void FFOGroup::_activate(ServerEntry& entry, Deferred& after)
{
    _active = entry.id;
    logging::log(1, u"Activating new FFO server: ips=%s, isps=%s", entry.ipsText.getText(), entry.ispsText.getText());
    // Old records are discarded here, not closed. Every caller reaches this with no active server,
    // after _deactivate has already dropped the connections.
    _addresses.clear();
    const auto registry = _registry.lock();
    // One record per key element. Example: key {a, b, c} with ips {x, y} gives addresses x, y and
    // an empty one for c. Names missing past the end give an empty second name.
    for (size_t i = 0; i < _key.size(); ++i) {
        AddressRecord record;
        record.key = _key[i];
        if (i < entry.lists.ips.size()) record.address = entry.lists.ips[i];
        const QvString secondName = i < entry.lists.names.size() ? entry.lists.names[i] : QvString();
        // Without a registry or a factory maker, the record's factory stays empty.
        if (registry && registry->connectionFactoryMaker()) {
            registry->connectionFactoryMaker()(record.address, secondName, entry.lists.ports, record.factory);
        }
        _addresses.push_back(std::move(record));
    }
    // The server is told only after unlock, and only if it still exists.
    after.push_back([server = entry.server] {
        if (const auto active = server.lock()) active->activeChanged(true);
    });
}

// Picks the first enabled entry in insertion order other than except. If there is none, the group
// stays without an active server.
void FFOGroup::_activateNext(const FFOServer* except, Deferred& after)
{
    for (auto& entry : _servers) {
        if (entry.id != except && entry.enabled) {
            _activate(entry, after);
            return;
        }
    }
    logging::log(0, u"Couldn't find new FFO server to activate");
}

void FFOGroup::_dropConnection(std::shared_ptr<IFFOConnection> connection, Deferred& after)
{
    if (!connection) return;
    // The registry is asked to remove the connection only if it still exists, but close runs in
    // either case.
    after.push_back([registry = _registry, connection] {
        if (const auto held = registry.lock()) held->removeConnection(connection);
        connection->close();
    });
}

void FFOGroup::_deactivate(Deferred& after)
{
    ServerEntry* entry = _entryOf(_active);
    if (entry != nullptr) {
        after.push_back([server = entry->server] {
            if (const auto active = server.lock()) active->activeChanged(false);
        });
        logging::log(0, u"Deactivating the active FFO server: ips=%s, isps=%s", entry->ipsText.getText(),
                     entry->ispsText.getText());
    }
    for (auto& record : _addresses) {
        _dropConnection(std::move(record.connection), after);
        record.connection.reset();
        record.delaySeconds = 0;
        record.pending = !record.refused;
    }
    // The cancel step is pushed before any reconnects that the caller queues afterwards. It
    // therefore runs first and cannot remove the new requests.
    after.push_back([registry = _registry, self = weak_from_this()] {
        const auto held = registry.lock();
        const auto group = self.lock();
        if (held && group) held->cancelGroupWork(group);
    });
    _addresses.clear();
    _active = nullptr;
}

std::weak_ptr<FFOServer> FFOGroup::_revoke(Deferred& after)
{
    // With no active server, nothing is removed and an empty pointer comes back, so _afterRevoke
    // notifies nobody.
    ServerEntry* entry = _entryOf(_active);
    if (entry == nullptr) {
        logging::log(2, u"Attempting to revoke NULL active FFO server");
        return {};
    }
    logging::log(0, u"Revoke active FFO server: ips=%s, isps=%s", entry->ipsText.getText(), entry->ispsText.getText());
    // The id, weak pointer and text are copied first, because entry points into _servers and
    // becomes invalid after the erase.
    const FFOServer* former = _active;
    std::weak_ptr<FFOServer> formerServer = entry->server;
    const QvString ipsText = entry->ipsText;
    _deactivate(after);
    _servers.erase(std::remove_if(_servers.begin(), _servers.end(),
                                  [former](const ServerEntry& server) { return server.id == former; }),
                   _servers.end());
    logging::log(0, u"Remove server [%s] for group [%s]", ipsText.getText(), _keyText.getText());
    return formerServer;
}

// The reason is 0 for a refusal seen in failed and 1 for a cookie mismatch in established.
void FFOGroup::_afterRevoke(std::weak_ptr<FFOServer> former, int32 reason, Deferred& after)
{
    after.push_back([former, reason] {
        if (const auto server = former.lock()) server->revoked(reason);
    });
    // If members remain, the next enabled server is activated and its reconnects are posted.
    // Otherwise the registry is told after unlock that the group is empty.
    if (!_empty()) {
        _activateNext(nullptr, after);
        _postReconnects(after);
        return;
    }
    _deferGroupEmpty(after);
}

void FFOGroup::_deferGroupEmpty(Deferred& after)
{
    after.push_back([registry = _registry, self = weak_from_this()] {
        const auto held = registry.lock();
        const auto group = self.lock();
        if (held && group) held->groupEmpty(group);
    });
}

void FFOGroup::_postReconnects(Deferred& after)
{
    // Refused addresses get no request. Each request carries copies of key, address and factory
    // taken under the lock.
    for (const auto& record : _addresses) {
        if (record.refused) continue;
        after.push_back([registry = _registry, self = weak_from_this(), key = record.key, address = record.address,
                         factory = record.factory] {
            const auto held = registry.lock();
            const auto group = self.lock();
            if (!held || !group) return;
            const int32 code = held->queueReconnect(group, key, address, factory);
            if (qvFailed(code)) logging::logResult(code, 0, u"FFOGroup::postReconnects: failed to queue a reconnect");
        });
    }
}

void FFOGroup::addServer(const std::shared_ptr<FFOServer>& server)
{
    Deferred after;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Lists, texts and the enabled flag are copied, so later state changes arrive only through
        // serverStateChanged.
        _servers.push_back({server.get(), server, server->lists(), server->ipsText(), server->ispsText(),
                            server->enabled()});
        // A new server becomes active only if none is active and it is enabled. Otherwise it waits
        // as a standby for _activateNext.
        if (_active == nullptr && _servers.back().enabled) {
            _activate(_servers.back(), after);
            _postReconnects(after);
        }
    }
    runAll(after);
}

void FFOGroup::serverStateChanged(const FFOServer* server, bool enabled)
{
    Deferred after;
    {
        std::lock_guard<std::mutex> guard(_lock);
        ServerEntry* entry = _entryOf(server);
        if (entry == nullptr) return;
        entry->enabled = enabled;
        // Enabling activates only when no server is active. Disabling the active server switches
        // to another enabled one. Any other change only records the flag.
        if (enabled && _active == nullptr) {
            _activate(*entry, after);
            _postReconnects(after);
        } else if (!enabled && _active == server) {
            _deactivate(after);
            _activateNext(server, after);
            _postReconnects(after);
        }
    }
    runAll(after);
}

int32 FFOGroup::removeServer(const FFOServer* server)
{
    Deferred after;
    {
        std::lock_guard<std::mutex> guard(_lock);
        if (_entryOf(server) == nullptr) return QvError::eNotFound;
        // Example: removing the active server of two deactivates it, erases it and activates the
        // other if that one is enabled. Removing the last member defers groupEmpty instead.
        const bool wasActive = _active == server;
        if (wasActive) _deactivate(after);
        _servers.erase(std::remove_if(_servers.begin(), _servers.end(),
                                      [server](const ServerEntry& entry) { return entry.id == server; }),
                       _servers.end());
        if (_empty()) {
            _deferGroupEmpty(after);
        } else if (wasActive) {
            _activateNext(server, after);
            _postReconnects(after);
        }
    }
    runAll(after);
    return QvError::eNoError;
}

void FFOGroup::addMonitor(const std::shared_ptr<FFOMonitor>& monitor)
{
    std::lock_guard<std::mutex> guard(_lock);
    // There is no duplicate check here, unlike addObserver. removeMonitor erases only the first
    // matching entry.
    _monitors.emplace_back(monitor.get(), monitor);
}

int32 FFOGroup::removeMonitor(const FFOMonitor* monitor)
{
    bool empty = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        const auto found = std::find_if(_monitors.begin(), _monitors.end(),
                                        [monitor](const auto& entry) { return entry.first == monitor; });
        if (found == _monitors.end()) return QvError::eNotFound;
        _monitors.erase(found);
        empty = _empty();
    }
    if (empty) {
        // groupEmpty is called directly after unlock, not through a deferred list.
        if (const auto registry = _registry.lock()) registry->groupEmpty(shared_from_this());
    }
    return QvError::eNoError;
}

int32 FFOGroup::reconnectAll()
{
    const auto registry = _registryHolding();
    if (!registry) return QvError::eUnexpected;
    Deferred after;
    {
        std::lock_guard<std::mutex> guard(_lock);
        for (auto& record : _addresses) {
            _dropConnection(std::move(record.connection), after);
            record.connection.reset();
        }
    }
    runAll(after);
    // The cancel runs before the new requests are queued, so it clears the old timers and requests
    // without removing the fresh ones.
    registry->cancelGroupWork(shared_from_this());
    // The list is reused, so it must be cleared or the close steps would run twice.
    after.clear();
    {
        std::lock_guard<std::mutex> guard(_lock);
        _postReconnects(after);
    }
    runAll(after);
    return QvError::eNoError;
}

void FFOGroup::established(const QvString& key, const QvString& address, int32 cookie,
                           const std::shared_ptr<IFFOConnection>& connection)
{
    const auto registry = _registryHolding();
    if (!registry) {
        if (connection) connection->close();
        return;
    }
    Deferred after;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // Checks run in order: active server, record for the key, matching address, then cookie.
        // Only the cookie check revokes; the earlier failures just drop the connection.
        ServerEntry* entry = _entryOf(_active);
        AddressRecord* record = _recordOf(key);
        if (entry == nullptr) {
            logging::log(2, u"FFO connection established without active server: %s [%s] - dropping", key.getText(),
                         address.getText());
        } else if (record == nullptr) {
            logging::log(3, u"Connected to unknown FFO server address: %s [%s]", key.getText(), address.getText());
        } else if (!(record->address == address)) {
            logging::log(1, u"FFO connection established, but not for active server: %s [%s] - dropping",
                         key.getText(), address.getText());
        } else {
            // The server's own lock is never held while it calls the group.
            const auto server = entry->server.lock();
            if (server && server->checkCookie(cookie)) {
                logging::log(1, u"Connection established to FFO server address: %s [%s]", key.getText(),
                             address.getText());
                // Any older connection for the key is unregistered and closed after unlock, so
                // each address keeps at most one connection.
                _dropConnection(std::move(record->connection), after);
                record->connection = connection;
                record->pending = false;
                // One accepted connection clears the failed mark set by _failAllIfIdle.
                _failed = false;
                accepted = true;
            } else {
                logging::log(1, u"FFO connection established, but cookie differs: %s [%s] - dropping", key.getText(),
                             address.getText());
                _afterRevoke(_revoke(after), 1, after);
            }
        }
    }
    // An unaccepted connection is closed after unlock, whatever the reason for rejecting it.
    if (!accepted && connection) connection->close();
    runAll(after);
    if (!accepted) return;
    // These two calls are made only for an accepted connection, after the deferred steps have run.
    registry->groupActive(shared_from_this());
    const int32 code = registry->addConnection(shared_from_this(), key, address, connection);
    if (qvFailed(code)) logging::logResult(code, 2, u"FFOGroup::established: failed to add the connection");
}

void FFOGroup::failed(const QvString& key, const QvString& address, int32 result, int32 delaySeconds)
{
    const auto registry = _registryHolding();
    if (!registry) return;
    logging::logResult(result, 0, u"FFOGroup::failed: %s [%s]", key.getText(), address.getText());
    Deferred after;
    bool retry = false;
    {
        std::lock_guard<std::mutex> guard(_lock);
        AddressRecord* record = _recordOf(key);
        if (_active == nullptr) {
            logging::log(2, u"FFO connection failed without active server: %s [%s] - ignoring", key.getText(),
                         address.getText());
            return;
        }
        if (record == nullptr) {
            logging::log(3, u"Connection failure received for unknown FFO server address: %s [%s]", key.getText(),
                         address.getText());
            return;
        }
        if (!(record->address == address)) {
            logging::log(1, u"FFO connection failed, but not for active server: %s [%s] - ignoring", key.getText(),
                         address.getText());
            return;
        }
        // While the group is marked failed, the pending flag that _failAllIfIdle set is kept.
        if (!_failed) record->pending = false;
        // A refusal marks the address refused, so later reconnect posts skip it. It also revokes
        // the active server with reason 0.
        if (result == QvError::eEnd || result == QvError::eBadProtocol) {
            logging::log(1, u"FFO connection refused at: %s [%s]", key.getText(), address.getText());
            record->refused = true;
            _afterRevoke(_revoke(after), 0, after);
        } else {
            logging::log(1, u"Connection failed for FFO server address: %s [%s]", key.getText(), address.getText());
            // A positive delaySeconds is used as given and leaves the backoff unchanged. Otherwise
            // the delay runs kFirstDelaySeconds, then twice that, doubling on each failure up to
            // kMaxDelaySeconds.
            int32 used = delaySeconds;
            if (used <= 0) {
                record->delaySeconds = record->delaySeconds == 0
                                           ? kFirstDelaySeconds
                                           : std::min(record->delaySeconds * 2, kMaxDelaySeconds);
                used = record->delaySeconds;
            }
            logging::log(0, u"Preparing to reconnect to %s [%s] after %d seconds", key.getText(), address.getText(),
                         used);
            _scheduleReconnect(key, used, after);
            retry = true;
        }
    }
    runAll(after);
    // allAddressesIdle takes the lock again, so the state may have changed since the block above.
    if (retry && allAddressesIdle() == QvStatus::eYes) _failAllIfIdle();
}

void FFOGroup::_scheduleReconnect(const QvString& key, int32 delaySeconds, Deferred& after)
{
    after.push_back([registry = _registry, self = weak_from_this(), key, delaySeconds] {
        const auto held = registry.lock();
        const auto group = self.lock();
        if (!held || !group) return;
        // The due time is computed when the step runs, from the registry's clock: now plus
        // delaySeconds times kMicrosecondsPerSecond, in int64.
        const int64 due = held->nowMicroseconds() + int64{delaySeconds} * kMicrosecondsPerSecond;
        // The task holds the group only weakly, so it does nothing if the group is gone by the due
        // time.
        const int32 code = held->schedule(group, due, [self, key] {
            if (const auto target = self.lock()) target->_reconnect(key);
        });
        if (qvFailed(code)) logging::logResult(code, 2, u"FFOGroup::failed: failed to schedule a reconnect");
    });
}

void FFOGroup::_reconnect(const QvString& key)
{
    QvString address;
    CFFOMain::SocketProvider factory;
    {
        std::lock_guard<std::mutex> guard(_lock);
        // The address and factory are read when the task runs. A reconnect scheduled before a
        // server switch therefore uses the current server's address for that key, and a key no
        // longer present is skipped.
        AddressRecord* record = _recordOf(key);
        if (record == nullptr) return;
        address = record->address;
        factory = record->factory;
    }
    logging::log(0, u"Reconnecting to FFO server address: %s [%s]", key.getText(), address.getText());
    const auto registry = _registry.lock();
    if (!registry) return;
    const int32 code = registry->queueReconnect(shared_from_this(), key, address, factory);
    if (qvFailed(code)) logging::logResult(code, 0, u"FFOGroup::reconnect: failed to queue a reconnect");
}

void FFOGroup::_failAllIfIdle()
{
    {
        std::lock_guard<std::mutex> guard(_lock);
        const bool anyOpen = std::any_of(_addresses.begin(), _addresses.end(),
                                         [](const AddressRecord& record) { return !record.refused; });
        // If every address is refused, nothing is marked and the registry is not told.
        if (!anyOpen) return;
        for (size_t i = 0; i < _addresses.size(); ++i) {
            AddressRecord& record = _addresses[i];
            if (record.refused) continue;
            record.pending = true;
            // Records and round-trip rows share an index. Indices past the sums' or rows' sizes
            // are skipped.
            if (i < _roundTrips.sums.size()) _roundTrips.sums[i] = 0;
            if (i < _roundTrips.pairSums.size()) {
                std::fill(_roundTrips.pairSums[i].begin(), _roundTrips.pairSums[i].end(), 0.0);
            }
        }
        _failed = true;
    }
    // The registry is told only after the lock is released.
    if (const auto registry = _registry.lock()) registry->groupFailed(shared_from_this());
}

} // namespace comm::io::ffo
