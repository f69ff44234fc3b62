/*
 * Collects one protocol's manual entries as candidates and submits them once their proxy lookups
 * are over. start clears the previous run, has the store feed each entry through process, then
 * starts the director, which runs one JManualDetectTask per proxy entry; onFinished and onTimeout
 * both lead to _submitCandidates.
 */
#include "sockets/JInet/Cda/JManualDetector.h"

#include "sockets/JInet/Cda/IManualDetectListener.h"
#include "sockets/JInet/Cda/JManualDetectTask.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "sockets/JInet/Verify/ISpecCollector.h"

namespace sockets::jinet {

namespace {
constexpr FidelityScore kManualScore{300, 1};
constexpr JDetectorsHistory kManualHistory{JDetectorsHistory::kUser, 0};
} // namespace

JManualDetector::JManualDetector(std::shared_ptr<QvTickClock> tickClock) : _director(std::move(tickClock))
{
    _director.setListener(this);
}

JManualDetector::~JManualDetector()
{
    _director.cancel();
}

void JManualDetector::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    // A previous run's lookups are ended and its queued tasks and candidates dropped before the
    // store is read again.
    _director.cancel();
    _director.clearPending();
    _manualCandidates.clear();
    // This detector is passed as the processor of the entries; without a store the director starts
    // with no tasks.
    if (_specStore) _specStore->readManual(_protocolIndex, *this);
    _director.start(scheduler, budgetMs);
}

void JManualDetector::stop()
{
    _director.cancel();
}

void JManualDetector::process(const JStoredSpecRecord& record)
{
    const auto candidate = std::make_shared<JConnectionSpec>();
    candidate->method = record.method;
    candidate->protocol = static_cast<uint8>(_protocolIndex);
    candidate->score = kManualScore;
    candidate->history = kManualHistory;
    candidate->targetPort = record.targetPort;
    candidate->byDnsName = (record.flags & JStoredSpecRecord::kFlagByDnsName) != 0;
    candidate->ipv6 = (record.flags & JStoredSpecRecord::kFlagIpv6) != 0;
    candidate->source = eSpecSourceManual;

    switch (record.method) {
    case ConnectionSpec::kMethodDirect:
    case ConnectionSpec::kMethodTransparentHttpProxy:
    case ConnectionSpec::kMethodSsl:
        _manualCandidates.push_back(candidate);
        break;
    case ConnectionSpec::kMethodHttpProxy:
    case ConnectionSpec::kMethodSocksProxy:
        // The type is set now so that a lookup that never fills the address still leaves the
        // candidate marked as an unresolved proxy in _submitCandidates.
        candidate->proxy.type = record.proxy.type;
        _manualCandidates.push_back(candidate);
        _director.addTask(std::make_shared<JManualDetectTask>(candidate, record.proxy));
        break;
    default:
        break;
    }
}

void JManualDetector::onFinished(int32)
{
    _submitCandidates();
}

void JManualDetector::onTimeout()
{
    _submitCandidates();
}

void JManualDetector::_submitCandidates()
{
    for (const std::shared_ptr<JConnectionSpec>& candidate : _manualCandidates) {
        const JProxyDef& proxy = candidate->proxy;
        // Example: a SOCKS entry whose host did not resolve keeps ipv4 at 0 and a default ipv6, so
        // it is counted as unresolved and skipped.
        const bool unresolvedProxy =
            proxy.type != eProxyNone && proxy.ipv4 == 0 && proxy.ipv6 == jscheduler::Ipv6Address{};
        if (unresolvedProxy) continue;
        if (_sink != nullptr) _sink->submitSpec(candidate, std::make_shared<JSpecExtra>());
    }
    // The listener is told even when no candidate was submitted.
    if (_listener != nullptr) _listener->manualDetectFinished();
}

} // namespace sockets::jinet
