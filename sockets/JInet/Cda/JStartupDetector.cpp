/*
 * Runs the startup detection: start loads one record from the source, checks it and then submits
 * it at once, drops it, or resolves its proxy host first. The early exits of start, the lookup's
 * answer or failure and the timeout all end by telling the listener, and only a record without a
 * proxy or one whose lookup answered reaches the sink. The timeout is started before the record is
 * read so that each early end can cancel it.
 */
#include "sockets/JInet/Cda/JStartupDetector.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Cda/IStartupDetectListener.h"
#include "sockets/JInet/Cda/IStartupDetectSource.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/ISpecCollector.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kLogFunction = u"sockets::jinet::JStartupDetector::start()";

bool isNumericAddress(const QvString& text)
{
    // True when the text parses as either an IPv4 or an IPv6 literal; the helpers answer with
    // status codes, so only eYes counts.
    return jscheduler::JDnsUtil::isIpv4Address(text).getCode() == QvStatus::eYes ||
           jscheduler::JDnsUtil::isIpv6Address(text).getCode() == QvStatus::eYes;
}

} // namespace

JStartupDetector::JStartupDetector(std::shared_ptr<QvTickClock> tickClock) : JTimeoutHelper(std::move(tickClock)) {}

JStartupDetector::~JStartupDetector()
{
    stop();
}

void JStartupDetector::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _scheduler = &scheduler;
    startTimeout(scheduler, budgetMs);
    JStoredSpecRecord record;
    if (!_source || !_source->load(record)) {
        _end();
        return;
    }
    // Example: ports {80, 443} and a stored target port of 8080 discard the record, while 443
    // keeps it.
    if (std::find(_ports.begin(), _ports.end(), record.targetPort) == _ports.end()) {
        QvDebug::logMessage(0, kLogFunction, nullptr, u"Ignoring LastGood settings due to port mismatch");
        _end();
        return;
    }

    _spec = std::make_shared<JConnectionSpec>();
    _spec->method = record.method;
    _spec->protocol = static_cast<uint8>(record.protocol);
    _spec->targetPort = record.targetPort;
    _spec->proxy.type = record.proxy.type;
    _spec->proxy.port = record.proxy.port;
    _spec->score = FidelityScore(300, 1);
    _spec->history = JDetectorsHistory(_source->getHistoryBits(), record.proxySource);
    _spec->source = record.source;
    _spec->byDnsName = (record.flags & JStoredSpecRecord::kFlagByDnsName) != 0;
    _spec->ipv6 = (record.flags & JStoredSpecRecord::kFlagIpv6) != 0;

    // No proxy means nothing to resolve, so the record goes straight to the sink.
    if (record.proxy.type == eProxyNone) {
        _submit();
        _end();
        return;
    }
    const QvString& host = record.proxy.host;
    if (host.getLength() == 0) {
        QvDebug::logMessage(0, kLogFunction, nullptr, u"Ignoring LastGood settings due to missing proxy address");
        _end();
        return;
    }
    QvDebug::logMessage(0, kLogFunction, nullptr, u"Resolving proxy address %s", host.getText());
    if (!isNumericAddress(host)) _spec->proxy.host = host;
    const QvResult started = resolve(host, scheduler);
    // A lookup that could not start reports nothing: the failure is handled here.
    if (started.failed() && !isPending()) onQueryFailed(started);
}

void JStartupDetector::stop()
{
    cancelTimeout();
    if (_scheduler != nullptr) JDnsResolveHelperBase::cancel(*_scheduler);
}

void JStartupDetector::handleTimeout()
{
    // The lookup is withdrawn and the run ends with nothing submitted.
    if (_scheduler != nullptr) JDnsResolveHelperBase::cancel(*_scheduler);
    if (_listener != nullptr) _listener->startupDetectFinished();
}

void JStartupDetector::onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6)
{
    clear();
    // An empty answer list leaves that address field untouched.
    if (!ipv4.empty()) _spec->proxy.ipv4 = ipv4.front();
    if (!ipv6.empty()) _spec->proxy.ipv6 = ipv6.front();
    _submit();
    _end();
}

void JStartupDetector::onQueryFailed(const QvResult&)
{
    clear();
    // A failed lookup drops the record without submitting it.
    _end();
}

void JStartupDetector::_submit()
{
    if (_sink != nullptr) _sink->submitSpec(_spec, std::make_shared<JSpecExtra>());
}

void JStartupDetector::_end()
{
    cancelTimeout();
    if (_listener != nullptr) _listener->startupDetectFinished();
}

} // namespace sockets::jinet
