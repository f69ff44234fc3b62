/*
 * Sums every report's score and history from the first one on; a successful lookup publishes those
 * sums once, and each later report is then published on its own. A failed lookup marks the holder
 * done without an address, so nothing is ever published.
 */
#include "sockets/JInet/Sniff/JProxyResolveHolder.h"

#include "sockets/JInet/Sniff/IProxyCollector.h"
#include "sockets/JInet/Sniff/JProxyResolveTask.h"
#include "sockets/JInet/Values/JProxyDef.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

JProxyResolveHolder::JProxyResolveHolder(const JProxyEndpoint& endpoint, IProxyCollector* collector,
                                         const FidelityScore& score, const JDetectorsHistory& history)
    : _endpoint(endpoint), _collector(collector), _score(score), _history(history)
{
}

JProxyResolveHolder::~JProxyResolveHolder()
{
    // A task still queued on the director must not answer a holder that is gone.
    if (_task) _task->detach();
}

const std::shared_ptr<JProxyResolveTask>& JProxyResolveHolder::getTask()
{
    // Made on first request and kept: every later call returns the same task, which holds a
    // reference to this holder.
    if (!_task) _task = std::make_shared<JProxyResolveTask>(_endpoint.host, *this);
    return _task;
}

void JProxyResolveHolder::addReport(const FidelityScore& score, const JDetectorsHistory& history)
{
    _history |= history;
    _score += score;
    // After the lookup only the new report is published, since the totals already reached the
    // collector; publishing the totals here would count earlier reports twice.
    if (_done) _publish(score, history);
}

void JProxyResolveHolder::onResolved(jscheduler::Ipv4Address ipv4, const jscheduler::Ipv6Address& ipv6)
{
    _ipv4 = ipv4;
    _ipv6 = ipv6;
    _done = true;
    _publish(_score, _history);
}

void JProxyResolveHolder::onResolveFailed(const QvResult&)
{
    _done = true;
}

bool JProxyResolveHolder::isResolved() const
{
    // An answer with neither address set counts as not resolved, just like a failure.
    return _done && (_ipv4 != 0 || !jscheduler::isZeroIpv6(_ipv6));
}

void JProxyResolveHolder::_publish(const FidelityScore& score, const JDetectorsHistory& history) const
{
    if (!isResolved() || _collector == nullptr) return;
    JProxyDef proxy(_endpoint, _ipv4, _ipv6);
    // A numeric text is no host name: the proxy is known by its address alone.
    if (jscheduler::JDnsUtil::isIpv4Address(_endpoint.host).getCode() == QvStatus::eYes ||
        jscheduler::JDnsUtil::isIpv6Address(_endpoint.host).getCode() == QvStatus::eYes)
        proxy.host.clear();
    _collector->add(proxy, score, history);
}

} // namespace sockets::jinet
