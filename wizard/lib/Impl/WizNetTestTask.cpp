/*
 * Runs the DNS test: execute writes the heading, starts a JDnsResolver whose listener forwards to
 * resolved or resolveFailed, and schedules a TimeoutTask that calls timedOut after timeoutMs().
 * Whichever of these comes first calls _end, which marks the test ended, removes the timer and
 * cancels the resolver, so any later call returns at once. resolved and resolveFailed write the
 * result lines and the summary, then finish through _finishDirectly, which removes the task from
 * its host and calls the listener. The listener and the timer hold weak pointers, so they do
 * nothing once the test is gone.
 */
#include "wizard/lib/Impl/WizNetTestTask.h"

#include "sockets/JScheduler/IDnsQueryListener.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JDnsResolver.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "wizard/lib/Impl/IWizTaskHost.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportSummary.h"

using namespace sockets::jscheduler;

namespace {

constexpr uint32 kNetTestIndex = 2;

// Hands the resolver's answer to the test while it exists.
class ResolverListener final : public IDnsQueryListener
{
public:
    explicit ResolverListener(std::weak_ptr<WizNetTestTask> task) : _task(std::move(task)) {}
    void onQueryDone(const Ipv4List& ipv4, const Ipv6List& ipv6) override
    {
        // The weak pointer keeps the resolver's listener from holding the test alive; a report
        // after the test is released is dropped.
        if (const auto task = _task.lock()) task->resolved(ipv4, ipv6);
    }
    void onQueryFailed(const QvResult& result) override
    {
        if (const auto task = _task.lock()) task->resolveFailed(result);
    }

private:
    const std::weak_ptr<WizNetTestTask> _task;
};

class TimeoutTask final : public ISchedulerTask
{
public:
    explicit TimeoutTask(std::weak_ptr<WizNetTestTask> task) : _task(std::move(task)) {}
    void run(IScheduler&) override
    {
        if (const auto task = _task.lock()) task->timedOut();
    }

private:
    const std::weak_ptr<WizNetTestTask> _task;
};

template <typename List, typename ToText>
QvString joinedOrNone(const List& addresses, ToText toText)
{
    if (addresses.empty()) return QvString(u"<none>");
    QvString joined;
    for (const auto& address : addresses) {
        if (joined.getLength() != 0) joined += u", ";
        joined += toText(address);
    }
    return joined;
}

} // namespace

WizNetTestTask::WizNetTestTask(std::shared_ptr<IWizTaskHost> host, const QvString& hostName)
    : WizTask(std::move(host), kLevelDns, kTimeoutMs), _hostName(hostName)
{
}

QvResult WizNetTestTask::execute(IScheduler& scheduler)
{
    keepScheduler(scheduler);
    // A test cancelled before it starts writes nothing and does not call the listener.
    if (isCancelled()) return QvResult(QvError::eNoError);
    channel()->write(QvString(u"[Test DNS resolution]"), kNetTestIndex, false);
    channel()->write(QvString(), kNetTestIndex, false);
    const auto self = std::static_pointer_cast<WizNetTestTask>(shared_from_this());
    _resolver = std::make_shared<JDnsResolver>();
    _resolverListener = std::make_shared<ResolverListener>(self);
    _resolver->setListener(_resolverListener);
    _timer = std::make_shared<TimeoutTask>(self);
    // The timer is scheduled before resolve starts, so an end reached while resolve runs already
    // finds it to remove.
    scheduler.scheduleTask(_timer, timeoutMs());
    const QvResult started = _resolver->resolve(_hostName, scheduler);
    // A refused start is reported as a failure unless a report made during resolve already ended
    // the test; execute itself returns eNoError because the outcome goes to the listener.
    if (started.failed() && !_ended) resolveFailed(QvResult::errorReturned(started, QV_LOCATION));
    return QvResult(QvError::eNoError);
}

bool WizNetTestTask::_end()
{
    if (_ended) return false;
    // Set before the timer and resolver are dropped, so a nested call to _end returns false and
    // the result is reported only once.
    _ended = true;
    if (_timer && scheduler()) scheduler()->removeTask(_timer);
    if (_resolver) {
        _resolver->setListener({});
        _resolver->cancel();
    }
    return true;
}

void WizNetTestTask::_finishDirectly(const QvResult& result)
{
    // removeTask may drop the host's reference to this task; the local reference keeps it alive
    // until the listener has been called.
    const std::shared_ptr<WizTask> self = shared_from_this();
    host()->removeTask(this);
    if (listener()) listener()->handleFinished(result);
}

void WizNetTestTask::resolved(const Ipv4List& ipv4, const Ipv6List& ipv6)
{
    if (!_end()) return;
    const QvString ipv4Text = joinedOrNone(ipv4, [](Ipv4Address address) { return JDnsUtil::ipv4ToString(address); });
    const QvString ipv6Text =
        joinedOrNone(ipv6, [](const Ipv6Address& address) { return JDnsUtil::ipv6ToString(address); });
    QvString line;
    // The text is bounded by kMaxResultLength (512), however long the host name or address lists
    // are.
    line.formatLimited(kMaxResultLength, u"Test result: DNS succeeded: %s is\n    IPv4: %s\n    IPv6: %s",
                       _hostName.getText(), ipv4Text.getText(), ipv6Text.getText());
    channel()->write(line, kNetTestIndex, false);
    channel()->write(QvString(), kNetTestIndex, false);
    summary()->setDnsResult(QvString(u"DNS succeeded"));
    _finishDirectly(QvResult(QvError::eNoError));
}

void WizNetTestTask::resolveFailed(const QvResult& result)
{
    if (!_end()) return;
    channel()->write(QvString(u"Test result: DNS FAILED"), kNetTestIndex, false);
    channel()->write(QvString(), kNetTestIndex, false);
    summary()->setDnsResult(QvString(u"DNS FAILED"));
    _finishDirectly(result);
}

void WizNetTestTask::timedOut()
{
    if (_ended) return;
    // For a host "host.test" the message reads "DNS lookup of host.test timed out after 10000 ms";
    // resolveFailed then cancels the lookup.
    QvResult timeout(QvError::eTimeout, u"DNS lookup of %s timed out after %u ms", _hostName.getText(), timeoutMs());
    resolveFailed(timeout);
}

void WizNetTestTask::onCancel()
{
    // A cancel stops the lookup and the timer but writes no result and does not call the listener.
    _end();
}
