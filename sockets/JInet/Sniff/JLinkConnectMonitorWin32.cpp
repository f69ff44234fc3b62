/*
 * Runs the link monitor on its own thread. startMonitoring starts the thread once, and only while
 * monitoring is on. run opens the rtnetlink listener, resets the detector and then loops: it
 * receives a batch, turns it into JLinkChange values and hands each one to the base's notify
 * methods. stopMonitoring requests a stop, wakes the listener if it is open, and joins the thread.
 * isConnected does not use the thread; it asks the detector directly.
 */
#include "sockets/JInet/Sniff/JLinkConnectMonitorWin32.h"

#include "runtime/Shared/Debugging/QvDebug.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kFunction = u"sockets::jinet::JLinkConnectMonitorWin32::run()";
constexpr uint32 kJoinWaitMs = 20000;
constexpr uint32 kTerminateWaitMs = 5000;
} // namespace

JLinkConnectMonitorWin32::JLinkConnectMonitorWin32(JLinkSources sources)
    : QvThread(u"LinkConnectMonitorInit", kComMultithreaded), _detector(std::move(sources))
{
}

JLinkConnectMonitorWin32::~JLinkConnectMonitorWin32()
{
    stopMonitoring();
}

void JLinkConnectMonitorWin32::start()
{
    startMonitoring();
}

void JLinkConnectMonitorWin32::startMonitoring()
{
    if (!isEnabled()) {
        QvDebug::logMessage(1, u"sockets::jinet::JLinkConnectMonitorWin32::startMonitoring()", nullptr,
                            u"JLinkConnectMonitorWin32: Link monitoring disabled");
        return;
    }
    // Only a thread that has never been started is started, so a second call, or a call after
    // stopping, does nothing.
    if (_getRunState() != kStateCreated) return;
    QvThread::start();
}

void JLinkConnectMonitorWin32::stopMonitoring()
{
    // A thread that is not running has nothing to stop; this is the case when it was never started
    // or when monitoring is off, and the destructor relies on this check.
    if (isRunning().getCode() != QvStatus::eYes) return;
    requestStop();
    {
        std::lock_guard guard(_listenerLock);
        // The wake happens only once the listener is open. If the thread has not opened it yet, it
        // sees the stop request after opening and leaves before its first receive. Sharing
        // _listenerLock with _initialise keeps the wake from landing in between.
        if (_listenerOpen) _listener.wake();
    }
    // Waits up to 20000 ms for the thread to end, then terminates it and waits up to 5000 ms more.
    joinElseTerminate2(kJoinWaitMs, false, kTerminateWaitMs);
}

bool JLinkConnectMonitorWin32::isConnected(int32* linkType)
{
    int32 type = JLinkType::eEthernet;
    // When monitoring is off, this reports connected without reading the machine; otherwise it
    // gives the detector's answer and the type the detector found.
    const bool connected = !isEnabled() || _detector.isConnected(type);
    if (linkType) *linkType = isEnabled() ? type : JLinkType::eEthernet;
    return connected;
}

QvResult JLinkConnectMonitorWin32::run()
{
    if (_initialise()) {
        QvDebug::logMessage(1, kFunction, nullptr, u"JLinkConnectMonitorWin32: initialization complete");
        while (!isStopRequested()) {
            platform::net::NetlinkBatch batch;
            const uint32 error = _listener.receive(batch);
            // kErrorNotEnoughQuota means some messages were dropped. It does not end the loop: the
            // detector re-reads the links instead. Any other error ends the loop.
            if (error != 0 && error != platform::net::kErrorNotEnoughQuota) {
                QvDebug::logMessage(1, kFunction, nullptr, u"Failed to read link and route messages: err=%u", error);
                break;
            }
            const std::vector<JLinkChange> changes =
                error == 0 ? _detector.onBatch(batch) : _detector.onMessagesLost();
            // Reports go out in the order the detector produced them, so, for example, a loss is
            // reported before a later establishment from the same batch.
            for (const JLinkChange& change : changes) _report(change);
        }
    }
    // Without messages there is nothing to watch; the thread still ends only when stopped.
    waitForStop(kInfinite);
    QvDebug::logMessage(1, kFunction, nullptr, u"JLinkConnectMonitorWin32: shutting down");
    return QvResult(QvError::eNoError);
}

bool JLinkConnectMonitorWin32::_initialise()
{
    std::lock_guard guard(_listenerLock);
    const uint32 error = _listener.open();
    if (error != 0) {
        QvDebug::logMessage(1, kFunction, nullptr, u"Failed to listen to link and route messages: err=%u", error);
        return false;
    }
    _listenerOpen = true;
    // Taken after the listener is open, so that no change falls between the two.
    _detector.reset();
    return true;
}

void JLinkConnectMonitorWin32::_report(const JLinkChange& change)
{
    // Each kind maps to one notify call; Lost carries no link type.
    switch (change.kind) {
    case JLinkChange::Kind::Established: notifyEstablished(change.linkType); break;
    case JLinkChange::Kind::Lost: notifyLost(); break;
    case JLinkChange::Kind::RouteChanged: notifyRouteChanged(change.linkType); break;
    }
}

} // namespace sockets::jinet
