/*
 * Carries a record from the store's thread to the acquirer's scheduler: deliver or withdraw
 * records the outcome under the lock and sets the trigger, and run, on the scheduler thread, takes
 * the record out and calls the acquirer unless the task was withdrawn or the acquirer is gone.
 */
#include "sockets/JInet/Sniff/JConnSpecAcqTask.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"
#include "sockets/JInet/Sniff/ISpecStoreListener.h"

namespace sockets::jinet {

namespace {
constexpr const QvChar* kFunction = u"sockets::jinet::JConnSpecAcqTask::executeTask()";
} // namespace

// The raw identity is taken while the acquirer is alive, so isFor still matches after the weak
// pointer has expired.
JConnSpecAcqTask::JConnSpecAcqTask(const IJInetProtocolAttributes& protocol,
                                   const std::shared_ptr<ISpecStoreListener>& acquirer)
    : JTriggeredTaskBase(u"ConnSpecAcq", true),
      _protocolIndex(protocol.getProtocolIndex()),
      _protocolName(protocol.getName()),
      _acquirer(acquirer),
      _acquirerIdentity(acquirer.get())
{
}

bool JConnSpecAcqTask::isFor(int32 protocolIndex, const ISpecStoreListener& acquirer) const
{
    // Both must match: one acquirer may wait on several protocols, and one protocol may have
    // several acquirers.
    return _protocolIndex == protocolIndex && _acquirerIdentity == &acquirer;
}

void JConnSpecAcqTask::deliver(std::shared_ptr<JConnectionSpec> spec)
{
    {
        std::lock_guard guard(_lock);
        _spec = std::move(spec);
    }
    fire();
}

void JConnSpecAcqTask::withdraw()
{
    {
        std::lock_guard guard(_lock);
        _withdrawn = true;
        _spec.reset();
    }
    fire();
}

void JConnSpecAcqTask::run(jscheduler::IScheduler&)
{
    std::shared_ptr<JConnectionSpec> spec;
    {
        std::lock_guard guard(_lock);
        // Withdrawal wins even over a record delivered earlier, so a cancelled acquirer is never
        // called.
        if (_withdrawn) return;
        // Moved out, so a second trigger finds no record and does not call the acquirer twice.
        spec = std::move(_spec);
    }
    const std::shared_ptr<ISpecStoreListener> acquirer = _acquirer.lock();
    // An acquirer released meanwhile is skipped and the record is dropped.
    if (!spec || !acquirer) return;
    QvDebug::logMessage(0, kFunction, nullptr, u"%s submit conn spec for protocol %d(%s)", kFunction, _protocolIndex,
                        _protocolName.getText());
    acquirer->onSpecRecorded(spec);
}

} // namespace sockets::jinet
