#pragma once
// One acquirer's wait for the first connection record of a protocol ("ConnSpecAcq").
// The store registers the task as a triggered task on the acquirer's scheduler; storing
// a record of the protocol hands the task the record and sets its trigger, and the task
// then calls the acquirer on that scheduler's thread.

#include <memory>
#include <mutex>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jinet {

class IJInetProtocolAttributes;
class ISpecStoreListener;
class JConnectionSpec;

class JConnSpecAcqTask final : public jscheduler::JTriggeredTaskBase
{
public:
    // The acquirer is held weakly: one that is gone by delivery is not called.
    JConnSpecAcqTask(const IJInetProtocolAttributes& protocol, const std::shared_ptr<ISpecStoreListener>& acquirer);
    JConnSpecAcqTask(const JConnSpecAcqTask&) = delete;
    JConnSpecAcqTask& operator=(const JConnSpecAcqTask&) = delete;

    int32 getProtocolIndex() const { return _protocolIndex; }
    // Whether the task waits for that protocol on behalf of that acquirer.
    bool isFor(int32 protocolIndex, const ISpecStoreListener& acquirer) const;

    // Any thread: keeps the record and sets the trigger.
    void deliver(std::shared_ptr<JConnectionSpec> spec);
    // Any thread: the task will call nobody. Its trigger is set so that it leaves its
    // scheduler on that scheduler's own thread (the loop takes no calls from others).
    void withdraw();

    // On the acquirer's scheduler: the record to the acquirer, unless withdrawn.
    void run(jscheduler::IScheduler& scheduler) override;

private:
    const int32 _protocolIndex;
    const QvString _protocolName;
    const std::weak_ptr<ISpecStoreListener> _acquirer;
    // Compared only, never called through: the acquirer's identity for cancelling.
    const ISpecStoreListener* const _acquirerIdentity;
    std::mutex _lock;
    std::shared_ptr<JConnectionSpec> _spec; // guarded by _lock
    bool _withdrawn = false;                // guarded by _lock
};

} // namespace sockets::jinet
