#pragma once
// The link connect monitor of this system: its thread "LinkConnectMonitorInit"
// listens to the kernel's link and route messages (rtnetlink) and reports what
// JLinkChangeDetector makes of them, on that thread and under the monitor's lock.
// Switched off by "DisableLinkMonitor", it starts no thread and answers every
// isConnected with true and Ethernet.

#include <mutex>

#include "platform/net/RouteNetlinkSocket.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JInet/Sniff/JLinkChangeDetector.h"
#include "sockets/JInet/Sniff/JLinkConnectMonitorBase.h"

namespace sockets::jinet {

class JLinkConnectMonitorWin32 : public JLinkConnectMonitorBase, private QvThread
{
public:
    explicit JLinkConnectMonitorWin32(JLinkSources sources = JLinkSources::machine());
    // stopMonitoring.
    ~JLinkConnectMonitorWin32() override;

    // startMonitoring.
    void start() override;
    bool isConnected(int32* linkType) override;

    // Switched off: logs "JLinkConnectMonitorWin32: Link monitoring disabled" at level
    // 1 and does nothing more. Otherwise starts the thread (once).
    void startMonitoring();
    // Stops the thread and joins it (20 s at most, then it is terminated).
    void stopMonitoring();

private:
    QvResult run() override;
    // Opens the listener and takes the links and the default route of now; false
    // (logged at level 1) when the listener cannot be opened.
    bool _initialise();
    void _report(const JLinkChange& change);

    JLinkChangeDetector _detector;
    platform::net::RouteNetlinkListener _listener;
    std::mutex _listenerLock; // orders wake against open
    bool _listenerOpen = false; // guarded by _listenerLock
};

} // namespace sockets::jinet
