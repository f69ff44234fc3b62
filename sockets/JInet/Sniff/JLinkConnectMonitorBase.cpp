/*
 * Holds the monitor's on/off switch, its set of listeners and the fan-out of the three reports.
 * setConfig reads the switch from the configuration's storage. Each notify method checks the
 * switch, takes _lock, logs, and then calls every listener that is still alive through
 * _forEachListener. Listeners are held as weak pointers ordered by owner, and addListener and
 * removeListener take the same lock, so a change to the set waits for any report in progress.
 */
#include "sockets/JInet/Sniff/JLinkConnectMonitorBase.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kNotifyFunction = u"sockets::jinet::JLinkConnectMonitorBase::notify()";
constexpr const QvChar* kDisableValue = u"DisableLinkMonitor";
} // namespace

int32 JLinkConnectMonitorBase::getServiceId() const
{
    return JInetServiceId::eLinkConnectMonitor;
}

void JLinkConnectMonitorBase::setConfig(JInetConfig* config)
{
    _config = config;
    // A null configuration is kept as null and leaves _enabled as it was: true by default, or
    // whatever an earlier call set.
    if (!_config) return;
    const std::shared_ptr<QvRegEntry> entry = _config->getStorageAccess().openLinkMonitor();
    // Without the LinkMonitor entry the switch also stays as it was, and nothing is logged.
    if (!entry) return;
    int32 disabled = 0;
    entry->getInt32(kDisableValue, disabled, 0);
    // Only 0 leaves monitoring on; any other value, such as 1 or -1, switches it off.
    _enabled = disabled == 0;
    QvDebug::logMessage(1, u"sockets::jinet::JLinkConnectMonitorBase::setConfig()", nullptr,
                        u"Link Connect Monitoring is %s", _enabled ? u"Enabled" : u"Disabled");
}

void JLinkConnectMonitorBase::addListener(const std::weak_ptr<IJInetLinkConnectListener>& listener)
{
    QvCriticalSectionLock lock(_lock);
    // The set is ordered by owner, so adding a second weak pointer to the same listener object
    // changes nothing, and removing one that was never added does nothing.
    _listeners.insert(listener);
}

void JLinkConnectMonitorBase::removeListener(const std::weak_ptr<IJInetLinkConnectListener>& listener)
{
    QvCriticalSectionLock lock(_lock);
    _listeners.erase(listener);
}

const QvChar* JLinkConnectMonitorBase::linkTypeText(int32 linkType)
{
    switch (linkType) {
    case JLinkType::eNotConnected: return u"Not connected";
    case JLinkType::eEthernet: return u"Ethernet";
    case JLinkType::eWireless: return u"Wireless";
    case JLinkType::eCellular: return u"Cellular";
    case JLinkType::eVpn: return u"VPN";
    default: return u"Unknown";
    }
}

template <typename Call>
void JLinkConnectMonitorBase::_forEachListener(Call call)
{
    // Under the caller's lock; a copy, because a listener may remove itself.
    const Listeners listeners = _listeners;
    for (const std::weak_ptr<IJInetLinkConnectListener>& weak : listeners) {
        // A listener that has expired is skipped, but it stays in the set until removeListener is
        // called for it.
        if (const std::shared_ptr<IJInetLinkConnectListener> listener = weak.lock()) call(*listener);
    }
}

void JLinkConnectMonitorBase::notifyEstablished(int32 linkType)
{
    // The switch is checked before the lock is taken, so a monitor that is switched off neither
    // logs nor waits on _lock.
    if (!_enabled) return;
    QvCriticalSectionLock lock(_lock);
    QvDebug::logMessage(1, kNotifyFunction, nullptr, u"LinkConnectNotify: connection established [%s]",
                        linkTypeText(linkType));
    _forEachListener([linkType](IJInetLinkConnectListener& listener) { listener.linkEstablished(linkType); });
}

void JLinkConnectMonitorBase::notifyLost()
{
    if (!_enabled) return;
    QvCriticalSectionLock lock(_lock);
    QvDebug::logMessage(1, kNotifyFunction, nullptr, u"LinkConnectNotify: connection lost");
    _forEachListener([](IJInetLinkConnectListener& listener) { listener.linkLost(); });
}

void JLinkConnectMonitorBase::notifyRouteChanged(int32 linkType)
{
    if (!_enabled) return;
    QvCriticalSectionLock lock(_lock);
    QvDebug::logMessage(1, kNotifyFunction, nullptr, u"LinkConnectNotify: default route changed [%s]",
                        linkTypeText(linkType));
    _forEachListener([linkType](IJInetLinkConnectListener& listener) { listener.defaultRouteChanged(linkType); });
}

} // namespace sockets::jinet
