#pragma once
// The common part of asynchronous name resolution on a scheduler, mixed into the
// class that wants the answers: that class implements the listener calls and
// createQueryTask. At most one lookup is pending; all calls, the answers and the
// destruction belong to the scheduler's thread.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/IDnsQueryListener.h"

namespace sockets::jscheduler {

class IScheduler;
class JDnsQueryTaskBase;

class JDnsResolveHelperBase : public IDnsQueryListener
{
public:
    JDnsResolveHelperBase() = default;
    // A pending lookup is disowned: it finishes unseen.
    ~JDnsResolveHelperBase() override;
    JDnsResolveHelperBase(const JDnsResolveHelperBase&) = delete;
    JDnsResolveHelperBase& operator=(const JDnsResolveHelperBase&) = delete;

    // A pending lookup is withdrawn first (as cancel does), so a stale answer never
    // arrives. A numeric IPv4 or IPv6 text is answered through onQueryDone before
    // this returns (eNoError). A name starts a lookup on the scheduler's inter-thread
    // pool, answered later on the scheduler thread; the start's result is returned,
    // and a failed start leaves nothing pending.
    QvResult resolve(const QvString& host, IScheduler& scheduler);
    // Disowns and withdraws the pending lookup, if any; a lookup already running on
    // a pool thread finishes unseen.
    void cancel(IScheduler& scheduler);
    // Forgets the pending lookup (the derived class calls it when an answer
    // arrives); a lookup forgotten this way reports no more.
    void clear();

    bool isPending() const { return static_cast<bool>(_pendingTask); }

protected:
    virtual std::shared_ptr<JDnsQueryTaskBase> createQueryTask() = 0;

private:
    std::shared_ptr<JDnsQueryTaskBase> _pendingTask;
};

} // namespace sockets::jscheduler
