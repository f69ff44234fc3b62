#pragma once
// The part of the link connect monitor that does not depend on how links are
// watched: the switch read from the product's storage, the listeners and the
// fan-out of the three reports. Every report, and every listener change, runs
// under one lock, so listeners see the reports one at a time and in order.

#include <memory>
#include <set>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Sniff/IJInetLinkConnectListener.h"

namespace sockets::jinet {

class JLinkConnectMonitorBase : public IJInetLinkConnectMonitor
{
public:
    JLinkConnectMonitorBase() = default;
    JLinkConnectMonitorBase(const JLinkConnectMonitorBase&) = delete;
    JLinkConnectMonitorBase& operator=(const JLinkConnectMonitorBase&) = delete;

    int32 getServiceId() const override;
    // Keeps the configuration and reads the DWORD "DisableLinkMonitor" of the
    // "LinkMonitor" entry (default 0): monitoring stays on while it is 0. Logs
    // "Link Connect Monitoring is Enabled" or "... Disabled" at level 1.
    void setConfig(JInetConfig* config) override;
    void addListener(const std::weak_ptr<IJInetLinkConnectListener>& listener) override;
    void removeListener(const std::weak_ptr<IJInetLinkConnectListener>& listener) override;

    // "Not connected", "Ethernet", "Wireless", "Cellular", "VPN"; "Unknown" for any other.
    static const QvChar* linkTypeText(int32 linkType);

protected:
    bool isEnabled() const { return _enabled; }

    // The reports: nothing while switched off; else a level-1 line and the call on
    // every listener still alive.
    void notifyEstablished(int32 linkType);
    void notifyLost();
    void notifyRouteChanged(int32 linkType);

private:
    using Listeners = std::set<std::weak_ptr<IJInetLinkConnectListener>, std::owner_less<>>;

    template <typename Call>
    void _forEachListener(Call call);

    JInetConfig* _config = nullptr;
    bool _enabled = true;
    QvCriticalSection _lock;
    Listeners _listeners; // guarded by _lock
};

} // namespace sockets::jinet
