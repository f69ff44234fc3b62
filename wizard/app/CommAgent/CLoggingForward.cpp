/*
 * Keeps the one process-wide forwarder, and the gate the runtime logger is given in its place, in
 * a holder guarded by one mutex that is never destroyed. install builds the forwarder and its
 * gate, and records them only once the runtime accepts the gate. uninstall first takes the gate
 * out of the runtime, then closes it and waits for the calls in flight before it deletes the
 * forwarder. flush and setFlags reach the forwarder under the same mutex and do nothing when none
 * is installed.
 */
#include "wizard/app/CommAgent/CLoggingForward.h"

#include <condition_variable>
#include <mutex>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvFunctionTrace.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "wizard/app/CommAgent/CLogForwarder.h"

namespace {

constexpr int32 kReplayThenStopCaching = 2;

// What the runtime holds: the forwarder behind a gate that counts the calls
// inside it.
class ForwarderGate final : public QvLogRecordSink
{
public:
    explicit ForwarderGate(CLogForwarder& forwarder) : _forwarder(&forwarder) {}

    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread, const QvChar* function,
             const QvChar* component, const QvChar* message) override
    {
        {
            std::lock_guard guard(_lock);
            // A closed gate drops the call. Otherwise the count taken here keeps
            // closeAndWaitReleased from returning, and so keeps the forwarder from being deleted,
            // until this call has left.
            if (_closed) return;
            ++_callsInside;
        }
        // The forwarder is called outside the lock, so several threads can be inside at once and a
        // critical record's wait does not block other callers.
        _forwarder->log(level, time, process, thread, function, component, message);
        std::lock_guard guard(_lock);
        if (--_callsInside == 0) _allLeft.notify_all();
    }

    // No call enters after this; returns once the calls inside have left.
    void closeAndWaitReleased()
    {
        std::unique_lock guard(_lock);
        _closed = true;
        // A call that saw _closed false before this point is counted and waited for; any call
        // after it sees _closed true and returns.
        _allLeft.wait(guard, [this] { return _callsInside == 0; });
    }

private:
    std::mutex _lock;
    std::condition_variable _allLeft;
    bool _closed = false;          // guarded by _lock
    int32 _callsInside = 0;        // guarded by _lock
    CLogForwarder* const _forwarder;
};

struct InstalledForwarding
{
    std::mutex lock;
    std::unique_ptr<CLogForwarder> forwarder;   // guarded by lock
    std::shared_ptr<ForwarderGate> gate;        // guarded by lock
};

// Never destroyed: a forwarder still installed at exit must outlive the threads
// that log until the very end.
InstalledForwarding& installed()
{
    static InstalledForwarding* const forwarding = new InstalledForwarding();
    return *forwarding;
}

} // namespace

QvResult CLoggingForward::install(const std::shared_ptr<ILoggingService>& target)
{
    const QvFunctionTrace trace(u"%s", u"CLoggingForward::install()");
    if (!target) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    InstalledForwarding& forwarding = installed();
    std::lock_guard guard(forwarding.lock);
    // A second install while one is active fails and leaves the installed forwarder untouched.
    if (forwarding.forwarder) return QvResult::errorReturned(QvError::eBadStatus, QV_LOCATION);

    auto forwarder = std::make_unique<CLogForwarder>(target);
    auto gate = std::make_shared<ForwarderGate>(*forwarder);
    // On a refusal the new forwarder and gate are destroyed on return, so the holder stays empty
    // and install can be tried again.
    if (const int32 refused = QvDebug::installLogForwarder(gate, kReplayThenStopCaching); refused != QvError::eNoError)
        return QvResult::errorReturned(refused, QV_LOCATION);
    forwarding.forwarder = std::move(forwarder);
    forwarding.gate = std::move(gate);
    return QvResult(QvError::eNoError);
}

QvResult CLoggingForward::uninstall()
{
    const QvFunctionTrace trace(u"%s", u"CLoggingForward::uninstall()");
    InstalledForwarding& forwarding = installed();
    std::unique_ptr<CLogForwarder> forwarder;
    std::shared_ptr<ForwarderGate> gate;
    {
        std::lock_guard guard(forwarding.lock);
        if (!forwarding.forwarder) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
        // Removed from the runtime under the lock, so no new thread gets the gate; threads already
        // holding it can still call in until it is closed below.
        QvDebug::uninstallLogForwarder();
        forwarder = std::move(forwarding.forwarder);
        gate = std::move(forwarding.gate);
    }
    // Done after the holder lock is released, so install, flush and setFlags are not held up while
    // calls drain. The forwarder is deleted only once the gate reports none inside.
    gate->closeAndWaitReleased();
    forwarder.reset();
    return QvResult(QvError::eNoError);
}

QvResult CLoggingForward::flush(uint32 ms)
{
    InstalledForwarding& forwarding = installed();
    std::lock_guard guard(forwarding.lock);
    if (!forwarding.forwarder) return QvResult(QvError::eNoError);
    // The holder lock is held for the whole wait, so install and uninstall wait for a running
    // flush to end.
    return forwarding.forwarder->flush(ms);
}

QvResult CLoggingForward::setFlags(bool debug, bool stat, bool statDb)
{
    InstalledForwarding& forwarding = installed();
    std::lock_guard guard(forwarding.lock);
    if (forwarding.forwarder) forwarding.forwarder->setFlags(debug, stat, statDb);
    return QvResult(QvError::eNoError);
}
