#pragma once
// The endpoints of a process that reach the same gateway channels share one
// group (key: the isps list). The group knows its monitors and servers, keeps
// one enabled server active, holds one address record per channel of the
// active server, follows the connections to those addresses and schedules
// reconnects with a doubling delay (2 s, at most 60 s). It leaves the registry
// once its last monitor and server are gone.
//
// Each group has its own lock; calls to the registry, to servers and to
// listeners are made after it is released. Servers and monitors are held
// weakly: they leave the group when they go.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "comm/io/ffo/CFFOMain.h"
#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class FFOServer;
class FFOMonitor;

// Something that watches a group; the group only keeps the list.
class IFFOGroupObserver
{
public:
    virtual ~IFFOGroupObserver() = default;
};

class FFOGroup final : public std::enable_shared_from_this<FFOGroup>
{
public:
    static constexpr int32 kFirstDelaySeconds = 2;
    static constexpr int32 kMaxDelaySeconds = 60;
    static constexpr uint32 kMaxSetting = 30;

    FFOGroup(std::vector<QvString> key, std::weak_ptr<CFFOMain> registry);
    FFOGroup(const FFOGroup&) = delete;
    FFOGroup& operator=(const FFOGroup&) = delete;

    const std::vector<QvString>& key() const { return _key; }
    const QvString& keyText() const { return _keyText; }

    // 2005 when present / 2008 when absent.
    int32 addObserver(const std::shared_ptr<IFFOGroupObserver>& observer);
    int32 removeObserver(const std::shared_ptr<IFFOGroupObserver>& observer);
    int32 notImplemented() { return QvError::eNotImplemented; }
    // 1 without an active server, 2 with one.
    int32 getState() const;
    // Drops every connection and the group's queued work, then queues a
    // reconnect for every address not refused; 2020 when the registry does not
    // hold the group.
    int32 reconnectAll();
    // 0 gives 2005; 1 to 30 are stored; larger values store 30.
    int32 setSetting(uint32 value);
    uint32 getSetting() const;
    int32 getChannelCount() const { return static_cast<int32>(_key.size()); }

    // The connection listener (called by the reconnect worker).
    void established(const QvString& key, const QvString& address, int32 cookie,
                     const std::shared_ptr<IFFOConnection>& connection);
    void failed(const QvString& key, const QvString& address, int32 result, int32 delaySeconds);

    void addMonitor(const std::shared_ptr<FFOMonitor>& monitor);
    int32 removeMonitor(const FFOMonitor* monitor);
    void addServer(const std::shared_ptr<FFOServer>& server);
    int32 removeServer(const FFOServer* server);
    void serverStateChanged(const FFOServer* server, bool enabled);
    // eYes (1001) when no address record is connected or waiting for a reconnect, else eNo.
    int32 allAddressesIdle() const;
    // A monitor or a server is still attached.
    bool hasMembers() const;

    // The round-trip samples the monitors read; whatever measures the channels
    // sets them (nothing in the system does).
    FFORoundTrips roundTrips() const;
    void setRoundTrips(FFORoundTrips roundTrips);

    // For the worker and tests: the active server (null when none), whether
    // the group reports itself failed, and an address record's state.
    std::shared_ptr<FFOServer> activeServer() const;
    bool isFailed() const;
    struct AddressState
    {
        QvString address;
        bool connected = false;
        bool pending = false;
        bool refused = false;
        int32 delaySeconds = 0;
    };
    bool addressState(const QvString& key, AddressState& out) const;

private:
    struct ServerEntry
    {
        const FFOServer* id;
        std::weak_ptr<FFOServer> server;
        FFOServerList lists;
        QvString ipsText;
        QvString ispsText;
        bool enabled;
    };
    struct AddressRecord
    {
        QvString key;
        QvString address;
        CFFOMain::SocketProvider factory;
        std::shared_ptr<IFFOConnection> connection;
        bool pending = true;
        bool refused = false;
        int32 delaySeconds = 0;
    };
    using Deferred = std::vector<std::function<void()>>;

    // Under the lock; what must run after it goes to `after`.
    void _activate(ServerEntry& entry, Deferred& after);
    void _activateNext(const FFOServer* except, Deferred& after);
    void _deactivate(Deferred& after);
    std::weak_ptr<FFOServer> _revoke(Deferred& after);
    void _postReconnects(Deferred& after);
    void _deferGroupEmpty(Deferred& after);
    void _afterRevoke(std::weak_ptr<FFOServer> former, int32 reason, Deferred& after);
    void _dropConnection(std::shared_ptr<IFFOConnection> connection, Deferred& after);
    void _scheduleReconnect(const QvString& key, int32 delaySeconds, Deferred& after);
    void _reconnect(const QvString& key);
    void _failAllIfIdle();
    ServerEntry* _entryOf(const FFOServer* server);
    AddressRecord* _recordOf(const QvString& key);
    bool _empty() const { return _monitors.empty() && _servers.empty(); }
    std::shared_ptr<CFFOMain> _registryHolding();

    const std::vector<QvString> _key;
    const QvString _keyText;
    const std::weak_ptr<CFFOMain> _registry;
    mutable std::mutex _lock;
    std::vector<AddressRecord> _addresses;
    std::vector<std::pair<const FFOMonitor*, std::weak_ptr<FFOMonitor>>> _monitors;
    std::vector<ServerEntry> _servers;
    const FFOServer* _active = nullptr;
    std::vector<std::shared_ptr<IFFOGroupObserver>> _observers;
    uint32 _setting = 1;
    bool _failed = false;
    FFORoundTrips _roundTrips;
};

// The texts of a list joined with ", ".
QvString joinedText(const std::vector<QvString>& list);

} // namespace comm::io::ffo
